#include "platform/gif/gif_writer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <random>
#include <string>

namespace {

using gif::Picture8;

struct Indexed {
    int width;
    int height;
    std::vector<uint8_t> pixels;  // top-down
    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture8 view(const Indexed& p, std::vector<uint32_t> palette) {
    Picture8 v;
    v.width = p.width;
    v.height = p.height;
    v.pixels = p.pixels.data();
    v.stride = p.width;
    v.palette = std::move(palette);
    return v;
}

std::vector<uint32_t> greys() {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back(i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));
    return palette;
}

QImage decode(const std::vector<uint8_t>& file) {
    return QImage::fromData(file.data(), static_cast<int>(file.size()), "GIF");
}

// Every pixel of the decoded image has its palette colour.
void expectPixels(const QImage& image, const Indexed& p, const std::vector<uint32_t>& palette) {
    ASSERT_EQ(image.size(), QSize(p.width, p.height));
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != palette[p.at(x, y)]) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// The image data's sub-block sizes, from the byte after the minimum code size.
std::vector<int> subBlocks(const std::vector<uint8_t>& file, std::size_t start) {
    std::vector<int> sizes;
    for (std::size_t pos = start; pos < file.size() && file[pos] != 0; pos += file[pos] + 1u) sizes.push_back(file[pos]);
    return sizes;
}

// The codes of the image data as a reader takes them: 9 bits after each clear code, one bit more
// whenever the next free code reaches the current size's range, never more than 12.
struct CodeStream {
    std::vector<int> codes;
    std::vector<int> sizes;  // the width each code was read with
};
CodeStream readCodes(const std::vector<uint8_t>& file, std::size_t start) {
    std::vector<uint8_t> data;
    for (std::size_t pos = start; pos < file.size() && file[pos] != 0; pos += file[pos] + 1u)
        data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                    file.begin() + static_cast<std::ptrdiff_t>(pos + 1 + file[pos]));
    CodeStream out;
    int size = 9;
    int next = 258;
    bool afterClear = true;
    std::size_t bit = 0;
    while (bit + static_cast<std::size_t>(size) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        out.codes.push_back(code);
        out.sizes.push_back(size);
        if (code == 257) break;
        if (code == 256) {
            size = 9;
            next = 258;
            afterClear = true;
            continue;
        }
        if (!afterClear && next < 4096) ++next;
        afterClear = false;
        if (next == (1 << size) && size < 12) ++size;
    }
    return out;
}

constexpr std::size_t kImageDataWithTable = 6 + 7 + 768 + 10 + 1;

TEST(GifWriter, OneColourTileIsSmallAndDecodesToItsPixels) {
    Indexed p{320, 240, std::vector<uint8_t>(320 * 240, 9)};
    const auto palette = greys();
    std::vector<uint8_t> file;
    ASSERT_TRUE(gif::WriteGif87a(view(p, palette), file));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    EXPECT_EQ(file[10], 0xF7);
    EXPECT_EQ(file[kImageDataWithTable - 2], 0x40);  // interlaced
    EXPECT_EQ(file[kImageDataWithTable - 1], 8);     // minimum code size
    const std::vector<int> blocks = subBlocks(file, kImageDataWithTable);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], 254);
    EXPECT_LT(blocks[1], 254);
    // About 390 codes of 9 to 10 bits.
    const int bytes = blocks[0] + blocks[1];
    EXPECT_GT(bytes * 8, 380 * 9);
    EXPECT_LT(bytes * 8, 400 * 10);
    EXPECT_EQ(file[file.size() - 2], 0x00);
    EXPECT_EQ(file.back(), 0x3B);
    expectPixels(decode(file), p, palette);
}

TEST(GifWriter, VariedPicturesFillTheTableAndStillDecode) {
    // Noise fills the 4096 codes many times over; smooth parts give long strings.
    struct Case {
        int width, height;
        bool noise;
    };
    for (const Case c : {Case{448, 240, true}, Case{97, 61, true}, Case{320, 240, false}, Case{1, 1, false},
                         Case{3, 17, true}}) {
        Indexed p{c.width, c.height, {}};
        std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                p.pixels.push_back(c.noise ? static_cast<uint8_t>(random() & 0xFF) : static_cast<uint8_t>((x / 7 + y / 5) & 0xFF));
        const auto palette = greys();
        std::vector<uint8_t> file;
        ASSERT_TRUE(gif::WriteGif87a(view(p, palette), file));
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        expectPixels(decode(file), p, palette);
    }
}

