// The older spot database's picture fields and icon bitmaps, built byte by byte: bitmaps and JPEGs
// wrapped as OLE object field values (read back by QImage), pictures of another kind skipped by
// their size, lying sizes refused without a crash, and icons as packed icon images.
#include "recgrid/spf/spf_icon.h"
#include "recgrid/spf/spf_picture_field.h"
#include "recgrid/spf/tests/spf_test_bytes.h"

#include "platform/com/gui/icon.h"
#include "platform/framework/little_endian.h"
#include "reclib/olefield/ole_field.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace recgrid {
namespace {

using namespace spf_testing;

// An 8-bit bitmap record of width × height whose palette is two colours (red, blue) and whose
// pixels alternate between them by column.
Bytes paletteBitmapRecord(int width, int height) {
    Bytes body = {0, 0, 255, 0, 255, 0, 0, 0};  // blue, green, red, reserved: red then blue
    const int stride = (width * 8 + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) body.push_back(static_cast<uint8_t>(x < width ? x % 2 : 0));
    return pictureRecord(width, height, 8, "BM", 2, body);
}

Bytes field(const std::vector<Bytes>& records, uint16_t countOverride = 0) {
    Bytes f;
    put16(f, countOverride ? countOverride : static_cast<uint16_t>(records.size()));
    for (const Bytes& r : records) {
        f.insert(f.end(), 24, 0xEE);
        f.insert(f.end(), r.begin(), r.end());
    }
    return f;
}

// The image of the bitmap file inside a field value.
QImage bitmapInside(const Bytes& value) {
    const auto header = olefield::ReadObjectHeader(value);
    if (!header) return {};
    const auto span = olefield::LocatePictureBitmapFile(value, header->headerSize);
    if (!span) return {};
    return QImage::fromData(value.data() + span->offset, static_cast<int>(span->size), "BMP");
}

Bytes jpegBytes(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return Bytes(out.begin(), out.end());
}

TEST(SpfPictureField, TwoBitmapsWrappedAsFieldValues) {
    const SpfPictures pictures = ConvertSpfPictureField(field({paletteBitmapRecord(5, 3), paletteBitmapRecord(16, 16)}));
    EXPECT_FALSE(pictures.corrupt);
    ASSERT_EQ(pictures.values.size(), 2u);
    for (const auto& value : pictures.values) {
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(std::equal(kHead.begin(), kHead.end(), value->begin()));
        EXPECT_TRUE(std::equal(kTrailer.begin(), kTrailer.end(), value->end() - 12));
    }
    const QImage first = bitmapInside(*pictures.values[0]);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(5, 3));
    EXPECT_EQ(first.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(first.pixelColor(1, 2), QColor(0, 0, 255));
}

// The file and information headers of a bitmap record, byte for byte as the reader has always
// written them; the colour table and rows follow unchanged.
TEST(SpfPictureField, BitmapFileHeadersKeepTheirBytes) {
    const Bytes record = paletteBitmapRecord(5, 3);
    const auto file = BitmapFileOfSpfRecord(record);
    ASSERT_TRUE(file);
    const Bytes expected = {
        'B', 'M', 0x56, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0,  // file size 86, pixels at 62
        40,  0,   0,    0, 5, 0, 0, 0, 3, 0, 0,    0, 1, 0,  8, 0,  // size, 5 × 3, one plane, 8 bits
        0,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0,  0, 0,  // no compression, sizes, resolutions
        2,   0,   0,    0, 0, 0, 0, 0};                                // two colours used
    ASSERT_EQ(file->size(), 86u);
    EXPECT_EQ(Bytes(file->begin(), file->begin() + 54), expected);
    EXPECT_EQ(Bytes(file->begin() + 54, file->end()), Bytes(record.begin() + 28, record.end()));
}

TEST(SpfPictureField, ThousandByteBitmapPaddedTo1024) {
    // 54 + 946: a 24-bit record whose bitmap file is exactly 1000 bytes.
    Bytes body(946, 0x40);
    const int width = 11, stride = (width * 24 + 31) / 32 * 4;  // 36
    const int height = 946 / stride;                               // 26 rows, 10 spare bytes
    const SpfPictures pictures = ConvertSpfPictureField(field({pictureRecord(width, height, 24, "BM", 0, body)}));
    ASSERT_EQ(pictures.values.size(), 1u);
    ASSERT_TRUE(pictures.values[0].has_value());
    const Bytes& value = *pictures.values[0];
    EXPECT_EQ(value.size(), 47u + 31 + 1024 + 12);
    EXPECT_EQ(framework::readU32LE(value.data() + 47 + 27), 1024u);  // native data size N
    EXPECT_EQ(framework::readU32LE(value.data() + 47 + 31 + 2), 1000u);  // the bitmap file's own size
    const QImage image = bitmapInside(value);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(width, height));
}

