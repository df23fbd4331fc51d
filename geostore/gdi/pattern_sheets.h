#pragma once
// Dither and pattern sheets, and the cells cut from them.
//
// A sheet is a 128 x 128 bitmap of 16 x 16 cells of 8 x 8 pixels; cell n lies in grid row n >> 4
// and grid column n & 0xF, grid rows counted from the top. Sheets 218 to 221 are the four dither
// patterns a one-bit device can use (cell = palette entry number); sheet 223 is the pattern sheet
// (cell = low byte of a pattern code). Each sheet is kept as a complete bitmap file image.
//
// The sheets are made from their drawings in platform/art (pictures "map/dither-0" to "map/dither-3"
// and "map/patterns"): dithers whose ink grows with the cell number (ordered, clustered dots, line
// screen, diagonal screen), and line, cross, dot and check patterns; cells 2 to 7 of the pattern
// sheet are the six hatches of the fill styles with those numbers.
#include "geostore/gdi/gdi_state.h"
#include "geostore/gdi/pattern_cell.h"
#include "geostore_export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace geostore::gdi {

inline constexpr int kFirstDitherSheet = 218;
inline constexpr int kDitherSheetCount = 4;
inline constexpr int kPatternSheet = 223;
inline constexpr int kSheetSize = 128;

// The bitmap file image of sheet `number` (218-221, 223) made from its drawing; empty for any other.
GEOSTORE_EXPORT std::vector<uint8_t> makeSheet(int number);
// Row `rowFromTop` (0-7) of cell `cell` of the drawn sheet `number`: eight pixels, high bit
// leftmost, a 0 bit is ink (colour-table entry 0), a 1 bit background (entry 1).
GEOSTORE_EXPORT uint8_t sheetCellRow(int number, int cell, int rowFromTop);

// Where sheets come from: the file image of a sheet number, or nothing when there is no such
// sheet. Replacing the source (null restores the drawn sheets) forgets the remembered sheet.
using SheetSource = std::function<std::optional<std::vector<uint8_t>>(int number)>;
GEOSTORE_EXPORT void setPatternSheetSource(SheetSource source);

// The 8 x 8 cell for a colour or pattern code.
// - kind 1: sheet 218 + `sheet`; unless the code has bit 16 or 17 set, the cell is the palette
//   entry of the colour number (GetColorEntryNumber of the low byte). Any other kind names sheet
//   222, which does not exist. A cell number with bit 16 set comes from the pattern sheet.
// - A one-bit cell's colour table becomes the device's text and background colours: colours on a
//   device of more than 8 bits per pixel, palette indexes (a palette-index colour's own index, else
//   the nearest entry of the selected palette) on one of 8 bits or fewer with a palette selected. An
//   eight-bit cell keeps its colours, or gets the nearest palette entries of them on such a device.
// Runs under the global lock, which also guards the remembered sheet. A missing sheet, or one that
// is not a valid 128 x 128 bitmap of 1 or 8 bits per pixel, throws framework::ResourceException.
GEOSTORE_EXPORT PatternCell CreatePatternBitmap(const GdiState& state, uint32_t code, int kind, int sheet);

}  // namespace geostore::gdi
