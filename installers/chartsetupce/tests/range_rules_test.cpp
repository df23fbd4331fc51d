#include "installers/chartsetupce/range_rules.h"

#include "chartview/shared/riff_palette.h"
#include "geostore/scale_level.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/palette_resource.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using namespace chartsetupce;

uint16_t levels(std::initializer_list<int> list) {
    uint16_t mask = 0;
    for (int level : list) mask |= static_cast<uint16_t>(1u << level);
    return mask;
}

TEST(LevelToggle, KeepsTheSelectionWithinFourLevels) {
    struct Case {
        std::initializer_list<int> before;
        int toggled;
        std::initializer_list<int> after;
    };
    const Case cases[] = {
        {{6, 7}, 10, {7, 10}},        // the farthest goes
        {{7, 8, 9}, 11, {8, 9, 11}},  // the coarsest end is the farthest
        {{6, 9}, 5, {5, 6}},          // the finest end is the farthest
        {{7, 8, 9}, 8, {7, 9}},       // a selected level is removed
        {{9}, 9, {}},                 // down to nothing
        {{6, 7}, 8, {6, 7, 8}},       // within four levels nothing else changes
        {{6, 9}, 7, {6, 7, 9}},
        {{3, 11}, 7, {7}},            // equally far: the coarser first, then the finer still too far
        {{}, 0, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToggleLevel(levels(c.before), c.toggled), levels(c.after)) << "toggling " << c.toggled;
    EXPECT_EQ(ToggleLevel(levels({6}), 12), levels({6})) << "no such level";
}

TEST(RealScaleToLevel, BoundsOnBothSides) {
    const std::pair<int32_t, int> cases[] = {
        {3125, 11},    {4686, 11},    {4687, 10},     {9374, 10},     {9375, 9},    {12500, 9},
        {18749, 9},    {18750, 8},    {50000, 7},     {4799999, 1},   {4800000, 0}, {6400000, 0},
        {0, 11},       {100000000, 0},
    };
    for (const auto& [scale, level] : cases) EXPECT_EQ(RealScaleToLevel(scale), level) << scale;
}

TEST(RealScaleToControlMask, LevelOfTheScaleAtOrAbove) {
    EXPECT_EQ(RealScaleToControlMask(6400000), 0x40000u);
    EXPECT_EQ(RealScaleToControlMask(6399999), 0x80000u);
    EXPECT_EQ(RealScaleToControlMask(3200000), 0x80000u);
    EXPECT_EQ(RealScaleToControlMask(12500), 0x8000000u);
    EXPECT_EQ(RealScaleToControlMask(6250), 0x10000000u);
    EXPECT_EQ(RealScaleToControlMask(6249), 0x20000000u);
    EXPECT_EQ(RealScaleToControlMask(1), 0x20000000u);
    for (int level = 0; level <= 11; ++level) EXPECT_EQ(RealScaleToControlMask(PackageRealScale(level)), ControlScaleMask(level));
}

TEST(StatusScaleText, TheStatusLineNamesScalesByTheCameraToolsRule) {
    const std::pair<int32_t, const char*> cases[] = {
        {3125, "詳細図"},    {6249, "詳細図"},   {6250, "1/6250"},      {12500, "1/12500"},
        {50000, "1/50000"},  {50001, "1/5万"},   {100000, "1/10万"},    {3200000, "1/320万"},
        {6399999, "1/639万"}, {6400000, "全国図"}, {12800000, "全国図"},
    };
    for (const auto& [scale, text] : cases) EXPECT_EQ(geostore::ScaleName(scale, geostore::ScaleNaming::CameraStatus), text) << scale;
}

TEST(SelectRange, OneTileOfTheCoarsestLevelAroundTheCentre) {
    const MapRange visible{1000000, 2000000, 1100000, 2060000};
    // Levels 8 and 10 selected, data at 8, 9 and 10 here.
    const uint32_t data = ControlScaleMask(8) | ControlScaleMask(9) | ControlScaleMask(10);
    const SelectResult r = SelectRange(visible, levels({8, 10}), data);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.levelMask, levels({8, 10}));
    const int32_t w = (2048 >> 8) * 3600, h = (2048 >> 8) * 2400;
    EXPECT_EQ(r.range, (MapRange{1050000 - w / 2, 2030000 - h / 2, 1050000 + w / 2, 2030000 + h / 2}));

    // A selected level without data drops out; the tile stays that of the coarsest selected level.
    const SelectResult partial = SelectRange(visible, levels({7, 9}), data);
    ASSERT_TRUE(partial.found);
    EXPECT_EQ(partial.levelMask, levels({9}));
    EXPECT_EQ(partial.range.east - partial.range.west, (2048 >> 7) * 3600);

    // No data at any selected level: nothing is found.
    EXPECT_FALSE(SelectRange(visible, levels({5, 6}), data).found);
    EXPECT_FALSE(SelectRange(visible, 0, data).found);
}

