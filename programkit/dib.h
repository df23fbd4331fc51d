#pragma once
// Packed device-independent bitmaps (a header, a colour table, then the pixels, as a .bmp file holds
// them after its 14-byte file header). Every size is checked against the bytes given.
//
// Info header (40 bytes; larger headers begin with the same fields), little-endian:
//   off size field
//     0   4  header size (40 or more)
//     4   4  width (signed)
//     8   4  height (signed; negative for top-down rows)
//    12   2  planes
//    14   2  bits per pixel
//    16   4  compression
//    20   4  image size
//    24   4  horizontal resolution
//    28   4  vertical resolution
//    32   4  colours used (0: as many as the bit count allows)
//    36   4  important colours
//   colour table: 4 bytes per entry (blue, green, red, 0)
// Core header (12 bytes):
//     0   4  header size (12)
//     4   2  width (unsigned)
//     6   2  height (unsigned)
//     8   2  planes
//    10   2  bits per pixel
//   colour table: 3 bytes per entry (blue, green, red)
#include "programkit_export.h"

#include <cstdint>
#include <optional>
#include <span>

namespace torvek {

inline constexpr uint32_t kDibInfoHeaderSize = 40;
inline constexpr uint32_t kDibCoreHeaderSize = 12;

// Colour-table entries: the info header's used-colours count when not zero, else 2, 16 or 256 for 1,
// 4 or 8 bits and 0 for any other count. Nothing for a header that is cut short or of no known size.
PROGRAMKIT_EXPORT std::optional<uint32_t> DIBNumColors(std::span<const uint8_t> dib);
// Bytes of the colour table: entries times 4 (info header) or 3 (core header).
PROGRAMKIT_EXPORT std::optional<uint64_t> DIBPaletteSize(std::span<const uint8_t> dib);
PROGRAMKIT_EXPORT std::optional<int32_t> DibWidth(std::span<const uint8_t> dib);
PROGRAMKIT_EXPORT std::optional<int32_t> DibHeight(std::span<const uint8_t> dib);
// The pixels after the header and the colour table; null when those run past the bytes given.
PROGRAMKIT_EXPORT const uint8_t* DibBits(std::span<const uint8_t> dib);

}  // namespace torvek
