/*
 * Feeds the GIF and BMP readers with files from the project's writers, from Qt, from the data
 * folder and built by hand, and checks which are read and what comes out. Pictures go as a Bitmap
 * through a writer into a byte vector, then through an in-memory stream into a second Bitmap,
 * which is compared with the source or with QImage's decoding of the same bytes. Damaged files
 * have a wrong field or code, or are cut short, and must be refused. Several tests read into one
 * Bitmap repeatedly, so a read has to replace what an earlier one left there.
 */
#include "platform/gif/gif_writer.h"
#include "platform/gif/picture_codecs.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/little_endian.h"

#include "testing/largest_allocation.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <iterator>
#include <random>
#include <string>


namespace {

using gif::Bitmap;

// Starts with index 0 in each pixel. The stride can be larger than the width, so pixel (x, y) is
// at y * stride + x; y * width + x would drift into the padding.
Bitmap picture8(int width, int height, std::vector<uint32_t> palette) {
    Bitmap p;
    p.width = width;
    p.height = height;
    p.bitsPerPixel = 8;
    p.stride = gif::BitmapStride(width, 8);
    p.pixels.assign(static_cast<std::size_t>(p.stride * height), 0);
    p.palette = std::move(palette);
    return p;
}

std::vector<uint32_t> colours(int n) {
    std::vector<uint32_t> palette;
    // Entry 0 is 0x102030, entry 1 is 0x112233, and the mask cuts entry 255 from 0x111212D to
    // 0x11212D. The multiplier is odd, so no two of 256 entries are equal after the cut and a
    // wrong index shows as a wrong colour.
    for (int i = 0; i < n; ++i) palette.push_back(static_cast<uint32_t>(i * 0x010203 + 0x102030) & 0xFFFFFF);
    return palette;
}

// Without the table the view's palette stays empty, which makes the writer leave out the colour
// table. A failed write is reported but does not stop the test, so the caller then gets whatever
// is in the vector.
std::vector<uint8_t> writeGif(const Bitmap& p, bool withTable = true, int transparent = -1) {
    gif::Picture8 view;
    view.width = p.width;
    view.height = p.height;
    // The view only points at the bitmap's pixels, so the bitmap has to outlive the write.
    view.pixels = p.pixels.data();
    view.stride = p.stride;
    if (withTable) view.palette = p.palette;
    view.transparentIndex = transparent;
    std::vector<uint8_t> out;
    EXPECT_TRUE(gif::WriteGif87a(view, out));
    return out;
}

bool readGif(const std::vector<uint8_t>& file, Bitmap& out) {
    // The stream looks at the vector's bytes and holds no copy. A temporary vector as argument is
    // enough, since it lives until the read has returned.
    framework::ByteViewStream in(std::span<const uint8_t>(file.data(), file.size()));
    return gif::ReadGif(in, out);
}

bool readBmp(const std::vector<uint8_t>& file, Bitmap& out) {
    framework::ByteViewStream in(std::span<const uint8_t>(file.data(), file.size()));
    return gif::ReadBmp(in, out);
}

// Pixels of the decoded picture, row by row, against QImage's decoding of the same file.
void expectSameAsQt(const Bitmap& ours, const std::vector<uint8_t>& file, const char* format) {
    const QImage qt = QImage::fromData(file.data(), static_cast<int>(file.size()), format);
    // A failed ASSERT here leaves only this helper; the test that called it goes on.
    ASSERT_FALSE(qt.isNull());
    ASSERT_EQ(qt.width(), ours.width);
    ASSERT_EQ(qt.height(), ours.height);
    // Differences are counted and reported once, so a badly decoded picture gives one failure and
    // not one for each pixel.
    int wrong = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const int index = ours.pixels[static_cast<std::size_t>(y * ours.stride + x)];
            const QRgb qtPixel = qt.pixel(x, y);
            // A transparent pixel has to have alpha 0 in Qt's image; its colour is not compared.
            // An index beyond our palette counts as wrong before the palette is looked up.
            if (index == ours.transparentIndex) {
                if (qAlpha(qtPixel) != 0) ++wrong;
            } else if (index >= static_cast<int>(ours.palette.size()) || (qtPixel & 0xFFFFFF) != ours.palette[static_cast<std::size_t>(index)]) {
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which callers have to check for.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string dataPath(const char* name) {
    // Without the environment variable the path is relative to the current directory, so the test
    // then has to be started from the source root.
    const char* root = std::getenv("TORVEK_SOURCE_DIR");
    return std::string(root ? root : ".") + "/platform/gif/tests/data/" + name;
}

// Gives the position of the first sub-block's length byte. With a table and no extension that is 6
// + 7 + 768 + 10 + 1 = 792; the 8-byte transparency extension makes it 800, and a file with
// neither gives 24. A table of fewer than 256 entries would make the result wrong.
std::size_t dataStart(const std::vector<uint8_t>& gifFile) {
    // signature, screen, 256-entry table, image descriptor, minimum code size
    return 6 + 7 + (gifFile[10] & 0x80 ? 768 : 0) + (gifFile[13 + (gifFile[10] & 0x80 ? 768 : 0)] == 0x21 ? 8 : 0) + 10 + 1;
}

TEST(GifReader, OneColourTileRoundTripsInTwoSubBlocks) {
    Bitmap tile = picture8(320, 240, colours(256));
    std::fill(tile.pixels.begin(), tile.pixels.end(), uint8_t{7});
    const auto file = writeGif(tile);
    const std::size_t start = dataStart(file);
    ASSERT_LT(start, file.size());
    EXPECT_EQ(file[start], 254);
    // The first block takes its length byte and 254 data bytes, so the next length byte is 255
    // further on.
    const std::size_t second = start + 255;
    ASSERT_LT(second, file.size());
    EXPECT_GT(file[second], 0);
    EXPECT_LT(file[second], 254);
    EXPECT_EQ(file[second + file[second] + 1], 0);  // the terminator: two sub-blocks in all
    Bitmap back;
    ASSERT_TRUE(readGif(file, back));
    EXPECT_EQ(back.pixels, tile.pixels);
    EXPECT_EQ(back.palette, tile.palette);
    EXPECT_EQ(back.transparentIndex, -1);
    expectSameAsQt(back, file, "GIF");
}

// The 76,800 noisy pixels need far more codes than the 4,096 the string table can hold, so the
// reader meets clear codes in the middle of the data. The fixed seed gives the same picture in
// each run.
TEST(GifReader, FullStringTableClearsAndDecodesEqual) {
    Bitmap noisy = picture8(320, 240, colours(256));
    std::mt19937 random(7);
    for (auto& b : noisy.pixels) b = static_cast<uint8_t>(random() & 0xFF);
    const auto file = writeGif(noisy);
    Bitmap back;
    ASSERT_TRUE(readGif(file, back));
    EXPECT_EQ(back.pixels, noisy.pixels);
    expectSameAsQt(back, file, "GIF");
}

TEST(GifReader, InterlacedHeightsAroundThePassBoundaries) {
    // The passes start at rows 0, 4, 2 and 1. Height 1 has only the first pass, 2 adds the last, 3
    // the third and 5 the second; 9 and 17 each give the first pass one more row, 8 and then 16.
    for (int height : {1, 2, 3, 4, 5, 8, 9, 17}) {
        Bitmap p = picture8(5, height, colours(256));
        // The largest value is 16 * 5 + 4 = 84, so each pixel of a picture has its own index and a
        // row in the wrong place cannot go unseen. Padding stays 0 here and whole buffers are
        // compared, so the reader has to leave it 0 too.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 5; ++x) p.pixels[static_cast<std::size_t>(y * p.stride + x)] = static_cast<uint8_t>(y * 5 + x);
        Bitmap back;
        ASSERT_TRUE(readGif(writeGif(p), back)) << height;
        EXPECT_EQ(back.pixels, p.pixels) << height;
    }
}

TEST(GifReader, TransparentIndexAndMissingTable) {
    Bitmap p = picture8(4, 3, colours(256));
    Bitmap back;
    ASSERT_TRUE(readGif(writeGif(p, true, -1), back));
    EXPECT_EQ(back.transparentIndex, -1);
    // Index 0 is a real transparent index; -1 stands for none. The last read below must put -1
    // back after this 0.
    ASSERT_TRUE(readGif(writeGif(p, true, 0), back));
    EXPECT_EQ(back.transparentIndex, 0);
    // No table: neither a table nor the extension, and the reader hands back no palette.
    const auto bare = writeGif(p, false, 0);
    EXPECT_EQ(bare[10] & 0x80, 0);
    EXPECT_EQ(bare[13], 0x2C);
    ASSERT_TRUE(readGif(bare, back));
    EXPECT_TRUE(back.palette.empty());
    EXPECT_EQ(back.transparentIndex, -1);
}

// The files are compared with Qt's decoding because there is no source picture. The check for
// empty bytes tells a missing data file from a reader that fails.
TEST(GifReader, FilesOfOtherProgramsDecodeAsQtDecodesThem) {
    for (const char* name : {"idle_16.gif", "folder.gif", "tk.gif"}) {
        const auto file = fileBytes(dataPath(name));
        ASSERT_FALSE(file.empty()) << name;
        Bitmap back;
        ASSERT_TRUE(readGif(file, back)) << name;
        expectSameAsQt(back, file, "GIF");
    }
}

// A hand-made 2 × 2 image with a 4-entry table and the given minimum code size and LZW bytes.
std::vector<uint8_t> tinyGif(int minCodeSize, std::vector<uint8_t> data, int imageWidth = 2) {
    // The flag byte 0x81 announces a colour table of 2 << 1 = 4 entries, which the next line fills
    // with reds 0, 60, 120 and 180.
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0x81, 0, 0};
    for (int i = 0; i < 4; ++i) f.insert(f.end(), {uint8_t(i * 60), 0, 0});
    // Only the image's width follows the argument. The screen stays 2 wide, so a width of 3 makes
    // the image stick out of it.
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, uint8_t(imageWidth), 0, 2, 0, 0, uint8_t(minCodeSize)});
    // The data goes into a single sub-block, so it may be at most 255 bytes long.
    f.push_back(static_cast<uint8_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0, 0x3B});
    return f;
}

