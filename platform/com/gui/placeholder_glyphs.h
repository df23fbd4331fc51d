#pragma once
// The tiny font of the placeholder art (map icons and road plates, icons of records, directories
// and controls until real artwork exists): digits 0-9 and capital letters A-Z, each 4 x 7 pixels
// with its first column blank, so glyphs set side by side keep one pixel apart. One copy for every
// generator: writers of packed bitmap rows read a glyph's rows, the others draw text into a QImage.
#include "torvekcomgui_export.h"

#include <QImage>
#include <QPoint>

#include <array>
#include <cstddef>
#include <string_view>

namespace com {

struct Glyph {
    static constexpr int kWidth = 4;
    static constexpr int kHeight = 7;
    // Rows from the top, kWidth characters each: '#' set, '.' clear.
    std::array<const char*, kHeight> rows;

    bool isSet(int x, int y) const {
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight && rows[static_cast<std::size_t>(y)][x] == '#';
    }
};

// The glyph of a digit or capital letter; null for any other character.
TORVEKCOMGUI_EXPORT const Glyph* glyphOf(char c);

// The width of a text in glyph cells (every character takes one, those without a glyph blank).
inline int glyphTextWidth(std::string_view text) { return Glyph::kWidth * static_cast<int>(text.size()); }

// Draws the text with its top-left corner at the point, setting the glyphs' pixels to the value
// (an RGB value, or a colour index for an indexed image, as QImage::setPixel takes it) and leaving
// every other pixel; pixels outside the image are skipped.
TORVEKCOMGUI_EXPORT void drawGlyphText(QImage& image, QPoint topLeft, std::string_view text, uint value);

}  // namespace com
