#pragma once
// The fixed-entry members of the index tree family that key on numbers.
//
//   tag     leaf entry (bytes)                               branch entry        leaf/branch cap  keeps (leaf; branch)  underflow  order
//   "IDX0"  20: i32 record id, u32 attribute, i32 x, i32 y,  8: record id, child  204 / 511       102; 256              256        record id, signed
//               u32 slot of the object holding the record
//   "IDX1"  8: u32 attribute, i32 record id                  8: attribute, child  511 / 511       256; 256              256        attribute & 0xC00FFFFF, unsigned
//   "IDX2"  16: i32 x, i32 y, i32 record id, u32 attribute   12: x, y, child      255 / 340       128; 170              171        x, signed
//   "IDX6"  28: i32 x1, y1, x2, y2, i16 z1, z2, i32 record,  24: box, child       146 / 170       73; 85                86         x2, signed
//               u32 attribute
//
// Page images are 4096 bytes, 4088 for "IDX2". Attributes are stored with the file slot bits
// cleared (& 0xFF0FFFFF). In version-1 files "IDX0" and "IDX2" keep x and y in 1/10 arc-second,
// converted from 1/256 as (v * 10) >> 8 on unsigned 32 bits; the trees' own conversion, not the
// signed one used elsewhere, so that the stored values stay what older files hold.
#include "geostore/geometry/tk_rectangle.h"
#include "poiengine/index_tree.h"

namespace poiengine {

extern const TreeLayout kRecordIdLayout;
extern const TreeLayout kAttribLayout;
extern const TreeLayout kPositionLayout;
extern const TreeLayout kBoxLayout;

// 1/256 to 1/10 arc-second as the version-1 trees store it.
inline int32_t toVersion1Coordinate(int32_t v) {
    return static_cast<int32_t>((static_cast<uint32_t>(v) * 10u) >> 8);
}

struct RecordIdEntry {
    int32_t record = 0;
    uint32_t attrib = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t objectSlot = 0;
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
};

class RecordIdTree : public IndexTree {
public:
    RecordIdTree(CSDFile* file, const CSDAttribTable* attribs) : IndexTree(kRecordIdLayout, file, attribs) {}
    // Positions are given in 1/256 arc-second; a version-1 tree converts them.
    Result Insert(const RecordIdEntry& entry);
    // As stored (a version-1 position already in 1/10 arc-second).
    Result InsertStored(const RecordIdEntry& entry);
    Result Delete(const RecordIdEntry& entry);
    // 83 when there is no such record; -1 when the root holds no entry.
    Result Find(int32_t record, RecordIdEntry& out);

protected:
    Result matchIds(const uint8_t*, uint32_t&, uint32_t&) const override { return kOk; }
};

class AttribTree : public IndexTree {
public:
    AttribTree(CSDFile* file, const CSDAttribTable* attribs) : IndexTree(kAttribLayout, file, attribs) {}
    Result Insert(uint32_t attrib, int32_t record);
    Result Delete(uint32_t attrib, int32_t record);
    Result Search(uint32_t attrib, const SearchRequest& request);

protected:
    uint32_t searchStart(const TreeNode& leaf) const override;
    Result rangeTest(const uint8_t* entry) const override;
    const uint8_t* searchKey() const override { return key_; }
    Result matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const override;

private:
    uint8_t key_[8] = {};
};

class PositionTree : public IndexTree {
public:
    PositionTree(CSDFile* file, const CSDAttribTable* attribs) : IndexTree(kPositionLayout, file, attribs) {}
    Result Insert(int32_t x, int32_t y, int32_t record, uint32_t attrib);
    // As stored.
    Result InsertStored(int32_t x, int32_t y, int32_t record, uint32_t attrib);
    Result Delete(int32_t x, int32_t y, int32_t record, uint32_t attrib);
    // A version-1 tree converts the rectangle in place first.
    Result Search(CTKRectangle256& rect, const SearchRequest& request);

protected:
    uint32_t searchStart(const TreeNode& leaf) const override;
    Result rangeTest(const uint8_t* entry) const override;
    const uint8_t* searchKey() const override { return key_; }
    Result matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const override;

private:
    uint32_t west_ = 0, east_ = 0, north_ = 0, south_ = 0;
    uint8_t key_[16] = {};
};

struct BoxEntry {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // west, north, east, south
    int16_t z1 = 0, z2 = 0;                  // upper, lower
    int32_t record = 0;
    uint32_t attrib = 0;
    void read(const uint8_t* p);
    void write(uint8_t* p) const;
};

class BoxTree : public IndexTree {
public:
    BoxTree(CSDFile* file, const CSDAttribTable* attribs) : IndexTree(kBoxLayout, file, attribs) {}
    Result Insert(const BoxEntry& entry);
    Result Delete(const BoxEntry& entry);
    Result Search(const CTKCube256& cube, const SearchRequest& request);

protected:
    uint32_t searchStart(const TreeNode& leaf) const override;
    Result rangeTest(const uint8_t* entry) const override;
    const uint8_t* searchKey() const override { return key_; }
    Result matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const override;

private:
    CTKCube256 query_;
    uint8_t key_[28] = {};
};

}  // namespace poiengine