TEST(GifWriter, AFullStringTableIsClearedAndCodingStartsAgainAtNineBits) {
    Indexed p{128, 128, {}};
    std::mt19937 random(7);
    for (int i = 0; i < 128 * 128; ++i) p.pixels.push_back(static_cast<uint8_t>(random() & 0xFF));
    std::vector<uint8_t> file;
    ASSERT_TRUE(gif::WriteGif87a(view(p, greys()), file));
    const CodeStream stream = readCodes(file, kImageDataWithTable);
    ASSERT_GT(stream.codes.size(), 4000u);
    EXPECT_EQ(stream.codes.front(), 256);
    EXPECT_EQ(stream.codes.back(), 257);
    // The first clear after the start: 3838 codes fill the table from 258 to 4095, the next one finds
    // it full and the clear code follows it.
    std::size_t clear = 0;
    for (std::size_t i = 1; i < stream.codes.size(); ++i)
        if (stream.codes[i] == 256) {
            clear = i;
            break;
        }
    ASSERT_EQ(clear, 1u + 3838u + 1u);
    EXPECT_EQ(stream.sizes[clear], 12);
    EXPECT_EQ(stream.sizes[clear - 1], 12);
    EXPECT_EQ(stream.sizes[clear + 1], 9);
    for (std::size_t i = 1; i < clear; ++i) { EXPECT_LT(stream.codes[i], 4096); }
}

TEST(GifWriter, BottomUpRowsAndOneEncoderForManyPictures) {
    Indexed p{16, 11, {}};
    for (int i = 0; i < 16 * 11; ++i) p.pixels.push_back(static_cast<uint8_t>(i / 16));  // row number
    const auto palette = greys();
    Picture8 v = view(p, palette);
    v.bottomUp = true;  // the first stored row is the picture's last
    gif::CGifLzwEncoder encoder;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(gif::WriteGif87a(v, first, &encoder));
    ASSERT_TRUE(gif::WriteGif87a(v, second, &encoder));
    EXPECT_EQ(first, second);
    const QImage image = decode(first);
    ASSERT_EQ(image.size(), QSize(16, 11));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, palette[10]);
    EXPECT_EQ(image.pixel(0, 10) & 0xFFFFFF, palette[0]);
}

TEST(GifWriter, TransparencyAndTheColourTable) {
    Indexed p{4, 4, std::vector<uint8_t>(16, 1)};
    std::vector<uint8_t> plain;
    ASSERT_TRUE(gif::WriteGif87a(view(p, {0xFF0000, 0x00FF00}), plain));
    EXPECT_EQ(plain[kImageDataWithTable - 11], 0x2C);  // no extension before the image
    EXPECT_EQ(plain[13 + 3], 0x00);                    // green of entry 1
    EXPECT_EQ(plain[13 + 4], 0xFF);
    EXPECT_EQ(plain[13 + 6 + 3 * 253], 0x00);          // padded entries are black

    Picture8 clear = view(p, {0xFF0000, 0x00FF00});
    clear.transparentIndex = 0;
    std::vector<uint8_t> withExtension;
    ASSERT_TRUE(gif::WriteGif87a(clear, withExtension));
    const std::vector<uint8_t> extension(withExtension.begin() + 13 + 768, withExtension.begin() + 13 + 768 + 8);
    EXPECT_EQ(extension, (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00}));

    Picture8 noTable = view(p, {});
    noTable.transparentIndex = 0;
    std::vector<uint8_t> bare;
    ASSERT_TRUE(gif::WriteGif87a(noTable, bare));
    EXPECT_EQ(bare[10], 0x77);
    EXPECT_EQ(bare[13], 0x2C);  // neither table nor extension

    std::vector<uint8_t> none;
    EXPECT_FALSE(gif::WriteGif87a(view(Indexed{0, 4, {}}, {}), none));
    EXPECT_TRUE(none.empty());
    // An index the extension's one byte cannot hold is refused rather than cut to another colour.
    for (const int index : {256, 300, -2}) {
        Picture8 outside = view(p, {0xFF0000, 0x00FF00});
        outside.transparentIndex = index;
        EXPECT_FALSE(gif::WriteGif87a(outside, none)) << index;
        EXPECT_TRUE(none.empty()) << index;
    }
    Picture8 last = view(p, {0xFF0000, 0x00FF00});
    last.transparentIndex = 255;
    EXPECT_TRUE(gif::WriteGif87a(last, none));
    EXPECT_EQ(none[13 + 768 + 6], 255);
}

TEST(GifWriter, InterlacedRowsComeInTheFourPasses) {
    // Short pictures included: the image kit's reader puts the rows of pictures three and four
    // rows high in the wrong places, so reading them back would not show a wrong order there.
    struct Case {
        int height;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {0, {}},
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}},
        {5, {0, 4, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
    };
    for (const Case& c : cases) EXPECT_EQ(gif::InterlacedRowOrder(c.height), c.rows) << c.height;
}

}  // namespace
