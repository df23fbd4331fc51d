// Fuzz entry for the byte converters of the older spot database reader: the first byte picks the
// converter (even: a record's picture field, odd: a kind's icon bitmap), the other bytes are what
// the engine hands over. A picture field gives one slot per picture it counts; every value made is
// an embedded picture whose bitmap file lies inside it (padded to 32 bytes), says its own size
// and, for a bitmap record, keeps the record's width, height and depth (a JPEG is decoded to the
// same size it had). An icon, when made, has exactly the size of its table and rows and decodes as
// an icon of the old width and height. Anything else aborts the run. make_corpus.py writes the
// seeds.
#include "recgrid/spf/spf_icon.h"
#include "recgrid/spf/spf_picture_field.h"

#include "geostore/tests/gui_application.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/little_endian.h"
#include "reclib/olefield/ole_field.h"

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using framework::readI32LE;
using framework::readU16LE;
using framework::readU32LE;

void check(bool ok) {
    if (!ok) std::abort();
}

// The bitmap file of a value the converter made; aborts when the value does not hold one.
std::span<const uint8_t> bitmapFileOf(const std::vector<uint8_t>& value) {
    const auto header = olefield::ReadObjectHeader(value);
    check(header && olefield::IsPictureHeader(*header));
    const auto span = olefield::LocatePictureBitmapFile(value, header->headerSize);
    check(span.has_value() && span->offset + span->size <= value.size());
    const std::span<const uint8_t> file(value.data() + span->offset, span->size);
    check(file.size() >= framework::kBitmapFileHeaderSize + framework::kBitmapInfoHeaderSize);
    // The file is zero-padded to whole 32 bytes, as the older engine stored it.
    const uint32_t fileSize = readU32LE(file.data() + 2);
    check(file[0] == 'B' && file[1] == 'M' && fileSize <= file.size() && file.size() - fileSize < 32);
    check(readU32LE(file.data() + 10) <= fileSize);
    return file.first(fileSize);
}

void pictureField(std::span<const uint8_t> field) {
    const recgrid::SpfPictures pictures = recgrid::ConvertSpfPictureField(field);
    check(pictures.values.size() == (field.size() < 2 ? 0u : readU16LE(field.data())));
    // Walk the records as the layout lays them out, to know what each slot came from.
    std::size_t at = 2;
    for (const auto& value : pictures.values) {
        if (field.size() < at + 24 + 28) {
            check(!value && pictures.corrupt);
            at = field.size();
            continue;
        }
        at += 24;
        const uint32_t size = readU32LE(field.data() + at);
        if (size < 28 || size > field.size() - at) {
            check(!value && pictures.corrupt);
            at = field.size();
            continue;
        }
        const std::span<const uint8_t> record = field.subspan(at, size);
        at += size;
        if (!value) continue;
        const std::span<const uint8_t> file = bitmapFileOf(*value);
        const uint8_t* info = file.data() + framework::kBitmapFileHeaderSize;
        if (record[14] == 'B' && record[15] == 'M') {
            check(readI32LE(info + 4) == readI32LE(record.data() + 4) && readI32LE(info + 8) == readI32LE(record.data() + 8));
            check(readU16LE(info + 14) == readU16LE(record.data() + 12));
        } else {
            check(record[14] == 'J' && record[15] == 'P');
            const std::span<const uint8_t> jpeg = record.subspan(28);
            const QImage decoded = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
            check(!decoded.isNull() && readI32LE(info + 4) == decoded.width() && readI32LE(info + 8) == decoded.height());
            check(readU16LE(info + 14) == 24);
        }
    }
}

void icon(std::span<const uint8_t> bytes) {
    const auto packed = recgrid::PackedIconOfSpfIcon(bytes);
    if (!packed) return;
    const unsigned width = bytes[0], height = bytes[1], bits = bytes[2], colours = bytes[3];
    const std::size_t table = 4 * std::size_t{colours};
    const std::size_t rows = framework::bitmapRowBytes(width, bits) * height + framework::bitmapRowBytes(width, 1) * height;
    check(packed->size() == framework::kBitmapInfoHeaderSize + table + rows);
    check(readI32LE(packed->data() + 4) == static_cast<int32_t>(width) &&
          readI32LE(packed->data() + 8) == static_cast<int32_t>(2 * height));
    // An icon whose table is the one its depth calls for is an icon the decoder takes whole.
    if (colours == (bits <= 8 ? 1u << bits : 0u)) {
        const QImage image = com::imageOfIconResource(*packed);
        check(!image.isNull() && image.width() == static_cast<int>(width) && image.height() == static_cast<int>(height));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    geostore_testing::ensureGuiApplication("spf_bytes_fuzz");
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1)
        icon(bytes);
    else
        pictureField(bytes);
    return 0;
}
