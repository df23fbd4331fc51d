/*
 * Keeps a byte block in C heap memory that is allocated in one place, tryResize, which the
 * throwing calls wrap. A null pointer means no block, which differs from a block of size 0, and
 * whenever the pointer is null the size is 0 too.
 */
#include "platform/framework/memory_block.h"

#include "platform/framework/exceptions.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace framework {
namespace {
// Larger requests are refused outright rather than left to the allocator's overcommit.
constexpr std::size_t kMaxBlock = std::numeric_limits<std::ptrdiff_t>::max() / 2;
}  // namespace

MemoryBlock::MemoryBlock(std::size_t size) { resize(size); }

MemoryBlock::MemoryBlock(const MemoryBlock& other) {
    // Going on to resize(0) would turn the copy of a null block into an empty but non-null one.
    if (other.isNull()) return;
    resize(other.size_);
    if (size_) std::memcpy(data_, other.data_, size_);
}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (this != &other) {
        // The copy is made first, so a throw leaves this block untouched.
        MemoryBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MemoryBlock::~MemoryBlock() { reset(); }

bool MemoryBlock::tryResize(std::size_t newSize) noexcept {
    if (newSize > kMaxBlock) return false;
    // Never ask for 0 bytes: a zero-sized block is still a block, not a null one.
    void* p = std::realloc(data_, newSize ? newSize : 1);
    // A failed realloc leaves the old memory valid, so both fields still describe it.
    if (!p) return false;
    data_ = static_cast<uint8_t*>(p);
    // realloc leaves added bytes undefined; growing from 4 to 10 clears bytes 4 to 9.
    if (newSize > size_) std::memset(data_ + size_, 0, newSize - size_);
    size_ = newSize;
    return true;
}

void MemoryBlock::resize(std::size_t newSize) {
    if (!tryResize(newSize)) throw MemoryException();
}

void MemoryBlock::grow(std::size_t extra) {
    if (extra == 0 && !isNull()) return;
    // The subtraction cannot wrap, as size_ never exceeds kMaxBlock.
    if (extra > kMaxBlock - size_) throw MemoryException();
    resize(size_ + extra);
}

void MemoryBlock::reset() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace framework
