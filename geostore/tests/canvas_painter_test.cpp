// A canvas that has its painter alone draws the pixels of one that saves and restores the painter
// around every drawing, whatever the order of drawings and the state each leaves behind, and
// gives the painter back the state it was handed.
#include "geostore/drawing/canvas.h"
#include "geostore/gdi/colorref.h"
#include "geostore/tests/gui_application.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using geostore::QPainterCanvas;
using geostore::gdi::rgbColor;

std::shared_ptr<CPen> pen(COLORREF color, int32_t width = 1) {
    return std::make_shared<CPen>(LogicalPen{PenStyle::Solid, width, color});
}
std::shared_ptr<CBrush> brush(COLORREF color) { return std::make_shared<CBrush>(LogicalBrush{BrushStyle::Solid, color}); }

// Drawings that each leave something on the painter the next must not inherit.
void area(QPainterCanvas& c, int x) {
    c.selectPen(pen(rgbColor(0, 0, 160), 3));
    c.selectBrush(brush(rgbColor(0, 200, 0)));
    c.polygon({{x, 10}, {x + 60, 14}, {x + 50, 70}, {x + 4, 60}});
}
void xorLine(QPainterCanvas& c, int x) {
    c.setRop2(geostore::kR2XorPen);
    c.selectPen(pen(rgbColor(255, 255, 0), 5));
    c.polyline({{x, 0}, {x + 80, 90}, {x + 120, 20}});
    c.setRop2(geostore::kR2CopyPen);
}
void text(QPainterCanvas& c, int x) {
    LogicalFont f;
    f.faceName = "DejaVu Sans";
    f.height = 14;
    c.selectFont(std::make_shared<CFont>(f));
    c.setTextColor(rgbColor(200, 0, 0));
    c.drawText({x, 40}, "Kanda 3");
}
void clippedArea(QPainterCanvas& c, int x) {
    c.setClipRegion(QRegion(x, 20, 30, 30));
    area(c, x);
    c.setClipRegion(std::nullopt);
}
void solid(QPainterCanvas& c, int x) { c.fillSolidRect(QRect(x, 50, 40, 10), QColor(90, 40, 200)); }
void boxes(QPainterCanvas& c, int x) {
    c.selectPen(pen(rgbColor(120, 60, 0), 2));
    c.selectBrush(brush(rgbColor(250, 200, 220)));
    c.rectangle(QRect(x, 5, 30, 25));
    c.ellipse(QRect(x + 10, 60, 40, 30));
}
void picture(QPainterCanvas& c, int x) {
    QImage stamp(8, 8, QImage::Format_RGB32);
    stamp.fill(QColor(0, 120, 255));
    c.drawImage(QRect(x, 70, 16, 16), stamp, QRect(x, 70, 12, 12), geostore::kSrcCopy);
}

using Step = std::function<void(QPainterCanvas&, int)>;

QImage drawn(const std::vector<Step>& steps, bool sole, QPainter::CompositionMode owners) {
    QImage image(320, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setCompositionMode(owners);
    QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(image));
    canvas.setSolePainter(sole);
    int x = 5;
    for (const Step& step : steps) {
        step(canvas, x);
        x += 25;
    }
    return image;
}

struct Script {
    const char* what;
    std::vector<Step> steps;
};
void PrintTo(const Script& script, std::ostream* out) { *out << script.what; }

class SolePainter : public ::testing::TestWithParam<Script> {};

TEST_P(SolePainter, DrawsThePixelsOfASavedAndRestoredPainter) {
    geostore_testing::ensureGuiApplication();
    // Drawings start from the composition the painter's owner set.
    for (const auto owners : {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply}) {
        SCOPED_TRACE(owners);
        const QImage shared = drawn(GetParam().steps, false, owners), sole = drawn(GetParam().steps, true, owners);
        // The script draws something at all.
        QImage blank(shared.size(), shared.format());
        blank.fill(Qt::white);
        ASSERT_NE(shared, blank);
        EXPECT_EQ(shared, sole);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SolePainter,
    ::testing::Values(Script{"AreasAndText", {area, text, area, text}},
                      Script{"XorLineThenText", {xorLine, text, area}},
                      Script{"XorLineThenSavedDrawings", {xorLine, solid, xorLine, picture, area}},
                      Script{"ClipThenNone", {clippedArea, area, text, clippedArea, boxes}},
                      Script{"ImageClipThenAreas", {picture, area, picture, boxes, xorLine}},
                      Script{"EveryKindTwice", {boxes, text, solid, xorLine, clippedArea, picture, boxes, text, solid,
                                                xorLine, clippedArea, picture}}),
    [](const auto& info) { return std::string(info.param.what); });

// The painter's state as its owner left it comes back when the canvas lets it go, after drawings
// that set pens, brushes, clips and raster operations of their own.
TEST(SolePainterState, ComesBackWhenTheCanvasGoes) {
    geostore_testing::ensureGuiApplication();
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPen ownPen(QColor(10, 20, 30), 4);
    const QBrush ownBrush(QColor(40, 50, 60), Qt::Dense3Pattern);
    painter.setPen(ownPen);
    painter.setBrush(ownBrush);
    painter.setBrushOrigin(3, 7);
    painter.setClipRect(QRect(2, 2, 150, 80));
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    {
        QPainterCanvas canvas(painter, QPainterCanvas::deviceOf(image));
        canvas.setSolePainter(true);
        for (const Step& step : std::vector<Step>{xorLine, clippedArea, text, area, picture, xorLine}) step(canvas, 20);
        // Nothing is put back between drawings while the canvas has the painter.
        EXPECT_EQ(painter.compositionMode(), QPainter::RasterOp_SourceXorDestination);
    }
    EXPECT_EQ(painter.pen(), ownPen);
    EXPECT_EQ(painter.brush(), ownBrush);
    EXPECT_EQ(painter.brushOrigin(), QPoint(3, 7));
    EXPECT_TRUE(painter.hasClipping());
    EXPECT_EQ(painter.clipBoundingRect().toAlignedRect(), QRect(2, 2, 150, 80));
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Multiply);
}

}  // namespace
