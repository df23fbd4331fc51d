// Icon bitmap of an older spot database kind:
//   offset  size  content
//   0       1     width in pixels
//   1       1     height in pixels
//   2       1     bits per pixel (1, 4, 8, 24 or 32)
//   3       1     number of colours
//   4       8     not read
//   12      4 × colours      colour table, red first, fourth byte kept
//   then    height × (width + 31) / 32 × 4          AND mask rows
//   then    height × (bits × width + 31) / 32 × 4   colour rows
// Packed icon image built of it:
//   0       40    information header: size 40, width, height × 2 (colour and mask images), planes 1,
//                 bits, compression 0, image size = byte size - 12 - 4 × colours, other fields 0
//   40      4 × colours      colour table, red and blue swapped
//   then    the colour rows, then the AND mask rows
// Every size is checked against the bytes: an icon whose table or rows run past them gives none.
#include "recgrid/spf/spf_icon.h"

#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"

namespace recgrid {

namespace {
constexpr size_t kIconHead = 12;
}  // namespace

std::optional<std::vector<uint8_t>> PackedIconOfSpfIcon(std::span<const uint8_t> icon) {
    if (icon.size() < kIconHead) return std::nullopt;
    const unsigned width = icon[0], height = icon[1], bits = icon[2], colours = icon[3];
    if (width == 0 || height == 0) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    const size_t table = 4 * size_t{colours};
    const size_t mask = framework::bitmapRowBytes(width, 1) * height;
    const size_t image = framework::bitmapRowBytes(width, bits) * height;
    if (kIconHead + table + mask + image > icon.size()) return std::nullopt;

    std::vector<uint8_t> packed(framework::kBitmapInfoHeaderSize + table + image + mask);
    uint8_t* p = packed.data();
    framework::writeU32LE(p, framework::kBitmapInfoHeaderSize);
    framework::writeI32LE(p + 4, static_cast<int32_t>(width));
    framework::writeI32LE(p + 8, static_cast<int32_t>(height * 2));
    framework::writeU16LE(p + 12, 1);
    framework::writeU16LE(p + 14, static_cast<uint16_t>(bits));
    framework::writeU32LE(p + 20, static_cast<uint32_t>(icon.size() - kIconHead - table));
    const uint8_t* colourTable = icon.data() + kIconHead;
    for (size_t c = 0; c < colours; ++c) {
        p[framework::kBitmapInfoHeaderSize + 4 * c] = colourTable[4 * c + 2];
        p[framework::kBitmapInfoHeaderSize + 4 * c + 1] = colourTable[4 * c + 1];
        p[framework::kBitmapInfoHeaderSize + 4 * c + 2] = colourTable[4 * c];
        p[framework::kBitmapInfoHeaderSize + 4 * c + 3] = colourTable[4 * c + 3];
    }
    const uint8_t* maskRows = colourTable + table;
    const uint8_t* colourRows = maskRows + mask;
    std::copy(colourRows, colourRows + image, p + framework::kBitmapInfoHeaderSize + table);
    std::copy(maskRows, maskRows + mask, p + framework::kBitmapInfoHeaderSize + table + image);
    return packed;
}

}  // namespace recgrid
