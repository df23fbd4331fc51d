/*
 * Builds icon images byte by byte, runs them through the icon readers, the icon file writer, the
 * shared icon handle and the picture object, and compares the pixels that come out. An IconShape
 * gives size, depth, pixels and mask; iconResource turns it into a resource image, and iconFile
 * wraps that in a one-image icon file. Those bytes go to the readers as they are, to Qt's own ICO
 * reader as a second opinion, or through a Damage that must make them unreadable. The handle and
 * picture tests measure sharing by the change in IconHandle::liveImages, so each takes the count
 * before it makes an icon.
 */
#include "platform/com/gui/icon.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace com;

// Stores the low n bytes of v, lowest first, over what is there. It does not grow the vector, so
// at + n must lie within its size.
void put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// What an icon image is made of, written here independently of the reader under test.
struct IconShape {
    // The defaults describe the common 32 by 32, 16-colour icon; the functions have none, and
    // iconResource calls both for each pixel, so both must be set.
    int width = 32;
    int height = 32;
    int bits = 4;
    uint32_t colours = 0;  // the header's count; 0 = the full table
    std::function<uint32_t(int, int)> pixel;  // a table index, or 0xAARRGGBB at 24 and 32 bits
    std::function<bool(int, int)> clear;      // the mask bit
};

