#pragma once
// The colour codes of the map data and what they become on a device.
//
// A colour code is an unsigned 32-bit value whose low byte is a colour number (0-255). Bit 16
// marks a pattern code (a cell of the pattern sheet) and bit 17 a code that already is a palette
// entry number; the look-ups below give no table entry for any code above 0xFFFF. Colour numbers
// map to entries of the map palette through a fixed table; text colours through a second table
// indexed by the high nibble of the low byte.
#include "geostore/gdi/colorref.h"
#include "geostore/gdi/gdi_state.h"
#include "geostore_export.h"

#include <array>
#include <cstdint>

namespace geostore::gdi {

inline constexpr uint32_t kPatternCodeBit = 0x10000;
inline constexpr uint32_t kPaletteIndexCodeBit = 0x20000;

// Colour number -> palette entry number.
GEOSTORE_EXPORT const std::array<uint8_t, 256>& colorEntryTable();
// (code >> 4) & 0xF -> palette entry number of a text colour.
GEOSTORE_EXPORT const std::array<uint8_t, 16>& textColorEntryTable();

// Line and fill style numbers of the map objects.
enum StyleNumber : int {
    kStyleSolid = 0, kStyleDash = 1, kStyleDot = 2, kStyleDashDot = 3, kStyleDashDotDot = 4,
    kStyleInsideFrame = 5, kStyleBackwardDiagonal = 6, kStyleCross = 7, kStyleDiagonalCross = 8,
    kStyleForwardDiagonal = 9, kStyleHorizontal = 10, kStyleVertical = 11,
    // anything else: no line, no fill
};

// 0 for a code with any of bits 16-31 set, else the colour-entry table entry of the low byte.
GEOSTORE_EXPORT int GetColorEntryNumber(uint32_t code);
// 0 at colour depth 1 and for a code with any of bits 16-31 set, else the text-colour entry.
GEOSTORE_EXPORT int GetTextColorEntryNumber(const GdiState& state, uint32_t code);
// At colour depth 1: white for the codes 163 and 181, black for every other. Else white without a
// palette, or the palette entry of GetColorEntryNumber as a palette-relative colour (black past
// the palette's end).
GEOSTORE_EXPORT COLORREF GetColorFromCode(const GdiState& state, uint32_t code);
// White without a palette, else the entry of GetTextColorEntryNumber as a palette-relative colour.
GEOSTORE_EXPORT COLORREF GetTextColorFromCode(const GdiState& state, uint32_t code);

}  // namespace geostore::gdi