TEST(VectorMask, CoarseLevelsHideTheFineClasses) {
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(11)), 0xFFFF);
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(7)), 0xFFFF);
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(6)), 0xFF3F);
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(4)), 0xFF3F);
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(3)), 0xFF07);
    EXPECT_EQ(VectorMaskWordForScale(ControlScaleMask(0)), 0xFF07);
}

TEST(PaletteResource, FixedRowsOverTheMapColoursReadBack) {
    std::array<uint32_t, 256> map{};
    for (uint32_t i = 0; i < 256; ++i) map[i] = i * 0x010203u & 0xFFFFFF;
    const std::vector<uint8_t> image = RiffPaletteImage(PaletteWithFixedRows(map));
    ASSERT_EQ(image.size(), chartview::kRiffPaletteBytes);
    chartview::LogicalPalette palette;
    ASSERT_TRUE(chartview::ParseRiffPalette(image.data(), image.size(), palette));
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.count, 256);
    auto rgb = [&](int i) {
        const chartview::PaletteEntry& e = palette.entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.flags, 0) << i;
        return uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
    };
    // The map's own base colours stay where the map data draws land and water.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rgb(i), map[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(rgb(230), 0x5A5041u);
    EXPECT_EQ(rgb(245), 0xEFEFEBu);
    for (int i = 231; i <= 245; ++i)
        for (int shift : {16, 8, 0}) {
            const int step = static_cast<int>((rgb(i) >> shift & 0xFF) - (rgb(i - 1) >> shift & 0xFF));
            EXPECT_GE(step, 9) << i;
            EXPECT_LE(step, 12) << i;
        }
    for (int i : {8, 100, 229, 246, 255}) EXPECT_EQ(rgb(i), map[static_cast<std::size_t>(i)]) << i;
}

}  // namespace

namespace {

using namespace chartsetupce;

TEST(CameraRange, OneTileOfTheCoarsestLevel) {
    const int32_t w8 = (2048 >> 8) * 3600, h8 = (2048 >> 8) * 2400;
    const MapRange exact{1000000, 2000000, 1000000 + w8, 2000000 + h8};
    EXPECT_TRUE(CameraRangeFits(exact, 8));
    EXPECT_FALSE(CameraRangeFits(exact, 9));
    EXPECT_FALSE(CameraRangeFits({1000000, 2000000, 1000000 + w8 + 1, 2000000 + h8}, 8));
    // A range of another size is centred at the tile's size around its centre.
    const MapRange wide{1000000, 2000000, 1000000 + 3 * w8, 2000000 + h8 / 2};
    const MapRange fitted = CenteredCameraRange(wide, 8);
    EXPECT_TRUE(CameraRangeFits(fitted, 8));
    EXPECT_EQ(fitted.west + w8 / 2, 1000000 + 3 * w8 / 2);
    EXPECT_EQ(fitted.south + h8 / 2, 2000000 + h8 / 4);
    EXPECT_EQ(CenteredCameraRange(exact, 8), exact);
}

TEST(CameraRange, PicturesAndKilobytes) {
    const uint16_t eightToTen = (1u << 8) | (1u << 9) | (1u << 10);
    EXPECT_EQ(CameraPictureCount(eightToTen), 22) << "title, 1 + 4 + 16 tiles";
    EXPECT_EQ(CameraEstimateKilobytes(eightToTen), 340);
    EXPECT_EQ(CameraPictureCount(1u << 11), 2);
    EXPECT_EQ(CameraEstimateKilobytes(1u << 11), 40) << "the coarsest level's tile is in the 40";
    const uint16_t eightAndEleven = (1u << 8) | (1u << 11);
    EXPECT_EQ(CameraPictureCount(eightAndEleven), 1 + 1 + 64);
    EXPECT_EQ(CameraEstimateKilobytes(eightAndEleven), 40 + 28 * 64);
}

// What a set takes on the card: each picture in whole allocation units, each folder it makes at
// least one unit, more when its 32-byte entries (the pictures, "." and "..") need them.
TEST(CameraRange, BytesOnTheCardInWholeUnits) {
    const std::vector<int64_t> three = {1, 4096, 4097};
    const std::vector<int64_t> many(86, 9000);
    struct Case {
        const std::vector<int64_t>* pictures;
        int folders;
        uint64_t block;
        uint64_t bytes;
    } cases[] = {
        {&three, 0, 4096, 4096 + 4096 + 8192},
        {&three, 1, 4096, 16384 + 4096},
        {&three, 2, 4096, 16384 + 4096 + 4096},
        {&three, 0, 1, 1 + 4096 + 4097},
        {&three, 0, 0, 1 + 4096 + 4097},  // unknown: counted in bytes
        {&three, 0, 32768, 3 * 32768},
        // 86 pictures of 9,000 bytes: 774,000 bytes, 86 x 3 units of 4 KiB, and 88 entries of the
        // set's folder take 6 units of 512 bytes.
        {&many, 1, 4096, 86 * 12288 + 4096},
        {&many, 2, 512, 86 * 9216 + 6 * 512 + 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraBytesOnCard(*c.pictures, c.folders, c.block), c.bytes)
            << c.pictures->size() << " pictures, " << c.folders << " folders, unit " << c.block;
}

}  // namespace
