/*
 * Tests CMapPackage in both directions. Packages are written through paintTile, which paints a
 * tile with an index worked out from its place, then compared with golden files or opened again
 * and read tile by tile. Other packages are put together byte by byte as a 40-byte header and
 * tagged blocks, so that odd orders, false lengths and damaged pictures reach Open and ReadTile.
 * Separate tests check how FitRange adjusts a range in modes 0 to 3. Painter carries settings into
 * the callback and the list of visits back out, and the fixture holds the directory for the files.
 */
#include "installers/chartsetupce/map_package.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/little_endian.h"
#include "platform/gif/gif_writer.h"

#include "testing/largest_allocation.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <tuple>


namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void putBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path dataPath(const char* name) {
    const char* root = std::getenv("TORVEK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "installers/chartsetupce/tests/data" / name;
}

struct Visit {
    int level;
    int32_t west, south;
    bool operator==(const Visit&) const = default;
};

// Travels to paintTile as its first user pointer. Use a fresh one for each write that paints,
// since stopAt and skipEvery count from the start of visits.
struct Painter {
    std::vector<Visit> visits;
    // Must equal the package's bitsPerPixel, because paintTile uses it to choose between whole
    // bytes and single bits.
    int bits = 1;
    int stopAt = -1;  // the visit that answers stopCode
    int stopCode = 0;
    int skipEvery = 0;
};

// Paints every pixel of the tile with one index that the tile's place gives.
int paintTile(CMapImage& picture, int level, int32_t west, int32_t south, int32_t spanLon, int32_t spanLat, int width,
              int height, void* user1, void*) {
    auto& painter = *static_cast<Painter*>(user1);
    // Recorded before the stop and skip answers, so the list also holds the tiles that were not
    // painted.
    painter.visits.push_back({level, west, south});
    const int n = static_cast<int>(painter.visits.size()) - 1;
    if (n == painter.stopAt) return painter.stopCode;
    if (painter.skipEvery && n % painter.skipEvery == 1) return kPackageTileSkipped;
    EXPECT_EQ(width, picture.Width());
    EXPECT_EQ(height, picture.Height());
    // Counted on the level's grid from position 0, not from the edge of the range: west 363600
    // with a span of 3600 is column 101.
    const int column = spanLon ? west / spanLon : 0;
    const int row = spanLat ? south / spanLat : 0;
    // With 1 bit, twice the row drops out and the column's parity is left; with 8 bits, column 1,
    // row 1 gives 13.
    const int index = painter.bits == 1 ? (column + 2 * row) % 2 : 10 + column + 2 * row;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            uint8_t* line = picture.Bits() + y * picture.Stride();
            // An index over 255 wraps to a byte. With 1 bit the leftmost pixel is the high bit, so
            // x = 9 is mask 0x40 of byte 1, and the other bits must stay because eight pixels
            // share the byte.
            if (painter.bits == 8) line[x] = static_cast<uint8_t>(index);
            else if (index) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            else line[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    return kPackageOk;
}

class MapPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("map_package_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int write(CMapPackage& package, const fs::path& path, uint16_t mask, Painter& painter) {
        framework::FileStream out(path, framework::FileStream::Mode::Write);
        return package.Write(out, mask, paintTile, &painter, nullptr);
    }

    // The tiny packages of the golden files: 2 × 2 one-pixel tiles at level 11.
    void makeTiny(CMapPackage& package, int bits) {
        package.Reset();
        package.SetTileSpan(12, 10);
        package.Header().range = {0, 0, 24, 20};
        package.Header().bitsPerPixel = static_cast<uint16_t>(bits);
        // The two kinds cover different optional blocks: the 1-bit package has a title and no
        // settings or colours, the 8-bit one has settings and colours and no title.
        if (bits == 1) {
            package.SetTitle(u"ab");
            return;
        }
        auto& s = package.Settings();
        s.flags = PackageSettings::kInvertColor | PackageSettings::kDispChar | PackageSettings::kFontItalic;
        s.dispKunsen = 1;
        s.ditherPattern = 3;
        for (uint16_t i = 0; i < 16; ++i) {
            s.charFlags[i] = static_cast<uint16_t>(i + 1);
            s.markFlags[i] = static_cast<uint16_t>(i + 101);
            s.vectorFlags[i] = static_cast<uint16_t>(i + 201);
        }
        s.printQuality = 2;
        std::copy_n(u"Face", 4, s.faceName.begin());
        s.fontSize = 90000;
        s.fontWeight = 400;
        s.fontCharSet = 128;
        std::vector<uint32_t> colorrefs(256);
        for (uint32_t i = 0; i < 256; ++i) colorrefs[i] = i | (255 - i) << 8 | (i / 2) << 16;
        ASSERT_EQ(package.SetColorTable(256, colorrefs.data()), kPackageOk);
    }

    fs::path dir_;
};

TEST_F(MapPackageTest, TinyPackagesMatchTheGoldenBytes) {
    for (int bits : {1, 8}) {
        CMapPackage package;
        makeTiny(package, bits);
        Painter painter;
        painter.bits = bits;
        const fs::path path = dir_ / "tiny.mmp";
        ASSERT_EQ(write(package, path, 1u << 11, painter), kPackageOk);
        const auto golden = fileBytes(dataPath(bits == 1 ? "tiny_1bit.mmp" : "tiny_8bit.mmp"));
        // A missing golden file reads as empty; stopping here tells that apart from a difference
        // in the bytes.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(fileBytes(path), golden) << bits;
    }
}

// The properties dialog lets a user type 255 characters: such a title is the longest block the
// reader takes (512 bytes with its zero), and one longer is cut to 255 before it is written.
TEST_F(MapPackageTest, TheLongestTitleAUserCanTypeOpensAgain) {
    // 255 UTF-16 units and the zero make 256 * 2 = 512 bytes. The second title below has 256 units
    // and loses its last one.
    const std::u16string longest(255, u'地');
    struct Case {
        std::u16string title;
        std::u16string opens;
    } cases[] = {{longest, longest}, {longest + u"図", longest}, {u"地" + std::u16string(254, u'a'), u"地" + std::u16string(254, u'a')}};
    for (const Case& c : cases) {
        CMapPackage package;
        makeTiny(package, 1);
        package.SetTitle(c.title);
        Painter painter;
        const fs::path path = dir_ / "long_title.mmp";
        ASSERT_EQ(write(package, path, 1u << 11, painter), kPackageOk);
        CMapPackage back;
        ASSERT_EQ(back.Open(path), kPackageOk) << c.title.size();
        EXPECT_EQ(back.Title(), c.opens) << c.title.size();
        EXPECT_EQ(back.Level(11)->tiles.size(), 4u);
    }
}

TEST_F(MapPackageTest, GoldenPackagesReadBack) {
    for (int bits : {1, 8}) {
        CMapPackage package;
        ASSERT_EQ(package.Open(dataPath(bits == 1 ? "tiny_1bit.mmp" : "tiny_8bit.mmp")), kPackageOk);
        EXPECT_EQ(package.Header().range, (MapRange{0, 0, 24, 20}));
        EXPECT_EQ(package.LevelMask(), 1u << 11);
        EXPECT_EQ(package.CurrentLevel(), 11);
        EXPECT_EQ(package.CenterLongitude(), 12);
        EXPECT_EQ(package.CenterLatitude(), 10);
        ASSERT_NE(package.Level(11), nullptr);
        EXPECT_EQ(package.Level(11)->tiles.size(), 4u);
        CMapPackage expected;
        makeTiny(expected, bits);
        EXPECT_EQ(package.Title(), bits == 1 ? u"ab" : u"");
        EXPECT_EQ(package.Settings(), expected.Settings());
        EXPECT_EQ(package.ColorTableSize(), bits == 1 ? 0 : 256);
        if (bits == 8) {
            EXPECT_EQ(package.GetColorTableEntry(3), expected.GetColorTableEntry(3));
        }
        for (int column = 0; column < 2; ++column)
            for (int row = 0; row < 2; ++row) {
                CMapImage picture;
                // A position inside a tile finds it, not just its corner: column 1, row 1 is asked
                // for at (17, 19), inside 12 to 24 by 10 to 20.
                ASSERT_EQ(package.ReadTile(11, 12 * column + 5, 10 * row + 9, picture), kPackageOk);
                const int index = bits == 1 ? picture.Bits()[0] >> 7 : picture.Bits()[0];
                EXPECT_EQ(index, bits == 1 ? (column + 2 * row) % 2 : 10 + column + 2 * row);
                if (bits == 8) {
                    EXPECT_EQ(picture.ColorTable()[200], expected.GetColorTableEntry(200));
                }
            }
        CMapImage picture;
        // A tile's east edge is not part of it: 24 is past the last column, which covers 12 to 23.
        // Level 10 gets another code because it has no tiles at all.
        EXPECT_EQ(package.ReadTile(11, 24, 0, picture), kPackageNoTile);
        EXPECT_EQ(package.ReadTile(10, 0, 0, picture), kPackageLevelAbsent);
        EXPECT_EQ(package.SelectLevel(3), kPackageLevelAbsent);
        EXPECT_EQ(package.FindLevel(1), kPackageLevelAbsent);
        EXPECT_EQ(package.FindLevel(-1), kPackageLevelAbsent);
    }
}

TEST_F(MapPackageTest, OneCoarsestTileOverThreeLevelsInWritingOrder) {
    CMapPackage package;
    int32_t tw = 0, th = 0;
    package.GetTileSpan(6, tw, th);
    // The tile span doubles with each level below 11, so level 6 has 3600 * 32 = 115200 by 2400 *
    // 32 = 76800.
    EXPECT_EQ(tw, 3600 << 5);
    EXPECT_EQ(th, 2400 << 5);
    package.Header().range = {tw * 10, th * 20, tw * 11, th * 21};
    const uint16_t mask = (1u << 6) | (1u << 7) | (1u << 8);
    // The range is one tile of level 6; each finer level halves both spans, giving 1, 4 and 16
    // tiles.
    EXPECT_EQ(package.CountTiles(mask), 1 + 4 + 16);
    Painter painter;
    painter.skipEvery = 5;  // some tiles are left out; the header counts the stored ones
    const fs::path path = dir_ / "three.mmp";
    ASSERT_EQ(write(package, path, mask, painter), kPackageOk);
    std::vector<Visit> expected;
    // Tiles are asked for from the coarsest level to the finest, column by column from the west,
    // and within a column from south to north.
    for (int level = 6; level <= 8; ++level) {
        const int n = 1 << (level - 6);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) expected.push_back({level, tw * 10 + c * (tw >> (level - 6)), th * 20 + r * (th >> (level - 6))});
    }
    EXPECT_EQ(painter.visits, expected);
    const auto bytes = fileBytes(path);
    const int skipped = 4;  // visits 1, 6, 11, 16
    // Bytes 38 and 39 of the header hold the tile count, here 17, which depends on what the
    // callback answered.
    EXPECT_EQ(framework::readU16LE(bytes.data() + 38), 21 - skipped);
    CMapPackage back;
    ASSERT_EQ(back.Open(path), kPackageOk);
    EXPECT_EQ(back.LevelMask(), mask);
    EXPECT_EQ(back.FindLevel(0), 6);
    ASSERT_EQ(back.SelectLevel(7), kPackageOk);
    // Steps count from the selected level 7: 1 leads to the next finer level, -1 to the next
    // coarser.
    EXPECT_EQ(back.FindLevel(1), 8);
    EXPECT_EQ(back.FindLevel(-1), 6);
    std::size_t tiles = 0;
    for (int level = 6; level <= 8; ++level) tiles += back.Level(level)->tiles.size();
    EXPECT_EQ(tiles, 21u - skipped);
}

