/*
 * Exercises CMapImage: its default colour tables, how long a table set by the caller lasts,
 * writing and reading as BMP and as GIF, refusal of files it can't take, and drawing through
 * QPainter. Tests that touch the disk use the MapImageTest fixture, which gives a test its own
 * directory and removes it afterwards; the others work in memory. The round trip goes from Create
 * through filling Bits() row by row with Stride() to a file, then into a second picture whose
 * indexes and colours are compared.
 */
#include "installers/chartsetupce/map_image.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <random>

namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;

class MapImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("map_image_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // gtest calls this after a failed ASSERT too, so the directory doesn't outlive a failing test.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(MapImage, DefaultTablesAndCounts) {
    struct Case {
        int bits;
        int count;
        uint32_t first, second, last;
    } cases[] = {
        {1, 2, 0x000000, 0xFFFFFF, 0xFFFFFF},
        {2, 4, 0x000000, 0x555555, 0xFFFFFF},
        {4, 16, 0x000000, 0x800000, 0xFFFFFF},
        {8, 256, 0x000000, 0x800000, 0xFFFFFF},
        {24, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CMapImage p;
        ASSERT_TRUE(p.Create(7, 3, c.bits, kFormatDib)) << c.bits;
        EXPECT_EQ(p.ColorCount(), c.count) << c.bits;
        EXPECT_EQ(p.GifColorEntries(), c.count) << c.bits;
        // Rows are padded to whole 32-bit words: 7 pixels of 8 bits make 56 bits, rounded up to
        // 64, so 8 bytes; 7 pixels of 24 bits make 168, rounded up to 192, so 24 bytes.
        EXPECT_EQ(p.Stride(), ((c.bits * 7 + 31) / 32) * 4) << c.bits;
        // 24-bit pictures have no table, and the last check would index entry -1.
        if (c.count == 0) continue;
        EXPECT_EQ(p.ColorTable()[0], c.first);
        EXPECT_EQ(p.ColorTable()[1], c.second);
        EXPECT_EQ(p.ColorTable()[c.count - 1], c.last);
    }
    CMapImage p;
    ASSERT_TRUE(p.Create(2, 2, 8, kFormatDib));
    EXPECT_EQ(p.ColorTable()[16 + 9], 0xFF0000u);  // the 16 colours repeat
    EXPECT_TRUE(p.Contains(1, 1));
    EXPECT_FALSE(p.Contains(2, 0));
    EXPECT_FALSE(p.Contains(0, -1));
}

TEST(MapImage, ColourTableKeptWhileTheCountStays) {
    CMapImage p;
    ASSERT_TRUE(p.Create(4, 4, 8, kFormatGif));
    const uint32_t mine[] = {0x123456, 0x654321};
    p.SetColorTable(2, mine);
    ASSERT_TRUE(p.Create(9, 9, 8, kFormatDib));  // same count: kept, through the change of form
    EXPECT_EQ(p.ColorTable()[1], 0x654321u);
    ASSERT_TRUE(p.Create(9, 9, 1, kFormatDib));  // another count: the default table
    EXPECT_EQ(p.ColorTable()[1], 0xFFFFFFu);

    const uint8_t red[] = {1, 2}, green[] = {3, 4};
    // A null channel takes the value of the one before it: red alone gives the grey 0x020202 for
    // entry 1, and red 1 with green 3 gives blue 3 as well, 0x010303.
    p.SetColorTableRGB(2, red, nullptr, nullptr);
    EXPECT_EQ(p.ColorTable()[1], 0x020202u);
    p.SetColorTableRGB(2, red, green, nullptr);
    EXPECT_EQ(p.ColorTable()[0], 0x010303u);
}

TEST_F(MapImageTest, BmpThenGifKeepsPixelsAndColours) {
    CMapImage p;
    ASSERT_TRUE(p.Create(33, 17, 8, kFormatDib));
    std::vector<uint32_t> table(256);
    // The three channels grow at different rates, so swapped channels would show. The mask drops
    // the overflow into the top byte: 255 * 0x010307 is 0x010203F9, kept as 0x0203F9.
    for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x00010307u & 0xFFFFFF;
    p.SetColorTable(256, table.data());
    std::mt19937 random(5);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) p.Bits()[y * p.Stride() + x] = static_cast<uint8_t>(random());
    const std::vector<uint8_t> pixels(p.Bits(), p.Bits() + p.Stride() * 17);
    const fs::path file = dir_ / "both.bin";
    uint64_t gifAt = 0;
    {
        framework::FileStream out(file, framework::FileStream::Mode::Write);
        // An offset of 0 from SEEK_CUR writes where the stream stands, so the GIF follows the BMP
        // directly.
        ASSERT_TRUE(p.WriteAt(out, 0, SEEK_CUR, kFormatDib));
        gifAt = out.position();
        ASSERT_TRUE(p.WriteAt(out, 0, SEEK_CUR, kFormatGif));
        EXPECT_EQ(p.Format(), kFormatGif);
        EXPECT_EQ(std::vector<uint8_t>(p.Bits(), p.Bits() + p.Stride() * 17), pixels);
    }
    framework::FileStream in(file, framework::FileStream::Mode::Read);
    for (auto [offset, format] : {std::pair{uint64_t{0}, int(kFormatDib)}, std::pair{gifAt, int(kFormatGif)}}) {
        CMapImage back;
        ASSERT_TRUE(back.ReadAt(in, static_cast<int64_t>(offset), SEEK_SET, format)) << format;
        ASSERT_EQ(back.Width(), 33);
        ASSERT_EQ(back.Height(), 17);
        // 33 pixels take a 36-byte row; the three padding bytes are not compared, since a GIF
        // doesn't store them.
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x) ASSERT_EQ(back.Bits()[y * back.Stride() + x], pixels[static_cast<std::size_t>(y * p.Stride() + x)]);
        EXPECT_EQ(std::vector<uint32_t>(back.ColorTable(), back.ColorTable() + 256), table) << format;
    }
    // The two files written at once share one picture's worth of bytes: the GIF began where the BMP ended.
    in.seek(0);
    uint8_t head[14];
    ASSERT_EQ(in.read(head, 14), 14u);
    EXPECT_EQ(framework::readU32LE(head + 2), gifAt);
}

