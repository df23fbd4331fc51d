// Writes builtin_icons.inc: the record database's built-in icons, each the map symbol the symbol
// table gives its number. Run it after changing the table or the symbols and commit the result:
//   make_builtin_icons > reclib/builtin_icons.inc
//
// Each icon is a rounded square with a black rim on a transparent ground, filled with one of ten
// dark colours by its number, the symbol in white in the middle (builtinSymbolPixels). The bytes
// are an icon resource image of 32 x 32 pixels at 4 bits (layout in
// platform/com/gui/icon_resource.cpp): header, the sixteen standard colours, colour rows and mask
// rows bottom-up.
#include "geostore/spot_symbols.h"
#include "reclib/builtin_icon_art.h"
#include "reclib/builtin_icons.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = reclib::kBuiltinIconSide;
constexpr std::size_t kColourRow = kSide / 2;   // 4 bits a pixel
constexpr std::size_t kMaskRow = kSide / 8;     // 1 bit a pixel, already a multiple of 4 bytes

// The sixteen colours of the 4-bit palette as red, green, blue.
constexpr std::array<uint32_t, 16> kPalette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr int kRim = 0;
constexpr int kText = 15;
// Fills under white text, taken in turn by the icon's number.
constexpr std::array<int, 10> kFills = {4, 1, 2, 5, 6, 12, 9, 8, 3, 13};

void put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The rounded square from 1 to 30 with two pixels cut off each corner.
bool inShape(int x, int y) {
    if (x < 1 || x > kSide - 2 || y < 1 || y > kSide - 2) return false;
    const int dx = std::min(x - 1, kSide - 2 - x), dy = std::min(y - 1, kSide - 2 - y);
    return dx + dy >= 2;
}

bool onRim(int x, int y) {
    return inShape(x, y) && !(inShape(x - 1, y) && inShape(x + 1, y) && inShape(x, y - 1) && inShape(x, y + 1));
}

std::vector<uint8_t> iconOf(int number) {
    std::vector<uint8_t> b(reclib::kBuiltinIconBytes, 0);
    put(b, 0, 40, 4);
    put(b, 4, kSide, 4);
    put(b, 8, 2 * kSide, 4);
    put(b, 12, 1, 2);
    put(b, 14, 4, 2);
    put(b, 20, static_cast<uint32_t>((kColourRow + kMaskRow) * kSide), 4);
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        const uint32_t rgb = kPalette[i];
        b[40 + 4 * i] = static_cast<uint8_t>(rgb);
        b[41 + 4 * i] = static_cast<uint8_t>(rgb >> 8);
        b[42 + 4 * i] = static_cast<uint8_t>(rgb >> 16);
    }
    const std::size_t colourAt = 40 + 4 * kPalette.size();
    const std::size_t maskAt = colourAt + kColourRow * kSide;
    const std::vector<bool> symbol =
        reclib::builtinSymbolPixels(geostore::kBuiltinIconSymbols[static_cast<std::size_t>(number - 1)]);
    const int fill = kFills[static_cast<std::size_t>(number - 1) % kFills.size()];
    for (int y = 0; y < kSide; ++y) {
        const std::size_t row = static_cast<std::size_t>(kSide - 1 - y);
        for (int x = 0; x < kSide; ++x) {
            int index = 0;
            if (!inShape(x, y)) {
                b[maskAt + row * kMaskRow + static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else if (onRim(x, y)) {
                index = kRim;
            } else {
                index = symbol[static_cast<std::size_t>(y * kSide + x)] ? kText : fill;
            }
            b[colourAt + row * kColourRow + static_cast<std::size_t>(x / 2)] |=
                static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
    }
    return b;
}

}  // namespace

int main() {
    std::printf("// The record database's built-in icons: icon resource images of %d bytes (header, sixteen colours,\n"
                "// %d x %d colour bits at 4 bits, mask), as hex text, the icon with identifier n at index n - 1.\n"
                "// Written by make_builtin_icons (reclib/tools/make_builtin_icons.cpp): rerun it rather than\n"
                "// editing this file.\n",
                static_cast<int>(reclib::kBuiltinIconBytes), kSide, kSide);
    std::printf("constexpr const char* kBuiltinIconHex[%d] = {\n", reclib::kBuiltinIconCount);
    constexpr std::size_t kBytesPerLine = 48;
    for (int n = 1; n <= reclib::kBuiltinIconCount; ++n) {
        const std::vector<uint8_t> b = iconOf(n);
        std::printf("    // %d\n", n);
        for (std::size_t at = 0; at < b.size(); at += kBytesPerLine) {
            std::printf("    \"");
            for (std::size_t i = at; i < b.size() && i < at + kBytesPerLine; ++i) std::printf("%02X", b[i]);
            std::printf("\"%s\n", at + kBytesPerLine >= b.size() ? "," : "");
        }
    }
    std::printf("};\n");
    return 0;
}
