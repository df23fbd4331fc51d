// Compound files: round trips through the mini stream, regular sectors and DIFAT sectors, names
// without regard to case, and damaged files refused.
#include "platform/storage/compound_file.h"

#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using storage::CompoundFile;
using storage::StorageError;
using storage::StorageException;

// The i / 251 term matters: i * 7 alone repeats every 256 bytes, which would make all 512-byte
// sectors alike and hide sectors read in the wrong order. The seed sets the streams apart from
// each other.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return v;
}

// After recording the failure it returns NotCompound, so a test that expects Corrupt fails on its
// comparison as well.
StorageError errorOf(const std::vector<uint8_t>& bytes) {
    try {
        CompoundFile::read(bytes);
    } catch (const StorageException& e) {
        return e.error();
    }
    ADD_FAILURE() << "the damaged file was read";
    return StorageError::NotCompound;
}

// Covers both sides of the 4096-byte cut-off, a stream without sectors and a name outside ASCII,
// then looks streams up in a different case.
TEST(CompoundFileTest, RoundTripOfSmallBigAndEmptyStreams) {
    CompoundFile file;
    file.setStream("Contents", pattern(300, 1));
    file.setStream("Big", pattern(4096, 2));     // the cut-off itself goes to regular sectors
    file.setStream("Below", pattern(4095, 3));   // the largest mini stream
    file.setStream("Empty", {});
    file.setStream("日本語の名前", pattern(64, 4));
    const std::vector<uint8_t> bytes = file.write();
    ASSERT_TRUE(CompoundFile::isCompoundFile(bytes));
    EXPECT_EQ(bytes.size() % 512, 0u);
    const CompoundFile back = CompoundFile::read(bytes);
    EXPECT_EQ(back.streamNames().size(), 5u);
    EXPECT_EQ(back.stream("contents"), pattern(300, 1));
    EXPECT_EQ(back.stream("BIG"), pattern(4096, 2));
    EXPECT_EQ(back.stream("Below"), pattern(4095, 3));
    EXPECT_TRUE(back.stream("Empty").empty());
    EXPECT_EQ(back.stream("日本語の名前"), pattern(64, 4));
    EXPECT_FALSE(back.hasStream("Missing"));
    EXPECT_THROW(back.stream("Missing"), StorageException);
}

// The stream takes 14080 sectors and the directory one more, which needs 111 FAT sectors. The
// header lists 109 of them, and the remaining 2 fit a single DIFAT sector.
TEST(CompoundFileTest, ManySectorsNeedDifatSectors) {
    CompoundFile file;
    // More than 109 FAT sectors: over 109 * 128 sectors of 512 bytes.
    file.setStream("Huge", pattern(110 * 128 * 512, 5));
    const std::vector<uint8_t> bytes = file.write();
    EXPECT_GT(framework::readU32LE(bytes.data() + 44), 109u);
    EXPECT_EQ(framework::readU32LE(bytes.data() + 72), 1u);
    EXPECT_EQ(CompoundFile::read(bytes).stream("Huge"), pattern(110 * 128 * 512, 5));
}

// The second call differs only in case, so it replaces the bytes while the first spelling of the
// name remains.
TEST(CompoundFileTest, ReplacingAndRemovingStreams) {
    CompoundFile file;
    file.setStream("Contents", pattern(10, 1));
    file.setStream("CONTENTS", pattern(20, 2));
    EXPECT_EQ(file.streamNames(), std::vector<std::string>{"Contents"});
    EXPECT_EQ(file.stream("contents").size(), 20u);
    file.removeStream("contents");
    EXPECT_TRUE(file.streamNames().empty());
    EXPECT_THROW(file.setStream(std::string(32, 'x'), {}), StorageException);
    EXPECT_THROW(file.setStream("", {}), StorageException);
}

