/*
 * Turns one stored raster into 320 x 240 palette indexes, and fetches the stored bytes through the
 * map control. DecodeRasterBlock splits the tag into its first letter, which tells the row order,
 * and the other three, which pick the coding; it decodes into a scratch buffer and copies out only
 * on success. The RasterDecoder must have the raster's class set beforehand, since its map applies
 * to all kinds and its mask to the run code. TKRasterBlock only reads bytes and remembers where
 * the last read went.
 */
#include "geofetch/tkcontrol/raster_block.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

using geostore::tagBE;

namespace {

constexpr uint8_t kJfifHead[13] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x00};

void reverseRows(uint8_t* pixels) {
    // Swaps rows from both ends towards the middle; the height of 240 is even, so no row is left
    // over.
    for (int r = 0; r < kRasterHeight / 2; ++r) {
        std::swap_ranges(pixels + r * kRasterWidth, pixels + (r + 1) * kRasterWidth,
                         pixels + (kRasterHeight - 1 - r) * kRasterWidth);
    }
}

// Run and difference code; false when the code ends before every pixel is written.
bool decodeRunCode(const uint8_t* data, size_t size, const uint8_t* map, uint8_t mask, uint8_t* out) {
    if (size < 1) return false;
    // The first byte is both the starting value and the first pixel, and is taken without the
    // mask.
    uint8_t v = data[0];
    int written = 0;
    out[written++] = map[v];
    auto put = [&](int difference) {
        // The mask makes the running value wrap: with mask 0x0F, value 14 and difference 3 give 17
        // & 15 = 1. The map is applied only on output, so differences work on unmapped values.
        v = static_cast<uint8_t>((v + difference) & mask);
        // A code can stand for many pixels and the loop tests the count only between codes, so
        // pixels past the last one are dropped here.
        if (written < kRasterPixels) out[written++] = map[v];
    };
    for (size_t i = 1; i < size && written < kRasterPixels; ++i) {
        const uint8_t c = data[i];
        if (c >= 0x80) {
            // 0x80 writes no pixel and only resets the value; 0x83 repeats the current value three
            // times.
            if (c == 0x80) {
                v = 0;
            } else {
                for (int k = 0; k < c - 0x80; ++k) put(0);
            }
        } else if (c >= 0x60) {
            // The differences d and 32 - d add up to 32, which a mask of five bits or fewer turns
            // into 0, so the value returns to where it was. With value 4 and mask 0x0F, code 0x63
            // writes 7, 7, 7, 4.
            const int d = c - 0x60;
            put(d);
            put(0);
            put(0);
            put(32 - d);
        } else if (c >= 0x20 && c < 0x40) {
            // The same detour one pixel wide: 0x23 writes 7, 4 from value 4.
            const int d = c - 0x20;
            put(d);
            put(32 - d);
        } else if (c >= 0x40) {
            // Two pixels wide: 0x43 writes 7, 7, 4. This test relies on codes from 0x60 up having
            // been taken above.
            const int d = c - 0x40;
            put(d);
            put(0);
            put(32 - d);
        } else {
            put(c);
        }
    }
    // Code left over after the last pixel is ignored; only too few pixels count as failure.
    return written == kRasterPixels;
}

// 320 x 240 bytes of 8-bit values, bottom row first; false when the picture does not load or
// has another size.
bool loadPicture(const QByteArray& bytes, const char* format, std::vector<uint8_t>& values) {
    QImage image;
    if (!image.loadFromData(bytes, format)) return false;
    if (image.width() != kRasterWidth || image.height() != kRasterHeight) return false;
    // Both formats hold one byte per pixel, so their lines can be copied as values. For an indexed
    // picture these are the palette indexes, and its own colours are not used.
    if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Grayscale8) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    }
    values.resize(kRasterPixels);
    size_t p = 0;
    // QImage counts lines from the top, so copying starts at the last line to give the bottom row
    // first.
    for (int row = kRasterHeight - 1; row >= 0; --row) {
        const uchar* line = image.constScanLine(row);
        std::memcpy(values.data() + p, line, kRasterWidth);
        p += kRasterWidth;
    }
    return true;
}

}  // namespace

