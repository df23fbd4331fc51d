// Icon resource image, little-endian (one image of an icon group, one image of an icon file):
//
//   offset          size   field
//   0               4      header size: 40
//   4               4      width w in pixels: 1 to 256
//   8               4      height of the colour and the mask bitmap together: 2 * h, h from 1 to 256
//   12              2      planes (not read)
//   14              2      bits per pixel b of the colour bitmap: 1, 4, 8, 24 or 32
//   16              4      compression: 0 (none) only
//   20              4      image size (not read: the rows are counted from w, h and b)
//   24              8      resolution (not read)
//   32              4      colours used n: at b <= 8, 0 means 2^b and more than 2^b is damage;
//                          at b > 8 a table of at most 256 entries that nothing indexes
//   36              4      important colours (not read)
//   40              4 * n  colour table, an entry blue, green, red, 0
//   40 + 4n         h * C  colour rows bottom-up, C = (w * b + 31) / 32 * 4 bytes: indices into the
//                          table (bit 7 / the high nibble leftmost), or blue, green, red at 24 bits,
//                          blue, green, red, alpha at 32 bits
//   then            h * M  mask rows bottom-up, M = (w + 31) / 32 * 4 bytes, bit 7 leftmost:
//                          1 = transparent (the colour pixel is not shown), 0 = the colour pixel
//   then            -      nothing: the image ends with the mask
//
// A 32 x 32 image of 16 colours is 40 + 64 + 512 + 128 = 744 bytes. At 32 bits the alpha bytes give
// the transparency when any of them is not 0; an image whose alpha bytes are all 0 was written
// before alpha existed, and its mask gives the transparency. Requiring the bytes to end with the mask
// is what catches a height that is not doubled: its rows would otherwise be read half as colour,
// half as mask.
//
// Icon file, little-endian:
//
//   offset          size   field
//   0               2      reserved: 0
//   2               2      type: 1 icon (2, a cursor, is refused)
//   4               2      count k of images: at least 1
//   6               16 * k directory entries:
//                            0  1  width (0 = 256)      1  1  height (0 = 256)
//                            2  1  colour count         3  1  reserved
//                            4  2  planes               6  2  bits per pixel
//                            8  4  bytes of the image  12  4  offset of the image from the file's
//                                                               start, after the directory
//                          (the sizes and depths are not read: each image's own header counts)
//   offset of an entry     the image: an icon resource image (above) or a PNG file (its sides read
//                          from its header before it is decoded)
//
// Only the first image is read. Every count and offset is checked against the bytes before use.
//
// A database keeps an icon as the bytes after its file's directory: the first image, then any
// further images of the file. Reading such bytes takes the first image when what follows it starts
// another image (a header of 40 or a PNG signature), and ignores the rest.
#include "platform/com/gui/icon_resource.h"

#include "platform/framework/big_endian.h"
#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <array>
#include <optional>