TEST_F(MapPackageTest, ACallbackCodeStopsTheWrite) {
    for (int code : {kPackageBadArguments, kPackageCannotOpen, kPackageOutOfMemory, kPackageWriteFailure, kPackageCancelled}) {
        CMapPackage package;
        package.Header().range = {0, 0, 3600 * 3, 2400};
        Painter painter;
        // The second of three tiles stops the write: its code becomes Write's result, and two
        // visits show that the third tile was not asked for.
        painter.stopAt = 1;
        painter.stopCode = code;
        EXPECT_EQ(write(package, dir_ / "stop.mmp", 1u << 11, painter), code);
        EXPECT_EQ(painter.visits.size(), 2u);
    }
    CMapPackage package;
    framework::FileStream out(dir_ / "args.mmp", framework::FileStream::Mode::Write);
    Painter painter;
    EXPECT_EQ(package.Write(out, 0, paintTile, &painter, nullptr), kPackageBadArguments);
    EXPECT_EQ(package.Write(out, 1, nullptr, &painter, nullptr), kPackageBadArguments);
}

TEST(MapPackageFit, RangeFittingModes) {
    const int32_t tw = 3600 << 11, th = 2400 << 11;  // level 0
    // Ranges are west, south, east, north. In the first case east 2 * tw + 1 reaches one unit into
    // the next tile and moves out to 3 * tw, while north already lies on the grid and stays. The
    // mask holds levels 0 and 2, and the coarser one's grid counts.
    struct Case {
        const char* what;
        int mode;
        uint16_t mask;
        MapRange in, out;
    } cases[] = {
        {"mode 0 snaps out to level 0", 0, 0b101, {tw + 5, th + 7, 2 * tw + 1, 3 * th}, {tw, th, 3 * tw, 3 * th}},
        {"mode 0 on the grid stays", 0, 1, {tw, th, 2 * tw, 2 * th}, {tw, th, 2 * tw, 2 * th}},
        {"mode 1 snaps to the finest level", 1, 1 | 1u << 11, {3600 * 512 + 9, 2400 * 512 + 1, 3600 * 512 + 10, 2400 * 513},
         {3600 * 512, 2400 * 512, 3600 * 513, 2400 * 513}},
        {"mode 2 centres whole tiles", 2, 1, {tw, th, tw + tw / 2, th + th}, {tw - tw / 4, th, tw + tw - tw / 4, 2 * th}},
    };
    // In the mode 2 case the range is half a tile wide and centred on tw + tw / 4; one whole tile
    // around that point runs from tw - tw / 4 to 2 * tw - tw / 4. The height is exactly one tile
    // and doesn't move.
    for (const auto& c : cases) {
        CMapPackage package;
        ASSERT_EQ(package.FitRange(c.in, c.mask, c.mode), kPackageOk) << c.what;
        EXPECT_EQ(package.Header().range, c.out) << c.what;
    }
    CMapPackage package;
    EXPECT_EQ(package.FitRange({0, 0, 0, 10}, 1, 0), kPackageBadArguments);
    EXPECT_EQ(package.FitRange({0, 0, 10, 10}, 0, 0), kPackageBadArguments);
}

