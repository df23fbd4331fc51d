/*
 * Holds the bytes of one block, owned or borrowed, and finds records in them through the offset
 * table. A read selects the block in the controller, fills the buffer, sets the length and then
 * parses the head. Each lookup after that is checked against the bytes actually held, so a short
 * or damaged block yields null or 0. The length must be set before the head is parsed, because
 * every bounds check measures from it.
 */
#include "geofetch/tkcontrol/basic_block.h"

#include "geostore/byte_order.h"

#include <algorithm>
#include <cstring>
#include <new>

using geostore::readU16BE;
using geostore::readU32BE;

// The members already have their default values here, so the release inside the assignment finds
// nothing to free.
TKBasicBlock::TKBasicBlock(const TKBasicBlock& other) { *this = other; }

TKBasicBlock& TKBasicBlock::operator=(const TKBasicBlock& other) {
    if (this == &other) return *this;
    release();
    controller_ = other.controller_;
    if (other.own_) {
        own_ = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(other.capacity_, 1));
        std::memcpy(own_.get(), other.buffer_, other.capacity_);
        buffer_ = own_.get();
        capacity_ = other.capacity_;
    } else {
        buffer_ = other.buffer_;
        capacity_ = 0;
    }
    length_ = other.length_;
    // The head is carried over as a distance: 16 bytes into the source becomes 16 bytes into this
    // buffer. Parsing it again makes the table pointer refer to this object's bytes and not to the
    // source's.
    fnChangeDataTable(other.head_ == nullptr ? nullptr : buffer_ + (other.head_ - other.buffer_));
    return *this;
}

TKBasicBlock::~TKBasicBlock() { release(); }

// Clears everything but the controller, so the block can be read again afterwards.
void TKBasicBlock::release() {
    own_.reset();
    buffer_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    head_ = nullptr;
    table_ = nullptr;
    count_ = 0;
    width_ = 0;
}

int32_t TKBasicBlock::opAllocDataBuffer(int32_t size) {
    if (size <= 0) return 0;
    // An owned buffer that is big enough stays, with its contents, and its full size is answered:
    // with 4096 bytes held, a request for 1000 gives 4096.
    if (own_ && static_cast<size_t>(size) <= capacity_) return static_cast<int32_t>(capacity_);
    release();
    // The non-throwing form turns a failed allocation into an answer of 0. The old buffer is gone
    // by then, so the block is left empty.
    own_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!own_) return 0;
    buffer_ = own_.get();
    capacity_ = static_cast<size_t>(size);
    return size;
}

// Asking for the size also makes this the controller's current block, which is the one a following
// read delivers.
int32_t TKBasicBlock::fnGetBlockSize(const CTKUnitCode& unit, EBlockClass blockClass) {
    return controller_ == nullptr ? 0 : controller_->opSetCurrentBlock(unit, blockClass);
}

int32_t TKBasicBlock::fnReadDataBlock(const CTKUnitCode& unit, EBlockClass blockClass, int32_t size, uint8_t* buffer) {
    const int32_t blockSize = fnGetBlockSize(unit, blockClass);
    // Also covers a missing controller, which gives size 0, so the controller can be used below
    // without another test.
    if (blockSize <= 0) return 0;
    if (size != 0) {
        // Refused before the release, so the data held so far stays usable.
        if (buffer == nullptr || size < 0) return 0;
        release();
        buffer_ = buffer;
        capacity_ = 0;
    } else {
        if (!own_) release();
        if (opAllocDataBuffer(blockSize) == 0) return 0;
        size = blockSize;
    }
    // A caller's buffer of 100 bytes for a block of 60 receives 60; one of 40 receives 40, and
    // records starting beyond that read as absent.
    const int read = controller_->opReadDataBlock(buffer_, static_cast<int>(std::min(size, blockSize)));
    length_ = static_cast<size_t>(read);
    fnChangeDataTable(read > 0 ? buffer_ : nullptr);
    return read;
}

void TKBasicBlock::fnChangeDataBuffer(uint8_t* data, size_t length) {
    // Frees the owned buffer first, so data must not point into it.
    release();
    buffer_ = data;
    length_ = data == nullptr ? 0 : length;
    fnChangeDataTable(data);
}

void TKBasicBlock::fnChangeDataTable(const uint8_t* head) {
    head_ = nullptr;
    table_ = nullptr;
    count_ = 0;
    width_ = 0;
    // The fixed head takes 8 bytes; with fewer the block counts as having no records.
    if (head == nullptr || fnRemaining(head) < 8) return;
    head_ = const_cast<uint8_t*>(head);
    count_ = readU16BE(head);
    const uint16_t width = readU16BE(head + 2);
    // A stored width of 0 or 3, for example, is taken as 4.
    width_ = (width == 1 || width == 2) ? width : 4;
    const uint32_t tableOffset = readU32BE(head + 4);
    table_ = tableOffset < fnRemaining(head) ? head + tableOffset : nullptr;
}

size_t TKBasicBlock::fnRemaining(const uint8_t* p) const {
    if (buffer_ == nullptr || p < buffer_ || p >= buffer_ + length_) return 0;
    return static_cast<size_t>(buffer_ + length_ - p);
}

uint8_t* TKBasicBlock::fnGetFromOffsetTable(int i) const {
    if (table_ == nullptr || i < 0 || i >= count_) return nullptr;
    const size_t entry = static_cast<size_t>(i) * static_cast<size_t>(width_);
    // The whole entry must fit: with width 2, entry 3 starts at byte 6 and needs 8 bytes of table.
    // The count in the head is not proof of that.
    if (entry + static_cast<size_t>(width_) > fnRemaining(table_)) return nullptr;
    const uint32_t offset = geostore::readUnsignedBE(table_ + entry, static_cast<unsigned>(width_));
    // Only the start of the record is checked. How far it may be read is for the caller to find
    // out with fnRemaining.
    if (offset >= fnRemaining(head_)) return nullptr;
    return head_ + offset;
}

uint8_t* TKBasicBlock::fnGetTablePointer(int at) const {
    // Without a head fnRemaining answers 0, so this test also stops a null head from being read.
    if (at < 0 || static_cast<size_t>(at) + 4 > fnRemaining(head_)) return nullptr;
    const uint32_t offset = readU32BE(head_ + at);
    return offset < fnRemaining(head_) ? head_ + offset : nullptr;
}

uint16_t TKBasicBlock::fnGetHeaderWord2(int at) const {
    // An answer of 0 can mean a stored zero or a word outside the bytes; callers cannot tell the
    // two apart.
    return (at >= 0 && static_cast<size_t>(at) + 2 <= fnRemaining(head_)) ? readU16BE(head_ + at) : 0;
}

uint32_t TKBasicBlock::fnGetHeaderWord4(int at) const {
    return (at >= 0 && static_cast<size_t>(at) + 4 <= fnRemaining(head_)) ? readU32BE(head_ + at) : 0;
}