RasterDecoder::RasterDecoder() {
    for (int i = 0; i < 256; ++i) map_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

void RasterDecoder::opSetRasterClass(const TKControl& control, int rasterClass) {
    opSetColorMap(control.opGetColorTable(rasterClass));
    opSetColorMask(control.opGetColorMask(rasterClass));
}

void RasterDecoder::opSetColorMap(const uint8_t* map256) {
    if (map256 == nullptr) {
        for (int i = 0; i < 256; ++i) map_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    } else {
        std::copy(map256, map256 + 256, map_.begin());
    }
}

uint8_t* DecodeRasterBlock(const RasterDecoder& decoder, int size, const uint8_t* data, uint8_t* pixels) {
    // Five bytes are the tag and at least one data byte, which the single-value kinds read without
    // a further check.
    if (data == nullptr || pixels == nullptr || size < 5) return nullptr;
    const uint8_t* map = decoder.opGetColorMap();
    const uint32_t tag = geostore::readU32BE(data);
    const uint8_t* body = data + 4;
    const size_t bodySize = static_cast<size_t>(size) - 4;
    const uint8_t first = static_cast<uint8_t>(tag >> 24);
    if (first != 'R' && first != 'N') return nullptr;
    const bool reversed = first == 'N';
    // Decode into a scratch area first: a raster that fails leaves the pixels as they were.
    std::vector<uint8_t> out(kRasterPixels);
    switch (tag & 0x00FFFFFFu) {
    case tagBE("_BM4") & 0x00FFFFFFu:
        if (bodySize < kRasterPixels / 2) return nullptr;
        for (int i = 0; i < kRasterPixels / 2; ++i) {
            out[static_cast<size_t>(2 * i)] = map[body[i] >> 4];
            out[static_cast<size_t>(2 * i + 1)] = map[body[i] & 0x0F];
        }
        break;
    case tagBE("_BM8") & 0x00FFFFFFu:
        if (bodySize < kRasterPixels) return nullptr;
        for (int i = 0; i < kRasterPixels; ++i) out[static_cast<size_t>(i)] = map[body[i]];
        break;
    case tagBE("_BMM") & 0x00FFFFFFu:
        if (!decodeRunCode(body, bodySize, map, decoder.opGetColorMask(), out.data())) return nullptr;
        break;
    case tagBE("_CRL") & 0x00FFFFFFu:
    case tagBE("_CLR") & 0x00FFFFFFu:
        std::fill(out.begin(), out.end(), map[body[0]]);
        break;
    case tagBE("_JPG") & 0x00FFFFFFu: {
        if (bodySize < sizeof kJfifHead) return nullptr;
        QByteArray picture(reinterpret_cast<const char*>(body), static_cast<qsizetype>(bodySize));
        // The head overwrites the first 13 bytes of the body instead of being put before them. The
        // array is a copy, so the caller's data stays unchanged.
        std::memcpy(picture.data(), kJfifHead, sizeof kJfifHead);
        std::vector<uint8_t> values;
        if (!loadPicture(picture, "JPEG", values)) return nullptr;
        for (int i = 0; i < kRasterPixels; ++i) {
            // Grey 204 gives index 3; anything below 201 gives 0 and anything above 216 gives 15,
            // so values shifted by lossy JPEG coding stay within the 16 indexes.
            const int index = std::clamp(static_cast<int>(values[static_cast<size_t>(i)]) - 201, 0, 15);
            out[static_cast<size_t>(i)] = map[index];
        }
        break;
    }
    case tagBE("_PNG") & 0x00FFFFFFu: {
        std::vector<uint8_t> values;
        if (!loadPicture(QByteArray(reinterpret_cast<const char*>(body), static_cast<qsizetype>(bodySize)), "PNG", values)) {
            return nullptr;
        }
        for (int i = 0; i < kRasterPixels; ++i) out[static_cast<size_t>(i)] = map[values[static_cast<size_t>(i)]];
        break;
    }
    default:
        return nullptr;
    }
    const uint32_t kind = tag & 0x00FFFFFFu;
    // Pictures already left loadPicture bottom row first, and a single value has no row order, so
    // only these three kinds are turned.
    if (reversed && (kind == (tagBE("_BM4") & 0x00FFFFFFu) || kind == (tagBE("_BM8") & 0x00FFFFFFu) ||
                     kind == (tagBE("_BMM") & 0x00FFFFFFu))) {
        reverseRows(out.data());
    }
    std::memcpy(pixels, out.data(), kRasterPixels);
    return pixels;
}

int32_t TKRasterBlock::opGetBlockSize(const CTKUnitCode& unit, int index, int rasterClass) {
    return control_ == nullptr ? 0 : control_->opSetCurrentToRaster(unit, index, rasterClass);
}

int32_t TKRasterBlock::opReadDataBlock(const CTKUnitCode& unit, int index, int rasterClass, int32_t size,
                                       uint8_t* buffer) {
    if (control_ == nullptr || buffer == nullptr || size <= 0) return 0;
    // The raster must be made current first, because the read call names no unit. On an early
    // return the last size and buffer stay those of the previous read.
    if (control_->opSetCurrentToRaster(unit, index, rasterClass) <= 0) return 0;
    buffer_ = buffer;
    size_ = control_->opReadDataBlock(buffer, static_cast<int>(size));
    return size_;
}