TEST(MapPackageFit, ModeThreeMakesTheRangeWholeTiles) {
    const int level = 4, s = 11 - level;
    // In these cases mode 3 keeps the range and fits the tile picture to it. 1.5 default tiles
    // across are 480 pixels, split into two columns of 240; half a tile is one column of 160.
    struct Case {
        int64_t widthTimes2, heightTimes2;  // in halves of a default tile of the level
        int pictureWidth, pictureHeight, columns, rows;
    } cases[] = {
        {3, 2, 240, 240, 2, 1},
        {1, 1, 160, 120, 1, 1},
        {2, 2, 320, 240, 1, 1},
    };
    for (const auto& c : cases) {
        CMapPackage package;
        const int32_t west = 3600 << 14, south = 2400 << 14;
        const MapRange range{west, south, static_cast<int32_t>(west + (c.widthTimes2 * (3600 << s)) / 2),
                             static_cast<int32_t>(south + (c.heightTimes2 * (2400 << s)) / 2)};
        ASSERT_EQ(package.FitRange(range, 1u << level | 1u << 9, 3), kPackageOk);
        EXPECT_EQ(package.Header().pictureWidth, c.pictureWidth);
        EXPECT_EQ(package.Header().pictureHeight, c.pictureHeight);
        int32_t tw = 0, th = 0;
        package.GetTileSpan(level, tw, th);
        EXPECT_EQ(package.Header().range.west, west);
        // GetTileSpan now gives the fitted span, not the default: in the first case 345600, two of
        // which make the range's 691200.
        EXPECT_EQ(package.Header().range.east, west + c.columns * tw);
        EXPECT_EQ(package.Header().range.north, south + c.rows * th);
    }
    // A range far below a pixel of the coarsest tile still gives a one-pixel picture, never a zero span.
    CMapPackage package;
    // A default pixel of level 0 spans 3600 * 2048 / 320 = 23040 units, so 5 units would round
    // down to no pixel at all.
    ASSERT_EQ(package.FitRange({0, 0, 5, 5}, 1, 3), kPackageOk);
    EXPECT_GE(package.Header().pictureWidth, 1);
    EXPECT_GE(package.Header().pictureHeight, 1);
    EXPECT_GT(package.Header().spanLon, 0);
}

