/*
 * Opens a folder of map files and finds and reads map units and the blocks inside them.
 * opInitialize lists the files with an accepted header, and fnReadMapHeader loads the directories
 * and the unit table on which the address lookups rest. A unit code is split into a parent unit
 * and a sub-unit index, and fnGetSizeAddress turns these into a file offset through running sums,
 * cached by parent when a capacity is set. The selecting methods store a current block that
 * opReadDataBlock then reads, so a selection must come before a read.
 */
#include "geofetch/tkcontrol/ctl_core.h"

#include "geofetch/tkcontrol/header_scramble.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "platform/framework/exceptions.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

using geostore::readU16BE;
using geostore::readU32BE;

namespace {

// Sub-units are numbered through four grids of 1, 4, 16 and 64 cells in turn; each base is the sum
// of the grids before it, as 1 + 4 + 16 = 21.
constexpr int kSubUnitBase[4] = {0, 1, 5, 21};
constexpr int kSubUnitHeadBytes = 128;
// One 128-byte raster record holds a 2-byte class, 21 page counts of 2 bytes and 21 offsets of 4
// bytes: 2 + 42 + 84 = 128.
constexpr int kRasterSlots = 21;
constexpr int kMaxObjectClasses = 15;

// Column or row of a unit inside its parent, by the group's cell arithmetic.
int64_t cellInParent(int group, int64_t cell, int n) {
    int64_t v = 0;
    switch (group) {
    case 4: v = (cell * 16) % 128; break;
    case 3: v = cell % 128; break;
    case 2: v = (cell / 16) % 128; break;
    case 1: v = (cell / 256) % 128; break;
    default: return -1;
    }
    // v is a position on a scale of 128, cut into n equal parts: group 3, cell 300 and n 4 give v
    // 44, and 44 / 32 = 1.
    int64_t s = v / (128 / n);
    if (s < 0) s += n;
    return (s >= 0 && s < n) ? s : -1;
}

}  // namespace

// ---- STops -----------------------------------------------------------------------------------

void TKCtlCore::STops::opAppend(int k, int64_t drawing, int64_t network, int64_t objectSize) {
    if (k < 0 || k >= kSubUnits) return;
    // The arrays are running sums, so calls must go from k 0 upwards. Slot 0 counts as 0 here
    // because loadTops keeps the parent's file offset in start[0].
    const int64_t prevStart = k == 0 ? 0 : start[k];
    const int64_t prevDraw = k == 0 ? 0 : draw[k];
    const int64_t prevObject = k == 0 ? 0 : object[k];
    start[k + 1] = prevStart + drawing + network;
    draw[k + 1] = prevDraw + drawing;
    object[k + 1] = prevObject + objectSize;
}

// Sizes come back as differences of neighbouring sums. An empty sub-unit writes a size of 0,
// leaves the other outputs alone and returns 0; otherwise the result is the distance from the
// start of the parent unit, whose header precedes sub-unit 0.
int64_t TKCtlCore::STops::opGetSizes(int k, int64_t* size, int64_t* drawing, int64_t* objectSize) const {
    if (k < 0 || k >= kSubUnits) return 0;
    const int64_t s = k == 0 ? start[1] : start[k + 1] - start[k];
    if (size) *size = s;
    if (s == 0) return 0;
    if (drawing) *drawing = k == 0 ? draw[1] : draw[k + 1] - draw[k];
    if (objectSize) *objectSize = k == 0 ? object[1] : object[k + 1] - object[k];
    return k == 0 ? kUnitHeaderBytes : start[k] + kUnitHeaderBytes;
}

// ---- construction and opening ----------------------------------------------------------------

TKCtlCore::TKCtlCore(int cacheCapacity) : cacheCapacity_(cacheCapacity > 0 ? static_cast<size_t>(cacheCapacity) : 0) {}

TKCtlCore::~TKCtlCore() = default;

