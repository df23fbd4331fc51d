/*
 * Checks how pens, brushes and fonts are made from a GdiState and a request. The request is first
 * turned into a description using resolution, colour depth, palette, printing and quick-draw
 * flags; pens and fonts are then looked up in the caller's list and made only when absent, while
 * brushes are made anew each time. The lists own the results, so the returned pointers are used
 * while their list is alive. Later tests convert the objects to Qt and compare drawn pixels with
 * the sheets.
 */
#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/object_making.h"
#include "geostore/gdi/pattern_sheets.h"
#include "platform/framework/exceptions.h"

#include <QtGui/QFontInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace geostore::gdi;

// The high byte 2 marks a palette-relative COLORREF, and the pens must keep it unchanged.
constexpr COLORREF kSomeColour = 0x02336699;

TEST(PenRules, StyleNumbersGiveTheirPens) {
    struct Case {
        int style;
        PenStyle expected;
        int32_t width;  // for a logical width of 40 at 96 dpi
    };
    // 40 tenths of a millimetre at 96 dpi are 15 pixels.
    const Case cases[] = {
        {0, PenStyle::Solid, 15},     {1, PenStyle::Dash, 1},        {2, PenStyle::Dot, 1},
        {3, PenStyle::DashDot, 1},    {4, PenStyle::DashDotDot, 1},  {5, PenStyle::InsideFrame, 1},
        {6, PenStyle::Solid, 15},     {7, PenStyle::Solid, 15},      {11, PenStyle::Solid, 15},
        {12, PenStyle::Null, 1},      {-1, PenStyle::Null, 1},
    };
    GdiState state;
    for (const Case& c : cases) {
        // A fresh list for each case, so that a pen left by an earlier one cannot be found in
        // place of a new one.
        CPenList pens;
        CPen* pen = CreatePen(state, pens, c.style, 40, kSomeColour);
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->description().style, c.expected) << c.style;
        EXPECT_EQ(pen->description().width, c.width) << c.style;
        EXPECT_EQ(pen->description().color, kSomeColour) << c.style;
    }
}

TEST(PenRules, TheSameRequestTwiceGivesTheSamePen) {
    GdiState state;
    CPenList pens;
    CPen* first = CreatePen(state, pens, 0, 40, kSomeColour);
    // 60 tenths are about 22.7 pixels against 15 for the first pen, so the descriptions differ and
    // a second pen is made.
    CPen* other = CreatePen(state, pens, 0, 60, kSomeColour);
    EXPECT_NE(first, other);
    EXPECT_EQ(CreatePen(state, pens, 0, 40, kSomeColour), first);
    // The repeated request found the first pen and moved it back to the front, ahead of the newer
    // one.
    EXPECT_EQ(pens.GetAt(0), first);
    // Style 7 draws the same solid pen as style 0.
    EXPECT_EQ(CreatePen(state, pens, 7, 40, kSomeColour), first);
    EXPECT_EQ(pens.GetCount(), 2);
}

TEST(PenRules, CodePenIsWiderOnlyWhenPrintingAboveScreenResolution) {
    std::vector<QRgb> entries(256, qRgb(0, 0, 0));
    // Code 63 maps to palette entry 164, so this is the colour the code pens must carry.
    entries[164] = qRgb(10, 20, 30);
    const CPalette palette(entries);
    struct Case {
        int32_t dpi;
        bool printing;
        int32_t width;
    };
    // 1 or 2 tenths of a millimetre in device pixels.
    const Case cases[] = {{96, false, 0}, {96, true, 0}, {600, false, 2}, {600, true, 5}};
    for (const Case& c : cases) {
        GdiState state;
        state.palette = &palette;
        state.resolutionX = state.resolutionY = c.dpi;
        state.printing = c.printing;
        CPenList pens;
        CPen* pen = CreatePen(state, pens, uint32_t{63});
        EXPECT_EQ(pen->description().style, PenStyle::Solid);
        EXPECT_EQ(pen->description().width, c.width) << c.dpi << " " << c.printing;
        EXPECT_EQ(pen->description().color, paletteRelativeColor(10, 20, 30));
        EXPECT_EQ(CreatePen(state, pens, uint32_t{63}), pen);
    }
}

