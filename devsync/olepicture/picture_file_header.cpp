/*
 * Leaves the layout to the framework's header writer and supplies the pixel offset, with the
 * colour table counted as 0 bytes when its size cannot be determined.
 */
#include "devsync/olepicture/picture_file_header.h"

#include "programkit/dib.h"

namespace devsync {

std::array<uint8_t, framework::kBitmapFileHeaderSize> MakeBitmapFileHeader(std::span<const uint8_t> dib,
                                                                           uint32_t fileSize) {
    const uint64_t palette = torvek::DIBPaletteSize(dib).value_or(0);
    return framework::bitmapFileHeader(
        fileSize, static_cast<uint32_t>(framework::kBitmapFileHeaderSize + torvek::kDibInfoHeaderSize + palette));
}

}  // namespace devsync