// Descrambles the header in the caller's buffer, which must hold kHeaderBytes. The result is that
// count, or 0 on failure.
int TKCtlCore::fnGetHeader(abs_file& file, uint8_t* header) {
    // A file shorter than the header block is not a map file.
    if (!file.is_open() || file.length() < tkcontrol::kHeaderBlockBytes) return 0;
    uint8_t key[tkcontrol::kHeaderBytes];
    if (!file.readAt(0, header, tkcontrol::kHeaderBytes) || !file.readAt(tkcontrol::kKeyOffset, key, sizeof key)) return 0;
    tkcontrol::descrambleHeader(header, key);
    return static_cast<int>(tkcontrol::kHeaderBytes);
}

uint32_t TKCtlCore::fnCheckFileSigniture(abs_file& file) {
    uint8_t header[tkcontrol::kHeaderBytes];
    if (fnGetHeader(file, header) < 1) return 0;
    if (!tkcontrol::isAcceptedHeader(header)) return 0;
    return tkcontrol::headerSignature(header);
}

int TKCtlCore::opInitialize(const char* folder, bool readHeader) {
    // Opening again starts from nothing.
    files_ = FileFinder();
    tables_ = TableFinder();
    rasters_ = RasterInfo();
    units_ = UnitFinder();
    header_ = TKMapHeader();
    cache_.clear();
    clearCurrent();
    control_.close();
    controlName_.clear();
    abs_dir dir;
    if (!dir.open(folder) || !dir.good()) return kNoFiles;
    folder_ = folder;
    std::string controlName;
    bool found = false;
    for (; dir.good(); ++dir) {
        abs_file file(dir);
        uint32_t signature = 0;
        try {
            signature = fnCheckFileSigniture(file);
        } catch (const framework::FileException&) {
            signature = 0;  // a file that cannot be read is not listed
        }
        if (signature == 0) continue;
        // Every accepted file is listed, not just the control file, because the table directory
        // names files by signature. With several control files the last one found is opened here;
        // opSelectMap can choose another.
        files_.opAppendData(signature, dir.name());
        if (signature == tkcontrol::kControlSignature) {
            controlName = dir.name();
            found = true;
        }
    }
    if (!found) return kNoControlFile;
    if (!readHeader) return kOk;
    return fnReadMapHeader(controlName);
}

bool TKCtlCore::opGetMapDataName(int i, std::string& name) {
    std::string fileName;
    if (!files_.opGetMapFileName(i, fileName)) return false;
    abs_file file((folder_ + "/" + fileName).c_str());
    uint8_t header[tkcontrol::kHeaderBytes];
    if (fnGetHeader(file, header) < 1) return false;
    const char* p = reinterpret_cast<const char*>(header + (tkcontrol::isNewerLayout(header) ? 0x80 : 0xB0));
    // The field may fill its 64 bytes without a terminator, hence the bounded length. The bytes
    // are returned as stored, with no text conversion.
    name.assign(p, ::strnlen(p, 64));
    return true;
}

int TKCtlCore::opSelectMap(int i) {
    std::string name;
    if (!files_.opGetMapFileName(i, name)) return kNoSuchMap;
    return fnReadMapHeader(name);
}

