/*
 * Exercises the work pool at its limits: a handle table that fills the buffer, one that is a byte
 * too big, an exactly filled gap, a free in the middle and a release. The pool gets its buffer
 * first and its handle count second, because the count is checked against the buffer size. A
 * handle takes 16 bytes, which explains the buffer sizes chosen here.
 */
#include "pathcore/work_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(WorkPool, HandlesOverTheWholeBufferLeaveNoData) {
    std::vector<uint8_t> buffer(4096);
    TKWorkPool pool;
    pool.opAttachBuffer(4096, buffer.data());
    pool.opSetHandleCount(256);
    EXPECT_EQ(pool.opGetDataSize(), 0);
    EXPECT_EQ(pool.opAllocBlock(1), nullptr);
    // Empty blocks use up a handle but no data, so all 256 can still be handed out.
    for (int i = 0; i < 256; ++i) ASSERT_NE(pool.opAllocBlock(0), nullptr) << i;
    EXPECT_EQ(pool.opAllocBlock(0), nullptr);  // no handle left
}

TEST(WorkPool, HandleCountOneByteTooLargeLeavesThePoolUnusable) {
    std::vector<uint8_t> buffer(4095);
    TKWorkPool pool;
    pool.opAttachBuffer(4095, buffer.data());
    pool.opSetHandleCount(256);
    EXPECT_EQ(pool.opGetHandleCount(), 0);
    EXPECT_EQ(pool.opAllocBlock(0), nullptr);
    // The refused count set up no data area, so even one byte cannot be appended.
    EXPECT_FALSE(pool.opAppend("x", 1));
}

TEST(WorkPool, FreeCompactsYoungerBlocksWithTheirContents) {
    std::vector<uint8_t> buffer(1024);
    TKWorkPool pool;
    pool.opAttachBuffer(1024, buffer.data());
    pool.opSetHandleCount(4);
    const int32_t top = pool.opGetHeapTop();
    SWorkBlock* a = pool.opAllocBlock(10);
    SWorkBlock* b = pool.opAllocBlock(20);
    SWorkBlock* c = pool.opAllocBlock(30);
    ASSERT_TRUE(a && b && c);
    std::memset(pool.opGetAddress(a), 'a', 10);
    std::memset(pool.opGetAddress(b), 'b', 20);
    for (int i = 0; i < 30; ++i) pool.opGetAddress(c)[i] = static_cast<uint8_t>(i);
    uint8_t* before = pool.opGetAddress(c);
    pool.opFreeBlock(b);
    // Blocks grow downwards: a starts at top - 10, b at top - 30, c at top - 60. Freeing b lifts c
    // by 20, so the heap top ends at top - 40.
    EXPECT_EQ(pool.opGetHeapTop(), top - 40);
    EXPECT_EQ(pool.opGetAddress(c), before + 20);
    // The 30 bytes moved by only 20, so source and target overlapped.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(pool.opGetAddress(c)[i], i);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pool.opGetAddress(a)), 10), std::string(10, 'a'));
    EXPECT_EQ(pool.opGetAddress(b), nullptr);
    SWorkBlock* d = pool.opAllocBlock(20);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pool.opGetAddress(d) + 20, pool.opGetAddress(c));
    // Freeing the newest only moves the heap top.
    uint8_t* cAt = pool.opGetAddress(c);
    pool.opFreeBlock(d);
    EXPECT_EQ(pool.opGetAddress(c), cAt);
}

TEST(WorkPool, AppendFillsTheGapExactly) {
    std::vector<uint8_t> buffer(256);
    TKWorkPool pool;
    pool.opAttachBuffer(256, buffer.data());
    pool.opSetHandleCount(2);
    ASSERT_NE(pool.opAllocBlock(100), nullptr);
    // 256 bytes less two 16-byte handles leave 224; the block takes 100, so the gap is 124.
    const int32_t gap = pool.opGetGap();
    std::vector<uint8_t> bytes(static_cast<size_t>(gap) + 1, 'z');
    EXPECT_FALSE(pool.opAppend(bytes.data(), gap + 1));
    EXPECT_EQ(pool.opGetLinearUsed(), 0);
    EXPECT_EQ(pool.opGetDataArea()[0], 0);  // nothing copied
    EXPECT_TRUE(pool.opAppend(bytes.data(), gap));
    EXPECT_EQ(pool.opGetGap(), 0);
    EXPECT_NE(pool.opAllocBlock(0), nullptr);
    EXPECT_EQ(pool.opAllocBlock(1), nullptr);
}

TEST(WorkPool, ReleaseOfAnAttachedBufferLeavesItToTheCaller) {
    std::vector<uint8_t> buffer(512, 0x5A);
    {
        TKWorkPool pool;
        pool.opAttachBuffer(512, buffer.data());
        pool.opRelease();
        EXPECT_EQ(pool.opGetBuffer(), nullptr);
        EXPECT_EQ(pool.opGetBufferSize(), 0);
        EXPECT_EQ(pool.opGetHandleCount(), 0);
    }
    EXPECT_EQ(buffer[0], 0x5A);
    TKWorkPool own;
    own.opAllocBuffer(1 << 16);
    ASSERT_NE(own.opGetBuffer(), nullptr);
    own.opSetHandleCount(256);
    EXPECT_EQ(own.opGetDataSize(), (1 << 16) - 4096);
}

}  // namespace
