#pragma once
// Rasters of the map files and their decoder.
//
// Raster data (as read for one raster):
//   0    4    kind tag, big-endian
//   4         the kind's data:
//     "RBM4"/"NBM4"   38,400 bytes, two pixels a byte, high nibble first
//     "RBM8"/"NBM8"   76,800 bytes, one pixel a byte
//     "RBMM"/"NBMM"   run and difference code (first byte the running value, then codes)
//     "RCRL"/"RCLR"/"NCRL"/"NCLR"   one byte: every pixel
//     "RJPG"/"NJPG"   a JPEG picture whose first 13 bytes are not stored (a JFIF head is put
//                     in their place); grey levels 201-216 carry the values 0-15
//     "RPNG"/"NPNG"   a PNG picture of 8-bit values
// Every kind gives 320 x 240 pixels of 8-bit palette indexes, rows from the bottom of the
// picture to its top; the "N" kinds of BM4, BM8 and BMM are stored top row first and have
// their rows reversed. Every value goes through the decoder's colour map.
#include "geofetch_export.h"
#include "geofetch/tkcontrol/control_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Colour map and colour mask of the raster class being decoded. Each map-file source owns one,
// so decoders never share state.
class GEOFETCH_EXPORT RasterDecoder {
public:
    RasterDecoder();
    // The class's map and mask from the controller; a class without a map gets the identity.
    void opSetRasterClass(const TKControl& control, int rasterClass);
    void opSetColorMap(const uint8_t* map256);
    void opSetColorMask(int mask) { mask_ = static_cast<uint8_t>(mask); }
    const uint8_t* opGetColorMap() const { return map_.data(); }
    uint8_t opGetColorMask() const { return mask_; }

private:
    std::array<uint8_t, 256> map_{};
    uint8_t mask_ = 0xFF;
};

inline constexpr int kRasterWidth = 320;
inline constexpr int kRasterHeight = 240;
inline constexpr int kRasterPixels = kRasterWidth * kRasterHeight;

// Decodes one raster into 76,800 pixel bytes; the pixels address, or null when the data is
// shorter than its kind needs, the tag is unknown, or the picture does not decode (the pixels
// are then left as they were).
GEOFETCH_EXPORT uint8_t* DecodeRasterBlock(const RasterDecoder& decoder, int size, const uint8_t* data, uint8_t* pixels);

class GEOFETCH_EXPORT TKRasterBlock {
public:
    void opSetDataController(TKControl& control) { control_ = &control; }
    // The raster's size, 0 when absent.
    int32_t opGetBlockSize(const CTKUnitCode& unit, int index, int rasterClass);
    // Reads at most `size` bytes of the raster into the caller's buffer; the bytes read.
    int32_t opReadDataBlock(const CTKUnitCode& unit, int index, int rasterClass, int32_t size, uint8_t* buffer);
    int32_t opGetLastSize() const { return size_; }
    const uint8_t* opGetLastBuffer() const { return buffer_; }

private:
    TKControl* control_ = nullptr;
    int32_t size_ = 0;
    const uint8_t* buffer_ = nullptr;
};
