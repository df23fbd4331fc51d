#pragma once
// The packed-bitmap header readers under the names the navigation program's splash calls them by:
// the same functions as dib.h (every size checked against the bytes given).
#include "torvek/shared/dib.h"

namespace torvek {

// Colour-table entries (the used-colours field, or 2, 16 or 256 by bit count).
inline std::optional<uint32_t> DibColorCount(std::span<const uint8_t> dib) { return DIBNumColors(dib); }
// Bytes of the colour table (4 per entry after an info header, 3 after a core header).
inline std::optional<uint64_t> DibPaletteSize(std::span<const uint8_t> dib) { return DIBPaletteSize(dib); }

}  // namespace torvek