namespace com {
namespace {

constexpr std::size_t kInfoHeaderSize = framework::kBitmapInfoHeaderSize;
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconDirEntrySize = 16;
constexpr uint16_t kIconFileType = 1;
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool bitAt(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// Where the parts of an icon resource image lie, read from its header.
struct ResourceLayout {
    int width = 0;
    int height = 0;
    uint32_t bits = 0;
    uint32_t colours = 0;
    std::size_t colourRow = 0;
    std::size_t maskRow = 0;
    std::size_t colourAt = 0;
    std::size_t maskAt = 0;
    std::size_t end = 0;  // the byte after the mask
};

// The layout when the header is sound and the colour table fits; the rows are not checked here.
std::optional<ResourceLayout> layoutOf(std::span<const uint8_t> bytes) {
    if (bytes.size() < kInfoHeaderSize || framework::readU32LE(bytes.data() + 0) != kInfoHeaderSize) return std::nullopt;
    const int32_t width = framework::readI32LE(bytes.data() + 4);
    const int32_t doubled = framework::readI32LE(bytes.data() + 8);
    const uint32_t bits = framework::readU16LE(bytes.data() + 14);
    if (width < 1 || width > kMaxIconSide) return std::nullopt;
    if (doubled < 2 || doubled % 2 != 0 || doubled / 2 > kMaxIconSide) return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    if (framework::readU32LE(bytes.data() + 16) != 0) return std::nullopt;
    ResourceLayout l;
    l.width = width;
    l.height = doubled / 2;
    l.bits = bits;
    l.colours = framework::readU32LE(bytes.data() + 32);
    if (bits <= 8) {
        if (l.colours == 0) l.colours = 1u << bits;
        if (l.colours > (1u << bits)) return std::nullopt;
    } else if (l.colours > 256) {
        return std::nullopt;
    }
    // The sides are at most 256, so none of these products can overflow.
    l.colourRow = framework::bitmapRowBytes(width, bits);
    l.maskRow = framework::bitmapRowBytes(width, 1);
    l.colourAt = kInfoHeaderSize + std::size_t{l.colours} * 4;
    l.maskAt = l.colourAt + l.colourRow * static_cast<std::size_t>(l.height);
    l.end = l.maskAt + l.maskRow * static_cast<std::size_t>(l.height);
    return l;
}

QImage decode(std::span<const uint8_t> bytes, const ResourceLayout& l) {
    const int width = l.width;
    const int height = l.height;
    const uint32_t bits = l.bits;
    const uint32_t colours = l.colours;
    const std::size_t colourRow = l.colourRow;
    const std::size_t maskRow = l.maskRow;
    const std::size_t colourAt = l.colourAt;
    const std::size_t maskAt = l.maskAt;
    std::vector<QRgb> table(bits <= 8 ? colours : 0);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const uint8_t* e = bytes.data() + kInfoHeaderSize + 4 * i;
        table[i] = qRgb(e[2], e[1], e[0]);
    }
    bool alpha = false;
    if (bits == 32)
        for (int r = 0; r < height && !alpha; ++r)
            for (int x = 0; x < width && !alpha; ++x)
                alpha = bytes[colourAt + static_cast<std::size_t>(r) * colourRow + 4 * static_cast<std::size_t>(x) + 3] != 0;

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return QImage();
    for (int y = 0; y < height; ++y) {
        const std::size_t fromBottom = static_cast<std::size_t>(height - 1 - y);
        const uint8_t* c = bytes.data() + colourAt + fromBottom * colourRow;
        const uint8_t* m = bytes.data() + maskAt + fromBottom * maskRow;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const unsigned index = bits == 8   ? c[x]
                                       : bits == 4 ? (c[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F
                                                   : static_cast<unsigned>(bitAt(c, x));
                // An index past a short table has no colour: black, as the table's missing entries.
                pixel = index < table.size() ? table[index] : qRgb(0, 0, 0);
                break;
            }
            case 24: pixel = qRgb(c[3 * x + 2], c[3 * x + 1], c[3 * x]); break;
            default: pixel = qRgba(c[4 * x + 2], c[4 * x + 1], c[4 * x], alpha ? c[4 * x + 3] : 255); break;
            }
            const bool clear = alpha ? qAlpha(pixel) == 0 : bitAt(m, x);
            out[x] = clear ? qRgba(0, 0, 0, 0) : pixel;
        }
    }
    return image;
}

}  // namespace

QImage imageOfIconResource(std::span<const uint8_t> bytes) {
    const std::optional<ResourceLayout> layout = layoutOf(bytes);
    if (!layout || layout->end != bytes.size()) return QImage();
    return decode(bytes, *layout);
}

QImage imageOfStoredIcon(std::span<const uint8_t> bytes) {
    const std::optional<ResourceLayout> layout = layoutOf(bytes);
    if (!layout || layout->end > bytes.size()) return QImage();
    // What follows must be the next image, so a height that is not doubled is still caught: its
    // first image would end half-way through the rows.
    const auto rest = bytes.subspan(layout->end);
    const bool nextIsImage =
        rest.empty() ||
        (rest.size() >= kInfoHeaderSize && framework::readU32LE(rest.data()) == kInfoHeaderSize) ||
        (rest.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), rest.begin()));
    if (!nextIsImage) return QImage();
    return decode(bytes.first(layout->end), *layout);
}

