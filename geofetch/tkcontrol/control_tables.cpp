/*
 * Answers colour, name and geographic code lookups for the selected map. Opening or selecting a
 * map runs the core's step first and then fnSetTables, which reads the tables through the core's
 * directory into byte vectors and rebuilds the raster slots. The colour and political objects hold
 * plain pointers into those vectors, so the vectors must not be refilled while the objects still
 * point there. The geographic code has no table: it selects a block through the core, which
 * replaces the core's current block, and tests its polygons.
 */
#include "geofetch/tkcontrol/control_tables.h"

#include "geofetch/tkcontrol/basic_block.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"

#include <algorithm>
#include <cstring>

using geostore::readI16BE;
using geostore::tagBE;
using geostore::readU16BE;
using geostore::readU32BE;

namespace {

constexpr size_t kColourMapTableBytes = 272;
constexpr size_t kColourMapHeadBytes = 16;

const std::array<uint8_t, 256>& identityMap() {
    static const std::array<uint8_t, 256> map = [] {
        std::array<uint8_t, 256> m{};
        for (int i = 0; i < 256; ++i) m[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        return m;
    }();
    return map;
}

}  // namespace

// ---- TKColorTable ----------------------------------------------------------------------------

int TKColorTable::colour(int code, int which) const {
    if (table_ == nullptr || code < 0) return -1;
    // Entries of 4 bytes follow an 8-byte head: code 5 with which 1 gives 8 + 20 + 1 = 29.
    const size_t at = 8 + size_t{static_cast<unsigned>(code)} * 4 + static_cast<size_t>(which);
    if (at >= length_) return -1;
    return table_[at] == 0xFF ? -1 : table_[at];
}

// ---- TKPoliticTable --------------------------------------------------------------------------

bool TKPoliticTable::opSetTable(uint8_t* table, size_t length) {
    table_ = nullptr;
    length_ = 0;
    prefectures_ = cities_ = 0;
    nameArea_ = 0;
    if (table == nullptr || length < 16) return false;
    const uint32_t prefectures = readU32BE(table + 4);
    const uint32_t cities = readU32BE(table + 8);
    const uint32_t names = readU32BE(table + 12);
    // Summed in 64 bits, because counts near 2^32 would wrap in 32 and pass the check. With 47
    // prefectures and 100 cities the entries end at 16 + 147 * 4 = 604.
    const uint64_t entriesEnd = 16 + (uint64_t{prefectures} + cities) * 4;
    if (entriesEnd > length || names > length) return false;
    table_ = table;
    length_ = length;
    prefectures_ = prefectures;
    cities_ = cities;
    nameArea_ = names;
    // Sorted once, in place, so the lookups can search by code.
    uint8_t* cityEntries = table + 16 + size_t{prefectures} * 4;
    // Each entry moves as a whole, which keeps a name offset with its code; equal codes keep their
    // order from the file. The caller's bytes are rewritten.
    std::vector<std::array<uint8_t, 4>> entries(cities);
    for (uint32_t i = 0; i < cities; ++i) std::memcpy(entries[i].data(), cityEntries + 4 * i, 4);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return readU16BE(a.data()) < readU16BE(b.data()); });
    for (uint32_t i = 0; i < cities; ++i) std::memcpy(cityEntries + 4 * i, entries[i].data(), 4);
    return true;
}

// The zero byte is searched only up to the table's end, so a result can be read as a C string
// without leaving the table.
const char* TKPoliticTable::nameAt(uint16_t offset) const {
    const size_t start = nameArea_ + offset;
    if (start >= length_) return nullptr;
    const void* end = std::memchr(table_ + start, 0, length_ - start);
    return end == nullptr ? nullptr : reinterpret_cast<const char*>(table_ + start);
}

const char* TKPoliticTable::opGetPrefName(int number) const {
    if (table_ == nullptr || number < 1 || static_cast<uint32_t>(number) > prefectures_) return nullptr;
    return nameAt(readU16BE(table_ + 16 + size_t(number - 1) * 4 + 2));
}

