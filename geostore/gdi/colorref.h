#pragma once
// Colour values as the drawing code passes them around: a 32-bit value whose low three bytes are
// red, green and blue and whose high byte says how to read them.
//
//   high byte  meaning                       example
//   0x00       an explicit colour            0x00FF0000 = blue
//   0x01       an index into the selected    0x010000A1 = palette entry 161
//              palette (low 16 bits)
//   0x02       a palette-relative colour     0x02BBGGRR, the colour as given
//
// The value itself is kept wherever a pen, brush or font is compared or looked up, so two
// requests for "palette entry 161" find the same pen; it becomes a pixel colour only when
// something is drawn.
#include "geostore_export.h"

#include <QtGui/QColor>
#include <cstdint>

using COLORREF = uint32_t;

class CPalette;

namespace geostore::gdi {

constexpr COLORREF rgbColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF paletteIndexColor(uint16_t index) { return 0x01000000u | index; }
constexpr COLORREF paletteRelativeColor(uint8_t r, uint8_t g, uint8_t b) {
    return 0x02000000u | rgbColor(r, g, b);
}
constexpr bool isPaletteIndexColor(COLORREF c) { return (c >> 24) == 0x01; }
constexpr uint8_t redOf(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t greenOf(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blueOf(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

inline constexpr COLORREF kWhite = 0x00FFFFFF;
inline constexpr COLORREF kBlack = 0x00000000;

// The pixel colour of a value: a palette index takes the entry of `palette` (black without a
// palette or beyond its end, as the device would show it); any other value its red, green and blue.
GEOSTORE_EXPORT QColor resolveColor(COLORREF color, const CPalette* palette);

}  // namespace geostore::gdi
