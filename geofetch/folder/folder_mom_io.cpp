/*
 * Serves map pictures from a folder tree, where a file's name alone tells which map unit it shows.
 * Init scans the tree and fills a map from full path to unit code; until it has found a file, Load
 * returns null. Later queries compare the unit around a point with the stored codes one by one,
 * and Load wraps the matching picture in a set. The unit shift enters where a unit's corner or
 * size is worked out, not in the search for a file.
 */
#include "geofetch/folder/folder_mom_io.h"

#include "geostore/coord_unit.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/unit/mom_unit_code.h"

#include <filesystem>
#include <system_error>

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CFolderMomIO)

namespace {

namespace fs = std::filesystem;

// The maker's notice without its final full stop (the IMomIO answer keeps it).
const std::string& copyrightLine() {
    // Being static, the text is built once and outlives the call, so the pointer GetCopyright
    // hands out stays valid.
    static const std::string line = [] {
        std::string s = momio::kCopyright;
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }();
    return line;
}

// Plain comparison also suits file-name bytes above 127, which may be negative as char and must
// not be passed to std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

CFolderMomIO::~CFolderMomIO() = default;

// For "533945.3.bmp", 53 gives latitude 32,563,200 and 39 gives 139 degrees. The pair 45 adds 4 x
// 76,800 = 307,200 (20') and 5 x 115,200 = 576,000 (37'30"). The point is skipped over, 3 is the
// level, and the next point is no hex digit, so no unit pair is read.
std::optional<CTKUnitCode> CFolderMomIO::ParseUnitFileName(std::string_view name) {
    size_t i = 0;
    // Past the end reads as the terminating zero, which no item accepts as a digit.
    auto at = [&](size_t k) -> char { return k < name.size() ? name[k] : '\0'; };
    // The position moves on by two even when a character is no digit, so the later items keep
    // their places.
    auto twoDigits = [&]() -> int64_t {
        int64_t v = isDigit(at(i)) ? at(i) - '0' : 0;
        if (isDigit(at(i + 1))) v = v * 10 + (at(i + 1) - '0');
        i += 2;
        return v;
    };
    int64_t latitude = twoDigits() * 614400;
    int64_t longitude = (twoDigits() + 100) * geostore::kUnitsPerDegree;

    int64_t latitudeStep = 76800, longitudeStep = 115200;
    // Integer division brings both steps to 0 after six pairs, so a longer run of hex digits adds
    // nothing more. The test b > 0 also leaves out the -1 of a character that is not hex.
    while (hexValue(at(i)) >= 0) {
        const int a = hexValue(at(i));
        const int b = hexValue(at(i + 1));
        latitude += a * latitudeStep;
        if (b > 0) longitude += b * longitudeStep;
        latitudeStep /= 8;
        longitudeStep /= 8;
        i += 2;
    }
    ++i;  // the separator

    // A name that ends early yields the zero character here, which leaves the level at -1 and
    // rejects the name.
    const char scale = at(i++);
    int level = -1;
    if (isDigit(scale))
        level = scale - '0';
    else if (scale >= 'A' && scale <= 'D')
        level = scale - 'A' + 10;
    else if (scale >= 'a' && scale <= 'd')
        level = scale - 'a' + 10;
    if (level < 0) return std::nullopt;
    const uint32_t mask = geostore::scaleMaskOfLevel(level);

    // At level 3 one unit is 614,400 by 921,600, so a pair 12 adds 614,400 to the latitude and
    // 1,843,200 to the longitude. A letter from a to f straight after the scale is taken as part
    // of this pair.
    if (const int c = hexValue(at(i)); c >= 0) {
        const int d = hexValue(at(i + 1));
        latitude += c * (int64_t{4915200} >> level);
        if (d > 0) longitude += d * (int64_t{7372800} >> level);
    }
    if (mask == 0 || longitude == 0 || latitude == 0) return std::nullopt;
    return CTKUnitCode(CTKPoint256(static_cast<int32_t>(longitude), static_cast<int32_t>(latitude)), mask);
}

CMomRectangle CFolderMomIO::GetArea() { return CMomRectangle(); }

const char* CFolderMomIO::GetCopyright(int32_t, int32_t, int32_t) { return copyrightLine().c_str(); }

void CFolderMomIO::SetUnit(int32_t shift) {
    unitShift_ = shift;
    OnUnitChanged();
}

// A null path is treated as empty and starts no scan; the answer then depends on files found
// earlier.
bool CFolderMomIO::Init(const char* path) {
    path_ = path ? path : "";
    if (!path_.empty()) opFindFile(path_);
    return !files_.empty();
}

void CFolderMomIO::opFindFile(const std::string& folder) { scan(folder, 0); }

// The start folder has depth 0, so folders at depths 0 to 31 are read. Errors come back in ec
// instead of as exceptions: a folder that cannot be opened adds nothing, and an entry that cannot
// be examined is skipped, as the next increment sets ec anew.
void CFolderMomIO::scan(const std::string& folder, int depth) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name == "." || name == "..") continue;
        // Asked before is_directory, which follows links and would otherwise lead the scan into
        // linked folders and possibly round in circles.
        const bool link = entry.is_symlink(ec);
        if (ec) continue;
        if (!link && entry.is_directory(ec)) {
            // A deeper tree is not searched: the depth bounds the work and the stack.
            if (depth + 1 < kMaxDepth) scan(entry.path().string(), depth + 1);
            continue;
        }
        // Dot-files stand for the system's and temporary files.
        if (name.empty() || name.front() == '.') continue;
        fs::path file = entry.path();
        // Pipes and devices are no pictures, and reading one could block for ever.
        if (!link && !entry.is_regular_file(ec)) continue;
        if (link) {
            // A link to a file stands for its target; a link to a folder is not followed.
            const fs::path target = fs::canonical(file, ec);
            if (ec || !fs::is_regular_file(target, ec)) continue;
            file = target;
        }
        // For a link both the key and the parsed name are those of the target, so several links to
        // one picture make a single entry and the link's own name does not decide the unit.
        const std::string key = file.string();
        if (files_.count(key)) continue;
        if (auto unit = ParseUnitFileName(file.filename().string())) files_.emplace(key, *unit);
    }
}

