#pragma once
// One 8 x 8 cell cut from a dither or pattern sheet: what a pattern brush is made of on one-bit
// devices and what map rasters are dithered with.
#include "geostore/gdi/colorref.h"
#include "geostore_export.h"

#include <QtGui/QImage>
#include <cstdint>
#include <vector>

namespace geostore::gdi {

struct GEOSTORE_EXPORT PatternCell {
    static constexpr int kSize = 8;

    int bitsPerPixel = 1;  // 1 or 8, as the sheet it was cut from
    // The colour table. A device of more than 8 bits per pixel reads `colors`; one of 8 bits or
    // fewer reads `paletteIndexes` (entries of the selected palette) instead.
    bool usesPaletteIndexes = false;
    std::vector<QRgb> colors;
    std::vector<uint16_t> paletteIndexes;
    // Rows bottom-up as in the sheet: 4 bytes a row at 1 bit per pixel (the first byte holds the
    // eight pixels, high bit leftmost), 8 bytes a row at 8 bits per pixel.
    std::vector<uint8_t> pixels;

    int rowBytes() const { return bitsPerPixel == 1 ? 4 : 8; }
    // Row counted from the top of the cell (0..7).
    const uint8_t* rowFromTop(int row) const { return pixels.data() + (kSize - 1 - row) * rowBytes(); }
    // Colour-table index of the pixel at column x, row y counted from the top.
    int pixelIndex(int x, int y) const;
    // The cell as pixels, palette indexes looked up in `palette`.
    QImage toImage(const CPalette* palette) const;
};

}  // namespace geostore::gdi