// Lays the parts out as header, colour table, colour rows, mask rows. At 32 by 32 and 4 bits the
// table starts at 40, the colour rows at 104 and the mask at 616, and the total is 744 bytes.
std::vector<uint8_t> iconResource(const IconShape& s) {
    // Above 8 bits a pixel holds its own colour, so there is no table. A count of 0 at 4 bits
    // gives 1 << 4 = 16 entries.
    const uint32_t entries = s.bits > 8 ? 0 : (s.colours ? s.colours : 1u << s.bits);
    // Rows are padded to whole 32-bit words: 7 pixels at 4 bits are 28 bits and take 4 bytes, 33
    // pixels at 1 bit take 8.
    const std::size_t colourRow = (static_cast<std::size_t>(s.width) * s.bits + 31) / 32 * 4;
    const std::size_t maskRow = (static_cast<std::size_t>(s.width) + 31) / 32 * 4;
    const std::size_t colourAt = 40 + 4 * std::size_t{entries};
    const std::size_t maskAt = colourAt + colourRow * static_cast<std::size_t>(s.height);
    std::vector<uint8_t> b(maskAt + maskRow * static_cast<std::size_t>(s.height), 0);
    // The height field counts the colour rows and the mask rows together, so a 32-row icon stores
    // 64.
    put(b, 0, 40, 4), put(b, 4, static_cast<uint32_t>(s.width), 4), put(b, 8, static_cast<uint32_t>(2 * s.height), 4);
    put(b, 12, 1, 2), put(b, 14, static_cast<uint32_t>(s.bits), 2), put(b, 32, s.colours, 4);
    for (uint32_t i = 0; i < entries; ++i)  // blue, green, red, 0: a spread of colours
        put(b, 40 + 4 * i, (i * 37 % 256) | (255 - i * 11 % 256) << 8 | (i * 73 % 256) << 16, 4);
    // Rows are stored bottom up: y = 0 goes to the last row of both the colour bits and the mask.
    for (int y = 0; y < s.height; ++y) {
        uint8_t* c = b.data() + colourAt + static_cast<std::size_t>(s.height - 1 - y) * colourRow;
        uint8_t* m = b.data() + maskAt + static_cast<std::size_t>(s.height - 1 - y) * maskRow;
        for (int x = 0; x < s.width; ++x) {
            // Below 8 bits several pixels share a byte, the leftmost in the highest bits, so they
            // are OR-ed into the zeroed buffer. At 4 bits, x = 2 is the high half of byte 1 and x
            // = 3 the low half.
            const uint32_t v = s.pixel(x, y);
            switch (s.bits) {
            case 1: c[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
            case 4: c[x / 2] |= static_cast<uint8_t>((v & 0x0F) << (x % 2 == 0 ? 4 : 0)); break;
            case 8: c[x] = static_cast<uint8_t>(v); break;
            case 24: c[3 * x] = uint8_t(v), c[3 * x + 1] = uint8_t(v >> 8), c[3 * x + 2] = uint8_t(v >> 16); break;
            default: put(b, static_cast<std::size_t>(c + 4 * x - b.data()), v, 4); break;
            }
            // A set mask bit means a transparent pixel. The colour bits under it keep their value,
            // so a reader that ignores the mask shows up in the tests.
            if (s.clear(x, y)) m[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return b;
}

// The resource image as the only image of an icon file.
std::vector<uint8_t> iconFile(const std::vector<uint8_t>& image, int width, int height, int bits) {
    // 22 bytes come before the image: a 6-byte directory header and one 16-byte entry.
    std::vector<uint8_t> f(22 + image.size(), 0);
    std::copy(image.begin(), image.end(), f.begin() + 22);
    put(f, 2, 1, 2), put(f, 4, 1, 2);
    // The entry has one byte for each side, so 256 is stored as 0.
    f[6] = static_cast<uint8_t>(width % 256), f[7] = static_cast<uint8_t>(height % 256);
    put(f, 10, 1, 2), put(f, 12, static_cast<uint32_t>(bits), 2);
    // The entry ends with the image's length and its offset in the file, which is 22 because the
    // image follows directly.
    put(f, 14, static_cast<uint32_t>(image.size()), 4), put(f, 18, 22, 4);
    return f;
}

// The first pixel where the two images differ, compared as premultiplied ARGB; empty when none.
std::string difference(const QImage& a, const QImage& b, const std::function<bool(int, int)>& skip = {}) {
    // Two null images have equal sizes and no pixels, so they count as the same; check for null
    // first where that matters.
    if (a.size() != b.size()) return "sizes differ";
    // Premultiplying turns a fully transparent pixel into 0 whatever its colour was, so only
    // visible differences are reported.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (pa.pixel(x, y) != pb.pixel(x, y) && !(skip && skip(x, y)))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(pa.pixel(x, y)) +
                       " vs " + std::to_string(pb.pixel(x, y));
    return {};
}

// Clears one pixel in five and shifts the pattern from row to row: x = 0, 5, 10 in row 0, x = 3,
// 8, 13 in row 1. A mask read upside down or from the wrong bit therefore gives a different
// picture.
bool sparseMask(int x, int y) { return (3 * x + y) % 5 == 0; }

struct DepthCase {
    const char* name;
    IconShape shape;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class IconDepths : public ::testing::TestWithParam<DepthCase> {};

// Reads the same bytes three ways, as a resource image, as an icon file and with Qt's reader, then
// checks the alpha against the shape itself, so a mistake shared by the readers would still show.
TEST_P(IconDepths, DecoderAgreesWithTheImageLibrarysIconReader) {
    const IconShape& shape = GetParam().shape;
    const std::vector<uint8_t> bytes = iconResource(shape);
    const QImage ours = imageOfIconResource(bytes);
    ASSERT_FALSE(ours.isNull());
    ASSERT_EQ(ours.size(), QSize(shape.width, shape.height));

    const std::vector<uint8_t> file = iconFile(bytes, shape.width, shape.height, shape.bits);
    QImage theirs;
    // This needs Qt's ICO image format plugin at run time; without it the load fails and the test
    // stops here.
    ASSERT_TRUE(theirs.loadFromData(file.data(), static_cast<int>(file.size()), "ICO"));
    // The image library's reader leaves the mask out at 24 bits (their pixels come out opaque);
    // the transparency check below covers those pixels.
    std::function<bool(int, int)> unmaskedOnly;
    if (shape.bits == 24) unmaskedOnly = shape.clear;
    EXPECT_EQ(difference(ours, theirs, unmaskedOnly), "");
    EXPECT_EQ(difference(imageOfIconFile(file), ours), "");

    // Below 32 bits the mask's pixels are clear and the others opaque; at 32 bits the alpha counts.
    int clear = 0;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            // Checked against the shape and not against Qt, because the 24-bit comparison above
            // skips the masked pixels.
            const int alpha = qAlpha(ours.pixel(x, y));
            clear += alpha == 0;
            if (shape.bits < 32) EXPECT_EQ(alpha, shape.clear(x, y) ? 0 : 255) << x << "," << y;
            else EXPECT_EQ(alpha, static_cast<int>(shape.pixel(x, y) >> 24)) << x << "," << y;
        }
    // Both kinds of pixel must occur, or the alpha checks would prove little. In Alpha32 the alpha
    // is x * 51, so column 0 gives 4 clear pixels out of 24.
    EXPECT_GT(clear, 0);
    EXPECT_LT(clear, shape.width * shape.height);

    const IconHandle icon = IconHandle::fromResource(bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon.size(), QSize(shape.width, shape.height));
    EXPECT_EQ(difference(icon.image(), ours), "");
}

// The sizes are picked for their row ends: 33 pixels at 1 bit spill into a second word, 7 at 4
// bits end in half a byte, and 5 at 24 bits are 15 bytes padded to 16. ByteShortTable has 20
// entries, so its indices stay below 20. The names become part of the test names and must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    EachDepth, IconDepths,
    ::testing::Values(
        DepthCase{"Mono32", {32, 32, 1, 0, [](int x, int y) { return uint32_t((x / 3 + y) % 2); }, sparseMask}},
        DepthCase{"Mono33Wide", {33, 9, 1, 0, [](int x, int y) { return uint32_t((x * y) % 2); }, sparseMask}},
        DepthCase{"Sixteen32", {32, 32, 4, 0, [](int x, int y) { return uint32_t(x + 2 * y) % 16; }, sparseMask}},
        DepthCase{"SixteenOdd", {7, 3, 4, 0, [](int x, int y) { return uint32_t(x * 5 + y) % 16; }, sparseMask}},
        DepthCase{"Byte16", {16, 16, 8, 0, [](int x, int y) { return uint32_t(x * 16 + y); }, sparseMask}},
        DepthCase{"ByteShortTable", {16, 8, 8, 20, [](int x, int y) { return uint32_t(x + y) % 20; }, sparseMask}},
        DepthCase{"True24", {5, 3, 24, 0, [](int x, int y) { return uint32_t(x * 50 << 16 | y * 80 << 8 | 7); }, sparseMask}},
        DepthCase{"Alpha32",
                  {6, 4, 32, 0,
                   [](int x, int y) { return uint32_t((x * 51) << 24 | (y * 60) << 16 | (x * 40) << 8 | 200); },
                   [](int x, int y) { return (x + y) % 2 == 0; }}}),  // the alpha decides, not the mask
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// Pins exact sizes and colours, independent of Qt's reader. Row 31 is the first one stored, so the
// colour check there also covers the row order.
TEST(IconResource, SixteenColourFormAndItsPixels) {
    IconShape shape{32, 32, 4, 0, [](int x, int) { return uint32_t(x % 16); }, [](int x, int y) { return x < 2 && y == 0; }};
    const std::vector<uint8_t> bytes = iconResource(shape);
    ASSERT_EQ(bytes.size(), 744u);  // 40 + 64 + 512 + 128
    const QImage image = imageOfIconResource(bytes);
    ASSERT_EQ(image.size(), QSize(32, 32));
    // Entry 5 of the table is blue 5*37, green 255-55, red 5*73.
    EXPECT_EQ(image.pixel(5, 31), qRgb(5 * 73, 200, 185));
    // A masked pixel comes out as 0 in all four channels, not as its table colour with alpha 0;
    // entry 0 of the table has green 255.
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 0, 0));
    // The direct neighbours of the masked pair stay opaque, which catches a mask that is shifted
    // by one pixel or one row.
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 1)), 255);
}