// The point is turned into a unit at each file's own level and compared with that file's unit.
// Files of two levels covering the point give both bits.
uint32_t CFolderMomIO::GetExistScale(int32_t longitude, int32_t latitude) {
    uint32_t mask = 0;
    const CTKPoint256 point(longitude, latitude);
    for (const auto& [path, unit] : files_)
        if (CTKUnitCode(point, unit.mask) == unit) mask |= unit.mask;
    return mask;
}

// A right shift of the mask goes to coarser levels: a shift of 4 turns 0x1000000 into 0x100000.
// The & 31 keeps the shift defined for every stored value; -1 acts as 31.
CTKUnitCode CFolderMomIO::shiftedUnit(int32_t longitude, int32_t latitude, int32_t realScale) const {
    const uint32_t mask = GetTorvekScale(realScale) >> (static_cast<uint32_t>(unitShift_) & 31);
    return CTKUnitCode(CTKPoint256(longitude, latitude), mask);
}

CMomLometricPoint CFolderMomIO::GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CTKPoint256 corner = shiftedUnit(longitude, latitude, realScale).opGetCorner();
    const CMomPoint256 p(corner.x, corner.y);
    return CMomLometricPoint(p.GetLometricX(realScale), p.GetLometricY(realScale));
}

// The size is the distance between the unit's corner and that of its diagonal neighbour, converted
// at the given scale.
CMomLometricSize CFolderMomIO::GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CTKUnitCode unit = shiftedUnit(longitude, latitude, realScale);
    const CTKPoint256 a = unit.opGetCorner();
    const CTKPoint256 b = unit.opGetMovedCode(1, 1).opGetCorner();
    return CMomSize256(b.x - a.x, b.y - a.y).GetLometricSize(realScale);
}

