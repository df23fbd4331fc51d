// The splash: the suite's picture of the program (the emblem and the name over a map under a blue
// sky), in 256 colours, packed as the bitmap resource holds it.
#include "torvek/app/program/torvek_resources.h"

#include "platform/art/art.h"
#include "platform/framework/little_endian.h"

#include <QImage>

#include <cstring>

namespace torvek {
namespace {

void putU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) { framework::writeU32LE(out.data() + at, v); }
void putU16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) { framework::writeU16LE(out.data() + at, v); }

}  // namespace

std::vector<uint8_t> SplashBitmap() {
    // Dithering spreads the error of cutting the picture down to 256 colours; the result holds one
    // palette index per byte, which the row copy below relies on.
    const QImage image = art::picture("torvek/splash", kSplashWidth, kSplashHeight)
                             .convertToFormat(QImage::Format_RGB32)
                             .convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    // Rows of a bitmap are padded to a multiple of 4 bytes; at a width of 400 the stride is 400 as
    // well, so there is no padding.
    constexpr int kStride = (kSplashWidth + 3) & ~3;
    constexpr std::size_t kHeader = 40;
    constexpr std::size_t kTable = 256 * 4;
    // 40 + 1024 + 400 * 247 = 99864 bytes. The zero fill supplies the header fields not set below,
    // the fourth byte of each colour entry and any unused entries.
    std::vector<uint8_t> dib(kHeader + kTable + static_cast<std::size_t>(kStride) * kSplashHeight, 0);
    putU32(dib, 0, kHeader);
    putU32(dib, 4, kSplashWidth);
    putU32(dib, 8, kSplashHeight);
    putU16(dib, 12, 1);
    putU16(dib, 14, 8);
    putU32(dib, 20, static_cast<uint32_t>(kStride) * kSplashHeight);
    putU32(dib, 32, 256);
    for (int i = 0; i < image.colorCount(); ++i) {
        const QRgb c = image.color(i);
        uint8_t* e = dib.data() + kHeader + 4 * i;
        e[0] = static_cast<uint8_t>(qBlue(c)), e[1] = static_cast<uint8_t>(qGreen(c)), e[2] = static_cast<uint8_t>(qRed(c));
    }
    // Rows bottom-up.
    uint8_t* bits = dib.data() + kHeader + kTable;
    // The positive height in the header means bottom-up, so y = 0 lands in row 246, at byte 98400
    // of the pixels.
    for (int y = 0; y < kSplashHeight; ++y)
        std::memcpy(bits + static_cast<std::size_t>(kStride) * (kSplashHeight - 1 - y), image.constScanLine(y),
                    kSplashWidth);
    return dib;
}

}  // namespace torvek