const char* TKPoliticTable::opGetCityName(int code) const {
    if (table_ == nullptr || cities_ == 0) return nullptr;
    const uint8_t* entries = table_ + 16 + size_t{prefectures_} * 4;
    int64_t low = 0;
    // Signed, since high drops to -1 when the code is below the first entry. A code outside 16
    // bits matches nothing and ends in null.
    int64_t high = int64_t{cities_} - 1;
    while (low <= high) {
        const int64_t mid = (low + high) / 2;
        const int entryCode = readU16BE(entries + mid * 4);
        if (entryCode == code) return nameAt(readU16BE(entries + mid * 4 + 2));
        if (entryCode < code) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return nullptr;
}

// ---- TKControl -------------------------------------------------------------------------------

int TKControl::opInitialize(const char* folder, bool readHeader) {
    const int result = TKCtlCore::opInitialize(folder, readHeader);
    // Without the header the core has no table directory yet, so the tables wait for a later
    // opSelectMap.
    if (result != kOk || !readHeader) return result;
    return fnSetTables();
}

int TKControl::opSelectMap(int i) {
    const int result = TKCtlCore::opSelectMap(i);
    return result == kOk ? fnSetTables() : result;
}

// Packs the digit characters from the highest down: class 0xA0 gives "00A0", which is 0x30304130.
uint32_t TKControl::fnClassToSigniture(int rasterClass) {
    static const char digits[] = "0123456789ABCDEF";
    uint32_t tag = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        tag = (tag << 8) | static_cast<uint8_t>(digits[(rasterClass >> shift) & 0xF]);
    }
    return tag;
}

bool TKControl::fnReadSpecifiedTable(uint32_t tag, std::vector<uint8_t>& out, size_t maxBytes) {
    std::string path;
    uint32_t offset = 0, size = 0;
    if (!opGetTable(tag, &path, &offset, &size)) return false;
    abs_file file(path.c_str());
    if (!file.is_open()) return false;
    // A maxBytes of 0 asks for the whole table. A table below the limit gives a shorter vector and
    // still succeeds, so callers needing a fixed length check it themselves.
    const size_t bytes = maxBytes > 0 ? std::min<size_t>(size, maxBytes) : size;
    // The directory's size is checked against the file before any memory is taken for it.
    if (uint64_t{offset} + bytes > file.length()) return false;
    out.assign(bytes, 0);
    return file.readAt(offset, out.data(), out.size());
}

int TKControl::fnSetTables() {
    // The table objects are emptied before their vectors are refilled: the refill may move the
    // bytes, and an early return must not leave a pointer to the old place.
    colours_ = TKColorTable();
    politics_ = TKPoliticTable();
    slots_.clear();
    if (!fnReadSpecifiedTable(tagBE("CCMT"), colourTable_)) return kColorTableUnreadable;
    colours_.opSetTable(colourTable_.data(), colourTable_.size());
    if (!fnReadSpecifiedTable(tagBE("PLMT"), politicTable_)) return kPoliticTableUnreadable;
    politics_.opSetTable(politicTable_.data(), politicTable_.size());

    if (!opIsLaterVersion()) {
        // The older layout's fixed maps. Values beyond a map's colours take its last colour.
        slots_.resize(2);
        // Raster value 40 gives 190 + 31 = 221 in class 0 and 230 + 15 = 245 in class 1.
        for (int v = 0; v < 256; ++v) {
            slots_[0].map[static_cast<size_t>(v)] = static_cast<uint8_t>(opGetTK1ColorOffset() + std::min(v, 31));
            slots_[1].map[static_cast<size_t>(v)] = static_cast<uint8_t>(opGetGradationOffset() + std::min(v, 15));
        }
        for (int i = 0; i < 2; ++i) {
            slots_[static_cast<size_t>(i)].rasterClass = static_cast<uint16_t>(i);
            slots_[static_cast<size_t>(i)].mask = 31;
            slots_[static_cast<size_t>(i)].hasMap = true;
        }
        return kOk;
    }
    const RasterInfo& rasters = opGetRasterInfo();
    int largest = -1;
    for (int i = 0; i < rasters.opGetCount(); ++i) largest = std::max<int>(largest, rasters[i].rasterClass);
    // Slots are indexed by class number, so classes 0 and 3 make four slots. Map data without
    // rasters still gets one.
    slots_.resize(static_cast<size_t>(largest + 1 > 0 ? largest + 1 : 1));
    for (size_t n = 0; n < slots_.size(); ++n) {
        slots_[n].rasterClass = static_cast<uint16_t>(n);
        // Filled in first, so a class whose table turns out missing or short below keeps the
        // identity map and the default mask.
        slots_[n].map = identityMap();
    }
    for (int i = 0; i < rasters.opGetCount(); ++i) {
        Slot& slot = slots_[rasters[i].rasterClass];
        std::vector<uint8_t> table;
        // Only the 272 bytes of a colour map are read, whatever size the directory gives.
        if (!fnReadSpecifiedTable(fnClassToSigniture(rasters[i].rasterClass), table, kColourMapTableBytes) ||
            table.size() < kColourMapTableBytes) {
            continue;
        }
        std::copy(table.begin() + kColourMapHeadBytes, table.begin() + kColourMapTableBytes, slot.map.begin());
        slot.mask = static_cast<uint16_t>(readU32BE(table.data() + 4) - 1);
        slot.hasMap = true;
    }
    return kOk;
}

