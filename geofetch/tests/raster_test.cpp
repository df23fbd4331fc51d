/*
 * Tests turn tagged raster records into pixel buffers and compare single pixels with values worked
 * out by hand. Records are built in memory as a four-letter kind plus payload, then passed through
 * one helper that fills the output with a marker byte, so a refused record can be told from a
 * decoded one. Picture kinds are made with Qt's own encoders. The last test takes the longer path:
 * it writes a map folder, opens it through a control, reads the record as a block and decodes it
 * with the colour map of its raster class.
 */
#include "geofetch/tkcontrol/map_tag.h"
#include "geofetch/tkcontrol/raster_block.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using geostore::tagBE;
using torvek_testing::MapFolderBuilder;

constexpr int32_t kRasterDegree = geostore::kUnitsPerDegree;
// The last test uses this one point both to write the unit and to ask for it, so the two unit
// codes agree.
const CTKPoint256 kRasterTokyo(139 * kRasterDegree + 700 * 256, 35 * kRasterDegree + 600 * 256);

// Copies exactly four characters of the tag, without a terminator, so the tag must have at least
// four. The payload starts at byte 4: raster("RCRL", {7}) gives five bytes.
std::vector<uint8_t> raster(const char* tag, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> r(4 + data.size());
    std::copy(tag, tag + 4, r.begin());
    std::copy(data.begin(), data.end(), r.begin() + 4);
    return r;
}

// The buffer starts as 0xAB throughout, so a test can see whether a failed decode wrote to it.
// Success means the decoder answered the very buffer it was given; the pixels are returned in both
// cases, so callers that expect success should look at ok first.
std::vector<uint8_t> decode(const RasterDecoder& decoder, const std::vector<uint8_t>& data, bool* ok = nullptr) {
    std::vector<uint8_t> pixels(kRasterPixels, 0xAB);
    const uint8_t* result = DecodeRasterBlock(decoder, static_cast<int>(data.size()), data.data(), pixels.data());
    if (ok) *ok = result == pixels.data();
    return pixels;
}

// Fills the rest of a run code so it writes every pixel: repeats of the running value.
void fillRuns(std::vector<uint8_t>& code, int written) {
    // One code byte repeats at most 127 pixels, giving 0xFF. The last one is cut to what is left,
    // so the code fills the picture exactly. The loop never emits n = 0, because 0x80 has another
    // meaning: it resets the running value. The caller must pass the exact number of pixels its
    // own codes write.
    int left = kRasterPixels - written;
    while (left > 0) {
        const int n = std::min(left, 127);
        code.push_back(static_cast<uint8_t>(0x80 + n));
        left -= n;
    }
}

TEST(RasterDecoding, SingleColour) {
    RasterDecoder identity;
    bool ok = false;
    const auto pixels = decode(identity, raster("RCRL", {7}), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), kRasterPixels);
    RasterDecoder shifted;
    std::array<uint8_t, 256> map{};
    // Only entry 7 is set, so a pixel of 99 can only come from looking up the stored value 7; an
    // unmapped decode would give 7.
    map[7] = 99;
    shifted.opSetColorMap(map.data());
    EXPECT_EQ(decode(shifted, raster("NCLR", {7}))[1234], 99);
}

TEST(RasterDecoding, RunAndDifferenceCode) {
    RasterDecoder d;
    // The running value starts at 0: 0x05 gives 5, 0x03 adds 3 and gives 8, and the runs then
    // repeat 8 to the last pixel.
    std::vector<uint8_t> code = {0x05, 0x03};
    fillRuns(code, 2);
    auto pixels = decode(d, raster("RBMM", code));
    EXPECT_EQ(pixels[0], 5);
    EXPECT_EQ(pixels[1], 8);
    EXPECT_EQ(pixels[kRasterPixels - 1], 8);

    RasterDecoder masked;
    masked.opSetColorMask(31);
    // Sums wrap under the mask: 10, then 10 + 5 = 15, twice 15 again, then 15 + 27 = 42, and 42 &
    // 31 = 10. These two bytes write five pixels, hence the 5 given to fillRuns.
    code = {10, 0x65};  // differences 5, 0, 0, 27 under mask 31
    fillRuns(code, 5);
    pixels = decode(masked, raster("RBMM", code));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 5), (std::vector<uint8_t>{10, 15, 15, 15, 10}));

    // After the 9 the value restarts at 0, so 0x03 gives 3, not 12. 0x22 writes two pixels, 3 + 2
    // = 5 and 5 + 30 = 35; 0x41 writes three, 36, 36 and 67. This decoder has no mask of 31 set,
    // so values may pass 31.
    code = {9, 0x80, 0x03, 0x22, 0x41};  // 0x80: no pixel, running value 0
    fillRuns(code, 1 + 1 + 2 + 3);
    pixels = decode(d, raster("RBMM", code));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 7), (std::vector<uint8_t>{9, 3, 5, 35, 36, 36, 67}));

    // A code that ends before the picture is full does not decode.
    bool ok = true;
    // Three single-pixel codes fill only a tiny part of the picture. The marker still in pixel 0
    // shows that a partial result is not handed out.
    const auto untouched = decode(d, raster("RBMM", {1, 2, 3}), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(untouched[0], 0xAB);
}

