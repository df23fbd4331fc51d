#pragma once
// How a built-in icon's symbol is laid on its 32 x 32 square, shared by the generator of the icons
// and its test: header only, as the record library itself never draws a symbol.
#include "platform/art/art.h"
#include "reclib/builtin_icons.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace reclib {

// The symbol's side on the icon, and its offset from the icon's top-left corner.
inline constexpr int kBuiltinSymbolSide = 22;
inline constexpr int kBuiltinSymbolOffset = (kBuiltinIconSide - kBuiltinSymbolSide) / 2;

// Row by row, true where the symbol covers at least half of an icon pixel: the icons have sixteen
// colours and no partial transparency, so a pixel is the symbol's white or the ground.
inline std::vector<bool> builtinSymbolPixels(std::string_view symbol) {
    std::vector<bool> pixels(static_cast<std::size_t>(kBuiltinIconSide * kBuiltinIconSide), false);
    const QImage image = art::symbol(symbol, kBuiltinSymbolSide, Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128)
                pixels[static_cast<std::size_t>((y + kBuiltinSymbolOffset) * kBuiltinIconSide + x +
                                                kBuiltinSymbolOffset)] = true;
    return pixels;
}

}  // namespace reclib
