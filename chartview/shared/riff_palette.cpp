// RIFF palette image, little-endian throughout:
//
//   offset  size  field
//   0       4     "RIFF"
//   4       u32   length of what follows: 1040
//   8       4     "PAL "
//   12      4     "data"
//   16      u32   chunk length: 1028
//   20      u16   palette version: 0x300
//   22      u16   entry count: 256
//   24      1024  256 entries of 4 bytes: red, green, blue, flags
//   1048          end of the image
#include "chartview/shared/riff_palette.h"
#include "platform/framework/little_endian.h"

#include <cstring>

namespace chartview {

using framework::readU16LE;
using framework::readU32LE;

bool ParseRiffPalette(const void* data, size_t bytes, LogicalPalette& palette) {
    if (!data || bytes != kRiffPaletteBytes) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    if (std::memcmp(p, "RIFF", 4) != 0 || readU32LE(p + 4) != kRiffPaletteBytes - 8) return false;
    if (std::memcmp(p + 8, "PAL ", 4) != 0 || std::memcmp(p + 12, "data", 4) != 0) return false;
    if (readU32LE(p + 16) != kRiffPaletteBytes - 20) return false;
    if (readU16LE(p + 20) != 0x300 || readU16LE(p + 22) != 256) return false;
    palette.version = 0x300;
    palette.count = 256;
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t* e = p + 24 + 4 * i;
        palette.entries[i] = PaletteEntry{e[0], e[1], e[2], e[3]};
    }
    return true;
}

}  // namespace chartview
