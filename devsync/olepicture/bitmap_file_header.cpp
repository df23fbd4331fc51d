/*
 * Fills the 14 bytes by hand in a zeroed array, so the words left unwritten stay 0. A colour table
 * whose size cannot be determined counts as empty; 1,024 bytes give 14 + 40 + 1,024 = 1,078.
 */
#include "devsync/olepicture/bitmap_file_header.h"

#include "platform/framework/little_endian.h"
#include "torvek/shared/dib.h"

namespace devsync {

std::array<uint8_t, 14> MakeBitmapFileHeader(std::span<const uint8_t> dib, uint32_t fileSize) {
    constexpr uint32_t kFileHeaderSize = 14;
    const uint64_t palette = torvek::DIBPaletteSize(dib).value_or(0);
    std::array<uint8_t, 14> header{};
    header[0] = 'B';
    header[1] = 'M';
    framework::writeU32LE(header.data() + 2, fileSize);
    framework::writeU32LE(header.data() + 10, static_cast<uint32_t>(kFileHeaderSize + torvek::kDibInfoHeaderSize + palette));
    return header;
}

}  // namespace devsync