QImage imageOfIconFile(std::span<const uint8_t> bytes) {
    if (bytes.size() < kIconDirSize || framework::readU16LE(bytes.data() + 0) != 0 || framework::readU16LE(bytes.data() + 2) != kIconFileType) return QImage();
    const std::size_t count = framework::readU16LE(bytes.data() + 4);
    const std::size_t directoryEnd = kIconDirSize + count * kIconDirEntrySize;
    if (count == 0 || directoryEnd > bytes.size()) return QImage();
    const uint64_t size = framework::readU32LE(bytes.data() + kIconDirSize + 8);
    const uint64_t offset = framework::readU32LE(bytes.data() + kIconDirSize + 12);
    if (offset < directoryEnd || offset > bytes.size() || size > bytes.size() - offset) return QImage();
    const auto image = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    if (image.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin())) {
        // The sides from the PNG header (big-endian, bytes 16 and 20) before anything is decoded.
        if (image.size() < 24) return QImage();
        const auto be32 = [&](std::size_t at) { return framework::readU32BE(image.data() + at); };
        if (be32(16) > kMaxIconSide || be32(20) > kMaxIconSide) return QImage();
        QImage png;
        if (!png.loadFromData(image.data(), static_cast<int>(image.size()), "PNG")) return QImage();
        if (png.width() > kMaxIconSide || png.height() > kMaxIconSide) return QImage();
        return png.convertToFormat(QImage::Format_ARGB32);
    }
    return imageOfIconResource(image);
}

std::vector<uint8_t> iconFileOf(const QImage& source) {
    if (source.isNull() || source.width() > kMaxIconSide || source.height() > kMaxIconSide) return {};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    const std::size_t colourRow = width * 4;
    const std::size_t maskRow = framework::bitmapRowBytes(width, 1);
    const std::size_t imageSize = kInfoHeaderSize + (colourRow + maskRow) * height;
    const std::size_t imageAt = kIconDirSize + kIconDirEntrySize;
    std::vector<uint8_t> file(imageAt + imageSize, 0);
    const std::span<uint8_t> b(file);
    framework::writeU16LE(b.data() + 2, kIconFileType);
    framework::writeU16LE(b.data() + 4, 1);
    b[6] = static_cast<uint8_t>(width % 256);  // 256 is written as 0
    b[7] = static_cast<uint8_t>(height % 256);
    framework::writeU16LE(b.data() + 6 + 4, 1);
    framework::writeU16LE(b.data() + 6 + 6, 32);
    framework::writeU32LE(b.data() + 6 + 8, static_cast<uint32_t>(imageSize));
    framework::writeU32LE(b.data() + 6 + 12, static_cast<uint32_t>(imageAt));
    const auto header = b.subspan(imageAt);
    framework::writeU32LE(header.data() + 0, kInfoHeaderSize);
    framework::writeU32LE(header.data() + 4, static_cast<uint32_t>(width));
    framework::writeU32LE(header.data() + 8, static_cast<uint32_t>(2 * height));
    framework::writeU16LE(header.data() + 12, 1);
    framework::writeU16LE(header.data() + 14, 32);
    framework::writeU32LE(header.data() + 20, static_cast<uint32_t>((colourRow + maskRow) * height));
    uint8_t* colour = header.data() + kInfoHeaderSize;
    uint8_t* mask = colour + colourRow * height;
    for (std::size_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        uint8_t* c = colour + (height - 1 - y) * colourRow;
        uint8_t* m = mask + (height - 1 - y) * maskRow;
        for (std::size_t x = 0; x < width; ++x) {
            c[4 * x] = static_cast<uint8_t>(qBlue(in[x]));
            c[4 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
            c[4 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
            c[4 * x + 3] = static_cast<uint8_t>(qAlpha(in[x]));
            if (qAlpha(in[x]) == 0) m[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return file;
}

}  // namespace com