TEST(SpfPictureField, OtherKindsAndBadBitmapsLeaveEmptySlots) {
    const Bytes other = pictureRecord(4, 4, 8, "GF", 0, Bytes(77, 0x55));
    const Bytes paletteTooBig = pictureRecord(2, 2, 8, "BM", 200, Bytes(16, 0));
    const Bytes rowsTooLong = pictureRecord(1000, 1000, 24, "BM", 0, Bytes(64, 0));
    const Bytes badDepth = pictureRecord(2, 2, 7, "BM", 0, Bytes(64, 0));
    const Bytes badJpeg = pictureRecord(2, 2, 24, "JP", 0, Bytes(40, 0x11));
    const SpfPictures pictures = ConvertSpfPictureField(
        field({paletteBitmapRecord(2, 2), other, paletteTooBig, rowsTooLong, badDepth, badJpeg, paletteBitmapRecord(3, 1)}));
    EXPECT_FALSE(pictures.corrupt);
    ASSERT_EQ(pictures.values.size(), 7u);
    const bool expected[] = {true, false, false, false, false, false, true};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(pictures.values[i].has_value(), expected[i]) << i;
    EXPECT_EQ(bitmapInside(*pictures.values[6]).size(), QSize(3, 1));
}

TEST(SpfPictureField, JpegDecodedAndWrapped) {
    QImage source(24, 16, QImage::Format_RGB32);
    source.fill(QColor(0, 128, 255));
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 16; ++y) source.setPixelColor(x, y, QColor(250, 10, 10));
    const SpfPictures pictures = ConvertSpfPictureField(field({pictureRecord(24, 16, 24, "JP", 0, jpegBytes(source))}));
    ASSERT_EQ(pictures.values.size(), 1u);
    ASSERT_TRUE(pictures.values[0].has_value());
    EXPECT_TRUE(std::equal(kHead.begin(), kHead.end(), pictures.values[0]->begin()));
    const QImage image = bitmapInside(*pictures.values[0]);
    ASSERT_EQ(image.size(), QSize(24, 16));
    const QColor left = image.pixelColor(3, 8), right = image.pixelColor(20, 8);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
}