TEST(GifReader, DamagedFilesAreRefused) {
    // Code size 3 (min 2): clear 4, literals 1 2 3 0, end 5.
    // Bits LSB first: 100 001 010 011 000 101 -> packed.
    auto pack = [](std::vector<int> codes, int size) {
        std::vector<uint8_t> out;
        // Codes enter above the bits still waiting and whole bytes leave from the bottom. The six
        // 3-bit codes 4 1 2 3 0 5 add up to 0x2868C, written as 8C 86 02. At most 7 bits wait when
        // a code is added, so even 11-bit codes fit in the 32 bits.
        uint32_t bits = 0;
        int count = 0;
        for (int c : codes) {
            bits |= static_cast<uint32_t>(c) << count;
            count += size;
            while (count >= 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        }
        // The last few bits go out in a byte of their own, filled up with zeros.
        if (count) out.push_back(static_cast<uint8_t>(bits));
        return out;
    };
    Bitmap back;
    // The frame reads with good data, so the refusals below come from what each case changes.
    ASSERT_TRUE(readGif(tinyGif(2, pack({4, 1, 2, 3, 0, 5}, 3)), back));
    EXPECT_EQ(back.pixels[0], 1);
    EXPECT_EQ(back.pixels[1], 2);
    EXPECT_EQ(back.pixels[static_cast<std::size_t>(back.stride)], 3);

    // With minimum code size 2 the literals are 0 to 3, clear is 4, end is 5 and the first free
    // code is 6. After clear and literal 1 the reader can know no string above 6, so code 7 has to
    // fail, and 6 straight after a clear fails because only a literal may stand there. The sizes 1
    // and 10 use clear and end codes that fit them, so only the size itself is out of range.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"minimum code size 1", tinyGif(1, pack({2, 1, 0, 1, 0, 3}, 2))},
        {"minimum code size 10", tinyGif(10, pack({1024, 1, 2, 3, 0, 1025}, 11))},
        {"image wider than the screen", tinyGif(2, pack({4, 1, 2, 3, 0, 5}, 3), 3)},
        {"a code naming no string yet", tinyGif(2, pack({4, 1, 7, 5}, 3))},
        {"a first code that is no literal", tinyGif(2, pack({4, 6, 5}, 3))},
        {"not GIF", {'G', 'I', 'X', '8', '7', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B}},
    };
    for (const auto& c : cases) EXPECT_FALSE(readGif(c.file, back)) << c.what;
    // The good picture read earlier must be gone after a refusal.
    EXPECT_TRUE(back.pixels.empty());

    Bitmap tile = picture8(40, 30, colours(256));
    std::mt19937 random(3);
    for (auto& b : tile.pixels) b = static_cast<uint8_t>(random() % 5);
    const auto whole = writeGif(tile);
    // The longest cut leaves out the block terminator and the trailer. A file that lacks only the
    // trailer is not tried, so nothing is settled here about that case.
    for (std::size_t n = 0; n + 1 < whole.size(); ++n) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(readGif(cut, back)) << n;
    }
}

