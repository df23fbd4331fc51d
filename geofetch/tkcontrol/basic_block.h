#pragma once
// Base of every reader of a block of records with an offset table (object class blocks, area
// polygons, road and network blocks).
//
// Block head (big-endian):
//
//   offset  width  field
//   0       u16    number of records
//   2       u16    offset-table entry width: 1, 2, or anything else for 4
//   4       u32    offset of the offset table from the block head
//   8...           further head words, read by the block's users (fnGetHeaderWord2/4)
//
// Offset-table entry i: the unsigned offset of record i from the block head, of the entry
// width. The reader knows how many bytes it holds: an entry, record or head word that lies
// outside them reads as absent (null or 0), never past the buffer.
#include "tkcontrol_export.h"
#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/unit_code.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class TKCONTROL_EXPORT TKBasicBlock {
public:
    TKBasicBlock() = default;
    explicit TKBasicBlock(TKCtlCore& controller) : controller_(&controller) {}
    // Copies never share owned memory: an owned buffer is copied, a borrowed one is borrowed
    // again.
    TKBasicBlock(const TKBasicBlock& other);
    TKBasicBlock& operator=(const TKBasicBlock& other);
    virtual ~TKBasicBlock();

    virtual int32_t opGetBlockSize(const CTKUnitCode& unit) = 0;
    virtual int32_t opReadDataBlock(const CTKUnitCode& unit, int32_t size, uint8_t* buffer) = 0;
    virtual void opSetDataBlock(uint8_t* data, size_t length) = 0;

    void opSetDataController(TKCtlCore& controller) { controller_ = &controller; }
    // Keeps a buffer of at least `size` bytes: the current one when it is big enough and owned,
    // else a new owned one. Answers the buffer size, 0 when nothing could be had.
    int32_t opAllocDataBuffer(int32_t size);

    const uint8_t* opGetHead() const { return head_; }
    size_t opGetDataLength() const { return length_; }

protected:
    int32_t fnGetBlockSize(const CTKUnitCode& unit, EBlockClass blockClass);
    // Selects the block and reads it: into the caller's buffer of `size` bytes (borrowed) when
    // size is not 0, else into an owned buffer of the block's size. The bytes read, or 0.
    int32_t fnReadDataBlock(const CTKUnitCode& unit, EBlockClass blockClass, int32_t size, uint8_t* buffer);
    // Frees an owned buffer and borrows `length` bytes at data.
    void fnChangeDataBuffer(uint8_t* data, size_t length);
    // Takes count, entry width and table from the head at `head` (inside the buffer).
    void fnChangeDataTable(const uint8_t* head);
    // Record i, or null when its entry or its start lies outside the bytes.
    uint8_t* fnGetFromOffsetTable(int i) const;
    // head + the u32 at head + at, or null when it lies outside the bytes.
    uint8_t* fnGetTablePointer(int at) const;
    uint16_t fnGetHeaderWord2(int at) const;
    uint32_t fnGetHeaderWord4(int at) const;
    int fnGetDataCount() const { return count_; }
    int fnGetEntryWidth() const { return width_; }
    // Bytes from p to the end of the buffer; 0 for a pointer outside it.
    size_t fnRemaining(const uint8_t* p) const;

    TKCtlCore* controller() const { return controller_; }

private:
    void release();

    uint8_t* head_ = nullptr;
    const uint8_t* table_ = nullptr;
    int count_ = 0;
    int width_ = 0;
    TKCtlCore* controller_ = nullptr;
    uint8_t* buffer_ = nullptr;  // own_ or bytes someone else holds
    std::unique_ptr<uint8_t[]> own_;
    size_t length_ = 0;    // bytes of data in the buffer
    size_t capacity_ = 0;  // bytes allocated (owned buffers)
};

// A block reader over bytes its user holds: the simplest concrete TKBasicBlock.
class TKCONTROL_EXPORT TKRecordBlock : public TKBasicBlock {
public:
    TKRecordBlock() = default;
    explicit TKRecordBlock(TKCtlCore& controller, EBlockClass blockClass = eBlockObject)
        : TKBasicBlock(controller), blockClass_(blockClass) {}
    int32_t opGetBlockSize(const CTKUnitCode& unit) override { return fnGetBlockSize(unit, blockClass_); }
    int32_t opReadDataBlock(const CTKUnitCode& unit, int32_t size, uint8_t* buffer) override {
        return fnReadDataBlock(unit, blockClass_, size, buffer);
    }
    void opSetDataBlock(uint8_t* data, size_t length) override { fnChangeDataBuffer(data, length); }
    int opGetCount() const { return fnGetDataCount(); }
    uint8_t* opGetRecord(int i) const { return fnGetFromOffsetTable(i); }
    size_t opGetRemaining(const uint8_t* p) const { return fnRemaining(p); }
    uint16_t opGetHeaderWord2(int at) const { return fnGetHeaderWord2(at); }

private:
    EBlockClass blockClass_ = eBlockObject;
};