int TKCtlCore::fnReadMapHeader(const std::string& name) {
    // Cached sums and the current block hold offsets into the previous control file, so they are
    // dropped before another is opened.
    units_ = UnitFinder();
    cache_.clear();
    clearCurrent();
    if (!control_.open((folder_ + "/" + name).c_str())) return kUnreadableControlFile;
    controlName_ = name;
    uint8_t header[tkcontrol::kHeaderBytes];
    if (fnGetHeader(control_, header) < 1) return kUnreadableControlFile;
    if (!header_.opSetData(header)) return kBadHeader;
    const bool newer = header_.opIsLaterVersion();
    if (!tables_.opSetData(header, newer) || !rasters_.opSetData(header, newer)) return kBadHeader;

    const int index = tables_.opSearchData(tkcontrol::kUnitTableTag);
    if (index < 0) return kOk;  // map data without units
    files_.opSelectMapFile(name);
    const TableFinder::SPeace& entry = tables_[index];
    std::string fileName;
    if (!files_.opSearchData(entry.signature, &fileName)) return kUnreadableControlFile;
    abs_file tableFile;
    if (!tableFile.open((folder_ + "/" + fileName).c_str())) return kUnreadableControlFile;
    const uint64_t size = uint64_t{entry.pages} * header_.pageSize;
    if (size > tableFile.length()) return kUnreadableControlFile;
    std::vector<uint8_t> table(static_cast<size_t>(size));
    if (!tableFile.readAt(entry.offset, table.data(), table.size())) return kUnreadableControlFile;
    if (!units_.opSetData(table.data(), table.size(), header_.bmlMask, header_.existMask)) return kUnreadableControlFile;
    return kOk;
}

int TKCtlCore::opGetHeader(uint8_t* buffer2048) { return fnGetHeader(control_, buffer2048); }

bool TKCtlCore::opGetTable(uint32_t tag, std::string* path, uint32_t* offset, uint32_t* size) const {
    const int index = tables_.opSearchData(tag);
    if (index < 0) return false;
    const TableFinder::SPeace& entry = tables_[index];
    std::string fileName;
    if (!files_.opSearchData(entry.signature, &fileName)) return false;
    const uint64_t bytes = uint64_t{entry.pages} * header_.pageSize;
    // Callers receive the size in 32 bits; a larger table is reported as absent instead of being
    // cut.
    if (bytes > std::numeric_limits<uint32_t>::max()) return false;
    if (path) *path = folder_ + "/" + fileName;
    if (offset) *offset = entry.offset;
    if (size) *size = static_cast<uint32_t>(bytes);
    return true;
}

std::string TKCtlCore::opGetDiscTitleUtf8() const { return text::cp932ToUtf8(header_.discTitle, u'\uFFFD'); }

uint32_t TKCtlCore::opGetRasterScale(int rasterClass) const {
    for (int i = 0; i < rasters_.opGetCount(); ++i) {
        if (rasters_[i].rasterClass == rasterClass) return rasters_[i].scaleMask;
    }
    return 0;
}

int TKCtlCore::opGetDefaultRasterClass(uint32_t mask) const {
    for (int i = 0; i < rasters_.opGetCount(); ++i) {
        if (rasters_[i].isDefault && (rasters_[i].scaleMask & mask)) return rasters_[i].rasterClass;
    }
    return -1;
}

// ---- unit addressing -------------------------------------------------------------------------

int TKCtlCore::subUnitIndex(const CTKUnitCode& unit) {
    // For mask 0x00200000 the bit is 21, so group is 21 / 4 - 3 = 2, q is 1 and the parent is a
    // grid of 2 by 2. Cell sx 1, sy 0 then gives index 1 + 1 * 2 + 0 = 3. Masks with no bit,
    // several bits or a bit below 16 have no sub-unit.
    const uint32_t mask = unit.mask;
    if (!std::has_single_bit(mask) || mask < 0x00010000u) return -1;
    const int bit = std::countr_zero(mask);
    const int group = bit / 4 - 3;
    const int q = bit % 4;
    const int n = 1 << q;
    const int64_t sx = cellInParent(group, unit.x, n);
    const int64_t sy = cellInParent(group, unit.y, n);
    if (sx < 0 || sy < 0) return -1;
    return kSubUnitBase[q] + static_cast<int>(sx) * n + static_cast<int>(sy);
}

