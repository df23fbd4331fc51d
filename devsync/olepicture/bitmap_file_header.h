#pragma once
// The 14-byte file header that turns a packed bitmap into a .bmp file: "BM", the file size, two
// zero words and the offset of the pixels, counted as 54 plus the colour table (the offset readers
// of spot pictures and camera pictures have always taken, whatever the info header's size).
#include <array>
#include <cstdint>
#include <span>

namespace devsync {

std::array<uint8_t, 14> MakeBitmapFileHeader(std::span<const uint8_t> dib, uint32_t fileSize);

}  // namespace devsync
