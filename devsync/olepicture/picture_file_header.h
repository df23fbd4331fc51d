#pragma once
// The bitmap file header (platform/framework/bitmap_file_header.h) in front of a packed bitmap, its
// pixel offset counted as 54 plus the colour table (the offset readers of spot pictures and camera
// pictures have always taken, whatever the info header's size).
#include "platform/framework/bitmap_file_header.h"

#include <array>
#include <cstdint>
#include <span>

namespace devsync {

std::array<uint8_t, framework::kBitmapFileHeaderSize> MakeBitmapFileHeader(std::span<const uint8_t> dib,
                                                                           uint32_t fileSize);

}  // namespace devsync