TEST_F(MapPackageTest, EightBitGifTilesAndOneBitBmpTilesRoundTrip) {
    for (int bits : {1, 8}) {
        CMapPackage package;
        package.Header().bitsPerPixel = static_cast<uint16_t>(bits);
        package.Header().range = {3600 * 100, 2400 * 100, 3600 * 102, 2400 * 101};
        if (bits == 8) {
            std::vector<uint32_t> colorrefs(256);
            for (uint32_t i = 0; i < 256; ++i) colorrefs[i] = i * 0x010101u;
            ASSERT_EQ(package.SetColorTable(256, colorrefs.data()), kPackageOk);
        }
        Painter painter;
        painter.bits = bits;
        const fs::path path = dir_ / "round.mmp";
        ASSERT_EQ(write(package, path, 1u << 11, painter), kPackageOk);
        const auto bytes = fileBytes(path);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("C-") != std::string::npos, bits == 8);
        EXPECT_EQ(text.find("GIF87a") != std::string::npos, bits == 8);
        EXPECT_EQ(text.find("BM") != std::string::npos, bits == 1);
        EXPECT_EQ(text.find("c-"), std::string::npos);  // no title, no block
        EXPECT_EQ(text.find("F-"), std::string::npos);  // a reset package's settings are absent
        CMapPackage back;
        ASSERT_EQ(back.Open(path), kPackageOk);
        EXPECT_EQ(back.Settings().flags, PackageSettings::kAbsent);
        CMapImage picture;
        ASSERT_EQ(back.ReadTile(11, 3600 * 101 + 1, 2400 * 100, picture), kPackageOk);
        ASSERT_EQ(picture.Width(), 320);
        ASSERT_EQ(picture.Height(), 240);
        // paintTile gives 10 + 101 + 200 = 311, stored as the byte 311 - 256 = 55; with 1 bit, 101
        // + 200 is odd, so 1.
        const int expected = bits == 1 ? 1 : (10 + 101 + 2 * 100) & 0xFF;  // column 101, row 100 of the level's grid
        // The last pixel of the last row, x = 319; with 1 bit it is the low bit of byte 39.
        const int got = bits == 1 ? picture.Bits()[239 * picture.Stride() + 39] & 1 : picture.Bits()[239 * picture.Stride() + 319];
        EXPECT_EQ(got, expected);
        if (bits == 8) {
            EXPECT_EQ(picture.ColorTable()[55], 0x373737u);
        }
    }
}