CMomSet* CFolderMomIO::Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                            int32_t realScale) {
    if ((type != AllData && type != RasterLayer) || raster == NoRaster || !NowUsing()) return nullptr;
    const uint32_t mask = GetTorvekScale(realScale);
    const CTKUnitCode wanted(CTKPoint256(longitude, latitude), mask);
    const std::string* file = nullptr;
    // The map is ordered by path, so if two files name the same unit, the one whose path sorts
    // first is used.
    for (const auto& [path, unit] : files_) {
        if (unit == wanted) {
            file = &path;
            break;
        }
    }
    if (!file) return nullptr;

    // The picture's corner as a 1/256 point: a lometric anchor would hold its place only at the
    // real scale of this call, while the set serves every scale of the level.
    const CTKPoint256 corner = shiftedUnit(longitude, latitude, realScale).opGetCorner();
    const int32_t levelScale = GetMomScale(mask);
    com::Ptr<CMomBitmapHandler> bitmap = com::make<CMomBitmapHandler>();
    if (!bitmap->Load(new CMomPoint256(corner.x, corner.y), levelScale, *file, 0)) return nullptr;

    // The set is made only once the picture has loaded, so the failure returns above have no set
    // to release.
    auto* set = new CMomMapSet();
    set->AutoDelete(true);
    // The rectangle is copied while the bitmap is still held here; the pointer is moved into the
    // set further down and cannot be used after that.
    if (CMomRectangle* rect = bitmap->GetRectangle()) {
        auto* copy = new CMomRectangle(*rect);
        set->SetRect(copy);
        copy->Release();
    }
    set->Add(std::move(bitmap));
    // The set covers scales from the level's own down to half that number, for example 40,000 to
    // 20,000.
    set->m_nUpperScale = levelScale;
    set->m_nLowerScale = levelScale / 2;
    set->m_eRasterType = raster;
    return set;
}

// ---- IMomIO -------------------------------------------------------------------------------------

com::HRESULT CFolderMomIO::GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (!left || !top || !right || !bottom) return com::E_FAIL;
    return com::E_NOTIMPL;
}

com::HRESULT CFolderMomIO::GetDiskSpace(com::VARIANT, int32_t, com::VARIANT_BOOL, int32_t* diskSpace) {
    if (!diskSpace) return com::E_FAIL;
    return com::E_NOTIMPL;
}

com::HRESULT CFolderMomIO::GetUnitMask(uint32_t* flag) {
    if (!flag) return com::E_FAIL;
    return com::E_NOTIMPL;
}

com::HRESULT CFolderMomIO::CreateChild(com::VARIANT, com::BSTR, int32_t, int32_t) { return com::E_NOTIMPL; }

// A null argument gives E_FAIL, while an object that is no unit code or cannot give its members
// gives E_INVALIDARG. The flag is written only on success.
com::HRESULT CFolderMomIO::IsDataAvailable(com::IUnknown* unit, com::VARIANT_BOOL* flag) {
    if (!unit || !flag) return com::E_FAIL;
    com::Ptr<IMomUnitCode> code = com::Ptr<com::IUnknown>(unit).query<IMomUnitCode>();
    if (!code) return com::E_INVALIDARG;
    int32_t x = 0, y = 0;
    uint32_t mask = 0;
    if (code->GetMember(&x, &y, &mask) < 0) return com::E_INVALIDARG;
    // GetExistScale reports every level with a picture at this corner, so its answer is cut down
    // to the unit's own mask; a picture of another level does not count.
    const CTKPoint256 corner = CTKUnitCode(x, y, mask).opGetCorner();
    *flag = (GetExistScale(corner.x, corner.y) & mask) ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return com::S_OK;
}