bool TKCtlCore::loadTops(const CTKUnitCode& unit, const CTKUnitCode& parent, STops& tops) {
    uint32_t offset = 0;
    if (units_.opCheckUnit(unit, &offset) == 0) return false;
    uint8_t entries[kSubUnits * 6];
    // The directory follows the unit's two 4-byte size words. Each 6-byte entry gives the drawing,
    // network and object sizes in pages.
    if (!control_.readAt(uint64_t{offset} + 8, entries, sizeof entries)) return false;
    const int64_t page = header_.pageSize;
    tops = STops();
    tops.start[0] = offset;
    for (int k = 0; k < kSubUnits; ++k) {
        const uint8_t* e = entries + 6 * k;
        int64_t drawing = readU16BE(e) * page;
        const int64_t network = readU16BE(e + 2) * page;
        const int64_t objectSize = readU16BE(e + 4) * page;
        // The drawing part includes the object part, so a smaller drawing size means its 16-bit
        // page count wrapped: 10 stored beside 65000 object pages stands for 65546.
        if (drawing < objectSize) drawing += 65536 * page;
        tops.opAppend(k, drawing, network, objectSize);
    }
    (void)parent;
    return true;
}

int64_t TKCtlCore::fnGetSizeAddress(const CTKUnitCode& unit, int64_t* size, int64_t* drawing, int64_t* objectSize) {
    const int k = subUnitIndex(unit);
    if (k < 0) return 0;
    const int group = UnitFinder::groupOf(unit.mask);
    if (group < 1) return 0;
    const CTKUnitCode parent = unit.opGetNewScale(UnitFinder::kParentMasks[group]);

    STops local;
    const STops* tops = nullptr;
    if (cacheCapacity_ > 0) {
        // Sub-units of one parent share one directory, so the parent is the cache key.
        auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const CacheNode& n) { return n.parent == parent; });
        if (hit != cache_.end()) {
            // Moving a hit to the front keeps the list in order of use, which is what makes the
            // last node the right one to drop.
            cache_.splice(cache_.begin(), cache_, hit);
            tops = &cache_.front().tops;
        }
    }
    if (tops == nullptr) {
        if (!loadTops(unit, parent, local)) return 0;
        if (cacheCapacity_ > 0) {
            if (cache_.size() >= cacheCapacity_) cache_.pop_back();  // the least recently used
            cache_.push_front(CacheNode{parent, local});
            tops = &cache_.front().tops;
        } else {
            tops = &local;
        }
    }
    int64_t s = 0, d = 0, o = 0;
    const int64_t within = tops->opGetSizes(k, &s, &d, &o);
    if (within == 0 || s <= 0) return 0;
    if (size) *size = s;
    if (drawing) *drawing = d;
    if (objectSize) *objectSize = o;
    lastParentOffset_ = tops->start[0];
    return tops->start[0] + within;
}

bool TKCtlCore::setCurrent(int64_t offset, int64_t size) {
    // The block must lie inside the control file.
    if (size <= 0 || size > std::numeric_limits<int>::max() || offset < 0 ||
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > control_.length()) {
        // A refused block also drops the previous one, so a later read returns 0 instead of older
        // data.
        clearCurrent();
        return false;
    }
    currentOffset_ = offset;
    currentSize_ = static_cast<int>(size);
    return true;
}

int TKCtlCore::opSetCurrentBlock(const CTKUnitCode& unit, EBlockClass blockClass) {
    clearCurrent();
    if (blockClass < eBlockVector || blockClass > eBlockNetwork) return 0;
    int64_t size = 0, drawing = 0, objectSize = 0;
    const int64_t offset = fnGetSizeAddress(unit, &size, &drawing, &objectSize);
    if (offset == 0) return 0;
    int64_t start = offset, length = 0;
    // A sub-unit is laid out as object, road, network, and the drawing part covers the first two.
    // With size 100, drawing 70 and object 30, road is 40 bytes at +30 and network 30 bytes at
    // +70.
    switch (blockClass) {
    case eBlockVector: length = size; break;
    case eBlockObject: length = objectSize; break;
    case eBlockDrawing: length = drawing; break;
    case eBlockRoad:
        start = offset + objectSize;
        length = drawing - objectSize;
        break;
    case eBlockNetwork:
        start = offset + drawing;
        length = size - drawing;
        break;
    }
    return setCurrent(start, length) ? currentSize_ : 0;
}

