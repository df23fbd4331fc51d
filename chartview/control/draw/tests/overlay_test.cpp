// The scale gauge's length and label, and the gauge drawn into a picture.
#include "chartview/control/draw/overlay.h"
#include "map_fixture.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace chartview::draw {
namespace {

TEST(ScaleGauge, TheLongestRoundLengthThatFits) {
    struct Case {
        double metresPerPixel;
        int maxPixels;
        double metres;
    };
    const Case cases[] = {
        {1.0, 113, 100},      // 113 m fit: 100
        {1.0, 250, 200},      // 250 m: 200, not 500
        {1.0, 500, 500},      // exactly 500
        {2.5, 400, 1000},     // 1000 m fit exactly
        {26.5, 113, 2000},    // 2994 m: 2 km
        {0.26, 113, 20},      // 29 m
        {0.005, 100, 0},      // half a metre: nothing fits
        {0, 100, 0},          // no scale
        {1.0, 0, 0},          // no room
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScaleGaugeMetres(c.metresPerPixel, c.maxPixels), c.metres)
            << c.metresPerPixel << " m/px over " << c.maxPixels << " px";
}

TEST(ScaleGauge, LabelsInMetresAndKilometres) {
    EXPECT_EQ(ScaleGaugeText(1).toStdString(), "1 m");
    EXPECT_EQ(ScaleGaugeText(500).toStdString(), "500 m");
    EXPECT_EQ(ScaleGaugeText(1000).toStdString(), "1 km");
    EXPECT_EQ(ScaleGaugeText(20000).toStdString(), "20 km");
}

// The gauge darkens the lower left corner of a white picture only, and a view that asks for none
// leaves the picture alone.
TEST(ScaleGauge, DrawnInTheLowerLeftCorner) {
    chartview_draw_testing::ensureGuiApplication();
    MapDrawView view;
    view.size = QSize(400, 300);
    view.realScale = 25000;
    view.scaleGauge = true;
    QImage picture(view.size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        drawScaleGauge(painter, view);
    }
    auto darkIn = [&](const QRect& area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    // 25000 at 96 dpi: 6.6 m a pixel; 113 pixels hold 744 m, so the bar is 500 m, 76 pixels long.
    EXPECT_GT(darkIn(QRect(0, 240, 140, 60)), 76);
    EXPECT_EQ(darkIn(QRect(0, 0, 400, 200)), 0);
    EXPECT_EQ(darkIn(QRect(200, 0, 200, 300)), 0);
}

}  // namespace
}  // namespace chartview::draw