TEST(SpfPictureField, LyingSizesEndTheFieldWithoutACrash) {
    struct Case {
        const char* name;
        Bytes bytes;
        size_t slotCount;
        size_t filled;
        bool corrupt;
    } cases[] = {
        {"empty", {}, 0, 0, false},
        {"one byte", {1}, 0, 0, true},
        {"count without pictures", field({}, 3), 3, 0, true},
        {"record size past the end", field({pictureRecord(2, 2, 8, "BM", 2, Bytes(16, 0), 5000)}), 1, 0, true},
        {"record size below its head", field({pictureRecord(2, 2, 8, "BM", 2, Bytes(16, 0), 4)}), 1, 0, true},
        {"second picture cut", [] {
             Bytes f = field({paletteBitmapRecord(2, 2), paletteBitmapRecord(2, 2)});
             f.resize(f.size() - 10);
             return f;
         }(), 2, 1, true},
        {"count above the pictures", field({paletteBitmapRecord(2, 2)}, 65535), 65535, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpfPictures pictures = ConvertSpfPictureField(c.bytes);
        EXPECT_EQ(pictures.values.size(), c.slotCount);
        EXPECT_EQ(static_cast<size_t>(std::count_if(pictures.values.begin(), pictures.values.end(),
                                                    [](const auto& v) { return v.has_value(); })),
                  c.filled);
        EXPECT_EQ(pictures.corrupt, c.corrupt);
    }
}

// A 4-bit 16 × 16 icon: colour 1 (red in the old table) in the left half, colour 2 (green) in the
// right; the AND mask transparent in the bottom row.
Bytes iconBytes(uint8_t width = 16, uint8_t height = 16) {
    Bytes b = {width, height, 4, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 16; ++c) {
        const uint8_t entries[16][4] = {{0, 0, 0, 7}, {255, 0, 0, 7}, {0, 255, 0, 7}};
        b.insert(b.end(), entries[c], entries[c] + 4);
    }
    const int maskStride = (width + 31) / 32 * 4, stride = (width * 4 + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < maskStride; ++x) b.push_back(y == 0 ? 0xFF : 0x00);  // bottom-up: row 0 is the bottom
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) b.push_back(x < stride / 2 ? 0x11 : 0x22);
    return b;
}

TEST(SpfIcon, PackedIconImage) {
    const Bytes icon = iconBytes();
    const auto packed = PackedIconOfSpfIcon(icon);
    ASSERT_TRUE(packed.has_value());
    const uint8_t* p = packed->data();
    EXPECT_EQ(framework::readU32LE(p), 40u);
    EXPECT_EQ(framework::readI32LE(p + 4), 16);
    EXPECT_EQ(framework::readI32LE(p + 8), 32);
    EXPECT_EQ(framework::readU16LE(p + 12), 1);
    EXPECT_EQ(framework::readU16LE(p + 14), 4);
    EXPECT_EQ(framework::readU32LE(p + 20), icon.size() - 12 - 64);
    // Red and blue swapped, the fourth byte kept.
    EXPECT_EQ(Bytes(p + 44, p + 48), (Bytes{0, 0, 255, 7}));
    EXPECT_EQ(Bytes(p + 48, p + 52), (Bytes{0, 255, 0, 7}));
    EXPECT_EQ(packed->size(), 40u + 64 + 16 * 8 + 16 * 4);
    EXPECT_EQ(p[40 + 64], 0x11);                    // colour rows first
    EXPECT_EQ((*packed)[packed->size() - 1], 0x00);  // then the mask rows
    EXPECT_EQ(p[40 + 64 + 128], 0xFF);
    // The icon decoder sees the colour image: red on the left, green on the right.
    const com::IconHandle handle = com::IconHandle::fromResource(*packed);
    ASSERT_FALSE(handle.isNull());
    const QImage image = handle.image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 16);
    EXPECT_EQ(image.pixelColor(2, 5).red(), 255);
    EXPECT_EQ(image.pixelColor(13, 5).green(), 255);
}

TEST(SpfIcon, SizesThatDoNotFitGiveNone) {
    Bytes cut = iconBytes();
    cut.pop_back();
    Bytes badDepth = iconBytes();
    badDepth[2] = 5;
    Bytes manyColours = iconBytes();
    manyColours[3] = 255;
    Bytes zeroWidth = iconBytes();
    zeroWidth[0] = 0;
    for (const Bytes& b : {cut, badDepth, manyColours, zeroWidth, Bytes(11, 0), Bytes{}}) {
        EXPECT_FALSE(PackedIconOfSpfIcon(b).has_value()) << b.size();
    }
}

}  // namespace
}  // namespace recgrid
