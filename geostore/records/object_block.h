#pragma once
// A block of map object records with an offset table that finds each record by its index.
//
// Block layout (big-endian, offsets from the start of the block):
//
//   offset  width  field
//   0       u16    count of records
//   2       u16    element bytes: width of one offset-table entry, 1, 2 or 4
//   4       u32    offset of the offset table; 0 while there is none
//   8       u32    offset to the list (kept as read, not maintained here)
//   12      u16    attribute: bit 15 absolute coordinates; bits 0-3 and 8-11 announce
//                  block-wide drawing fields as in a record's attribute
//   14      u16    header size: where the first record starts; 0 means 64
//   16      i16,i16 unit size (x, y extent of unit-relative positions), only in relative blocks
//                  whose header size exceeds 16
//   16 (absolute) / 20 (relative)
//                  block-wide fields in the record's order: fore colour u32, back colour u32,
//                  sub fore colour u32, sub back colour u32, pattern u16, sub pattern u16, line
//                  width u16, angle u16; each counts only when its bit is set and it starts
//                  before the header size
//   header size    the records one after the other (tk_object.h)
//   table offset   count entries of the element width: offset of record i from the block start
//
// The table width is the smallest of 1, 2 and 4 bytes that holds the table's own offset.
//
// A block owns its memory (new blocks, copies) or borrows a map file's bytes, always with their
// length. Reading a borrowed block never leaves those bytes: a table entry or record that does
// not fit reads as absent (GetAt gives a record over no bytes), and IsValid checks the whole.
#include "geostore/records/tk_object.h"
#include "geostore_export.h"
#include "platform/framework/memory_block.h"

#include <cstddef>
#include <cstdint>

class CTKRouteBlock256;

class GEOSTORE_EXPORT CTKObjectBlock {
public:
    static constexpr uint16_t kDefaultHeaderSize = 64;

    // Borrows `length` bytes at data.
    CTKObjectBlock(void* data, size_t length);
    // A new owned block of 64 zero bytes; absolute when bit 15 of flags is set.
    // framework::MemoryException when no memory can be had.
    explicit CTKObjectBlock(uint16_t flags = 0);
    CTKObjectBlock(const CTKObjectBlock& other);
    CTKObjectBlock& operator=(const CTKObjectBlock& other);
    ~CTKObjectBlock();

    bool IsOwned() const { return !memory_.isNull(); }
    // Head, offset table and every record fit the bytes, and the records are well formed.
    bool IsValid() const;

    uint8_t* GetBuffer() { return data_; }
    const uint8_t* GetBuffer() const { return data_; }

    uint16_t GetCount() const { return u16At(0); }
    int GetObjectCount(uint16_t cls) const;
    uint16_t GetHeaderSize() const;
    // Header, records and offset table.
    uint32_t GetSize() const;
    uint32_t GetOffsetTableSize() const { return uint32_t{GetElementBytes()} * GetCount(); }
    uint16_t GetElementBytes() const { return u16At(2); }
    uint32_t GetOffsetToTable() const { return u32At(4); }
    uint32_t GetOffsetToList() const { return u32At(8); }
    uint16_t GetAttribute() const { return u16At(12); }
    int IsAbsolute() const { return (GetAttribute() & 0x8000) ? 1 : 0; }
    // The grid of unit-relative positions; (0, 0) for absolute blocks and short headers.
    TKRelPoint GetUnitSize() const;