// A valid 1-bit header, then the blocks given.
std::vector<uint8_t> package(std::vector<std::tuple<const char*, uint32_t, std::vector<uint8_t>>> blocks,
                             std::size_t headerBytes = 40) {
    // Offset 20 is the bits per pixel, 24 and 26 the tile picture's size, 28 and 32 the tile span
    // of level 11. The tile count at 38 stays 0, and Open still takes the tiles from the blocks.
    std::vector<uint8_t> f(40, 0);
    framework::writeU16LE(f.data(), 0x504D);
    framework::writeU16LE(f.data() + 20, 1);
    framework::writeU16LE(f.data() + 24, 320);
    framework::writeU16LE(f.data() + 26, 240);
    framework::writeU32LE(f.data() + 28, 3600);
    framework::writeU32LE(f.data() + 32, 2400);
    f.resize(headerBytes);
    for (const auto& [tag, length, body] : blocks) {
        f.push_back(static_cast<uint8_t>(tag[0]));
        // A one-letter tag gives its terminating zero as the second byte.
        f.push_back(static_cast<uint8_t>(tag[1]));
        // The length is the caller's claim, not the body's size, so a test can announce more bytes
        // than follow.
        framework::appendU32LE(f, length);
        f.insert(f.end(), body.begin(), body.end());
    }
    return f;
}

// The fields not set stay zero, which puts the tile's corner at (0, 0). With nothing after these
// 12 bytes the tile has no picture.
std::vector<uint8_t> tileHead(uint16_t level) {
    std::vector<uint8_t> head(12, 0);
    framework::writeU16LE(head.data(), level);
    framework::writeU16LE(head.data() + 2, kPictureDib);
    return head;
}

