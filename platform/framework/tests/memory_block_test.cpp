/*
 * Pins down how a memory block allocates, resizes, fails, copies and moves: added bytes are zero,
 * a null block differs from an empty one, a failed resize changes nothing, and a moved-from block
 * is null.
 */
#include "platform/framework/memory_block.h"

#include "platform/framework/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using framework::MemoryBlock;

bool allZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST(MemoryBlock, StartsZeroedAndGrowsZeroed) {
    MemoryBlock block(100);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block.size(), 100u);
    EXPECT_TRUE(allZero(block.bytes()));
    std::memset(block.data(), 0xAB, 100);
    block.grow(50);
    EXPECT_EQ(block.size(), 150u);
    EXPECT_TRUE(std::all_of(block.data(), block.data() + 100, [](uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(allZero(block.bytes().subspan(100)));
    // Bytes 10 to 19 held 0xAB before the shrink, so finding zeros there proves that regrowing
    // clears them instead of showing the old content.
    block.resize(10);  // shrinking keeps the head
    block.resize(20);  // and the regrown tail is zero again
    EXPECT_EQ(block.data()[9], 0xAB);
    EXPECT_TRUE(allZero(block.bytes().subspan(10)));
}

TEST(MemoryBlock, NullAndEmptyAreDifferent) {
    MemoryBlock none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.size(), 0u);
    MemoryBlock empty(0);
    EXPECT_FALSE(empty.isNull());
    none.grow(0);  // growing a null block by nothing allocates an empty block
    EXPECT_FALSE(none.isNull());
    none.reset();
    EXPECT_TRUE(none.isNull());
}

TEST(MemoryBlock, FailureThrowsAndKeepsTheBlock) {
    MemoryBlock block(8);
    block.data()[0] = 7;
    EXPECT_THROW(block.resize(std::numeric_limits<std::size_t>::max() / 2), framework::MemoryException);
    // The sum must be checked before it is used: 8 + (max - 4) wraps round to 3, which would pass
    // as a small, valid size.
    EXPECT_THROW(block.grow(std::numeric_limits<std::size_t>::max() - 4), framework::MemoryException);
    // This form reports failure by its result instead of throwing.
    EXPECT_FALSE(block.tryResize(std::numeric_limits<std::size_t>::max()));
    EXPECT_EQ(block.size(), 8u);
    EXPECT_EQ(block.data()[0], 7);
    EXPECT_THROW(MemoryBlock(std::numeric_limits<std::size_t>::max()), framework::MemoryException);
}

TEST(MemoryBlock, CopiesAreIndependentAndMovesLeaveNull) {
    MemoryBlock a(4);
    a.data()[0] = 1;
    MemoryBlock b = a;
    b.data()[0] = 2;
    EXPECT_EQ(a.data()[0], 1);
    MemoryBlock c = std::move(a);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(c.data()[0], 1);
    // Here b already holds a block of its own, so this covers assignment over old content, not
    // construction.
    b = c;
    EXPECT_EQ(b.data()[0], 1);
    MemoryBlock n;
    b = n;  // copying a null block gives a null block
    EXPECT_TRUE(b.isNull());
}

}  // namespace