    int HasForeColor() const { return blockField(CTKObject::kForeColor) != nullptr; }
    int HasBackColor() const { return blockField(CTKObject::kBackColor) != nullptr; }
    int HasSubForeColor() const { return blockField(CTKObject::kSubForeColor) != nullptr; }
    int HasSubBackColor() const { return blockField(CTKObject::kSubBackColor) != nullptr; }
    int HasPatternNumber() const { return blockField(CTKObject::kPatternNumber) != nullptr; }
    int HasSubPatternNumber() const { return blockField(CTKObject::kSubPatternNumber) != nullptr; }
    int HasLineWidth() const { return blockField(CTKObject::kLineWidth) != nullptr; }
    int HasAngle() const { return blockField(CTKObject::kAngle) != nullptr; }
    uint32_t GetForeColor() const { return blockValue(CTKObject::kForeColor); }
    uint32_t GetBackColor() const { return blockValue(CTKObject::kBackColor); }
    uint32_t GetSubForeColor() const { return blockValue(CTKObject::kSubForeColor); }
    uint32_t GetSubBackColor() const { return blockValue(CTKObject::kSubBackColor); }
    uint16_t GetPatternNumber() const { return static_cast<uint16_t>(blockValue(CTKObject::kPatternNumber)); }
    uint16_t GetSubPatternNumber() const { return static_cast<uint16_t>(blockValue(CTKObject::kSubPatternNumber)); }
    uint16_t GetLineWidth() const { return static_cast<uint16_t>(blockValue(CTKObject::kLineWidth)); }
    uint16_t GetAngle() const { return static_cast<uint16_t>(blockValue(CTKObject::kAngle)); }

    // The table entry of a record; 0 when the width is not 1, 2 or 4 or the entry lies outside
    // the bytes.
    uint32_t OffsetTable(uint16_t index) const;
    // The record's first byte, or null when its entry does not point at a record inside the bytes.
    uint8_t* GetPointerToObject(uint16_t index);
    // A record borrowing record `index`, flagged with the block's attribute; over no bytes when
    // the record does not fit.
    CTKObject GetAt(uint16_t index);
    // The union of the records' rectangles (fixed-size records count their first corner only).
    CTKRectangle256 GetBlockRect() const;

    // Owned blocks only (a borrowed block cannot grow): AddOffsetTable and DeleteList raise
    // framework::MemoryException on one, AddList and InsertList do nothing.
    void StoreOffsetTable(uint16_t index, uint32_t offset);
    // Opens room for a record of `length` bytes at `index` (clamped to the count), rewriting the
    // table; answers where the record's bytes go.
    uint8_t* AddOffsetTable(uint16_t index, uint32_t length);
    void AddList(const CTKObject& record);
    void InsertList(uint16_t index, const CTKObject& record);
    void DeleteList(uint16_t index);

    // Element operations: 1, or 0 on a borrowed block, refused input or a memory failure.
    // AddObject takes a whole record whose size field equals `length`.
    int AddObject(const void* record, uint32_t length);
    int AddRectangle(const CTKRectangle256& rect);
    int AddEllipse(const CTKEllipse256& ellipse);
    int AddPolyline(const CTKPoint256* points, uint16_t count);
    int AddPolygon(const CTKPoint256* points, uint16_t count);
    int AddPolypoints(const CTKPoint256* points, uint16_t count, uint16_t round);
    int AddBitmap(const void* data, uint32_t bitmapClass, uint32_t byteCount);
    int AddThumbnail(const void* data, uint32_t bitmapClass, uint32_t byteCount);
    int AddRouteBlock(const CTKRouteBlock256& route);
    int AddInformation(const void* data, uint32_t byteCount);

private:
    uint16_t u16At(size_t offset) const;
    uint32_t u32At(size_t offset) const;
    const uint8_t* blockField(uint16_t bit) const;
    uint32_t blockValue(uint16_t bit) const;
    // Bytes of the record at `offset` that may belong to it: up to the table when the table
    // follows, else up to the end of the bytes.
    size_t recordRoom(size_t offset) const;
    // The record size at `offset`, or 0 when the record does not fit.
    uint32_t recordSizeAt(size_t offset) const;
    // Offsets and sizes of the records in list order (owned blocks are laid out this way).
    void listLayout(uint32_t* offsets, uint32_t* sizes) const;
    uint32_t listEnd() const;
    void insertRecord(uint16_t index, const uint8_t* bytes, uint32_t length);
    template <class Fill>
    int addElement(Fill fill);

    framework::MemoryBlock memory_;
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};
