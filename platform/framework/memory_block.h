#pragma once
// A growable, zero-initialised block of bytes: what records and object blocks live in, and what the
// clipboard carries. It stands for a movable global memory block; its data pointer is valid until the
// next resize.
#include "torvekframework_export.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace framework {

class TORVEKFRAMEWORK_EXPORT MemoryBlock {
public:
    MemoryBlock() noexcept = default;  // no memory: a null block
    // A block of `size` zero bytes; MemoryException when it cannot be had.
    explicit MemoryBlock(std::size_t size);
    MemoryBlock(const MemoryBlock& other);             // copies the bytes; MemoryException
    MemoryBlock& operator=(const MemoryBlock& other);  // copies the bytes; MemoryException
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock();

    bool isNull() const { return data_ == nullptr; }
    std::size_t size() const { return size_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::span<uint8_t> bytes() { return {data_, size_}; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

    // New size, keeping the bytes and zeroing added ones; a null block is allocated. MemoryException
    // leaves the block as it was.
    void resize(std::size_t newSize);
    // As resize, but answers false instead of throwing.
    bool tryResize(std::size_t newSize) noexcept;
    // Grows by `extra` bytes (0 changes nothing); MemoryException on failure or size overflow.
    void grow(std::size_t extra);
    // Frees the memory; the block becomes null.
    void reset() noexcept;

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace framework
