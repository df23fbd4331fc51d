/*
 * Checks how the header block of a cut-out is prepared from the source map: loading the control
 * file's first 8,192 bytes, re-scrambling a plain header in place and drawing filler bytes from
 * the source file. SetUp writes the fixture folder and opens it through a TKControl before each
 * test. Some tests then rewrite the file on disk, so the order of opening, rewriting and reading
 * matters.
 */
#include "geofetch/cut/cut_file_buffer.h"
#include "geofetch/cut/tests/cut_fixture.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

using namespace cut_testing;

class CutFileBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dataRoot() / "source";
        controlFile = sourceBuilder().write(folder);
        ASSERT_EQ(control.opInitialize(folder.c_str(), true), 0);
    }
    fs::path folder, controlFile;
    TKControl control;
};

TEST_F(CutFileBufferTest, ReadHeaderBlockTakesTheFirstBlockOfTheSizeTableFile) {
    CCutFileBuffer buffer(&control);
    ASSERT_TRUE(buffer.ReadHeaderBlock());
    const std::vector<uint8_t> file = readAll(controlFile);
    EXPECT_EQ(buffer.GetFilePath(), controlFile.string());
    EXPECT_EQ(buffer.GetFileLength(), file.size());
    ASSERT_NE(buffer.GetBuffer(), nullptr);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 8192, buffer.GetBuffer()));
}

TEST_F(CutFileBufferTest, ReadHeaderBlockRefusesAShortFileOrNoTable) {
    std::vector<uint8_t> file = readAll(controlFile);
    CCutFileBuffer buffer(&control);
    // One byte short of the 8,192-byte block. The control was opened while the file was still
    // whole, so the refusal has to come from the buffer's own read.
    file.resize(8191);
    writeAll(controlFile, file);
    EXPECT_FALSE(buffer.ReadHeaderBlock());
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    CCutFileBuffer unbound(nullptr);
    EXPECT_FALSE(unbound.ReadHeaderBlock());
}

TEST_F(CutFileBufferTest, RescrambledHeaderReadsBackAsThePlainHeader) {
    std::vector<uint8_t> block(8192, 0);
    for (size_t i = 0; i < 1024; ++i) block[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> plain(block.begin(), block.begin() + 1024);
    CCutFileBuffer buffer(&control);
    ASSERT_TRUE(buffer.ReadHeaderBlock());
    // The buffer now works directly on `block`, which must stay alive until the last use of the
    // buffer.
    buffer.SetBuffer(block.data());
    ASSERT_TRUE(buffer.RescrambleHeader(CCutFileBuffer::kStartValue));
    EXPECT_EQ(buffer.GetBuffer(), block.data());
    EXPECT_FALSE(std::equal(plain.begin(), plain.end(), block.begin()));
    // Only the first 2,048 bytes are copied and descrambled; the key block is read from offset
    // 6,144 of the untouched `block`.
    std::vector<uint8_t> header(block.begin(), block.begin() + 2048);
    tkcontrol::descrambleHeader(header.data(), block.data() + 6144);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), header.begin()));
}

TEST_F(CutFileBufferTest, FillerTakesNonZeroBytesCyclicallyFromTheStartValue) {
    const std::vector<uint8_t> file = readAll(controlFile);
    std::vector<uint8_t> expected;
    // Walks the file from offset 12,345, wrapping at its end and skipping zeros. It ends only
    // because the file holds at least one non-zero byte.
    for (size_t i = 0; expected.size() < 5000; ++i) {
        const uint8_t b = file[(12345 + i) % file.size()];
        if (b != 0) expected.push_back(b);
    }
    CCutFileBuffer buffer(&control);
    EXPECT_EQ(buffer.FillerBytes(12345, 5000), expected);
    // A start value beyond the file's length wraps.
    EXPECT_EQ(buffer.FillerBytes(uint32_t(12345 + 3 * file.size()), 5000), expected);
}

TEST_F(CutFileBufferTest, FillerRepeatsASparseFileAndFallsBackForAnEmptyOne) {
    // A file with few non-zero bytes repeats them; one with none gives a fixed non-zero sequence.
    std::string path;
    ASSERT_TRUE(control.opGetTable(tkcontrol::kUnitSizeTableTag, &path, nullptr, nullptr));
    std::vector<uint8_t> sparse(10000, 0);
    sparse[10] = 1, sparse[5000] = 2, sparse[9999] = 3;
    writeAll(path, sparse);
    CCutFileBuffer buffer(&control);
    // From offset 6,000 the first non-zero byte is 3 at 9,999; after the wrap come 1 at 10 and 2
    // at 5,000, then 3 again.
    const std::vector<uint8_t> repeated = buffer.FillerBytes(6000, 7);
    EXPECT_EQ(repeated, (std::vector<uint8_t>{3, 1, 2, 3, 1, 2, 3}));
    for (const auto& content : {std::vector<uint8_t>(20000, 0), std::vector<uint8_t>()}) {
        writeAll(path, content);
        CCutFileBuffer fallback(&control);
        const std::vector<uint8_t> bytes = fallback.FillerBytes(99, 12000);
        ASSERT_EQ(bytes.size(), 12000u);
        EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
        std::vector<uint8_t> block(8192, 0x11);
        fallback.SetBuffer(block.data());
        EXPECT_TRUE(fallback.RescrambleHeader(7));
    }
    // Neither ReadHeaderBlock nor SetBuffer has supplied a block, so there is nothing to scramble.
    CCutFileBuffer noBlock(&control);
    EXPECT_FALSE(noBlock.RescrambleHeader(7));
}

}  // namespace
