// Picture field of an older spot database record (little-endian):
//   offset  size  content
//   0       2     number of pictures
//   2       ...   the pictures, each: 24 bytes not read, then a picture record
// Picture record:
//   0       4     record size in bytes, this head included
//   4       4     width in pixels
//   8       4     height in pixels (negative: rows top-down)
//   12      2     bits per pixel
//   14      2     kind: "BM" bitmap, "JP" JPEG; any other kind is skipped by its size
//   16      4     not read
//   20      4     number of palette colours
//   24      4     not read
//   28      ...   bitmap: colour table (4 bytes a colour) and rows; JPEG: the JPEG file
// Bitmap file made of a record (little-endian):
//   0   2  "BM"          2  4  file size          6  4  0
//   10  4  pixel offset (54 + 4 × colours, or 54 plus the table of a paletted JPEG image)
//   14  40 information header: size 40, width, height, planes 1, bits, compression 0,
//          image size 0, resolutions 0, colours used, colours important 0
//   54  ...  colour table and rows
// Every size above is checked against the bytes there: a record that runs past the field ends the
// field (corrupt), a bitmap whose palette or rows do not fit its record leaves its slot empty.
#include "recgrid/spf/spf_picture_field.h"

#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"
#include "reclib/olefield/ole_field.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <cstdlib>

namespace recgrid {

namespace {

using framework::readI32LE;
using framework::readU16LE;
using framework::readU32LE;
using framework::writeI32LE;
using framework::writeU16LE;
using framework::writeU32LE;

constexpr size_t kSkippedBeforeRecord = 24;
constexpr size_t kRecordHead = 28;
constexpr size_t kFileHeader = framework::kBitmapFileHeaderSize;
constexpr size_t kOleFieldPadding = 32;

bool isBitmapDepth(unsigned bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::vector<uint8_t> bitmapFile(int32_t width, int32_t height, uint16_t bits, uint32_t colours,
                                std::span<const uint8_t> tableAndRows) {
    std::vector<uint8_t> file(kFileHeader + framework::kBitmapInfoHeaderSize + tableAndRows.size());
    framework::writeBitmapFileHeader(file.data(), static_cast<uint32_t>(file.size()),
                                     static_cast<uint32_t>(kFileHeader + framework::kBitmapInfoHeaderSize + 4 * colours));
    uint8_t* info = file.data() + kFileHeader;
    writeU32LE(info, framework::kBitmapInfoHeaderSize);
    writeI32LE(info + 4, width);
    writeI32LE(info + 8, height);
    writeU16LE(info + 12, 1);
    writeU16LE(info + 14, bits);
    writeU32LE(info + 32, colours);
    std::copy(tableAndRows.begin(), tableAndRows.end(), file.begin() + kFileHeader + framework::kBitmapInfoHeaderSize);
    return file;
}

}  // namespace

std::optional<std::vector<uint8_t>> BitmapFileOfSpfRecord(std::span<const uint8_t> record) {
    if (record.size() < kRecordHead) return std::nullopt;
    const int32_t width = readI32LE(record.data() + 4);
    const int32_t height = readI32LE(record.data() + 8);
    const uint16_t bits = readU16LE(record.data() + 12);
    const uint32_t colours = readU32LE(record.data() + 20);
    const std::span<const uint8_t> body = record.subspan(kRecordHead);
    if (width <= 0 || height == 0 || height == INT32_MIN || !isBitmapDepth(bits)) return std::nullopt;
    if (colours > 256 || uint64_t{colours} * 4 > body.size()) return std::nullopt;
    const uint64_t rows = framework::bitmapRowBytes(static_cast<uint64_t>(width), bits) * static_cast<uint64_t>(std::abs(height));
    if (rows > body.size() - uint64_t{colours} * 4) return std::nullopt;
    return bitmapFile(width, height, bits, colours, body);
}

std::optional<std::vector<uint8_t>> BitmapFileOfJpeg(std::span<const uint8_t> jpeg) {
    const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()), "JPG");
    if (decoded.isNull()) return std::nullopt;
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    const size_t stride = framework::bitmapRowBytes(static_cast<uint64_t>(width), 24);
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
    // Bottom-up rows of blue, green, red.
    for (int y = 0; y < height; ++y) {
        const uchar* src = rgb.constScanLine(height - 1 - y);
        uint8_t* dst = rows.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return bitmapFile(width, height, 24, 0, rows);
}

SpfPictures ConvertSpfPictureField(std::span<const uint8_t> field) {
    SpfPictures result;
    if (field.size() < 2) {
        result.corrupt = !field.empty();
        return result;
    }
    const uint16_t count = readU16LE(field.data());
    result.values.resize(count);
    size_t at = 2;
    for (uint16_t i = 0; i < count; ++i) {
        if (field.size() - at < kSkippedBeforeRecord + kRecordHead) {
            result.corrupt = true;
            break;
        }
        at += kSkippedBeforeRecord;
        const uint32_t size = readU32LE(field.data() + at);
        if (size < kRecordHead || size > field.size() - at) {
            result.corrupt = true;
            break;
        }
        const std::span<const uint8_t> record = field.subspan(at, size);
        at += size;
        std::optional<std::vector<uint8_t>> file;
        if (record[14] == 'B' && record[15] == 'M') {
            file = BitmapFileOfSpfRecord(record);
        } else if (record[14] == 'J' && record[15] == 'P') {
            file = BitmapFileOfJpeg(record.subspan(kRecordHead));
        }
        if (file) result.values[i] = olefield::MakePictureField(*file, {.padTo = kOleFieldPadding});
    }
    return result;
}

}  // namespace recgrid
