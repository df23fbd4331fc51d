// Placeholder art: the splash is a vertical blue gradient (one palette entry per row band) with a
// light band across the middle carrying the program's name in the placeholder glyphs.
#include "torvek/app/torvek_resources.h"

#include "platform/com/gui/placeholder_glyphs.h"
#include "platform/framework/little_endian.h"

#include <QImage>

#include <cstring>

namespace torvek {
namespace {

void putU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) { framework::writeU32LE(out.data() + at, v); }
void putU16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) { framework::writeU16LE(out.data() + at, v); }

constexpr uint8_t kBandIndex = 250;
constexpr uint8_t kTextIndex = 251;

}  // namespace

std::vector<uint8_t> SplashBitmap() {
    constexpr int kStride = (kSplashWidth + 3) & ~3;
    constexpr std::size_t kHeader = 40;
    constexpr std::size_t kTable = 256 * 4;
    std::vector<uint8_t> dib(kHeader + kTable + static_cast<std::size_t>(kStride) * kSplashHeight, 0);
    putU32(dib, 0, kHeader);
    putU32(dib, 4, kSplashWidth);
    putU32(dib, 8, kSplashHeight);
    putU16(dib, 12, 1);
    putU16(dib, 14, 8);
    putU32(dib, 20, static_cast<uint32_t>(kStride) * kSplashHeight);
    putU32(dib, 32, 256);

    // Entries 0-249: dark to light blue; 250 the band, 251 the text.
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = dib.data() + kHeader + 4 * i;
        if (i < kBandIndex) {
            e[0] = static_cast<uint8_t>(96 + i * 159 / 249);  // blue
            e[1] = static_cast<uint8_t>(32 + i * 128 / 249);  // green
            e[2] = static_cast<uint8_t>(16 + i * 64 / 249);   // red
        }
    }
    uint8_t* band = dib.data() + kHeader + 4 * kBandIndex;
    band[0] = 240, band[1] = 240, band[2] = 240;
    uint8_t* ink = dib.data() + kHeader + 4 * kTextIndex;
    ink[0] = 96, ink[1] = 32, ink[2] = 16;

    QImage image(kSplashWidth, kSplashHeight, QImage::Format_Indexed8);
    image.setColorCount(256);
    for (int y = 0; y < kSplashHeight; ++y) {
        const uint8_t shade = static_cast<uint8_t>(y * 249 / (kSplashHeight - 1));
        std::memset(image.scanLine(y), shade, kSplashWidth);
    }
    constexpr int kBandTop = 96, kBandHeight = 56;
    for (int y = kBandTop; y < kBandTop + kBandHeight; ++y)
        std::memset(image.scanLine(y), kBandIndex, kSplashWidth);
    // The name, each glyph pixel drawn as a 4 x 4 block.
    QImage text(com::glyphTextWidth("TORVEK"), com::Glyph::kHeight, QImage::Format_Indexed8);
    text.setColorCount(256);
    text.fill(0);
    com::drawGlyphText(text, QPoint(0, 0), "TORVEK", 1);
    const int left = (kSplashWidth - text.width() * 4) / 2;
    const int top = kBandTop + (kBandHeight - text.height() * 4) / 2;
    for (int y = 0; y < text.height() * 4; ++y)
        for (int x = 0; x < text.width() * 4; ++x)
            if (text.pixelIndex(x / 4, y / 4) == 1)
                image.scanLine(top + y)[left + x] = kTextIndex;

    // Rows bottom-up.
    uint8_t* bits = dib.data() + kHeader + kTable;
    for (int y = 0; y < kSplashHeight; ++y)
        std::memcpy(bits + static_cast<std::size_t>(kStride) * (kSplashHeight - 1 - y), image.constScanLine(y),
                    kSplashWidth);
    return dib;
}

}  // namespace torvek