TEST_F(MapImageTest, GifWithoutTableKeepsThePicturesTable) {
    CMapImage p;
    ASSERT_TRUE(p.Create(4, 4, 8, kFormatGif));
    p.Bits()[0] = 200;
    p.SetGifColorEntries(0);
    const fs::path file = dir_ / "bare.gif";
    {
        framework::FileStream out(file, framework::FileStream::Mode::Write);
        ASSERT_TRUE(p.WriteAt(out, 0, SEEK_CUR, kFormatGif));
    }
    CMapImage back;
    ASSERT_TRUE(back.Create(4, 4, 8, kFormatGif));
    // Set before Load, this entry must survive it, because the GIF brings no table to replace it.
    const uint32_t mine[] = {0xABCDEF};
    back.SetColorTable(1, mine);
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.ColorTable()[0], 0xABCDEFu);
    EXPECT_EQ(back.Bits()[0], 200);
}

TEST_F(MapImageTest, RefusedFilesLeaveNoBitmap) {
    CMapImage p;
    ASSERT_TRUE(p.Create(3, 3, 1, kFormatDib));
    const fs::path file = dir_ / "compressed.bmp";
    {
        framework::FileStream out(file, framework::FileStream::Mode::Write);
        ASSERT_TRUE(p.WriteAt(out, 0, SEEK_CUR, kFormatDib));
        uint8_t rle[4];
        framework::writeU32LE(rle, 1);
        // Byte 30 is the BMP compression field, 14 bytes of file header and 16 into the info
        // header; 1 there marks run-length coding.
        out.seek(30);
        out.write(rle, 4);
    }
    EXPECT_FALSE(p.Load(file));
    EXPECT_FALSE(p.HasBitmap());
    // A 1-bit picture has no GIF form.
    ASSERT_TRUE(p.Create(3, 3, 1, kFormatDib));
    framework::FileStream out(dir_ / "one.gif", framework::FileStream::Mode::Write);
    EXPECT_FALSE(p.WriteAt(out, 0, SEEK_CUR, kFormatGif));
}

TEST(MapImage, DrawAndStretchDrawCopyIndexesColours) {
    CMapImage p;
    ASSERT_TRUE(p.Create(2, 2, 8, kFormatDib));
    const uint32_t table[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    p.SetColorTable(4, table);
    // The pixels are 1 2 over 3 0; the fourth index is not set here, and the check at (7, 7)
    // expects Create to have cleared it.
    p.Bits()[0] = 1;
    p.Bits()[1] = 2;
    p.Bits()[p.Stride()] = 3;
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        p.Draw(painter, 1, 1);
        p.StretchDraw(painter, 4, 4, 4, 4);
        p.Draw(painter, 0, 6, 1, 1, 1, 1);  // the source's bottom-right pixel alone
    }
    EXPECT_EQ(target.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.pixel(2, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(target.pixel(1, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    // Stretched to 4 x 4 at (4, 4), a source pixel covers 2 x 2: (5, 5) still shows index 1 and
    // (6, 5) already index 2.
    EXPECT_EQ(target.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(target.pixel(6, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(target.pixel(7, 7) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(target.pixel(0, 6) & 0xFFFFFF, 0x000000u);
}

}  // namespace