int TKCtlCore::opSetObjectSigniture(const CTKUnitCode& unit, uint32_t signature) {
    clearCurrent();
    int64_t objectSize = 0;
    const int64_t offset = fnGetSizeAddress(unit, nullptr, nullptr, &objectSize);
    if (offset == 0 || objectSize < 8) return 0;
    uint8_t head[kSubUnitHeadBytes] = {};
    const size_t headBytes = static_cast<size_t>(std::min<int64_t>(objectSize, kSubUnitHeadBytes));
    if (!control_.readAt(static_cast<uint64_t>(offset), head, headBytes)) return 0;
    const int count = readU16BE(head);
    // The file's count is held to the 15 entries that fit the 128-byte head and to the bytes
    // really read: an object part of 40 bytes allows (40 - 8) / 8 = 4.
    const int listed = std::min<int>({count, kMaxObjectClasses, static_cast<int>((headBytes - 8) / 8)});
    for (int i = 0; i < listed; ++i) {
        if (readU32BE(head + 8 + 8 * i) != signature) continue;
        const int64_t classOffset = readU32BE(head + 12 + 8 * i);
        if (classOffset + 8 > objectSize) return 0;
        uint8_t blockHead[8];
        if (!control_.readAt(static_cast<uint64_t>(offset + classOffset), blockHead, sizeof blockHead)) return 0;
        // The block's size is the product of its first two words plus the 32-bit value after them:
        // 10, 12 and 200 give 320.
        const int64_t blockSize = int64_t{readU16BE(blockHead)} * readU16BE(blockHead + 2) + readU32BE(blockHead + 4);
        if (blockSize > objectSize - classOffset) return 0;  // the class block must lie in the object part
        return setCurrent(offset + classOffset, blockSize) ? currentSize_ : 0;
    }
    return 0;
}

int TKCtlCore::opSetCurrentToRaster(const CTKUnitCode& unit, int index, int rasterClass) {
    clearCurrent();
    if (index < 0 || index >= kRasterSlots) return 0;
    int64_t size = 0;
    const int64_t offset = fnGetSizeAddress(unit, &size, nullptr, nullptr);
    if (offset == 0 || size < kSubUnitHeadBytes) return 0;
    uint8_t record[kSubUnitHeadBytes];
    if (!control_.readAt(static_cast<uint64_t>(offset), record, 4)) return 0;
    const int count = readU16BE(record + 2);
    // Record 0 is the sub-unit's own head, so raster records start at 1.
    for (int i = 1; i <= count; ++i) {
        if (int64_t{kSubUnitHeadBytes} * (i + 1) > size) return 0;  // records beyond the sub-unit
        if (!control_.readAt(static_cast<uint64_t>(offset + kSubUnitHeadBytes * i), record, sizeof record)) return 0;
        if (readU16BE(record) != rasterClass) continue;
        // Index 3 has its page count at byte 8 of the record and its offset at byte 56. The offset
        // counts from the parent unit, not the sub-unit, which is why fnGetSizeAddress must have
        // stored lastParentOffset_ just before.
        const int64_t bytes = int64_t{readU16BE(record + 2 + 2 * index)} * header_.pageSize;
        const int64_t start = lastParentOffset_ + readU32BE(record + 44 + 4 * index);
        return setCurrent(start, bytes) ? currentSize_ : 0;
    }
    return 0;
}

int TKCtlCore::opReadDataBlock(uint8_t* buffer, int size) {
    if (buffer == nullptr || size <= 0 || currentSize_ <= 0) return 0;
    // Each call reads from the block's first byte; a small buffer gets the beginning of the block,
    // and the result tells how much.
    const int n = std::min(size, currentSize_);
    return control_.readAt(static_cast<uint64_t>(currentOffset_), buffer, static_cast<size_t>(n)) ? n : 0;
}

