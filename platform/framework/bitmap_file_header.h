#pragma once
// The 14-byte file header that turns a packed bitmap (information header, colour table, rows) into
// a .bmp file. Little-endian:
//   offset  size  field
//   0       2     "BM"
//   2       4     file size in bytes, this header included
//   6       4     two reserved words, 0
//   10      4     offset of the pixel rows from the start of the file
// The header is the same wherever a bitmap file is made; what differs is how a writer counts the
// pixel offset (from the information header it wrote, or from the packed bitmap it was handed), so
// the caller passes both numbers and every writer puts its header in front through this one place.
// Beside it, the two facts of the packed bitmap every reader and writer counts with.
#include "platform/framework/little_endian.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace framework {

inline constexpr std::size_t kBitmapFileHeaderSize = 14;
// The information header most bitmaps carry (its first word holds this size).
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// Bytes of one pixel row: rows are padded to whole 32-bit words.
constexpr uint64_t bitmapRowBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

// Writes the header into the kBitmapFileHeaderSize bytes at `p`.
inline void writeBitmapFileHeader(uint8_t* p, uint32_t fileSize, uint32_t pixelOffset) {
    p[0] = 'B';
    p[1] = 'M';
    writeU32LE(p + 2, fileSize);
    writeU32LE(p + 6, 0);
    writeU32LE(p + 10, pixelOffset);
}

inline std::array<uint8_t, kBitmapFileHeaderSize> bitmapFileHeader(uint32_t fileSize, uint32_t pixelOffset) {
    std::array<uint8_t, kBitmapFileHeaderSize> header{};
    writeBitmapFileHeader(header.data(), fileSize, pixelOffset);
    return header;
}

}  // namespace framework
