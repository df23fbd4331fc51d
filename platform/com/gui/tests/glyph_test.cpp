#include "platform/com/gui/placeholder_glyphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using com::Glyph;

const std::string kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr QRgb kPaper = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF000000;

TEST(PlaceholderGlyphs, EachGlyphDrawsItsRows) {
    std::set<std::string> shapes;
    for (char c : kCharacters) {
        SCOPED_TRACE(std::string(1, c));
        const Glyph* glyph = com::glyphOf(c);
        ASSERT_NE(glyph, nullptr);
        std::string shape;
        for (const char* row : glyph->rows) {
            ASSERT_EQ(std::strlen(row), std::size_t{Glyph::kWidth});
            EXPECT_EQ(row[0], '.');  // the blank column that keeps glyphs apart
            EXPECT_EQ(std::strspn(row, ".#"), std::size_t{Glyph::kWidth});
            shape += row;
        }
        EXPECT_NE(shape.find('#'), std::string::npos);
        shapes.insert(shape);

        // Drawn once with a border of paper: ink exactly where the rows say, nothing outside.
        QImage image(Glyph::kWidth + 2, Glyph::kHeight + 2, QImage::Format_RGB32);
        image.fill(kPaper);
        com::drawGlyphText(image, QPoint(1, 1), std::string(1, c), kInk);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool inGlyph = x >= 1 && x <= Glyph::kWidth && y >= 1 && y <= Glyph::kHeight;
                const bool set = inGlyph && glyph->rows[static_cast<std::size_t>(y - 1)][x - 1] == '#';
                EXPECT_EQ(image.pixel(x, y), set ? kInk : kPaper) << x << "," << y;
                EXPECT_EQ(glyph->isSet(x - 1, y - 1), set);
            }
    }
    EXPECT_EQ(shapes.size(), kCharacters.size());  // no two characters look alike
}

TEST(PlaceholderGlyphs, TextAdvancesACellPerCharacterAndClips) {
    for (char c : std::string("az -.\n\x80")) EXPECT_EQ(com::glyphOf(c), nullptr);
    EXPECT_EQ(com::glyphTextWidth("TK01"), 16);

    // A character without a glyph leaves its cell blank; the next one still moves on.
    QImage text(3 * Glyph::kWidth, Glyph::kHeight, QImage::Format_RGB32);
    text.fill(kPaper);
    com::drawGlyphText(text, QPoint(0, 0), "1 7", kInk);
    QImage expected(text.size(), QImage::Format_RGB32);
    expected.fill(kPaper);
    com::drawGlyphText(expected, QPoint(0, 0), "1", kInk);
    com::drawGlyphText(expected, QPoint(2 * Glyph::kWidth, 0), "7", kInk);
    EXPECT_EQ(text, expected);
    for (int y = 0; y < Glyph::kHeight; ++y)
        for (int x = Glyph::kWidth; x < 2 * Glyph::kWidth; ++x) EXPECT_EQ(text.pixel(x, y), kPaper);

    // Partly outside the image: the visible part only.
    QImage corner(2, 2, QImage::Format_RGB32);
    corner.fill(kPaper);
    com::drawGlyphText(corner, QPoint(-2, -5), "8", kInk);  // rows 5 and 6, columns 2 and 3 show
    EXPECT_EQ(corner.pixel(0, 0), com::glyphOf('8')->isSet(2, 5) ? kInk : kPaper);
    EXPECT_EQ(corner.pixel(1, 1), kInk);  // the bottom-right of an 8 is set
    QImage none;
    com::drawGlyphText(none, QPoint(0, 0), "8", kInk);  // nothing to draw into

    // An indexed image takes a colour index.
    QImage indexed(Glyph::kWidth, Glyph::kHeight, QImage::Format_Indexed8);
    indexed.setColorTable({kPaper, kInk, qRgb(255, 0, 0)});
    indexed.fill(0);
    com::drawGlyphText(indexed, QPoint(0, 0), "E", 2);
    EXPECT_EQ(indexed.pixelIndex(1, 0), 2);
    EXPECT_EQ(indexed.pixelIndex(0, 0), 0);
}

}  // namespace
