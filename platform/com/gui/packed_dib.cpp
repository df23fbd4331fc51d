// Packed device-independent bitmap, little-endian. Two header forms, told apart by their first field:
//
//   Information header (40 bytes; the later 52- to 124-byte forms add fields after byte 40, unread here)
//   offset size  field
//   0      4     header size: 40 to 124
//   4      4     width in pixels, > 0
//   8      4     height in pixels, signed: > 0 rows bottom-up, < 0 rows top-down
//   12     2     planes (1; not read)
//   14     2     bits per pixel: 1, 4, 8 (indexed), 16, 24, 32
//   16     4     compression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields
//   20     4     bytes of the compressed rows (read for RLE only)
//   24     8     resolution (not read)
//   32     4     colours used: table entries; 0 = 2^bits for 1 to 8 bits, no table above; at most 256
//   36     4     important colours (not read)
//
//   Core header (12 bytes)
//   0      4     header size: 12
//   4      2     width in pixels
//   6      2     height in pixels, rows bottom-up
//   8      2     planes (not read)
//   10     2     bits per pixel
//
//   Then, with the 40-byte header and bit fields, three 4-byte colour masks; the colour table (4 bytes
//   an entry: blue, green, red, 0; 3 bytes with the core header); the rows, each padded to 4 bytes
//   ((width * bits + 31) / 32 * 4 bytes), or the compressed rows.
//
// Every count and size is checked against the bytes here; the pixels are then decoded by the image
// library's bitmap-file reader, with the 14-byte file header put in front.
#include "platform/com/gui/packed_dib.h"

#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <vector>

namespace com {

QImage imageOfPackedDib(std::span<const uint8_t> dib) {
    if (dib.size() < 12) return QImage();
    const uint32_t headerSize = framework::readU32LE(dib.data() + 0);
    uint64_t width = 0, rows = 0;
    uint32_t bits = 0, compression = 0, imageSize = 0, colors = 0, entry = 4;
    if (headerSize == 12) {
        width = framework::readU16LE(dib.data() + 4);
        rows = framework::readU16LE(dib.data() + 6);
        bits = framework::readU16LE(dib.data() + 10);
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= headerSize) {
        const int32_t w = framework::readI32LE(dib.data() + 4);
        const int32_t h = framework::readI32LE(dib.data() + 8);
        if (w <= 0 || h == 0 || h == INT32_MIN) return QImage();
        width = static_cast<uint64_t>(w);
        rows = static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
        bits = framework::readU16LE(dib.data() + 14);
        compression = framework::readU32LE(dib.data() + 16);
        imageSize = framework::readU32LE(dib.data() + 20);
        colors = framework::readU32LE(dib.data() + 32);
    } else {
        return QImage();
    }
    if (width == 0 || rows == 0) return QImage();
    if (colors == 0) colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (colors > 256) return QImage();
    uint64_t offset = uint64_t{headerSize} + uint64_t{colors} * entry;
    if (compression == 3 && headerSize == 40) offset += 12;
    const uint64_t rowBytes = framework::bitmapRowBytes(width, bits);
    const uint64_t pixels = (compression == 1 || compression == 2) ? imageSize : rowBytes * rows;
    if (offset > dib.size() || pixels > dib.size() - offset) return QImage();
    // The bitmap file header in front makes it a file the image readers know.
    constexpr size_t kHeader = framework::kBitmapFileHeaderSize;
    std::vector<uint8_t> file(kHeader + dib.size());
    framework::writeBitmapFileHeader(file.data(), static_cast<uint32_t>(kHeader + dib.size()),
                                     static_cast<uint32_t>(kHeader + offset));
    std::copy(dib.begin(), dib.end(), file.begin() + kHeader);
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return QImage();
    return image;
}

}  // namespace com
