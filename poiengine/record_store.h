#pragma once
// The spot records of one database file.
//
// "RECD" #0, the store header, 28 bytes, seven u32:
//   0   records in the file
//   4   number of the next record page object (the first is 1)
//   8   next record number (the first is 1; numbers are never reused)
//   12  heads of the lists of record pages with at least 256, 512, 1024 and 2048 free bytes
//       (directory slot of the page object; 0 = empty); a page's link word names the next one
//
// "RECD" #k, a record page, 4096 bytes:
//   0   records in the page
//   4   bytes used, this header included (8 when empty)
//   8   records back to back; after a removal the 12 bytes after the last record are zero
//   the records are laid out in record_codec.h, which encodes and decodes them
//
// Everything read from a page is checked against the page: a record or field that runs past
// its end, or counts that do not add up, is a read failure (14).
#include "poiengine/record_codec.h"
#include "poiengine/result_codes.h"
#include "poiengine/tree_members.h"
#include "poiengine_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace poiengine {

class CSDFile;

inline constexpr uint32_t kMaxRecordNumberWarning = 500000;
inline constexpr uint32_t kMaxRecordNumber = 600000;
inline constexpr uint32_t kRecordChangeable = 0x2;

// The open record: its fields and where the store found it.
struct RecordImage : RecordFields {
    // Position as the record-id and position trees store it (1/10 arc-second in version-1
    // files, converted as those trees convert).
    int32_t treeX = 0;
    int32_t treeY = 0;
    bool modified = false;
    // Where it was loaded from (0: a new record) and what the record-id tree held for it.
    int pageSlot = 0;
    uint32_t storedLength = 0;
    bool inTree = false;
    RecordIdEntry treeEntry;
};

class CSDRecordStore {
public:
    explicit CSDRecordStore(CSDFile* file);
    ~CSDRecordStore();

    Result create();
    // 37 when the next record number is above 600000, 36 above 500000.
    Result open();
    Result close();

    int32_t recordCount() const { return static_cast<int32_t>(header_[0]); }
    uint32_t nextRecordNumber() const { return header_[2]; }
    uint32_t listHead(int list) const { return header_[3 + list]; }
    const RecordImage* image() const { return image_.get(); }

    // The new record's number in number; it is written (to the cache) and left closed.
    Result make(uint32_t& number);
    // 38 when the record-id tree does not know it.
    Result openRecord(uint32_t number);
    // Writes a modified image back and frees it in every case; then commits unless the file
    // keeps its handle across record writes.
    Result closeRecord();

    // 144, 888 or 1940 bytes of the open record; the attribute carries the file slot.
    Result getRecord(void* out, std::size_t bytes) const;
    Result putRecord(const void* in, std::size_t bytes);
    Result changeField(uint32_t tag, const void* data, int32_t length);
    // capacity: bytes the buffer holds (30 when the field does not fit).
    Result getField(uint32_t tag, void* buffer, int32_t capacity, int32_t& length);
    Result getFieldSize(uint32_t tag, int32_t& length) const;
    // By record number without opening it; "ATTR" and "Pos " come from the record-id tree.
    Result listedField(uint32_t number, uint32_t tag, void* buffer, int32_t capacity, int32_t& length);
    Result listedFieldSize(uint32_t number, uint32_t tag, int32_t& length);
    Result deleteRecord(uint32_t number);
    // After an object stream closed: the record's size field follows the object's size.
    Result updateObjectSize(uint32_t number, uint32_t tag, uint32_t size);

    // 35 when every record was visited; the reset also answers 35.
    Result nextRecord(uint32_t& number, uint32_t& attribute);
    Result resetIteration();

private:
    Result writeHeader();
    Result readPage(int slot, std::vector<uint8_t>& page);
    Result writePage(int slot, const std::vector<uint8_t>& page);
    Result takeOutOfList(int slot, uint32_t freeBytes);
    Result putIntoList(int slot, uint32_t freeBytes);
    Result findPage(uint32_t length, int& slot, std::vector<uint8_t>& page);
    Result locate(const std::vector<uint8_t>& page, uint32_t number, uint32_t& offset, uint32_t& length) const;
    Result loadImage(uint32_t number, std::unique_ptr<RecordImage>& image);
    Result writeBack(RecordImage& image);
    void stamp(RecordImage& image) const;
    Result storeField(RecordImage& image, int index, const uint8_t* data, int32_t length);
    Result changeFieldOf(RecordImage& image, uint32_t tag, const void* data, int32_t length);
    Result readField(RecordImage& image, uint32_t tag, void* buffer, int32_t capacity, int32_t& length);
    Result replaceAttribute(RecordImage& image, uint32_t newAttribute);
    Result treeUpkeepBox(RecordImage& image, const CTKCube256& oldBox, uint32_t oldAttrib);

    CSDFile* file_;
    int headerSlot_ = 0;
    std::array<uint32_t, 7> header_{};
    std::unique_ptr<RecordImage> image_;
    uint32_t cursor_ = 0;
    int32_t found_ = 0;
};

}  // namespace poiengine
