/*
 * Checks the path from a colour code to a palette entry number and on to a colour value, then how
 * colour values resolve to Qt colours and how logical sizes become device pixels. Most colour
 * tests use a palette in which the colour of an entry gives away its index, so a wrong entry shows
 * up as a wrong colour. Each test fills its own GdiState, whose palette pointer refers to a local
 * palette that must outlive the calls.
 */
#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/gdi_objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace geostore::gdi;

// A palette whose entry i is the colour (i, 255 - i, i / 2): every entry tells its index.
CPalette indexPalette(int size = 256) {
    std::vector<QRgb> entries;
    for (int i = 0; i < size; ++i) entries.push_back(qRgb(i, 255 - i, i / 2));
    return CPalette(entries);
}

// Repeats the formula of indexPalette, so the two must change together.
COLORREF relativeEntry(int i) {
    return paletteRelativeColor(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2));
}

TEST(ColorCodes, ColourEntryNumbers) {
    struct Case {
        uint32_t code;
        int entry;
    };
    // The mapping is not one to one: 63 and 79 both give entry 164. The whole code counts, not its
    // low byte: 0x8000003F ends in 63 but still gives 0.
    const Case cases[] = {
        {0, 0},       {15, 15},     {16, 11},      {30, 25},      {63, 164},     {79, 164},
        {91, 82},     {94, 94},     {145, 145},    {180, 134},    {215, 152},    {222, 143},
        {240, 240},   {241, 95},    {255, 255},    {0x10005, 0},  {0x20005, 0},  {0x100, 0},
        {0x8000003F, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetColorEntryNumber(c.code), c.entry) << std::hex << c.code;
}

TEST(ColorCodes, TextColourEntryNumbers) {
    GdiState colour;
    GdiState mono;
    mono.colorDepth = 1;
    EXPECT_EQ(GetTextColorEntryNumber(colour, 0x35), 172);
    EXPECT_EQ(GetTextColorEntryNumber(mono, 0x35), 0);
    EXPECT_EQ(GetTextColorEntryNumber(colour, 0x0F), 0);
    EXPECT_EQ(GetTextColorEntryNumber(colour, 0xF0), 184);
    EXPECT_EQ(GetTextColorEntryNumber(colour, 0x10035), 0);
}

TEST(ColorCodes, ColourOfACodeIsThePaletteEntryAsAPaletteRelativeColour) {
    const CPalette palette = indexPalette();
    GdiState state;
    state.palette = &palette;
    // Code 63 is entry 164, which indexPalette fills with (164, 91, 82).
    EXPECT_EQ(GetColorFromCode(state, 63), relativeEntry(164));
    EXPECT_EQ(GetColorFromCode(state, 0x10005), relativeEntry(0));
    EXPECT_EQ(GetTextColorFromCode(state, 0x35), relativeEntry(172));

    // Past the end of a short palette the device answers black.
    const CPalette shortPalette = indexPalette(100);
    state.palette = &shortPalette;
    EXPECT_EQ(GetColorFromCode(state, 63), paletteRelativeColor(0, 0, 0));

    // With no palette at all the answer is plain white, unlike the palette-relative black for an
    // entry past the end.
    state.palette = nullptr;
    EXPECT_EQ(GetColorFromCode(state, 63), kWhite);
    EXPECT_EQ(GetTextColorFromCode(state, 0x35), kWhite);
}

TEST(ColorCodes, OneBitDeviceIsBlackExceptTwoWhiteCodesWhateverThePalette) {
    const CPalette palette = indexPalette();
    // The cast gives both list elements one type; a bare nullptr would keep the loop's list from
    // being deduced.
    for (const CPalette* p : {static_cast<const CPalette*>(nullptr), &palette}) {
        GdiState state;
        state.colorDepth = 1;
        state.palette = p;
        EXPECT_EQ(GetColorFromCode(state, 163), kWhite);
        EXPECT_EQ(GetColorFromCode(state, 181), kWhite);
        EXPECT_EQ(GetColorFromCode(state, 162), kBlack);
        EXPECT_EQ(GetColorFromCode(state, 0), kBlack);
        EXPECT_EQ(GetColorFromCode(state, 163 | 0x10000), kBlack);
    }
}

TEST(ColorCodes, ColourValuesResolveThroughThePalette) {
    const CPalette palette = indexPalette();
    EXPECT_EQ(resolveColor(paletteIndexColor(161), &palette), QColor(161, 94, 80));
    EXPECT_EQ(resolveColor(paletteIndexColor(300), &palette), QColor(Qt::black));
    EXPECT_EQ(resolveColor(paletteIndexColor(5), nullptr), QColor(Qt::black));
    EXPECT_EQ(resolveColor(paletteRelativeColor(1, 2, 3), &palette), QColor(1, 2, 3));
    EXPECT_EQ(resolveColor(rgbColor(10, 20, 30), nullptr), QColor(10, 20, 30));
}

TEST(ColorCodes, LogicalSizesInDevicePixels) {
    GdiState state;  // tenths of a millimetre, 96 dpi, 100 %
    EXPECT_EQ(logicalToDeviceSize(state, 254, 254).cx, 96);
    EXPECT_EQ(logicalToDeviceSize(state, 254, 254).cy, 96);
    // One tenth of a millimetre is 96 / 254 = 0.38 pixel, which becomes 0.
    EXPECT_EQ(logicalToDeviceSize(state, 1, 1).cx, 0);
    EXPECT_EQ(logicalToDeviceSize(state, -254, 0).cx, -96);
    state.mapMode = 3;
    EXPECT_EQ(logicalToDeviceSize(state, 2540, 0).cx, 96);
    state.mapMode = 1;
    EXPECT_EQ(logicalToDeviceSize(state, 254, 7).cx, 254);
    EXPECT_EQ(logicalToDeviceSize(state, 254, 7).cy, 7);
    state.mapMode = 2;
    state.resolutionX = 600;
    // 254 tenths are one inch, so 600 pixels, halved by the 50 % scaling to 300.
    state.scalingX = 50;
    EXPECT_EQ(logicalToDeviceSize(state, 254, 0).cx, 300);
}

}  // namespace