TEST(PenRules, QtPenFollowsTheDescription) {
    std::vector<QRgb> entries(256, qRgb(0, 0, 0));
    entries[161] = qRgb(200, 100, 50);
    const CPalette palette(entries);
    // The pen stores only the index 161; the colour is read from the palette given to toQPen.
    const QPen dashed = CPen(LogicalPen{PenStyle::DashDot, 1, paletteIndexColor(161)}).toQPen(&palette);
    EXPECT_EQ(dashed.style(), Qt::DashDotLine);
    EXPECT_EQ(dashed.color(), QColor(200, 100, 50));
    EXPECT_EQ(CPen(LogicalPen{PenStyle::Null, 1, 0}).toQPen(nullptr).style(), Qt::NoPen);
    const QPen wide = CPen(LogicalPen{PenStyle::Solid, 6, rgbColor(1, 2, 3)}).toQPen(nullptr);
    EXPECT_EQ(wide.width(), 6);
    EXPECT_EQ(wide.capStyle(), Qt::RoundCap);
}

TEST(PenRules, StockPens) {
    CPenList pens;
    EXPECT_EQ(CreateStockPen(pens, kNullPen)->description().style, PenStyle::Null);
    EXPECT_EQ(CreateStockPen(pens, kWhitePen)->description().color, kWhite);
    CPen* black = CreateStockPen(pens, kBlackPen);
    EXPECT_TRUE(black->isStock());
    // Stock pens take places in the list like other pens.
    EXPECT_EQ(pens.GetCount(), 3);
    // The stock numbers of pens and brushes are kept apart: a brush number asked for as a pen
    // throws, and the brush function does the same with a pen number.
    EXPECT_THROW(CreateStockPen(pens, kBlackBrush), framework::ResourceException);
}

TEST(BrushRules, StyleNumbersGiveTheirBrushes) {
    struct Case {
        int style;
        BrushStyle brush;
        HatchStyle hatch;
        Qt::BrushStyle qt;
    };
    // The hatch in the solid and null rows only fills the field; it is compared for hatched
    // brushes alone.
    const Case cases[] = {
        {0, BrushStyle::Solid, HatchStyle::Horizontal, Qt::SolidPattern},
        {6, BrushStyle::Hatched, HatchStyle::BackwardDiagonal, Qt::BDiagPattern},
        {7, BrushStyle::Hatched, HatchStyle::Cross, Qt::CrossPattern},
        {8, BrushStyle::Hatched, HatchStyle::DiagonalCross, Qt::DiagCrossPattern},
        {9, BrushStyle::Hatched, HatchStyle::ForwardDiagonal, Qt::FDiagPattern},
        {10, BrushStyle::Hatched, HatchStyle::Horizontal, Qt::HorPattern},
        {11, BrushStyle::Hatched, HatchStyle::Vertical, Qt::VerPattern},
        {3, BrushStyle::Null, HatchStyle::Horizontal, Qt::NoBrush},
        {-1, BrushStyle::Null, HatchStyle::Horizontal, Qt::NoBrush},
    };
    GdiState state;
    for (const Case& c : cases) {
        CBrushList brushes;
        CBrush* brush = CreateBrush(state, brushes, c.style, rgbColor(9, 8, 7));
        EXPECT_EQ(brush->description().style, c.brush) << c.style;
        if (c.brush == BrushStyle::Hatched) {
            EXPECT_EQ(brush->description().hatch, c.hatch) << c.style;
        }
        const QBrush qt = brush->toQBrush(nullptr, kBlack, kWhite);
        EXPECT_EQ(qt.style(), c.qt) << c.style;
        if (c.qt != Qt::NoBrush) {
            EXPECT_EQ(qt.color(), QColor(9, 8, 7)) << c.style;
        }
    }
}

TEST(BrushRules, BrushesAreNeverLookedUp) {
    GdiState state;
    CBrushList brushes;
    CBrush* a = CreateBrush(state, brushes, 0, kSomeColour);
    // The same request as before still gives a second brush, where a pen would have been found
    // again.
    CBrush* b = CreateBrush(state, brushes, 0, kSomeColour);
    EXPECT_NE(a, b);
    EXPECT_EQ(brushes.GetCount(), 2);
    EXPECT_THROW(CreateStockBrush(brushes, kBlackPen), framework::ResourceException);
    EXPECT_EQ(CreateStockBrush(brushes, kNullBrush)->description().style, BrushStyle::Null);
}

