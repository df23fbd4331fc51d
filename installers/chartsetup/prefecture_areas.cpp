/*
 * Turns prefecture codes into second-level mesh codes, and mesh codes into coordinates and unit
 * codes. A fixed table gives each prefecture up to four rectangles of meshes; MeshesOfPrefectures
 * hands each one to MeshesOfRange. That function converts the two corner meshes to coordinates,
 * steps across the rectangle there and converts every point back, because mesh codes do not run on
 * by simple counting. Rectangles follow the grid and not the borders, so neighbouring prefectures
 * can share meshes. The functions use only constant data and keep nothing between calls.
 */
#include "installers/chartsetup/prefecture_areas.h"

#include "geostore/gdi/prefecture.h"
#include "geostore/geometry/tk_point.h"

namespace chartsetup {

namespace {

using Ranges = std::array<MeshRange, 4>;

// Index = prefecture code; row 0 stands for every code outside 1..47.
const Ranges kPrefectureRanges[48] = {
    {},
    {{{623900, 684877}}},                                        // 1 北海道
    {{{603920, 624137}}},                                        // 2 青森県
    {{{584005, 604251}}},                                        // 3 岩手県
    {{{564052, 584137}}},                                        // 4 宮城県
    {{{583920, 604077}}},                                        // 5 秋田県
    {{{563943, 584055}}},                                        // 6 山形県
    {{{553900, 564171}}},                                        // 7 福島県
    {{{533945, 554047}}},                                        // 8 茨城県
    {{{543922, 554062}}},                                        // 9 栃木県
    {{{533873, 553945}}},                                        // 10 群馬県
    {{{533855, 543937}}},                                        // 11 埼玉県
    {{{523905, 534077}}},                                        // 12 千葉県
    {{{533817, 533967}, {473900, 523917}, {364000, 414277}}},    // 13 東京都
    {{{523807, 533946}}},                                        // 14 神奈川県
    {{{553704, 573977}}},                                        // 15 新潟県
    {{{543636, 553776}}},                                        // 16 富山県
    {{{543600, 563772}}},                                        // 17 石川県
    {{{533502, 543646}}},                                        // 18 福井県
    {{{523850, 533971}}},                                        // 19 山梨県
    {{{523762, 553845}}},                                        // 20 長野県
    {{{523652, 543755}}},                                        // 21 岐阜県
    {{{513773, 533931}}},                                        // 22 静岡県
    {{{513655, 533716}}},                                        // 23 愛知県
    {{{503546, 523677}}},                                        // 24 三重県
    {{{523516, 533643}}},                                        // 25 滋賀県
    {{{523406, 533670}}},                                        // 26 京都府
    {{{513530, 523545}}},                                        // 27 大阪府
    {{{513412, 533573}}},                                        // 28 兵庫県
    {{{503564, 523611}}},                                        // 29 奈良県
    {{{503417, 513640}}},                                        // 30 和歌山県
    {{{523340, 533474}}},                                        // 31 鳥取県
    {{{513134, 543343}}},                                        // 32 島根県
    {{{513332, 533403}}},                                        // 33 岡山県
    {{{503230, 523353}}},                                        // 34 広島県
    {{{503025, 523224}}},                                        // 35 山口県
    {{{503304, 513446}}},                                        // 36 徳島県
    {{{513303, 513474}}},                                        // 37 香川県
    {{{493210, 513325}}},                                        // 38 愛媛県
    {{{493200, 503462}}},                                        // 39 高知県
    {{{493030, 513171}}},                                        // 40 福岡県
    {{{492924, 503065}}},                                        // 41 佐賀県
    {{{482800, 523023}}},                                        // 42 長崎県
    {{{472870, 493172}}},                                        // 43 熊本県
    {{{483076, 503272}}},                                        // 44 大分県
    {{{473005, 493222}}},                                        // 45 宮崎県
    {{{402800, 443077}, {452800, 483172}}},                      // 46 鹿児島県
    {{{362200, 392677}, {382500, 423077}}},                      // 47 沖縄県
};

// Eight columns make one degree (36000) and eight rows make 40 minutes (24000), the size of a
// first-level mesh. MeshOfCorner relies on these products.
constexpr uint32_t kColumn = 4500;  // 7.5 minutes of longitude in 1/10 arc-second
constexpr uint32_t kRow = 3000;     // 5 minutes of latitude

}  // namespace

std::string PrefectureName(int code) {
    // The lookup can give null, from which a std::string must not be built.
    const char* name = GetPrefNameFromJISCode(code);
    return name ? name : kUnknownTitle;
}

const std::array<MeshRange, 4>& PrefectureRanges(int code) {
    // Any other code gets the all-zero row, whose first range already ends the list. The reference
    // points into static data and stays valid.
    return kPrefectureRanges[code >= 1 && code <= 47 ? code : 0];
}

// For 533945 the parts are 53, 39, 4 and 5: longitude (139 x 8 + 5) x 4500 = 5026500, latitude (53
// x 8 + 4) x 3000 = 1284000. The last two digits are not checked; an 8 or 9 would run over into
// the neighbouring first-level mesh.
CTKPoint10 MeshCorner(uint32_t mesh) {
    const uint32_t aa = mesh / 10000;
    const uint32_t bb = mesh / 100 % 100;
    const uint32_t c = mesh / 10 % 10;
    const uint32_t d = mesh % 10;
    return CTKPoint10(static_cast<int32_t>(((bb + 100) * 8 + d) * kColumn), static_cast<int32_t>((aa * 8 + c) * kRow));
}

// The inverse of MeshCorner; a point inside a mesh is rounded down to that mesh. The longitude
// must be at least 100 degrees (3600000), or the unsigned subtraction for bb wraps round.
uint32_t MeshOfCorner(uint32_t longitude, uint32_t latitude) {
    // The same as dividing by 24000: 1284000 gives 53, which leaves 12000 and so row 4.
    const uint32_t aa = latitude * 3 / 2 / 36000;
    const uint32_t bb = longitude / 36000 - 100;
    const uint32_t c = (latitude - aa * 24000) / kRow;
    const uint32_t d = (longitude - (bb + 100) * 36000) / kColumn;
    return aa * 10000 + bb * 100 + c * 10 + d;
}

// Both end meshes are included. Stepping in coordinates carries over where the digits end at 7:
// east of 533907 comes 534000, and north of 533970 comes 543900. If the second mesh lies west or
// south of the first the result is empty, even when its code is the greater number, as with 533907
// and 543900.
std::vector<uint32_t> MeshesOfRange(uint32_t southWest, uint32_t northEast) {
    const CTKPoint10 from = MeshCorner(southWest);
    const CTKPoint10 to = MeshCorner(northEast);
    std::vector<uint32_t> meshes;
    for (auto x = static_cast<uint32_t>(from.x); x <= static_cast<uint32_t>(to.x); x += kColumn)
        for (auto y = static_cast<uint32_t>(from.y); y <= static_cast<uint32_t>(to.y); y += kRow)
            meshes.push_back(MeshOfCorner(x, y));
    return meshes;
}

// For the first range of code 13, 533817 to 533967, this adds 9 columns of 6 rows, 54 meshes.
// Repeats are kept, so a caller that adds up sizes must drop them itself.
std::vector<uint32_t> MeshesOfPrefectures(const PrefectureSet& prefectures) {
    std::vector<uint32_t> meshes;
    for (int code : prefectures.Codes()) {
        for (const MeshRange& range : PrefectureRanges(code)) {
            // Table rows with fewer than four ranges are filled with zeros, so the first zero
            // means that no more follow.
            if (range.southWest == 0 || range.northEast == 0) break;
            // Equal codes pass this test and give a single mesh.
            if (range.southWest > range.northEast) continue;
            const std::vector<uint32_t> part = MeshesOfRange(range.southWest, range.northEast);
            meshes.insert(meshes.end(), part.begin(), part.end());
        }
    }
    return meshes;
}

// The detail sizes are stored under this unit code and the estimate looks up size records with it,
// so a change here affects both.
CTKUnitCode UnitOfMesh(uint32_t mesh) { return CTKUnitCode(CTKPoint256(MeshCorner(mesh)), kMeshUnitMask); }

}  // namespace chartsetup