// Each test damages a small valid file. Its sectors are 0 to 9 for "Big", 10 for the mini stream,
// 11 for the mini FAT, 12 for the directory and 13 for the FAT.
class DamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        CompoundFile file;
        file.setStream("Contents", pattern(300, 1));
        file.setStream("Big", pattern(5000, 2));
        bytes = file.write();
    }
    uint32_t header(size_t offset) const { return framework::readU32LE(bytes.data() + offset); }
    uint8_t* sector(uint32_t n) { return bytes.data() + (n + 1) * 512; }
    // The directory entry of that index (the directory fits one sector here).
    uint8_t* entry(uint32_t index) { return sector(header(48)) + index * 128; }
    // One FAT sector covers this file, so the first DIFAT entry in the header is enough to find
    // any sector's entry.
    uint8_t* fatEntry(uint32_t n) { return sector(header(76)) + n * 4; }
    std::vector<uint8_t> bytes;
};

TEST_F(DamagedFileTest, NotACompoundFile) {
    EXPECT_EQ(errorOf({'a', 'b', 'c'}), StorageError::NotCompound);
    EXPECT_EQ(errorOf({}), StorageError::NotCompound);
    EXPECT_FALSE(CompoundFile::isCompoundFile(std::vector<uint8_t>{0xD0, 0xCF}));
}

// The lengths below 512 fail on the header. At 512 the FAT count exceeds the sectors present, and
// the last two cuts lose the FAT sector itself.
TEST_F(DamagedFileTest, Truncated) {
    for (size_t keep : {size_t(8), size_t(100), size_t(511), size_t(512), size_t(1024), bytes.size() - 512}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(errorOf({bytes.begin(), bytes.begin() + static_cast<long>(keep)}), StorageError::Corrupt);
    }
}

TEST_F(DamagedFileTest, SectorNumberBeyondTheFile) {
    framework::writeU32LE(bytes.data() + 48, 9999);
    EXPECT_EQ(errorOf(bytes), StorageError::Corrupt);
}

// The directory occupies a single sector, so pointing its FAT entry at itself makes the shortest
// possible cycle.
TEST_F(DamagedFileTest, CycleInAChain) {
    const uint32_t dir = header(48);
    framework::writeU32LE(fatEntry(dir), dir);
    EXPECT_EQ(errorOf(bytes), StorageError::Corrupt);
}

// The directory's one sector holds four entries, far fewer than 500.
TEST_F(DamagedFileTest, DirectoryEntryOutOfRange) {
    framework::writeU32LE(entry(0) + 76, 500);
    EXPECT_EQ(errorOf(bytes), StorageError::Corrupt);
}

// The top entry of the tree becomes its own right sibling, which the walk meets after visiting it
// once.
TEST_F(DamagedFileTest, ASiblingLoop) {
    const uint32_t child = framework::readU32LE(entry(0) + 76);
    framework::writeU32LE(entry(child) + 72, child);
    EXPECT_EQ(errorOf(bytes), StorageError::Corrupt);
}

TEST_F(DamagedFileTest, StreamLongerThanItsChain) {
    for (uint32_t index : {1u, 2u}) {
        SCOPED_TRACE(index);
        std::vector<uint8_t> copy = bytes;
        // The address is worked out by hand because the helpers point into the shared bytes, not
        // into this copy.
        uint8_t* e = copy.data() + (header(48) + 1) * 512 + index * 128;
        const uint32_t size = framework::readU32LE(e + 120);
        // A big stream one sector too long, a small one one mini sector too long.
        framework::writeU32LE(e + 120, size >= 4096 ? size + 512 : size + 64);
        EXPECT_EQ(errorOf(copy), StorageError::Corrupt);
    }
}

TEST_F(DamagedFileTest, BadHeaderFields) {
    for (size_t offset : {size_t(26), size_t(28), size_t(30), size_t(32)}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> copy = bytes;
        // The value is valid for none of the four fields, and a fresh copy each time leaves one
        // fault per run.
        framework::writeU16LE(copy.data() + offset, 0x1234);
        EXPECT_EQ(errorOf(copy), StorageError::Corrupt);
    }
}

}  // namespace