// The largest value is 0x102030 * 4 + 1 = 0x4080C1, so the top byte stays 0 in each pixel. One
// pixel with alpha would make the alpha count instead of the mask, as in Alpha32.
TEST(IconResource, ThirtyTwoBitsWithoutAlphaTakeTheMask) {
    // Written before alpha existed: every alpha byte 0. The image library's reader shows nothing here;
    // the mask is what such an icon means.
    IconShape shape{4, 2, 32, 0, [](int x, int y) { return uint32_t(0x102030 * (x + 1) + y); },
                  [](int x, int y) { return x == 1 && y == 1; }};
    const QImage image = imageOfIconResource(iconResource(shape));
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
    // 0x102030 * 3 + 1 is 0x306091: red 0x30, green 0x60, blue 0x91.
    EXPECT_EQ(image.pixel(2, 1), qRgb(0x30, 0x60, 0x91));
    EXPECT_EQ(image.pixel(1, 1), qRgba(0, 0, 0, 0));
}

// One named way to spoil a good icon. The function edits the bytes in place and may change their
// number.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

// The offsets fit only the 744-byte image that DamagedIcons builds, 32 by 32 at 4 bits. If that
// shape changes, the cuts and the field values must change with it.
std::vector<Damage> damages() {
    std::vector<Damage> list;
    // A cut at every field boundary of the header and at the ends of table, colour bits and mask.
    static const std::vector<std::pair<const char*, std::size_t>> cuts = {
        {"Empty", 0},      {"CutAtWidth", 4},      {"CutAtHeight", 8},   {"CutAtPlanes", 12},
        {"CutAtBits", 14}, {"CutAtCompression", 16}, {"CutAtImageSize", 20}, {"CutAtResolution", 24},
        {"CutAtColours", 32}, {"CutAtImportant", 36}, {"CutAtTable", 40},  {"CutInTable", 70},
        {"CutAtColourBits", 104}, {"CutAtMask", 616}, {"CutOneShort", 743}};
    // The size is captured by value and the name points to a string literal, so the entries stay
    // valid after this function returns.
    for (const auto& [name, size] : cuts)
        list.push_back({name, [size](std::vector<uint8_t>& b) { b.resize(size); }});
    // Makes a damage that overwrites one header field and leaves the length alone, so the header
    // and the bytes disagree.
    auto field = [](std::size_t at, uint32_t v, int n = 4) {
        return [at, v, n](std::vector<uint8_t>& b) { put(b, at, v, n); };
    };
    // Many of these change the length the header implies while 744 bytes remain. A height of 32
    // means 16 rows and 424 bytes, a width of 16 gives 488, a width of 64 gives 1384, and 8
    // colours give 712. Too many bytes are refused just as too few are.
    list.insert(list.end(),
                {{"BytesAfterTheMask", [](std::vector<uint8_t>& b) { b.push_back(0); }},
                 {"HeightNotDoubled", field(8, 32)},
                 {"HeightOdd", field(8, 63)},
                 {"HeightZero", field(8, 0)},
                 {"HeightNegative", field(8, static_cast<uint32_t>(-64))},
                 {"HeightHuge", field(8, 0x7FFFFFFE)},
                 {"WidthLargerThanTheBytes", field(4, 64)},
                 {"WidthSmallerThanTheBytes", field(4, 16)},
                 {"WidthZero", field(4, 0)},
                 {"WidthNegative", field(4, static_cast<uint32_t>(-32))},
                 {"WidthHuge", field(4, 0x7FFFFFFF)},
                 {"WidthAboveAnIcon", field(4, 257)},
                 {"MoreColoursThanTheDepth", field(32, 17)},
                 {"FewerColoursThanTheTable", field(32, 8)},
                 {"ColoursHuge", field(32, 0xFFFFFFFF)},
                 {"HeaderSizeShort", field(0, 12)},
                 {"HeaderSizeLonger", field(0, 44)},
                 {"HeaderSizeHuge", field(0, 0xFFFFFFFF)},
                 {"SixteenBits", field(14, 16, 2)},
                 {"NoBits", field(14, 0, 2)},
                 {"TwoBits", field(14, 2, 2)},
                 {"Compressed", field(16, 2)},
                 {"DepthRaisedTo32", field(14, 32, 2)}});
    return list;
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedIcons : public ::testing::TestWithParam<Damage> {};

// The intact image is read first, so a null result afterwards comes from the damage. The icon file
// is built around the damaged bytes, so its directory is correct and only the image in it is bad.
TEST_P(DamagedIcons, GiveNoImageAndNoHandle) {
    IconShape shape{32, 32, 4, 0, [](int x, int y) { return uint32_t(x ^ y) % 16; }, sparseMask};
    std::vector<uint8_t> bytes = iconResource(shape);
    ASSERT_FALSE(imageOfIconResource(bytes).isNull());
    GetParam().apply(bytes);
    bytes.shrink_to_fit();  // an exact allocation, so a read past the data is seen by the sanitizer build
    EXPECT_TRUE(imageOfIconResource(bytes).isNull());
    EXPECT_FALSE(IconHandle::fromResource(bytes));
    EXPECT_TRUE(imageOfIconFile(iconFile(bytes, 32, 32, 4)).isNull());
}

// The list is built when the tests are registered, and each name must be unique and alphanumeric
// to serve as a test name.
INSTANTIATE_TEST_SUITE_P(EachDamage, DamagedIcons, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The 16 by 16 image at 8 bits takes 40 + 1024 + 256 + 64 = 1384 bytes; its one-image file is 22
// bytes longer.
TEST(IconFile, FirstImageOfTheFileAndDamagedDirectories) {
    IconShape shape{16, 16, 8, 0, [](int x, int y) { return uint32_t(x + 16 * y); }, sparseMask};
    const std::vector<uint8_t> image = iconResource(shape);
    std::vector<uint8_t> file = iconFile(image, 16, 16, 8);
    // A second image after the first: only the first is read.
    IconShape other{8, 8, 1, 0, [](int, int) { return 1u; }, [](int, int) { return false; }};
    const std::vector<uint8_t> second = iconResource(other);
    // A 6-byte header and two 16-byte entries put the first image at 38 and the second at 38 +
    // 1384 = 1422. The entries leave width and height 0, so the size of 16 by 16 must come from
    // the image's own header.
    std::vector<uint8_t> two(6 + 32, 0);
    put(two, 2, 1, 2), put(two, 4, 2, 2);
    put(two, 6 + 8, static_cast<uint32_t>(image.size()), 4), put(two, 6 + 12, 38, 4);
    put(two, 22 + 8, static_cast<uint32_t>(second.size()), 4), put(two, 22 + 12, static_cast<uint32_t>(38 + image.size()), 4);
    two.insert(two.end(), image.begin(), image.end());
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(difference(imageOfIconFile(two), imageOfIconResource(image)), "");
    EXPECT_EQ(IconHandle::fromIconFile(two).size(), QSize(16, 16));
    // What a database keeps of that file: both images after the directory. The first one is read;
    // the same bytes are no single icon resource image.
    const std::vector<uint8_t> stored(two.begin() + 38, two.end());
    EXPECT_EQ(difference(imageOfStoredIcon(stored), imageOfIconResource(image)), "");
    EXPECT_EQ(IconHandle::fromStoredIcon(stored).size(), QSize(16, 16));
    // A resource image must fill its bytes exactly, while a stored icon may have further images
    // after the first.
    EXPECT_TRUE(imageOfIconResource(stored).isNull());
    EXPECT_EQ(difference(imageOfStoredIcon(image), imageOfIconResource(image)), "");
    EXPECT_TRUE(imageOfStoredIcon(std::span(image).first(image.size() - 1)).isNull()) << "a cut first image";
    std::vector<uint8_t> oneMore = image;
    oneMore.push_back(0);
    EXPECT_TRUE(imageOfStoredIcon(oneMore).isNull()) << "a byte that starts no image";

    // A PNG image in the directory.
    QImage drawn(12, 10, QImage::Format_ARGB32);
    // One clear pixel among opaque ones shows that the PNG's alpha survives the icon file.
    drawn.fill(qRgba(10, 20, 30, 255));
    drawn.setPixel(3, 4, qRgba(0, 0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawn.save(&buffer, "PNG"));
    const std::vector<uint8_t> pngFile =
        iconFile(std::vector<uint8_t>(png.begin(), png.end()), 12, 10, 32);
    EXPECT_EQ(difference(imageOfIconFile(pngFile), drawn), "");

    // The offset 0xFFFFFFF0 plus the length 1384 wraps to 1368 in 32 bits, which would look as if
    // it lay inside the file. The length in "image past the end" fits the file but not from offset
    // 22. In a PNG the width follows 16 bytes of signature and chunk header, and put writes it as
    // 00 00 10 00.
    const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> bad = {
        {"a cursor", [](auto& b) { put(b, 2, 2, 2); }},
        {"no images", [](auto& b) { put(b, 4, 0, 2); }},
        {"more entries than the bytes", [](auto& b) { put(b, 4, 0xFFFF, 2); }},
        {"reserved not 0", [](auto& b) { put(b, 0, 1, 2); }},
        {"image past the end", [](auto& b) { put(b, 14, static_cast<uint32_t>(b.size()), 4); }},
        {"offset past the end", [](auto& b) { put(b, 18, 0xFFFFFFF0, 4); }},
        {"offset inside the directory", [](auto& b) { put(b, 18, 6, 4); }},
        {"cut in the directory", [](auto& b) { b.resize(20); }},
        {"cut in the image", [](auto& b) { b.resize(b.size() - 1); }},
        {"PNG too large", [](auto& b) { put(b, 22 + 16, 0x00100000, 4); }},  // width 4096, big-endian
    };
    for (const auto& [what, damage] : bad) {
        SCOPED_TRACE(what);
        // Only the last damage is meant for PNG bytes; the others change directory fields or cut
        // the plain icon file.
        std::vector<uint8_t> damaged = std::string(what) == "PNG too large" ? pngFile : file;
        damage(damaged);
        damaged.shrink_to_fit();
        EXPECT_TRUE(imageOfIconFile(damaged).isNull());
        EXPECT_FALSE(IconHandle::fromIconFile(damaged));
    }
}

TEST(IconFile, WrittenFilesReadBackByBothReaders) {
    QImage image(40, 24, QImage::Format_ARGB32);
    // Alpha runs from 55 to 250 outside the cleared diagonals, so the file has to keep partial
    // transparency as well as fully clear pixels.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) image.setPixel(x, y, (x + y) % 7 == 0 ? 0 : qRgba(x * 6, y * 10, 99, 55 + x * 5));
    const std::vector<uint8_t> file = iconFileOf(image);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(difference(imageOfIconFile(file), image), "");
    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(file.data(), static_cast<int>(file.size()), "ICO"));
    EXPECT_EQ(difference(theirs, image), "");

    // A null image or a side above 256 gives no file. A side of exactly 256 is still accepted,
    // also from an image without alpha.
    EXPECT_TRUE(iconFileOf(QImage()).empty());
    EXPECT_TRUE(iconFileOf(QImage(257, 1, QImage::Format_ARGB32)).empty());
    EXPECT_FALSE(iconFileOf(QImage(256, 256, QImage::Format_RGB32)).empty());
}

// Counts are compared with the value at the start, so icons held elsewhere in the process don't
// matter.
TEST(IconHandle, CopiesShareOneImageThatTheLastCopyFrees) {
    const int before = IconHandle::liveImages();
    IconShape shape{32, 32, 4, 0, [](int x, int) { return uint32_t(x % 16); }, sparseMask};
    IconHandle first = IconHandle::fromResource(iconResource(shape));
    ASSERT_TRUE(first);
    EXPECT_EQ(IconHandle::liveImages(), before + 1);
    {
        // Covers both the copy constructor and assignment. The handles are then dropped one by one
        // until only third holds the image, and the end of the block frees it.
        IconHandle second = first;
        IconHandle third;
        third = second;
        EXPECT_EQ(second, first);
        EXPECT_EQ(third, first);
        EXPECT_EQ(IconHandle::liveImages(), before + 1);  // shared, not copied
        first = IconHandle();
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(IconHandle::liveImages(), before + 1);  // the other copies keep it
        EXPECT_EQ(third.size(), QSize(32, 32));
        EXPECT_FALSE(third.image().isNull());
        second = IconHandle();
        EXPECT_EQ(IconHandle::liveImages(), before + 1);
    }
    EXPECT_EQ(IconHandle::liveImages(), before);

    // Two handles made from the same bytes are two images; null handles hold none and are equal.
    const std::vector<uint8_t> bytes = iconResource(shape);
    // Handles compare by the image they share and not by its pixels, so equal bytes read twice
    // give unequal handles.
    IconHandle a = IconHandle::fromResource(bytes), b = IconHandle::fromResource(bytes);
    EXPECT_NE(a, b);
    EXPECT_EQ(IconHandle::liveImages(), before + 2);
    EXPECT_EQ(IconHandle(), IconHandle());
    EXPECT_EQ(IconHandle().size(), QSize(0, 0));
    EXPECT_TRUE(IconHandle().image().isNull());
    // An image that can't be an icon, null or 300 pixels wide, gives a null handle.
    EXPECT_FALSE(IconHandle(QImage()));
    EXPECT_FALSE(IconHandle(QImage(300, 10, QImage::Format_ARGB32)));
}

// QImage copies share pixels until one is written to. Writing to the source, or to the image
// handed out, must detach that copy and leave the icon's pixels as they were.
TEST(IconHandle, ImageIsUntouchedByItsSource) {
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(qRgb(1, 2, 3));
    const IconHandle icon(source);
    source.setPixel(0, 0, qRgb(200, 0, 0));
    EXPECT_EQ(icon.image().pixel(0, 0), qRgb(1, 2, 3));
    QImage out = icon.image();
    out.setPixel(1, 1, qRgb(0, 200, 0));
    EXPECT_EQ(icon.image().pixel(1, 1), qRgb(1, 2, 3));
}

// Saves any object, bitmaps included. It uses EXPECT because ASSERT can't be used in a function
// that returns a value.
std::vector<uint8_t> savedIcon(IUnknown* object) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(saveObjectToBytes(object, bytes), S_OK);
    return bytes;
}

// Each call reads a new image, so the live count rises by one for as long as the result or a copy
// of it is held.
IconHandle sampleIcon() {
    IconShape shape{32, 32, 4, 0, [](int x, int y) { return uint32_t(x + y) % 16; }, sparseMask};
    return IconHandle::fromResource(iconResource(shape));
}

// Follows one icon through a picture, a saved stream and a copy. The type must stay icon on each
// path, and the live count must return to its start.
TEST(IconPicture, AnswersTypeThreeAndKeepsItThroughStreamsAndCopies) {
    const int before = IconHandle::liveImages();
    IconHandle icon = sampleIcon();
    ASSERT_TRUE(icon);
    Ptr<IPictureDisp> picture = createIconPicture(icon);
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_ICON);
    EXPECT_EQ(pictureImage(picture.get()), icon.image());
    // Handle equality means the picture holds the very same image, not an equal one.
    EXPECT_EQ(iconOfPicture(picture.get()), icon);
    EXPECT_EQ(imageOfHandle(getProperty(picture.get(), DISPID_PICT_HANDLE).toInt32()), icon.image());
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_HPAL).toInt32(), 0);
    // Width is in HIMETRIC, units of 0.01 mm, so it depends on the image's resolution as well as
    // on its 32 pixels.
    EXPECT_EQ(getProperty(picture.get(), DISPID_PICT_WIDTH).toInt32(), himetricOf(32, icon.image().dotsPerMeterX()));

    // The picture shares the caller's handle: the image stays while either holds it.
    icon = IconHandle();
    EXPECT_EQ(IconHandle::liveImages(), before + 1);
    EXPECT_EQ(iconOfPicture(picture.get()).size(), QSize(32, 32));

    const std::vector<uint8_t> bytes = savedIcon(picture.get());
    // The checks below read up to byte 28, so the length has to be known first.
    ASSERT_GT(bytes.size(), 16u + 12u);
    // After 16 bytes comes the picture's own data with its "lt" mark. At 24 starts an icon file:
    // reserved 0, then type 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 20), (std::vector<uint8_t>{'l', 't', 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 28), (std::vector<uint8_t>{0, 0, 1, 0}));
    Ptr<IPictureDisp> back;
    ASSERT_EQ(loadObjectFromBytes(bytes, IPictureDisp::iid, back.putVoid()), S_OK);
    EXPECT_EQ(getProperty(back.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_ICON);
    EXPECT_EQ(difference(pictureImage(back.get()), pictureImage(picture.get())), "");
    EXPECT_TRUE(iconOfPicture(back.get()));

    // The copy is a new picture object, but it shares the icon image with the original.
    Ptr<IPictureDisp> copy = copyPicture(picture.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), picture.get());
    EXPECT_EQ(getProperty(copy.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_ICON);
    EXPECT_EQ(iconOfPicture(copy.get()), iconOfPicture(picture.get()));

    // Damaged icon data in a picture's stream is an error, not an empty picture.
    std::vector<uint8_t> damaged = bytes;
    // The icon file starts at 24 and its image count is at offset 4 within it; clearing the low
    // byte turns 1 into 0.
    damaged[24 + 4] = 0;  // no images in the directory
    Ptr<IPictureDisp> none;
    EXPECT_EQ(loadObjectFromBytes(damaged, IPictureDisp::iid, none.putVoid()), E_FAIL);

    // These are the last holders, as the local handle was dropped earlier; all three must let go
    // before the count can fall back.
    picture = copy = back = nullptr;
    EXPECT_EQ(IconHandle::liveImages(), before);
}