TEST(BmpCodec, WrittenFilesReadBackAndQtAgrees) {
    for (int bits : {1, 4, 8}) {
        Bitmap p;
        // Thirteen pixels fill no whole number of bytes at 1 or 4 bits: rows use 2, 7 and 13 bytes
        // at 1, 4 and 8 bits.
        p.width = 13;
        p.height = 5;
        p.bitsPerPixel = bits;
        p.stride = gif::BitmapStride(13, bits);
        p.pixels.assign(static_cast<std::size_t>(p.stride * 5), 0);
        for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        for (int y = 0; y < 5; ++y)  // padding bytes stay 0 so that the read back compares whole rows
            for (std::ptrdiff_t x = (13 * bits + 7) / 8; x < p.stride; ++x) p.pixels[static_cast<std::size_t>(y * p.stride + x)] = 0;
        if (bits == 1) {
            // At 1 bit the second byte holds pixels 8 to 12 in its top five bits, and at 4 bits
            // the seventh byte holds pixel 12 in its top half. The unused low bits are cleared for
            // the same reason as the padding.
            for (int y = 0; y < 5; ++y) p.pixels[static_cast<std::size_t>(y * p.stride + 1)] &= 0xF8;
        } else if (bits == 4) {
            for (int y = 0; y < 5; ++y) p.pixels[static_cast<std::size_t>(y * p.stride + 6)] &= 0xF0;
        }
        p.palette = colours(1 << bits);
        std::vector<uint8_t> file;
        ASSERT_TRUE(gif::WriteBmp(p, 0, file));
        EXPECT_EQ(framework::readU32LE(file.data() + 2), file.size());
        // The pixels start after 14 + 40 header bytes and 4 bytes for each colour: 62, 118 and
        // 1,078 for 1, 4 and 8 bits.
        EXPECT_EQ(framework::readU32LE(file.data() + 10), 54u + 4u * (1u << bits));
        Bitmap back;
        ASSERT_TRUE(readBmp(file, back)) << bits;
        EXPECT_EQ(back.pixels, p.pixels) << bits;
        EXPECT_EQ(back.palette, p.palette) << bits;
        const QImage qt = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
        ASSERT_FALSE(qt.isNull());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint8_t* row = p.pixels.data() + y * p.stride;
                // The leftmost pixel is in the highest bits. At 1 bit, pixel 9 is bit 6 of byte 1;
                // at 4 bits, an odd x takes the low half of its byte.
                const int index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
                EXPECT_EQ(qt.pixel(x, y) & 0xFFFFFF, p.palette[static_cast<std::size_t>(index)]) << bits << " " << x << "," << y;
            }
    }
}