TEST_F(MapPackageTest, BlocksInAnyOrderUnknownSkippedEndMarkStops) {
    const std::vector<uint8_t> title = {'x', 0, 0, 0};
    // An unknown block is stepped over by its length, and the title may follow a tile. Reading
    // ends at the -- block, so the level 6 tile behind it must not appear in the mask.
    const auto bytes = package({{"Z-", 3, {1, 2, 3}},
                                {"L-", 12, tileHead(5)},
                                {"c-", 4, title},
                                {"--", 0, {}},
                                {"L-", 12, tileHead(6)},
                                {"X", 0, {}}});
    const fs::path path = dir_ / "order.mmp";
    putBytes(path, bytes);
    CMapPackage p;
    ASSERT_EQ(p.Open(path), kPackageOk);
    EXPECT_EQ(p.Title(), u"x");
    EXPECT_EQ(p.LevelMask(), 1u << 5);
    EXPECT_EQ(p.Settings().flags, PackageSettings::kAbsent);
    ASSERT_NE(p.Level(5), nullptr);
    EXPECT_FALSE(p.Level(5)->tiles[0].hasPicture);
    EXPECT_EQ(p.Level(5)->spanLon, 3600 << 6);
    CMapImage picture;
    EXPECT_EQ(p.ReadTile(5, 0, 0, picture), kPackageReadFailure);  // found, but it has no picture
}

TEST_F(MapPackageTest, MalformedPackagesAreRefusedAndLeaveItReset) {
    const std::vector<uint8_t> bigTitle(514, 'a');
    // The limits are tested just past their edge: 514 bytes of title against 512, 257 colours
    // against 256, level 12 against 11. The cut blocks announce more than follows, such as 182
    // bytes of settings with 100 present.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } cases[] = {
        {"header shorter than 40 bytes", package({}, 39), kPackageReadFailure},
        {"wrong magic",
         [] {
             auto f = package({});
             f[0] = 'X';
             return f;
         }(),
         kPackageNotPackage},
        {"title over 512 bytes", package({{"c-", 514, bigTitle}}), kPackageReadFailure},
        {"settings over 182 bytes", package({{"F-", 184, std::vector<uint8_t>(184)}}), kPackageReadFailure},
        {"level above 11", package({{"L-", 12, tileHead(12)}}), kPackageReadFailure},
        {"colour table over 256 entries", package({{"C-", 257 * 4, std::vector<uint8_t>(257 * 4)}}),
         kPackageReadFailure},
        {"tile body under 12 bytes", package({{"L-", 11, std::vector<uint8_t>(11)}}), kPackageReadFailure},
        {"tile past the end of the file", package({{"L-", 40, tileHead(3)}}), kPackageReadFailure},
        {"settings body cut short", package({{"F-", 182, std::vector<uint8_t>(100)}}), kPackageReadFailure},
        {"truncated block head",
         [] {
             auto f = package({});
             f.insert(f.end(), {'E', '-', 0});
             return f;
         }(),
         kPackageReadFailure},
        {"no picture size",
         [] {
             auto f = package({});
             f[24] = f[25] = 0;
             return f;
         }(),
         kPackageReadFailure},
        {"colour table cut short by the end of the file", package({{"C-", 1024, std::vector<uint8_t>(8, 0x11)}}),
         kPackageReadFailure},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / "bad.mmp";
        putBytes(path, c.file);
        CMapPackage p;
        // Set so that a failed Open has something to clear; an untouched package would pass the
        // title check anyway.
        p.SetTitle(u"before");
        EXPECT_EQ(p.Open(path), c.code) << c.what;
        EXPECT_FALSE(p.IsLoaded()) << c.what;
        EXPECT_TRUE(p.Title().empty()) << c.what;
        EXPECT_EQ(p.LevelMask(), 0) << c.what;
        // The built files have 0 as their west, so this value shows that the header was reset and
        // not left as read.
        EXPECT_EQ(p.Header().range.west, 128761088) << c.what;
    }
    CMapPackage p;
    EXPECT_EQ(p.Open(dir_ / "missing.mmp"), kPackageCannotOpen);
}