// The type follows from how the picture was made, not from its pixels: an icon's image passed to
// createPicture is a bitmap and stays one through saving and copying.
TEST(IconPicture, BitmapsStayBitmapsAndANullIconIsEmpty) {
    const QImage image = sampleIcon().image();
    Ptr<IPictureDisp> bitmap = createPicture(image);
    EXPECT_EQ(getProperty(bitmap.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_BITMAP);
    EXPECT_FALSE(iconOfPicture(bitmap.get()));
    Ptr<IPictureDisp> back;
    ASSERT_EQ(loadObjectFromBytes(savedIcon(bitmap.get()), IPictureDisp::iid, back.putVoid()), S_OK);
    EXPECT_EQ(getProperty(back.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_BITMAP);
    EXPECT_EQ(getProperty(copyPicture(bitmap.get()).get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_BITMAP);

    // A null icon still gives a picture object, of type none and without an image. Asking a null
    // picture for its icon is allowed too.
    Ptr<IPictureDisp> empty = createIconPicture(IconHandle());
    EXPECT_EQ(getProperty(empty.get(), DISPID_PICT_TYPE).toInt16(), PICTYPE_NONE);
    EXPECT_TRUE(pictureImage(empty.get()).isNull());
    EXPECT_FALSE(iconOfPicture(empty.get()));
    EXPECT_FALSE(iconOfPicture(nullptr));
}

}  // namespace