TEST(BrushRules, CodeBrushIsSolidOnColourDevicesAndADitherCellOnOneBitDevices) {
    std::vector<QRgb> entries(256, qRgb(0, 0, 0));
    entries[164] = qRgb(10, 20, 30);
    // The only white entry. On the one-bit device below, the cell's colours become the nearest
    // palette entries, and without this one the white background would resolve to a dark colour.
    entries[255] = qRgb(255, 255, 255);
    const CPalette palette(entries);
    GdiState state;
    state.palette = &palette;
    CBrushList brushes;
    CBrush* solid = CreateBrush(state, brushes, uint32_t{63});
    EXPECT_EQ(solid->description().style, BrushStyle::Solid);
    EXPECT_EQ(solid->description().color, paletteRelativeColor(10, 20, 30));

    // From here the same code takes the other path: one bit per pixel means a dither cell in place
    // of a solid colour. The text and background colours are set before the brush is made, because
    // its cell takes them over at that moment.
    state.colorDepth = 1;
    state.ditherPattern = 2;
    state.textColor = kBlack;
    state.bkColor = kWhite;
    CBrush* dither = CreateBrush(state, brushes, uint32_t{63});
    ASSERT_EQ(dither->description().style, BrushStyle::CellPattern);
    ASSERT_TRUE(dither->cell().has_value());
    // Colour 63 is palette entry 164: cell 0xA4 of dither sheet 220.
    const QImage image = dither->toQBrush(&palette, kBlack, kWhite).textureImage();
    ASSERT_EQ(image.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y) {
        const uint8_t row = sheetCellRow(220, 0xA4, y);
        for (int x = 0; x < 8; ++x) {
            // The high bit is the leftmost pixel, hence the shift by 7 - x; a 1 bit is background
            // and a 0 bit is ink.
            const QRgb expected = ((row >> (7 - x)) & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            EXPECT_EQ(image.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(BrushRules, MonoBrushTakesTheDeviceColoursWhenDrawn) {
    GdiState state;
    state.ditherPattern = 0;
    CBrushList brushes;
    // Code 0x20040: palette entry 0x40 itself; at ink level 16 of 64 a quarter of the pixels are ink.
    CBrush* brush = CreateMonoBrush(state, brushes, 0x20040);
    ASSERT_EQ(brush->description().style, BrushStyle::MonoPattern);
    // The brush holds bare rows of bits without colours, equal to the drawn sheet's rows.
    for (int y = 0; y < 8; ++y) EXPECT_EQ(brush->monoRows()[static_cast<size_t>(y)], sheetCellRow(218, 0x40, y));
    // The colours arrive only now: the text colour, red, goes to the ink bits and the background
    // colour, blue, to the others. The same brush could be drawn in other colours later.
    const QImage red = brush->toQBrush(nullptr, rgbColor(255, 0, 0), rgbColor(0, 0, 255)).textureImage();
    int ink = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb p = red.pixel(x, y);
            EXPECT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255));
            ink += p == qRgb(255, 0, 0);
        }
    EXPECT_EQ(ink, 16);
}

TEST(FontRules, QuickDrawMakesNoFontsExceptWhilePrinting) {
    GdiState state;
    state.quickDraw = true;
    CFontList fonts;
    EXPECT_EQ(CreateFont(state, fonts, -16, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(CreateFont(state, fonts, 13), nullptr);
    // The refusal comes with no side effect: no font was put in the list.
    EXPECT_EQ(fonts.GetCount(), 0);
    // Printing overrides quick drawing, so both ways of asking now give a font.
    state.printing = true;
    EXPECT_NE(CreateFont(state, fonts, -16, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_NE(CreateFont(state, fonts, 13), nullptr);
}

TEST(FontRules, FullRequestUsesTheDefaultFaceAndIsLookedUp) {
    GdiState state;
    CFontList fonts;
    // Bold 1 becomes weight 700, while italic 2 is stored as the number it is and not reduced to
    // 1.
    CFont* font = CreateFont(state, fonts, -20, nullptr, 1, 2, 1, 0, 900, 900);
    ASSERT_NE(font, nullptr);
    const LogicalFont& d = font->description();
    EXPECT_EQ(d.faceName, "ＭＳ ゴシック");
    EXPECT_EQ(d.height, -20);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 2);
    EXPECT_EQ(d.underline, 1);
    EXPECT_EQ(d.escapement, 900);
    // Naming the default face finds the font made with a null face, so the default is filled in
    // before the lookup.
    EXPECT_EQ(CreateFont(state, fonts, -20, "ＭＳ ゴシック", 1, 2, 1, 0, 900, 900), font);
    EXPECT_NE(CreateFont(state, fonts, -20, "ＭＳ ゴシック", 0, 2, 1, 0, 900, 900), font);
    EXPECT_EQ(fonts.GetCount(), 2);
}

TEST(FontRules, SizeStepsWithoutASelectedFont) {
    GdiState state;
    CFontList fonts;
    // 13 steps of 1/96 inch: 34 tenths of a millimetre, 13 pixels at 96 dpi.
    CFont* font = CreateFont(state, fonts, 13);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->description().height, 13);
    EXPECT_EQ(font->description().faceName, "ＭＳ ゴシック");
    EXPECT_EQ(font->description().charSet, 128);
    EXPECT_EQ(font->description().weight, 400);
    EXPECT_EQ(CreateFont(state, fonts, 13), font);
    // Step 0 would come out as height 0; the result is held at 1 pixel at least.
    EXPECT_EQ(CreateFont(state, fonts, 0)->description().height, 1);
    state.resolutionX = state.resolutionY = 600;
    // The same 34 tenths at 600 dpi are 80.3 pixels, so 80.
    EXPECT_EQ(CreateFont(state, fonts, 13)->description().height, 80);
}

TEST(FontRules, SizeStepsAwayFromTheSelectedFont) {
    GdiState state;
    CFontList fonts;
    LogicalFont current;
    current.height = -16;
    current.weight = 700;
    current.italic = 1;
    current.escapement = 450;
    current.faceName = "ＭＳ Ｐゴシック";
    const CFont selected(current);
    // The state keeps only a pointer, so the selected font has to live until the last CreateFont
    // call.
    state.font = &selected;
    // D(13) + D(16) - D13 = 13 + 16 - 13.
    CFont* same = CreateFont(state, fonts, 13);
    // The selected height of -16 counts by its size, and the new font gets a positive 16.
    EXPECT_EQ(same->description().height, 16);
    EXPECT_EQ(same->description().weight, 700);
    EXPECT_EQ(same->description().italic, 1);
    EXPECT_EQ(same->description().escapement, 450);
    EXPECT_EQ(same->description().faceName, "ＭＳ Ｐゴシック");
    // Two steps up: D(15) = 15.
    EXPECT_EQ(CreateFont(state, fonts, 15)->description().height, 18);
    EXPECT_EQ(CreateFont(state, fonts, 13), same);
}

TEST(FontRules, JapaneseFacesAreDrawnWithTheIpaFonts) {
    GdiState state;
    CFontList fonts;
    // toQFont returns a font by value, so it does not depend on the list's CFont afterwards.
    const QFont gothic = CreateFont(state, fonts, -16, nullptr, 0, 0, 0, 0, 0, 0)->toQFont();
    // QFontInfo names the font that is really used and not the one asked for, so this test needs
    // the IPA fonts installed and a running QGuiApplication.
    EXPECT_EQ(QFontInfo(gothic).family(), QString("IPAGothic"));
    EXPECT_EQ(gothic.pixelSize(), 16);
    const QFont proportional = CreateFont(state, fonts, 20, "ＭＳ Ｐゴシック", 1, 1, 0, 0, 0, 0)->toQFont();
    EXPECT_EQ(QFontInfo(proportional).family(), QString("IPAPGothic"));
    EXPECT_TRUE(proportional.bold());
    EXPECT_TRUE(proportional.italic());
}

}  // namespace

namespace {

using namespace geostore::gdi;

TEST(BrushRules, PatternBrushesTileTheirCellFromTheDeviceOrigin) {
    GdiState state;
    state.colorDepth = 1;
    state.ditherPattern = 1;
    CBrushList brushes;
    // Bit 17 makes the low byte the cell number itself, here 0x70, and dither pattern 1 selects
    // sheet 219.
    CBrush* brush = CreateBrush(state, brushes, uint32_t{0x20070});
    // Three cells wide and two high, so that repeats in both directions are seen. The green fill
    // would show any pixel the brush left out.
    QImage target(24, 16, QImage::Format_RGB32);
    target.fill(Qt::green);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&target);
        painter.fillRect(target.rect(), brush->toQBrush(nullptr, kBlack, kWhite));
    }
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            // The remainders by 8 place a cell corner at pixel (0, 0); a shifted pattern would
            // fail here.
            const bool background = (sheetCellRow(219, 0x70, y % 8) >> (7 - x % 8)) & 1;
            EXPECT_EQ(target.pixel(x, y), background ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << x << "," << y;
        }
}

TEST(BrushRules, HatchedBrushDrawsLinesInItsColourOnly) {
    GdiState state;
    CBrushList brushes;
    CBrush* brush = CreateBrush(state, brushes, kStyleHorizontal, rgbColor(200, 0, 0));
    QImage target(16, 16, QImage::Format_RGB32);
    // Hatch lines leave the gaps unpainted, so the white counted below is this fill showing
    // through.
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        painter.fillRect(target.rect(), brush->toQBrush(nullptr, kBlack, kWhite));
    }
    int red = 0, white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            red += target.pixel(x, y) == qRgb(200, 0, 0);
            white += target.pixel(x, y) == qRgb(255, 255, 255);
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, red);
    // The two counts cover all 16 x 16 pixels, which rules out blended or other colours at the
    // edges of the lines.
    EXPECT_EQ(red + white, 256);
}

}  // namespace