// A saved package cut at any byte (a copy that stopped, a full card) is refused, unless the cut
// falls between two blocks, where nothing in the file tells it from a package with fewer tiles.
TEST_F(MapPackageTest, ASavedPackageCutAnywhereInsideABlockIsRefused) {
    for (int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        CMapPackage saved;
        makeTiny(saved, bits);
        Painter painter;
        painter.bits = bits;
        const fs::path whole = dir_ / "whole.mmp";
        ASSERT_EQ(write(saved, whole, 1u << 11, painter), kPackageOk);
        const std::vector<uint8_t> bytes = fileBytes(whole);
        // 40 is the end of the header, where a cut leaves a package without blocks that still
        // opens.
        std::set<std::size_t> boundaries = {40};
        for (std::size_t at = 40; at + 6 <= bytes.size();) {
            // Six bytes of tag and length, then the body: a block at 40 with 6 bytes of body ends
            // at 52.
            at += 6 + framework::readU32LE(bytes.data() + at + 2);
            boundaries.insert(at);
        }
        ASSERT_EQ(*boundaries.rbegin(), bytes.size()) << "the blocks fill the file";
        if (bits == 8) {
            ASSERT_GT(bytes.size(), 1100u) << "the colour table lies within the file";
        }
        const fs::path cut = dir_ / "cut.mmp";
        int refused = 0;
        // A cut within the first 40 bytes must give a read failure too, even where the magic bytes
        // themselves are missing.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            putBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
            CMapPackage p;
            const int opened = p.Open(cut);
            if (boundaries.count(length)) {
                // The header still announces four tiles, but Open doesn't hold a file with fewer
                // to that count.
                EXPECT_EQ(opened, kPackageOk) << "cut between blocks at " << length;
            } else {
                EXPECT_EQ(opened, kPackageReadFailure) << "cut at " << length << " of " << bytes.size();
                EXPECT_FALSE(p.IsLoaded()) << length;
                ++refused;
            }
        }
        EXPECT_GT(refused, 0);
        CMapPackage p;
        EXPECT_EQ(p.Open(whole), kPackageOk);
    }
}

TEST_F(MapPackageTest, DamagedTilePictureIsAReadFailure) {
    CMapPackage package;
    package.Header().range = {0, 0, 3600, 2400};
    Painter painter;
    const fs::path path = dir_ / "damaged.mmp";
    ASSERT_EQ(write(package, path, 1u << 11, painter), kPackageOk);
    auto bytes = fileBytes(path);
    const std::size_t bm = std::string(bytes.begin(), bytes.end()).find("BM");
    ASSERT_NE(bm, std::string::npos);
    // The picture's info header starts after 14 bytes of file header, and its compression field is
    // 16 bytes further on.
    bytes[bm + 14 + 16] = 1;  // compression
    putBytes(path, bytes);
    CMapPackage back;
    // Open doesn't decode the pictures, so the damage only shows when the tile is read.
    ASSERT_EQ(back.Open(path), kPackageOk);
    CMapImage picture;
    EXPECT_EQ(back.ReadTile(11, 0, 0, picture), kPackageReadFailure);
    EXPECT_FALSE(picture.HasBitmap());
}

// An 8-bit package whose header claims tile pictures of width x height, with a one-entry colour
// table ("C-") and the given tiles on level 0, each "L-" with its 12-byte head and then its picture
// bytes (none for an empty tile).
std::vector<uint8_t> eightBitPackage(int width, int height, const std::vector<std::vector<uint8_t>>& pictures) {
    // Offsets 12 and 16 are the range's east and north. The span of 256 belongs to level 11, so
    // one level 0 tile of 256 * 2048 units covers the whole range of 65536.
    std::vector<uint8_t> f(40, 0);
    framework::writeU16LE(f.data(), 0x504D);
    framework::writeU16LE(f.data() + 2, 1);
    framework::writeU32LE(f.data() + 12, 1u << 16);
    framework::writeU32LE(f.data() + 16, 1u << 16);
    framework::writeU16LE(f.data() + 20, 8);
    framework::writeU16LE(f.data() + 22, 0xFFFF);
    framework::writeU16LE(f.data() + 24, static_cast<uint16_t>(width));
    framework::writeU16LE(f.data() + 26, static_cast<uint16_t>(height));
    framework::writeU32LE(f.data() + 28, 256);
    framework::writeU32LE(f.data() + 32, 256);
    framework::writeU16LE(f.data() + 36, 1);
    framework::writeU16LE(f.data() + 38, static_cast<uint16_t>(pictures.size()));
    // The colour's bytes 30 20 10 00 are a little-endian 0x102030, the value the pictures must
    // show as entry 0.
    f.insert(f.end(), {'C', '-', 4, 0, 0, 0, 0x30, 0x20, 0x10, 0});
    for (const auto& picture : pictures) {
        f.insert(f.end(), {'L', '-'});
        framework::appendU32LE(f, static_cast<uint32_t>(12 + picture.size()));
        std::vector<uint8_t> head(12, 0);
        framework::writeU16LE(head.data() + 2, kPictureGif);
        f.insert(f.end(), head.begin(), head.end());
        f.insert(f.end(), picture.begin(), picture.end());
    }
    return f;
}

