#pragma once
// The work-buffer pool: all memory of a search comes from one buffer the caller hands in.
//
// Buffer layout:
//
//   [handle table: count x 16 bytes][linear area ->   free gap   <- heap blocks]
//
// A handle (16 bytes in the buffer, native byte order): u32 offset of its block from the buffer
// start (0 while free), u32 block size, u32 next and u32 previous handle (index + 1; 0 is the
// list's sentinel in the pool object). Offsets, not pointers, keep the handle at 16 bytes and
// let blocks move: a block's address is asked for each time (opGetAddress), because freeing a
// block moves every younger block up by the freed size.
#include "pathcore_export.h"

#include <cstdint>
#include <memory>

struct SWorkBlock;  // a handle inside the buffer; opaque

class TKWorkPool {
public:
    static constexpr int32_t kHandleBytes = 16;
    static constexpr int32_t kDefaultBufferBytes = 2097152;

    TKWorkPool() = default;
    TKWorkPool(const TKWorkPool&) = delete;
    TKWorkPool& operator=(const TKWorkPool&) = delete;
    ~TKWorkPool() { opRelease(); }

    // The caller's buffer, which must outlive the pool's use of it.
    void opAttachBuffer(int32_t size, void* buffer);
    // A buffer of the pool's own; on failure the pool has no buffer.
    void opAllocBuffer(int32_t size);
    // Does nothing when count x 16 exceeds the buffer; the pool then has no handles.
    void opSetHandleCount(int16_t count);
    SWorkBlock* opAllocBlock(int32_t size);
    void opFreeBlock(SWorkBlock* block);
    bool opAppend(const void* source, int32_t size);
    void opRelease();

    // The block's bytes (null for a free or null handle), and its size.
    uint8_t* opGetAddress(const SWorkBlock* block) const;
    int32_t opGetBlockSize(const SWorkBlock* block) const;

    int32_t opGetBufferSize() const { return size_; }
    uint8_t* opGetBuffer() const { return buffer_; }
    int32_t opGetHandleCount() const { return handleCount_; }
    uint8_t* opGetDataArea() const { return data_; }
    int32_t opGetDataSize() const { return dataSize_; }
    int32_t opGetLinearUsed() const { return linearUsed_; }
    int32_t opGetHeapTop() const { return heapTop_; }
    int32_t opGetGap() const { return heapTop_ - linearUsed_; }
    // Counts the changes that can move or drop blocks (a block freed, the buffer changed): an
    // address asked for before stays good while this stays the same.
    uint32_t opGetMoves() const { return moves_; }

private:
    struct Handle {
        uint32_t offset, size, next, previous;
    };
    Handle load(uint32_t index) const;
    void store(uint32_t index, const Handle& h);
    uint32_t indexOf(const SWorkBlock* block) const;
    // List operations over handle numbers (index + 1), 0 the sentinel.
    void unlink(uint32_t n, uint32_t& head, uint32_t& tail);
    void appendTo(uint32_t n, uint32_t& head, uint32_t& tail);

    int32_t size_ = 0;
    uint32_t moves_ = 0;
    uint8_t* buffer_ = nullptr;  // own_ or the caller's
    std::unique_ptr<uint8_t[]> own_;
    uint32_t usedHead_ = 0, usedTail_ = 0;
    uint32_t freeHead_ = 0, freeTail_ = 0;
    int32_t handleCount_ = 0;
    uint8_t* data_ = nullptr;
    int32_t dataSize_ = 0;
    int32_t linearUsed_ = 0;
    int32_t heapTop_ = 0;
};