TEST(RasterDecoding, NibblesBytesAndRowOrder) {
    RasterDecoder d;
    // Each byte holds two pixels, the high half first: 0x3C gives 3, then 12. Half as many bytes
    // as pixels therefore fill the picture.
    std::vector<uint8_t> nibbles(kRasterPixels / 2, 0x3C);
    auto pixels = decode(d, raster("RBM4", nibbles));
    EXPECT_EQ(pixels[0], 3);
    EXPECT_EQ(pixels[1], 12);

    std::vector<uint8_t> rows(kRasterPixels);
    // Every row is filled with its own number, so any pixel tells which stored row it came from.
    for (int r = 0; r < kRasterHeight; ++r) std::fill_n(rows.begin() + r * kRasterWidth, kRasterWidth, static_cast<uint8_t>(r));
    pixels = decode(d, raster("RBM8", rows));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[kRasterPixels - 1], 239);
    // The "N" kinds are stored top row first: the first stored row is the last row of pixels.
    pixels = decode(d, raster("NBM8", rows));
    EXPECT_EQ(pixels[0], 239);
    EXPECT_EQ(pixels[kRasterPixels - 1], 0);
    // With the rows reversed, pixel row r holds stored row 239 - r, so row 120 holds 119. A row
    // near the middle also catches an order that is off by one.
    EXPECT_EQ(pixels[120 * kRasterWidth], 119);
}