// A GIF tile without a colour table of its own, 2 x 1 pixels of indexes 0 and 1.
std::vector<uint8_t> smallGifTile() {
    const std::array<uint8_t, 2> pixels = {0, 1};
    // view only points at the local pixels, which live until the GIF is written. No colour table
    // is set in it, so the file has none.
    gif::Picture8 view;
    view.width = 2;
    view.height = 1;
    view.pixels = pixels.data();
    view.stride = 2;
    std::vector<uint8_t> out;
    EXPECT_TRUE(gif::WriteGif87a(view, out));
    return out;
}

// A GIF of an 8192 x 8192 screen over a 1 x 1 image of nothing but clear codes, 6,195 bytes.
std::vector<uint8_t> clearCodesGif() {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0, 0x20, 0, 0x20, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2};
    constexpr std::array<uint8_t, 3> kClears = {0x24, 0x49, 0x92};
    for (std::size_t done = 0; done < 6144;) {
        // A GIF sub-block holds at most 255 bytes, so 6144 make 24 full ones and one of 24. With
        // 25 length bytes, 24 bytes before the data and two after it, that is 6,195.
        const std::size_t n = std::min<std::size_t>(255, 6144 - done);
        f.push_back(static_cast<uint8_t>(n));
        for (std::size_t i = 0; i < n; ++i, ++done) f.push_back(kClears[done % 3]);
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

// Found by fuzzing: a 68-byte package whose header claims 8192 x 8192 tile pictures and that has
// a colour table made every tile read allocate and clear 64 MiB before it looked at the tile (the
// camera map set paid it per tile). The tile's bytes now come first, and the picture's rows come
// from them alone. The 68-byte file is a replay seed of the package fuzz entry.
TEST_F(MapPackageTest, ATileReadAllocatesNoMoreThanTheTilesBytesBack) {
    // 1 MiB is far under the 64 MiB of an 8192 x 8192 picture and leaves room for the small
    // buffers of a normal read.
    constexpr std::size_t kSmall = std::size_t{1} << 20;
    const fs::path seed = dataPath("../fuzz/corpus/tiles_8192_without_pictures");
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int read;
        int width;  // of the picture read
    } cases[] = {
        {"68 bytes: 8192 x 8192 tiles, a tile without a picture", fileBytes(seed), kPackageReadFailure, 0},
        {"the same with a colour", eightBitPackage(8192, 8192, {{}}), kPackageReadFailure, 0},
        {"8192 x 8192 tiles, a 2 x 1 GIF tile", eightBitPackage(8192, 8192, {smallGifTile()}), kPackageOk, 2},
        {"320 x 240 tiles, a 2 x 1 GIF tile", eightBitPackage(320, 240, {smallGifTile()}), kPackageOk, 2},
        {"a GIF tile of clear codes only", eightBitPackage(320, 240, {clearCodesGif()}), kPackageReadFailure, 0},
    };
    // Also catches a missing seed, which reads as empty, before begin() + 40 is taken below.
    ASSERT_EQ(cases[0].file.size(), 68u);
    EXPECT_EQ(std::vector<uint8_t>(cases[0].file.begin(), cases[0].file.begin() + 40),
              std::vector<uint8_t>(cases[1].file.begin(), cases[1].file.begin() + 40));
    for (const auto& c : cases) {
        const fs::path path = dir_ / "tiles.mmp";
        putBytes(path, c.file);
        CMapPackage package;
        ASSERT_EQ(package.Open(path), kPackageOk) << c.what;
        CMapImage picture;
        // The second read meets a picture that may already hold a bitmap or a colour table, and
        // must stay under the limit as well.
        for (int again = 0; again < 2; ++again) {
            largestAllocation = 0;
            EXPECT_EQ(package.ReadTile(0, 0, 0, picture), c.read) << c.what;
            EXPECT_LT(largestAllocation.load(), kSmall) << c.what;
        }
        EXPECT_EQ(picture.HasBitmap(), c.read == kPackageOk) << c.what;
        if (c.read != kPackageOk) continue;
        // The size comes from the GIF itself; the header's 8192 or 320 has no say in it.
        EXPECT_EQ(picture.Width(), c.width) << c.what;
        EXPECT_EQ(picture.Height(), 1) << c.what;
        EXPECT_EQ(picture.Bits()[1], 1) << c.what;
        // The GIF carries no table: the package's stays in the picture.
        EXPECT_EQ(picture.ColorCount(), 256) << c.what;
        EXPECT_EQ(picture.ColorTable()[0], 0x102030u) << c.what;
    }
}

}  // namespace
