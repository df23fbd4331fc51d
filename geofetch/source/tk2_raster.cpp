// The raster layer of a unit: 1, 2 x 2 or 4 x 4 tiles of 320 x 240 pixels, each a packed bitmap.
//
// Packed bitmap made for a tile (little-endian, 77,864 bytes):
//
//   offset  width   field
//   0       u32     header size 40
//   4       i32     width 320
//   8       i32     height 240 (rows bottom-up)
//   12      u16     planes 1
//   14      u16     bits per pixel 8
//   16      u32     compression 0
//   20      u32     image size 76,800
//   24      16      resolution and colour counts, 0
//   40      1024    palette: entry i = (blue, green, red, 0) = (((i + 8) mod 32) x 8,
//                   ((i + 16) mod 32) x 8, (i mod 32) x 8, 0); drawing replaces it
//   1064    76,800  pixel indexes
//
// Raster blocks within the unit: ratio 1 uses block 0, ratio 2 blocks 1-4, ratio 4 blocks 5-20;
// block = first + column x ratio + row, columns west to east, rows south to north.
#include "geofetch/source/tk2_mom_io.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/mom_set.h"
#include "geostore/shapes/map_raster.h"
#include "platform/framework/little_endian.h"

namespace {

constexpr size_t kHeaderBytes = 40;
constexpr size_t kPaletteBytes = 1024;
constexpr size_t kBitmapBytes = kHeaderBytes + kPaletteBytes + kRasterPixels;

int firstBlockOf(int ratio) { return ratio == 1 ? 0 : ratio == 2 ? 1 : 5; }

}  // namespace

uint8_t* CTK2MomIO::GetByteBuffer(size_t size) {
    if (size == 0) {
        std::vector<uint8_t>().swap(readBuffer_);
        return nullptr;
    }
    const size_t needed = (size + 4095) / 4096 * 4096;
    if (readBuffer_.size() < needed) {
        try {
            std::vector<uint8_t> grown(needed);
            readBuffer_.swap(grown);
        } catch (const std::bad_alloc&) {
            std::vector<uint8_t>().swap(readBuffer_);
            return nullptr;
        }
    }
    return readBuffer_.data();
}

std::optional<std::vector<uint8_t>> CTK2MomIO::CreateRasterDIB(const uint8_t* data, int length, int indexOffset) {
    std::vector<uint8_t> bitmap(kBitmapBytes, 0);
    framework::writeU32LE(bitmap.data() + 0, 40);
    framework::writeU32LE(bitmap.data() + 4, kRasterWidth);
    framework::writeU32LE(bitmap.data() + 8, kRasterHeight);
    framework::writeU16LE(bitmap.data() + 12, 1);
    framework::writeU16LE(bitmap.data() + 14, 8);
    framework::writeU32LE(bitmap.data() + 20, kRasterPixels);
    uint8_t* pixels = bitmap.data() + kHeaderBytes + kPaletteBytes;
    if (data == nullptr || length <= 0 || DecodeRasterBlock(decoder_, length, data, pixels) == nullptr)
        return std::nullopt;
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t* entry = bitmap.data() + kHeaderBytes + 4 * i;
        entry[0] = static_cast<uint8_t>(((i + 8) % 32) * 8);
        entry[1] = static_cast<uint8_t>(((i + 16) % 32) * 8);
        entry[2] = static_cast<uint8_t>((i % 32) * 8);
        entry[3] = 0;
    }
    if (indexOffset != 0)
        for (size_t i = 0; i < size_t(kRasterPixels); ++i) pixels[i] = static_cast<uint8_t>(pixels[i] + indexOffset);
    return bitmap;
}

bool CTK2MomIO::CreateMapRaster(CMomSet* set, const Placement&, const CTKUnitCode& unit, int32_t& rasterKind) {
    if (!control_) return false;
    uint32_t dataMask = GetBMLScale(unit.mask);
    if (dataMask == 0) return false;
    int ratio = static_cast<int>(unit.mask / dataMask);
    uint32_t rasterMask = unit.mask;
    int rasterClass = control_->opGetDefaultRasterClass(unit.mask);
    if (rasterKind == Raster1 && (control_->opGetRasterScale(1) & unit.mask)) {
        rasterClass = 1;
    } else if (rasterClass < 0) {
        rasterClass = control_->opGetDefaultRasterClass(dataMask);
        if (rasterClass < 0) return false;
        ratio = 1;
        rasterMask = dataMask;
    }
    if (!(control_->opGetRasterScale(rasterClass) & rasterMask)) return false;
    if (ratio != 1 && ratio != 2 && ratio != 4) return false;
    const int chosen = rasterClass;

    const CTKUnitCode data(unit.opGetCorner(), dataMask);
    const CTKPoint256 corner = data.opGetCorner();
    const CTKPoint256 far = data.opGetMovedCode(1, 1).opGetCorner();
    const int32_t tileWidth = (far.x - corner.x) / ratio;
    const int32_t tileHeight = (far.y - corner.y) / ratio;

    TKRasterBlock blocks;
    blocks.opSetDataController(*control_);
    int made = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const uint8_t* map = control_->opGetColorTable(rasterClass)) decoder_.opSetColorMap(map);
        decoder_.opSetColorMask(control_->opGetColorMask(rasterClass));
        for (int column = 0; column < ratio; ++column) {
            for (int row = 0; row < ratio; ++row) {
                const int block = firstBlockOf(ratio) + column * ratio + row;
                const int32_t size = blocks.opGetBlockSize(data, block, rasterClass);
                if (size <= 0) continue;  // a missing tile stays empty; the others keep their places
                uint8_t* buffer = GetByteBuffer(static_cast<size_t>(size));
                if (buffer == nullptr) continue;
                const int32_t read = blocks.opReadDataBlock(data, block, rasterClass, size, buffer);
                if (read <= 0) continue;
                auto bitmap = CreateRasterDIB(buffer, static_cast<int>(read), 0);
                if (!bitmap) continue;
                auto* rect = new CMomRectangle(new CMomPoint256(corner.x + column * tileWidth, corner.y + row * tileHeight),
                                               new CMomSize256(tileWidth, tileHeight), 0);
                set->Add(new CMomMapRaster(rect, std::move(*bitmap)));
                ++made;
            }
        }
        // No tile of class 1: class 0 is tried once.
        if (made > 0 || rasterClass != 1) break;
        rasterClass = 0;
    }
    // A set that fell back from class 1 to class 0 still says class 1 was asked for: the cache
    // then finds it again for the same request.
    rasterKind = chosen == 1 ? Raster1 : DefaultRaster;
    return made > 0;
}