bool TKCtlCore::fnReadUnitHeader(const CTKUnitCode& unit, uint8_t* buffer) {
    uint32_t offset = 0;
    if (units_.opCheckUnit(unit, &offset) == 0) return false;
    // opGetUnitSize and opReadMapUnit take the unit's place from here, so the header must be read
    // before they use it.
    lastParentOffset_ = offset;
    return control_.readAt(offset, buffer != nullptr ? buffer : unitHeader_, kUnitHeaderBytes);
}

int TKCtlCore::opGetUnitSize(const CTKUnitCode& unit, bool exact) {
    if (!fnReadUnitHeader(unit, nullptr)) return 0;
    const uint32_t exactBytes = readU32BE(unitHeader_ + 4);
    // The second header word is an exact byte count; when it is 0 or not asked for, the page count
    // decides: 3 pages of 2048 give 6144.
    const int64_t bytes = (exact && exactBytes != 0) ? int64_t{exactBytes} : int64_t{readU32BE(unitHeader_)} * header_.pageSize;
    // Callers size their buffers by this: a unit that cannot lie in the control file has none.
    if (bytes > std::numeric_limits<int>::max() || uint64_t(lastParentOffset_) + uint64_t(bytes) > control_.length()) return 0;
    return static_cast<int>(bytes);
}

int TKCtlCore::opReadMapUnit(const CTKUnitCode& unit, uint8_t* buffer, int size, bool exact) {
    clearCurrent();
    const int unitSize = opGetUnitSize(unit, exact);
    if (unitSize <= 0 || !setCurrent(lastParentOffset_, unitSize)) return 0;
    return opReadDataBlock(buffer, size);
}

uint32_t TKCtlCore::opExistScaleMask(const CTKPoint256& point) {
    const CTKUnitCode finest(point, 0x80000000u);
    const uint32_t sms = units_.opGetSMSMask();
    uint32_t result = 0;
    for (int g = 0; g < 4; ++g) {
        if (!(sms & UnitFinder::kGroupDigits[g])) continue;
        const uint32_t levels = units_.opCheckUnit(finest.opGetNewScale(UnitFinder::kParentMasks[g]), nullptr);
        // Groups are asked in order, and the first one without a unit ends the search, keeping the
        // levels found so far.
        if (levels == 0) return result;
        result |= levels;
    }
    if (!opIsLaterVersion()) return result | 0x10000000u;
    // The fifth group is asked only for the newer layout, and its absence removes nothing from the
    // result.
    if (sms & UnitFinder::kGroupDigits[4]) result |= units_.opCheckUnit(finest.opGetNewScale(UnitFinder::kParentMasks[4]), nullptr);
    return result;
}

uint32_t TKCtlCore::opGetDetailScale(const CTKPoint256& point) {
    uint32_t mask = opExistScaleMask(point);
    if (!opIsLaterVersion()) mask |= 0x10000000u;
    // Keeps only the highest bit: 0x00310000 has 10 leading zeros and gives 0x00200000. Zero is
    // handled apart because a shift by 32 is undefined.
    return mask == 0 ? 0 : (0x80000000u >> std::countl_zero(mask));
}

bool TKCtlCore::opGetDataRange(uint32_t mask, CTKPoint256* southWest, CTKPoint256* northEast) const {
    TKAbsPoint low, high;
    if (!units_.opGetUnitRange(mask, &low, &high)) return false;
    const uint32_t digit = UnitFinder::kGroupDigits[UnitFinder::groupOf(mask)];
    if (southWest) *southWest = CTKUnitCode(low.x, low.y, digit).opGetCorner();
    // A cell's corner is its south-west one, so the north-east limit is the corner of the cell one
    // step further both ways: a range ending at cell 5 takes the corner of cell 6.
    if (northEast) *northEast = CTKUnitCode(high.x, high.y, digit).opGetMovedCode(1, 1).opGetCorner();
    return true;
}