int TKControl::opGetColorMask(int rasterClass) const {
    if (rasterClass < 0 || static_cast<size_t>(rasterClass) >= slots_.size()) return 255;
    return slots_[static_cast<size_t>(rasterClass)].mask;
}

// A pointer into a slot holds only until fnSetTables rebuilds the slots, so it must be fetched
// again after selecting a map.
const uint8_t* TKControl::opGetColorTable(int rasterClass) const {
    if (rasterClass < 0 || static_cast<size_t>(rasterClass) >= slots_.size()) return identityMap().data();
    return slots_[static_cast<size_t>(rasterClass)].map.data();
}

bool TKControl::pointInPolygon(const int16_t* xs, const int16_t* ys, int count, int px, int py) {
    for (int i = 0; i + 1 < count; ++i) {
        if (ys[i] != py) continue;
        if (xs[i] == px) return true;
        if (ys[i + 1] == py && px >= std::min(xs[i], xs[i + 1]) && px <= std::max(xs[i], xs[i + 1])) return true;
    }
    // Counts the edges met by a ray towards larger x; an odd number means inside. The last point
    // is not joined to the first, so a closed ring has to repeat its first point.
    int crossings = 0;
    for (int i = 1; i < count; ++i) {
        const int prevX = xs[i - 1], prevY = ys[i - 1], curX = xs[i], curY = ys[i];
        if (curY == prevY) continue;
        if (px > prevX && px > curX) continue;
        // The lower y end belongs to an edge and the upper does not, so a shared vertex is not
        // counted twice on a rising side: for py 10, the edge 0 to 10 is skipped and 10 to 20
        // taken.
        if (py < std::min(prevY, curY) || py >= std::max(prevY, curY)) continue;
        // For the edge (0,0) to (10,20) and py 5 this is 5 * 10 / 20 = 2. The fraction is dropped,
        // and a point at the truncated x counts as on the edge.
        const int x = (py - prevY) * (curX - prevX) / (curY - prevY) + prevX;
        if (px == x) return true;
        if (px < x) ++crossings;
    }
    return (crossings & 1) != 0;
}

int TKControl::opGetGeoCode(const CTKPoint256& point, uint32_t mask) {
    // The mask moves to lower bits until it meets a level the map has: with bml 0x01000000, a mask
    // of 0x04000000 takes two steps.
    const uint32_t bml = opGetBMLMask();
    while (mask != 0 && !(mask & bml)) mask >>= 1;
    const CTKUnitCode unit(point, mask);
    const int size = opSetObjectSigniture(unit, tagBE("FPBD"));
    if (size <= 0) return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    const int read = opReadDataBlock(buffer.data(), size);
    if (read <= 0) return 0;
    TKRecordBlock block;
    block.opSetDataBlock(buffer.data(), static_cast<size_t>(read));

    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 extent = unit.opGetUnitSize(900, 600);
    const int64_t w = block.opGetHeaderWord2(16);
    const int64_t h = block.opGetHeaderWord2(18);
    if (extent.x == 0 || extent.y == 0) return 0;
    // Scales the distance from the unit's corner to the block's own coordinates, multiplying first
    // to keep precision: 100 of an extent of 400 with w 1000 gives 250.
    const int64_t rx = (int64_t{point.x} - corner.x) * w / extent.x;
    const int64_t ry = (int64_t{point.y} - corner.y) * h / extent.y;

    for (int i = 0; i < block.opGetCount(); ++i) {
        const uint8_t* record = block.opGetRecord(i);
        const size_t room = block.opGetRemaining(record);
        if (record == nullptr || room < 8) continue;
        const size_t headerSize = readU16BE(record + 6);
        if (headerSize + 4 > room) continue;
        const uint8_t* polygon = record + headerSize;
        const int count = readU16BE(polygon);
        // Points start 4 bytes into the polygon, so a 16-byte header and 3 points need 16 + 4 + 12
        // = 32 bytes. A record that fails is passed over and the next one tried.
        if (headerSize + 4 + size_t(count) * 4 > room) continue;
        std::vector<int16_t> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            xs[static_cast<size_t>(k)] = readI16BE(polygon + 4 + 4 * k);
            ys[static_cast<size_t>(k)] = readI16BE(polygon + 6 + 4 * k);
        }
        if (pointInPolygon(xs.data(), ys.data(), count, static_cast<int>(rx), static_cast<int>(ry))) return readU16BE(record + 2);
    }
    return 0;
}
