/*
 * Encodes record ids, attributes, positions and boxes as little-endian byte images for the shared
 * IndexTree, and gives each tree its order, page layout and search hooks. Insert and Delete build
 * the raw entry with the same attribute mask before handing it to insertEntry or deleteEntry. A
 * Search first leaves its query in the tree object and then calls runSearch; searchStart,
 * rangeTest and matchIds work from that state and the entry bytes. A tree object therefore holds
 * one query at a time.
 */
#include "poiengine/tree_members.h"

#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "poiengine/attrib_table.h"

namespace poiengine {
namespace {

// Compares rather than subtracts, because the difference of two ids may not fit in 32 bits, as
// with -2147483648 and 1.
int compareRecordId(const uint8_t* a, const uint8_t* b) {
    const int32_t x = framework::readI32LE(a), y = framework::readI32LE(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Both sides are masked, so attributes that differ only in bits 20 to 29 count as equal:
// 0x40300005 and 0x40000005 both compare as 0x40000005.
int compareAttrib(const uint8_t* a, const uint8_t* b) {
    const uint32_t x = framework::readU32LE(a) & kAttribKeyMask, y = framework::readU32LE(b) & kAttribKeyMask;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// x is the first signed 32-bit field, just where a record id sits, so the same comparison serves.
// Entries with equal x tie whatever their y.
int compareX(const uint8_t* a, const uint8_t* b) { return compareRecordId(a, b); }

// x2 lies at offset 8 in leaf and branch entries alike, since both begin with the box.
int compareX2(const uint8_t* a, const uint8_t* b) { return compareRecordId(a + 8, b + 8); }

// An entry as the trees keep it: the attribute without the bits that are not stored.
template <class Entry, size_t N>
void storedBytes(const Entry& entry, uint8_t (&raw)[N]) {
    // Works on a copy so that the caller's entry keeps its slot bits. Insert and Delete both come
    // through here and so produce the same bytes: 0x12345678 is stored as 0x12045678.
    Entry e = entry;
    e.attrib &= kRecordAttribMask;
    e.write(raw);
}

void positionBytes(uint8_t (&raw)[16], int32_t x, int32_t y, int32_t record, uint32_t attrib) {
    framework::writeI32LE(raw, x);
    framework::writeI32LE(raw + 4, y);
    framework::writeI32LE(raw + 8, record);
    framework::writeU32LE(raw + 12, attrib & kRecordAttribMask);
}

}  // namespace

// Capacities follow from entry sizes: 204 leaf entries of 20 bytes take 4080 of the 4096 bytes,
// and 511 branch entries of 8 take 4088. A larger entry needs a smaller capacity.
const TreeLayout kRecordIdLayout{geostore::tagBE("IDX0"), 4096, 20, 8, 204, 511, 102, 256, 256, compareRecordId, false};
const TreeLayout kAttribLayout{geostore::tagBE("IDX1"), 4096, 8, 8, 511, 511, 256, 256, 256, compareAttrib, false};
const TreeLayout kPositionLayout{geostore::tagBE("IDX2"), 4088, 16, 12, 255, 340, 128, 170, 171, compareX, false};
const TreeLayout kBoxLayout{geostore::tagBE("IDX6"), 4096, 28, 24, 146, 170, 73, 85, 86, compareX2, false};

// ---- "IDX0" ----

void RecordIdEntry::read(const uint8_t* p) {
    record = framework::readI32LE(p);
    attrib = framework::readU32LE(p + 4);
    x = framework::readI32LE(p + 8);
    y = framework::readI32LE(p + 12);
    objectSlot = framework::readU32LE(p + 16);
}

// Offsets must mirror read(), and the record id must stay at offset 0, where compareRecordId looks
// for it.
void RecordIdEntry::write(uint8_t* p) const {
    framework::writeI32LE(p, record);
    framework::writeU32LE(p + 4, attrib);
    framework::writeI32LE(p + 8, x);
    framework::writeI32LE(p + 12, y);
    framework::writeU32LE(p + 16, objectSlot);
}

Result RecordIdTree::Insert(const RecordIdEntry& entry) {
    // The conversion changes a copy, not the caller's entry. In a version-1 tree an x of 1000
    // becomes 10000 >> 8 = 39.
    RecordIdEntry e = entry;
    if (version_ == kVersion1) {
        e.x = toVersion1Coordinate(e.x);
        e.y = toVersion1Coordinate(e.y);
    }
    return InsertStored(e);
}

Result RecordIdTree::InsertStored(const RecordIdEntry& entry) {
    uint8_t raw[20];
    storedBytes(entry, raw);
    return insertEntry(raw);
}

// Unlike Insert, this converts no coordinates: the raw entry carries x and y just as passed.
Result RecordIdTree::Delete(const RecordIdEntry& entry) {
    uint8_t raw[20];
    storedBytes(entry, raw);
    return deleteEntry(raw);
}

Result RecordIdTree::Find(int32_t record, RecordIdEntry& out) {
    // Only the record id is filled in; the zero bytes after it don't matter to compareRecordId.
    // out is written only on kOk, so after a failure it still holds what the caller put there.
    uint8_t key[20] = {};
    framework::writeI32LE(key, record);
    std::vector<uint8_t> found;
    Result r = findLeafEntry(key, found);
    if (r == kOk) out.read(found.data());
    return r;
}

// ---- "IDX1" ----

Result AttribTree::Insert(uint32_t attrib, int32_t record) {
    // The stored mask is wider than the key mask: bits 24 to 29 stay in the entry but play no part
    // in its order.
    uint8_t raw[8];
    framework::writeU32LE(raw, attrib & kRecordAttribMask);
    framework::writeI32LE(raw + 4, record);
    return insertEntry(raw);
}

Result AttribTree::Delete(uint32_t attrib, int32_t record) {
    uint8_t raw[8];
    framework::writeU32LE(raw, attrib & kRecordAttribMask);
    framework::writeI32LE(raw + 4, record);
    return deleteEntry(raw);
}

Result AttribTree::Search(uint32_t attrib, const SearchRequest& request) {
    // The key must be in place before runSearch, because the hooks compare entries against it.
    framework::writeU32LE(key_, attrib & kAttribKeyMask);
    return runSearch(request);
}

// Entries are numbered from 1, which leaves 0 to mean that the leaf has no match. The scan gives
// up at the first greater attribute, since a sorted leaf can hold no equal one after it.
uint32_t AttribTree::searchStart(const TreeNode& leaf) const {
    for (uint32_t i = 1; i <= leaf.count(); ++i) {
        const int c = compareAttrib(leaf.entry(i), key_);
        if (c == 0) return i;
        if (c > 0) return 0;
    }
    return 0;
}

// Equal attributes lie side by side, so a greater one ends the search while a smaller one is
// merely passed over.
Result AttribTree::rangeTest(const uint8_t* entry) const {
    const int c = compareAttrib(entry, key_);
    return c > 0 ? kSearchDone : (c < 0 ? kSearchContinue : kOk);
}

Result AttribTree::matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const {
    attrib = framework::readU32LE(entry);
    record = framework::readU32LE(entry + 4);
    return kOk;
}

// ---- "IDX2" ----

Result PositionTree::Insert(int32_t x, int32_t y, int32_t record, uint32_t attrib) {
    // The parameters are by value, so the conversion stays local; InsertStored is the way in for
    // values already converted.
    if (version_ == kVersion1) {
        x = toVersion1Coordinate(x);
        y = toVersion1Coordinate(y);
    }
    return InsertStored(x, y, record, attrib);
}

Result PositionTree::InsertStored(int32_t x, int32_t y, int32_t record, uint32_t attrib) {
    uint8_t raw[16];
    positionBytes(raw, x, y, record, attrib);
    return insertEntry(raw);
}

Result PositionTree::Delete(int32_t x, int32_t y, int32_t record, uint32_t attrib) {
    uint8_t raw[16];
    positionBytes(raw, x, y, record, attrib);
    return deleteEntry(raw);
}

Result PositionTree::Search(CTKRectangle256& rect, const SearchRequest& request) {
    // A tree that is not open gives an empty, successful result and leaves rect unconverted.
    if (!isOpen()) return kOk;
    if (version_ == kVersion1) {
        // The caller's rectangle itself changes, so it must not be passed again as 1/256 units:
        // 25600 becomes 1000, and a second pass would make it 39.
        rect.nw.x = toVersion1Coordinate(rect.nw.x);
        rect.nw.y = toVersion1Coordinate(rect.nw.y);
        rect.se.x = toVersion1Coordinate(rect.se.x);
        rect.se.y = toVersion1Coordinate(rect.se.y);
    }
    west_ = static_cast<uint32_t>(rect.West());
    east_ = static_cast<uint32_t>(rect.East());
    north_ = static_cast<uint32_t>(rect.North());
    south_ = static_cast<uint32_t>(rect.South());
    // Only x is set in the key, as compareX reads nothing else.
    framework::writeI32LE(key_, rect.West());
    return runSearch(request);
}

// Finds the first entry between the west and east edges, both included. y is left to rangeTest,
// because the leaf is not ordered by it.
uint32_t PositionTree::searchStart(const TreeNode& leaf) const {
    for (uint32_t i = 1; i <= leaf.count(); ++i) {
        const uint32_t x = framework::readU32LE(leaf.entry(i));
        if (west_ <= x && x <= east_) return i;
    }
    return 0;
}

// Only passing the east edge ends the search; a y outside the range just skips the entry. With x
// from 100 to 200 and y from 10 to 50, (150, 60) is skipped and (201, 20) ends it.
Result PositionTree::rangeTest(const uint8_t* entry) const {
    const uint32_t x = framework::readU32LE(entry), y = framework::readU32LE(entry + 4);
    if (x > east_) return kSearchDone;
    if (x < west_) return kSearchContinue;
    return (south_ <= y && y <= north_) ? kOk : kSearchContinue;
}

Result PositionTree::matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const {
    record = framework::readU32LE(entry + 8);
    attrib = framework::readU32LE(entry + 12);
    return kOk;
}

// ---- "IDX6" ----

void BoxEntry::read(const uint8_t* p) {
    x1 = framework::readI32LE(p);
    y1 = framework::readI32LE(p + 4);
    x2 = framework::readI32LE(p + 8);
    y2 = framework::readI32LE(p + 12);
    z1 = framework::readI16LE(p + 16);
    z2 = framework::readI16LE(p + 18);
    record = framework::readI32LE(p + 20);
    attrib = framework::readU32LE(p + 24);
}

void BoxEntry::write(uint8_t* p) const {
    framework::writeI32LE(p, x1);
    framework::writeI32LE(p + 4, y1);
    framework::writeI32LE(p + 8, x2);
    framework::writeI32LE(p + 12, y2);
    framework::writeI16LE(p + 16, z1);
    framework::writeI16LE(p + 18, z2);
    framework::writeI32LE(p + 20, record);
    framework::writeU32LE(p + 24, attrib);
}

Result BoxTree::Insert(const BoxEntry& entry) {
    uint8_t raw[28];
    storedBytes(entry, raw);
    return insertEntry(raw);
}

Result BoxTree::Delete(const BoxEntry& entry) {
    uint8_t raw[28];
    storedBytes(entry, raw);
    return deleteEntry(raw);
}

Result BoxTree::Search(const CTKCube256& cube, const SearchRequest& request) {
    query_ = cube;
    // The west edge goes in at offset 8, where compareX2 reads x2: boxes are sought by their east
    // edge.
    framework::writeI32LE(key_ + 8, cube.rect.West());
    return runSearch(request);
}

// Boxes whose east edge lies before the query's west edge cannot touch it, so the scan starts at
// the first one that reaches it.
uint32_t BoxTree::searchStart(const TreeNode& leaf) const {
    const uint32_t west = static_cast<uint32_t>(query_.rect.West());
    for (uint32_t i = 1; i <= leaf.count(); ++i)
        if (framework::readU32LE(leaf.entry(i) + 8) >= west) return i;
    return 0;
}

// Never answers kSearchDone, because order by x2 says nothing about x1. For a query from 100 to
// 200, a box from 300 to 400 misses, yet a later one from 150 to 900 overlaps.
Result BoxTree::rangeTest(const uint8_t* entry) const {
    BoxEntry e;
    e.read(entry);
    const uint32_t west = static_cast<uint32_t>(query_.rect.West());
    const uint32_t east = static_cast<uint32_t>(query_.rect.East());
    const uint32_t north = static_cast<uint32_t>(query_.rect.North());
    const uint32_t south = static_cast<uint32_t>(query_.rect.South());
    if (static_cast<uint32_t>(e.x2) < west) return kSearchContinue;
    // An overlap test in all three dimensions, with touching edges counted as overlap. y1 is the
    // north edge and z1 the upper level, so each is held against the query's lower bound.
    const bool inside = static_cast<uint32_t>(e.x1) <= east && south <= static_cast<uint32_t>(e.y1) &&
                        static_cast<uint32_t>(e.y2) <= north && e.z2 <= query_.upper && query_.lower <= e.z1;
    return inside ? kOk : kSearchContinue;
}

Result BoxTree::matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const {
    record = framework::readU32LE(entry + 20);
    attrib = framework::readU32LE(entry + 24);
    return kOk;
}

}  // namespace poiengine
