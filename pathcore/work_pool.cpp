/*
 * Divides one buffer into a handle table at the front, appended bytes growing up behind it and
 * blocks growing down from the end. Callers hold handles instead of addresses, because freeing a
 * block moves the younger ones to keep the free space in one piece. The handles form a used and a
 * free list, linked by numbers that start at 1, with 0 for none. A buffer must be set first, then
 * the handle count, and only then can blocks or bytes be added.
 */
#include "pathcore/work_pool.h"

#include <cstring>
#include <new>

void TKWorkPool::opAttachBuffer(int32_t size, void* buffer) {
    ++moves_;
    own_.reset();
    size_ = size;
    buffer_ = static_cast<uint8_t*>(buffer);
}

void TKWorkPool::opAllocBuffer(int32_t size) {
    ++moves_;
    // A failed allocation gives null, which opSetHandleCount then refuses.
    own_.reset(size > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr);
    buffer_ = own_.get();
    if (buffer_ != nullptr) size_ = size;
}

void TKWorkPool::opSetHandleCount(int16_t count) {
    ++moves_;
    // A refused count changes nothing in the layout; a table that fills the buffer exactly is
    // accepted.
    if (buffer_ == nullptr || count < 0 || int64_t{count} * kHandleBytes > size_) return;
    handleCount_ = count;
    data_ = buffer_ + count * kHandleBytes;
    dataSize_ = heapTop_ = size_ - count * kHandleBytes;
    linearUsed_ = 0;
    usedHead_ = usedTail_ = freeHead_ = freeTail_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        store(static_cast<uint32_t>(i), Handle{0, 0, 0, 0});
        appendTo(static_cast<uint32_t>(i) + 1, freeHead_, freeTail_);
    }
}

TKWorkPool::Handle TKWorkPool::load(uint32_t index) const {
    Handle h;
    std::memcpy(&h, buffer_ + index * kHandleBytes, sizeof h);
    return h;
}

void TKWorkPool::store(uint32_t index, const Handle& h) { std::memcpy(buffer_ + index * kHandleBytes, &h, sizeof h); }

// Accepts only addresses on a handle boundary inside the table: byte 32 is index 2, byte 20 gives
// UINT32_MAX.
uint32_t TKWorkPool::indexOf(const SWorkBlock* block) const {
    const auto* p = reinterpret_cast<const uint8_t*>(block);
    if (p == nullptr || buffer_ == nullptr || p < buffer_) return UINT32_MAX;
    const auto at = static_cast<size_t>(p - buffer_);
    if (at % kHandleBytes != 0 || at / kHandleBytes >= static_cast<size_t>(handleCount_)) return UINT32_MAX;
    return static_cast<uint32_t>(at / kHandleBytes);
}

void TKWorkPool::unlink(uint32_t n, uint32_t& head, uint32_t& tail) {
    Handle h = load(n - 1);
    if (h.previous != 0) {
        Handle p = load(h.previous - 1);
        p.next = h.next;
        store(h.previous - 1, p);
    } else {
        head = h.next;
    }
    if (h.next != 0) {
        Handle x = load(h.next - 1);
        x.previous = h.previous;
        store(h.next - 1, x);
    } else {
        tail = h.previous;
    }
    h.next = h.previous = 0;
    store(n - 1, h);
}

void TKWorkPool::appendTo(uint32_t n, uint32_t& head, uint32_t& tail) {
    Handle h = load(n - 1);
    h.previous = tail;
    h.next = 0;
    store(n - 1, h);
    if (tail != 0) {
        Handle t = load(tail - 1);
        t.next = n;
        store(tail - 1, t);
    } else {
        head = n;
    }
    tail = n;
}

SWorkBlock* TKWorkPool::opAllocBlock(int32_t size) {
    if (size < 0 || freeHead_ == 0 || heapTop_ - linearUsed_ < size) return nullptr;
    const uint32_t n = freeHead_;
    unlink(n, freeHead_, freeTail_);
    // Appending at the tail keeps the used list in order of age, which opFreeBlock relies on to
    // find the blocks below.
    appendTo(n, usedHead_, usedTail_);
    heapTop_ -= size;
    Handle h = load(n - 1);
    // Counted from the buffer's start, so the table in front keeps it above 0, even for an empty
    // block; 0 can therefore mark a free handle.
    h.offset = static_cast<uint32_t>(data_ - buffer_) + static_cast<uint32_t>(heapTop_);
    h.size = static_cast<uint32_t>(size);
    store(n - 1, h);
    return reinterpret_cast<SWorkBlock*>(buffer_ + (n - 1) * kHandleBytes);
}

void TKWorkPool::opFreeBlock(SWorkBlock* block) {
    ++moves_;
    const uint32_t index = indexOf(block);
    if (index == UINT32_MAX) return;
    Handle freed = load(index);
    if (freed.offset == 0) return;
    // Read before unlink, which clears the links.
    const uint32_t younger = freed.next;
    unlink(index + 1, usedHead_, usedTail_);
    // Goes from older to younger, so each block moves up into room already vacated; the other way
    // round would overwrite a neighbour not yet moved. With 20 bytes freed, a block at offset 964
    // goes to 984.
    for (uint32_t n = younger; n != 0;) {
        Handle h = load(n - 1);
        std::memmove(buffer_ + h.offset + freed.size, buffer_ + h.offset, h.size);
        h.offset += freed.size;
        store(n - 1, h);
        n = h.next;
    }
    heapTop_ += static_cast<int32_t>(freed.size);
    Handle h = load(index);
    h.offset = 0;
    h.size = 0;
    store(index, h);
    appendTo(index + 1, freeHead_, freeTail_);
}

bool TKWorkPool::opAppend(const void* source, int32_t size) {
    if (size < 0 || data_ == nullptr || size > heapTop_ - linearUsed_) return false;
    if (size > 0) std::memcpy(data_ + linearUsed_, source, static_cast<size_t>(size));
    linearUsed_ += size;
    return true;
}

void TKWorkPool::opRelease() {
    ++moves_;
    own_.reset();
    size_ = 0;
    buffer_ = nullptr;
    handleCount_ = 0;
    data_ = nullptr;
    dataSize_ = linearUsed_ = heapTop_ = 0;
    usedHead_ = usedTail_ = freeHead_ = freeTail_ = 0;
}

// The address holds only until the next free, which may move the block, so fetch it again from the
// handle afterwards.
uint8_t* TKWorkPool::opGetAddress(const SWorkBlock* block) const {
    const uint32_t index = indexOf(block);
    if (index == UINT32_MAX) return nullptr;
    const Handle h = load(index);
    return h.offset == 0 ? nullptr : buffer_ + h.offset;
}

// 0 can mean an empty block, a freed one or a foreign pointer; opGetAddress tells the first from
// the others.
int32_t TKWorkPool::opGetBlockSize(const SWorkBlock* block) const {
    const uint32_t index = indexOf(block);
    return index == UINT32_MAX ? 0 : static_cast<int32_t>(load(index).size);
}