TEST(BmpCodec, FilesQtWroteReadEqual) {
    for (QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Mono}) {
        QImage image(21, 7, format);
        QList<QRgb> table;
        const int n = format == QImage::Format_Mono ? 2 : 256;
        for (int i = 0; i < n; ++i) table.push_back(qRgb(i, 255 - i, (i * 3) & 0xFF));
        image.setColorTable(table);
        // The largest index is (140 + 18) % 256 = 158, inside the table; with two colours the
        // remainder is 0 or 1.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 21; ++x) image.setPixel(x, y, static_cast<uint>((x * 7 + y * 3) % n));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        const std::vector<uint8_t> file(bytes.begin(), bytes.end());
        Bitmap back;
        ASSERT_TRUE(readBmp(file, back));
        ASSERT_EQ(back.width, 21);
        ASSERT_EQ(back.height, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 21; ++x) {
                const uint8_t* row = back.pixels.data() + y * back.stride;
                const int index = back.bitsPerPixel == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
                // Colours are compared, not indices, so a palette in another order would still
                // pass. The mask drops Qt's alpha byte.
                EXPECT_EQ(back.palette[static_cast<std::size_t>(index)], image.pixel(x, y) & 0xFFFFFF);
            }
    }
}

TEST(BmpCodec, DamagedFilesAreRefused) {
    Bitmap p = picture8(3, 2, colours(256));
    std::vector<uint8_t> good;
    ASSERT_TRUE(gif::WriteBmp(p, 256, good));
    // The writer's second argument ends up in the header field at offset 50.
    EXPECT_EQ(framework::readU32LE(good.data() + 50), 256u);
    // Overwrites four bytes of a copy, lowest byte first, so each case starts from the same good
    // file. At offset 0 the value 0x4D41 gives the letters A and M and also clears the low half of
    // the file size behind them.
    auto changed = [&](std::size_t at, uint32_t value) {
        auto f = good;
        framework::writeU32LE(f.data() + at, value);
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"compressed", changed(30, 1)},
        {"not BM", changed(0, 0x4D41)},
        {"too many colours", changed(46, 257)},
        {"no width", changed(18, 0)},
        {"negative height", changed(22, 0xFFFFFFFE)},
        {"huge", changed(18, 0x7FFFFFFF)},
    };
    Bitmap back;
    for (const auto& c : cases) EXPECT_FALSE(readBmp(c.file, back)) << c.what;
    // Unlike the GIF cuts, these go up to a file that lacks one byte. Rows of three 8-bit pixels
    // are stored as four bytes, so even a missing padding byte has to be noticed.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(readBmp(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), back)) << n;
        EXPECT_TRUE(back.pixels.empty());
    }
}

