/*
 * Turns the colour codes of map objects into palette entry numbers and then into COLORREF values,
 * and scales logical sizes to device sizes. A code goes through one of two fixed tables, and the
 * number found there is looked up in the palette of the GdiState passed in, which is only read.
 * Palette results carry the palette-relative high byte, while the fixed answers are the plain
 * kWhite and kBlack.
 */
#include "geostore/gdi/color_codes.h"

#include "geostore/gdi/gdi_objects.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "geostore/tk_numeric.h"

namespace geostore::gdi {

namespace {

// Rows of sixteen colour numbers, 0-15 first.
constexpr std::array<uint8_t, 256> kColorEntries = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    11, 11, 12, 13, 14, 15, 16, 17, 18, 18, 20, 21, 22, 23, 25, 26,
    30, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,
    40, 40, 41, 42, 42, 42, 42, 42, 42, 42, 43, 43, 43, 43, 43, 164,
    50, 51, 51, 51, 51, 51, 51, 51, 51, 51, 52, 52, 52, 52, 52, 164,
    60, 61, 61, 61, 61, 61, 61, 61, 61, 61, 61, 82, 61, 61, 94, 61,
    70, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71,
    80, 81, 82, 82, 82, 82, 82, 82, 82, 81, 81, 81, 82, 82, 82, 82,
    90, 91, 91, 82, 82, 91, 91, 91, 91, 91, 91, 91, 82, 91, 91, 91,
    100, 145, 102, 103, 104, 105, 105, 105, 106, 106, 106, 147, 148, 149, 150, 151,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    130, 131, 131, 131, 134, 132, 132, 132, 132, 132, 132, 132, 132, 133, 133, 133,
    140, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141, 141,
    142, 143, 143, 143, 143, 143, 143, 152, 153, 154, 155, 156, 157, 158, 143, 159,
    160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160,
    240, 95, 96, 97, 99, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

constexpr std::array<uint8_t, 16> kTextColorEntries = {
    0, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184,
};

COLORREF paletteRelativeEntry(const CPalette& palette, int index) {
    const std::optional<QRgb> rgb = palette.entry(index);
    // A missing entry becomes 0x02000000, which draws black but does not compare equal to kBlack
    // (0).
    if (!rgb) return paletteRelativeColor(0, 0, 0);
    return paletteRelativeColor(static_cast<uint8_t>(qRed(*rgb)), static_cast<uint8_t>(qGreen(*rgb)),
                                static_cast<uint8_t>(qBlue(*rgb)));
}

}  // namespace

const std::array<uint8_t, 256>& colorEntryTable() { return kColorEntries; }
const std::array<uint8_t, 16>& textColorEntryTable() { return kTextColorEntries; }

int GetColorEntryNumber(uint32_t code) {
    if (code & 0xFFFF0000u) return 0;
    // Bits 8-15 are ignored: 0x35 and 0x1235 both read index 53 and give 42.
    return kColorEntries[code & 0xFF];
}

int GetTextColorEntryNumber(const GdiState& state, uint32_t code) {
    if (state.colorDepth == 1) return kTextColorEntries[0];
    if (code & 0xFFFF0000u) return 0;
    // The low nibble plays no part: 0x30 to 0x3F all read index 3 and give 172.
    return kTextColorEntries[(code >> 4) & 0xF];
}

COLORREF GetColorFromCode(const GdiState& state, uint32_t code) {
    // The whole code is compared, so 0x100A3 is black although its low byte is 163. Testing the
    // depth first makes the answer independent of the palette.
    if (state.colorDepth == 1) return (code == 163 || code == 181) ? kWhite : kBlack;
    if (!state.palette) return kWhite;
    return paletteRelativeEntry(*state.palette, GetColorEntryNumber(code));
}

COLORREF GetTextColorFromCode(const GdiState& state, uint32_t code) {
    // Here the palette is tested first: without one the result is white even at depth 1, and with
    // one depth 1 gives the colour of entry 0.
    if (!state.palette) return kWhite;
    return paletteRelativeEntry(*state.palette, GetTextColorEntryNumber(state, code));
}

// Each axis has its own resolution and scaling. Mode 3 uses ten times the divisor of mode 2; every
// other mode returns the sizes unchanged, so k is never zero when used.
DeviceSize logicalToDeviceSize(const GdiState& state, int32_t cx, int32_t cy) {
    int32_t k = 0;
    if (state.mapMode == 2)
        k = 25400;
    else if (state.mapMode == 3)
        k = 254000;
    else
        return {cx, cy};
    return {geostore::mulDivLow32(cx, wrapMul(state.resolutionX, state.scalingX), k),
            geostore::mulDivLow32(cy, wrapMul(state.resolutionY, state.scalingY), k)};
}

}  // namespace geostore::gdi