TEST(RasterDecoding, ShortDataAndUnknownKinds) {
    RasterDecoder d;
    // Each case must fail and leave the buffer as it was. The text in what names the failing case
    // in the test output, since all of them share the same checks.
    const struct { std::vector<uint8_t> data; const char* what; } cases[] = {
        {raster("RBM8", std::vector<uint8_t>(100)), "RBM8 of 100 bytes"},
        {raster("RBM4", std::vector<uint8_t>(kRasterPixels / 2 - 1)), "RBM4 one byte short"},
        {raster("RXYZ", std::vector<uint8_t>(kRasterPixels)), "unknown kind"},
        {raster("XBM8", std::vector<uint8_t>(kRasterPixels)), "unknown first letter"},
        {{'R', 'C', 'R', 'L'}, "four bytes"},
        {raster("RJPG", std::vector<uint8_t>(40, 0x11)), "a JPEG that does not decode"},
        {raster("RPNG", {0x89, 'P', 'N', 'G'}), "a PNG that does not decode"},
    };
    for (const auto& c : cases) {
        bool ok = true;
        const auto pixels = decode(d, c.data, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(pixels[0], 0xAB) << c.what;
    }
    // Null data is refused even though the stated length of 5 would be enough for a single-colour
    // record.
    EXPECT_EQ(DecodeRasterBlock(d, 5, nullptr, nullptr), nullptr);
}

// A quality of -1 leaves the choice to Qt. The check is an EXPECT because ASSERT macros can only
// be used in functions that return void.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// Bands of grey: rows 0-47 200, 48-95 201, 96-143 210, 144-191 216, 192-239 230 (top down).
QImage greyBands(int width = kRasterWidth, int height = kRasterHeight) {
    QImage image(width, height, QImage::Format_Grayscale8);
    const int levels[5] = {200, 201, 210, 216, 230};
    // Each band is 48 rows high, a multiple of the 8-row JPEG block, so no block straddles two
    // grey levels and blurs them. The index is capped at 4, so a taller picture continues with
    // 230. Filling by scan line leaves Qt's row padding alone.
    for (int y = 0; y < height; ++y) std::fill_n(image.scanLine(y), width, static_cast<uchar>(levels[std::min(y / 48, 4)]));
    return image;
}

// Quality 100 keeps the grey levels close to those drawn, which matters because neighbouring
// levels stand for different indices. The first 13 bytes are blanked, so the decoder has to manage
// without them.
std::vector<uint8_t> jpegRaster(const QImage& image) {
    const QByteArray jpeg = encode(image, "JPEG", 100);
    std::vector<uint8_t> data(jpeg.begin(), jpeg.end());
    std::fill_n(data.begin(), 13, 0);  // these bytes are not stored
    return raster("RJPG", data);
}

TEST(RasterDecoding, JpegGreyLevelsCarryColourValues) {
    RasterDecoder d;
    bool ok = false;
    const auto pixels = decode(d, jpegRaster(greyBands()), &ok);
    ASSERT_TRUE(ok);
    // Pixels run from the bottom row up: picture row y is pixel row 239 - y.
    auto at = [&](int pictureRow) { return pixels[static_cast<size_t>((kRasterHeight - 1 - pictureRow) * kRasterWidth + 160)]; };
    // The expected indices follow grey level minus 201, held within 0 to 15: 200 gives -1 and so
    // 0, 210 gives 9, 216 gives 15, and 230 gives 29 and so 15. Each sample lies in the middle of
    // its band, away from the edges.
    EXPECT_EQ(at(24), 0);    // 200: below the range, index 0
    EXPECT_EQ(at(72), 0);    // 201
    EXPECT_EQ(at(120), 9);   // 210
    EXPECT_EQ(at(168), 15);  // 216
    EXPECT_EQ(at(216), 15);  // 230: above the range, index 15
    // Through a colour map.
    RasterDecoder mapped;
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < 16; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(100 + i);
    mapped.opSetColorMap(map.data());
    // Picture row 120 has index 9, which the map turns into 100 + 9 = 109.
    EXPECT_EQ(decode(mapped, jpegRaster(greyBands()))[static_cast<size_t>((kRasterHeight - 1 - 120) * kRasterWidth)], 109);
}

TEST(RasterDecoding, PicturesOfAnotherSizeDoNotDecode) {
    RasterDecoder d;
    bool ok = true;
    // The picture is valid and only its size is wrong. The marker must survive, which shows that
    // the size is settled before any pixel is written.
    auto pixels = decode(d, jpegRaster(greyBands(640, 480)), &ok);  // rows larger than the buffer
    EXPECT_FALSE(ok);
    EXPECT_EQ(pixels[0], 0xAB);
    QImage small(100, 100, QImage::Format_Grayscale8);
    small.fill(5);
    const QByteArray png = encode(small, "PNG");
    pixels = decode(d, raster("RPNG", std::vector<uint8_t>(png.begin(), png.end())), &ok);
    EXPECT_FALSE(ok);
}

TEST(RasterDecoding, PngValuesThroughTheColourMap) {
    QImage image(kRasterWidth, kRasterHeight, QImage::Format_Grayscale8);
    // Row y has grey level y, so the reversed map gives 255 - y and a pixel shows both its source
    // row and that the map was applied.
    for (int y = 0; y < kRasterHeight; ++y) std::fill_n(image.scanLine(y), kRasterWidth, static_cast<uchar>(y));
    const QByteArray png = encode(image, "PNG");
    RasterDecoder d;
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    d.opSetColorMap(map.data());
    bool ok = false;
    const auto pixels = decode(d, raster("NPNG", std::vector<uint8_t>(png.begin(), png.end())), &ok);
    ASSERT_TRUE(ok);
    // Picture row 239 comes first and maps to 16; row 0 comes last and maps to 255. A PNG keeps
    // exact levels, so unlike the JPEG kind its full 0 to 255 range serves as map indices.
    EXPECT_EQ(pixels[0], 255 - 239);  // bottom row first
    EXPECT_EQ(pixels[kRasterPixels - 1], 255);
}

TEST(RasterBlock, ReadsAndDecodesAUnitsRaster) {
    MapFolderBuilder b;
    // Raster class 2 ties the setup together: it is declared here, its colour map is the table
    // "0002", and both the stored raster and the later queries name class 2.
    b.rasterClasses = {{2, true, 0x08000000}};
    b.addTable(tagBE("CCMT"), torvek_testing::colourTable({{1, 1}}));
    b.addTable(tagBE("PLMT"), torvek_testing::politicTable({"A"}, {}));
    std::array<uint8_t, 256> map{};
    map[7] = 77;
    b.addTable(tagBE("0002"), torvek_testing::colourMapTable(16, map));
    torvek_testing::MapSubUnit::Raster r;
    r.rasterClass = 2;
    r.tiles[0] = raster("RCRL", {7});
    b.unit(CTKUnitCode(kRasterTokyo, 0x08000000)).rasters.push_back(r);
    b.write(torvek_testing::dataRoot() / "raster");
    TKControl control;
    ASSERT_EQ(control.opInitialize((torvek_testing::dataRoot() / "raster").c_str(), true), 0);

    TKRasterBlock block;
    block.opSetDataController(control);
    const CTKUnitCode unit(kRasterTokyo, 0x08000000);
    const int32_t size = block.opGetBlockSize(unit, 0, 2);
    // The record itself has five bytes, a tag and one colour, but the block takes up eight. The
    // decoder is given all eight and must cope with the extra bytes.
    ASSERT_EQ(size, 8);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    ASSERT_EQ(block.opReadDataBlock(unit, 0, 2, size, data.data()), size);
    // The block keeps the caller's buffer as its last one instead of a copy.
    EXPECT_EQ(block.opGetLastBuffer(), data.data());

    RasterDecoder decoder;
    decoder.opSetRasterClass(control, 2);
    // The colour map table was built with 16 colours, and the mask is one less.
    EXPECT_EQ(decoder.opGetColorMask(), 15);
    std::vector<uint8_t> pixels(kRasterPixels);
    ASSERT_NE(DecodeRasterBlock(decoder, static_cast<int>(size), data.data(), pixels.data()), nullptr);
    EXPECT_EQ(pixels[500], 77);
    // A class without a colour map decodes with the identity, whatever was set before.
    decoder.opSetRasterClass(control, 5);
    ASSERT_NE(DecodeRasterBlock(decoder, static_cast<int>(size), data.data(), pixels.data()), nullptr);
    EXPECT_EQ(pixels[500], 7);
    // The unit holds no raster of class 1, and that reads as size 0.
    EXPECT_EQ(block.opGetBlockSize(unit, 0, 1), 0);
}

}  // namespace