// A header's size against the bytes behind it: a file that claims a large picture and carries
// too little to fill it is refused before the picture is made, and a small picture with enough
// bytes reads.
TEST(PictureReaders, DeclaredSizeIsBelievedOnlyAsFarAsTheBytes) {
    auto gifHeader = [](int width, int height, std::vector<uint8_t> rest) {
        // Sizes are stored low byte first: 8192 becomes 00 20. The flag byte is 0, so no colour
        // table follows.
        std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                  uint8_t(height >> 8), 0, 0, 0};
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    };
    // An image of the given size with code size 2: clear, literal 1, end (3-bit codes 4, 1, 5).
    auto oneLiteral = [](int width, int height) {
        // The three codes add up to 4 + (1 << 3) + (5 << 6) = 0x14C, stored as 4C 01.
        return std::vector<uint8_t>{0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                    uint8_t(height >> 8), 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    };
    // A 1 x 1 image whose data is nothing but clear codes (code size 2: code 4 in 3 bits, packed
    // as 24 49 92), in sub-blocks of 255: it names no pixel however many codes it has.
    auto clearCodesOnly = [](std::size_t dataBytes) {
        constexpr std::array<uint8_t, 3> kClears = {0x24, 0x49, 0x92};
        std::vector<uint8_t> f = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2};
        // The position runs on across sub-blocks, so the three-byte pattern is not broken where a
        // new block starts. 6,144 bytes hold 49,152 bits, which is 16,384 codes.
        for (std::size_t done = 0; done < dataBytes;) {
            const std::size_t n = std::min<std::size_t>(255, dataBytes - done);
            f.push_back(static_cast<uint8_t>(n));
            for (std::size_t i = 0; i < n; ++i, ++done) f.push_back(kClears[done % 3]);
        }
        f.push_back(0);
        f.push_back(0x3B);
        return f;
    };
    auto bmpHeader = [](int32_t width, int32_t height, int bits, std::size_t pixelBytes) {
        // Up to 8 bits the palette takes 4 << bits bytes, and 24-bit files have none. Fields not
        // set below stay 0, the pixel offset at 10 among them, and the whole 4096 x 4096 file must
        // read all the same.
        std::vector<uint8_t> f(54 + (bits <= 8 ? 4u << bits : 0u) + pixelBytes, 0);
        f[0] = 'B';
        f[1] = 'M';
        framework::writeU32LE(f.data() + 14, 40);
        framework::writeI32LE(f.data() + 18, width);
        framework::writeI32LE(f.data() + 22, height);
        framework::writeU16LE(f.data() + 26, 1);
        framework::writeU16LE(f.data() + 28, static_cast<uint16_t>(bits));
        return f;
    };
    // A 200 x 200 screen has 40,000 pixels, within the 65,536 allowed for any data, so one literal
    // is enough; 4000 x 3000 is far above that. A 1-bit row of 4096 pixels takes 512 bytes, so
    // 4,095 rows leave the file exactly one row short.
    struct Case {
        const char* what;
        bool gifFile;
        std::vector<uint8_t> file;
        bool reads;
    } cases[] = {
        {"14-byte GIF of 8192 x 8192", true, gifHeader(8192, 8192, {0x3B}), false},
        {"8192 x 8192 GIF with three codes", true, gifHeader(8192, 8192, oneLiteral(8192, 8192)), false},
        {"4000 x 3000 GIF screen over a 1 x 1 image", true, gifHeader(4000, 3000, oneLiteral(1, 1)), false},
        {"200 x 200 GIF screen over a 1 x 1 image", true, gifHeader(200, 200, oneLiteral(1, 1)), true},
        // Found by fuzzing (6,196 bytes; the 4,096-byte one is a replay seed): 16,384 clear codes
        // were counted as if they could fill 8192 x 8192 pixels.
        {"8192 x 8192 GIF over 6,144 bytes of clear codes", true, gifHeader(8192, 8192, clearCodesOnly(6144)), false},
        {"8192 x 5404 GIF over 4,053 bytes of clear codes", true, gifHeader(8192, 5404, clearCodesOnly(4053)), false},
        {"55-byte BMP of 8000 x 8000 x 8", false, [&] {
             auto f = bmpHeader(8000, 8000, 8, 0);
             framework::writeU32LE(f.data() + 46, 0);
             f.resize(55);
             return f;
         }(), false},
        {"BMP of 4096 x 4096 x 24 with 100 pixel bytes", false, bmpHeader(4096, 4096, 24, 100), false},
        {"BMP of 4096 x 4096 x 1 one row short", false, bmpHeader(4096, 4096, 1, 512 * 4095), false},
        {"BMP of 4096 x 4096 x 1 whole", false, bmpHeader(4096, 4096, 1, 512 * 4096), true},
    };
    for (const auto& c : cases) {
        Bitmap back;
        // Reset after the case's file has been built, so that only the read's own allocations
        // count.
        largestAllocation = 0;
        const bool read = c.gifFile ? readGif(c.file, back) : readBmp(c.file, back);
        EXPECT_EQ(read, c.reads) << c.what;
        if (!c.reads) {
            EXPECT_TRUE(back.pixels.empty()) << c.what;
            // For the 14-byte GIF the limit is 28 + 65,536 bytes, while a picture of 8192 x 8192
            // would need 67,108,864. A reader that makes the picture first and refuses later fails
            // here.
            EXPECT_LE(largestAllocation.load(), 2 * c.file.size() + (std::size_t{64} << 10)) << c.what;
        }
    }
    Bitmap screen;
    ASSERT_TRUE(readGif(gifHeader(200, 200, oneLiteral(1, 1)), screen));
    EXPECT_EQ(screen.width, 200);
    EXPECT_EQ(screen.pixels[0], 1);
    // The image covers only the first pixel of the screen; the others must be 0.
    EXPECT_EQ(screen.pixels[1], 0);
    // The whole 1-bit BMP keeps its bottom-up rows: the file's last row is the picture's first.
    auto whole = bmpHeader(16, 3, 1, 12);
    // Header and two-colour palette end at 62, and 16 pixels take 4 bytes with padding, so the
    // file's rows start at 62, 66 and 70.
    whole[62] = 0xAA;  // file row 0: the picture's bottom row
    whole[70] = 0x55;  // file row 2: the picture's top row
    ASSERT_TRUE(readBmp(whole, screen));
    EXPECT_EQ(screen.pixels[0], 0x55);
    EXPECT_EQ(screen.pixels[8], 0xAA);
}

}  // namespace
