// The scale gauge's length and label, and the gauge drawn into a picture.
#include "chartview/control/draw/overlay.h"
#include "map_fixture.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "chartview/control/draw/pixel_frame.h"
#include "geostore/geometry/tk_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    // 1/25000 at 96 dpi on the map's frame at 0, 0: about 10.9 m a pixel; 113 pixels hold 1.2 km, so the
    // bar is 1 km, 92 pixels long.
    EXPECT_GT(darkIn(QRect(0, 240, 140, 60)), 76);
    EXPECT_EQ(darkIn(QRect(0, 0, 400, 200)), 0);
    EXPECT_EQ(darkIn(QRect(200, 0, 200, 300)), 0);
}

// Tokyo Station, where the sample map and the users' spots are.
constexpr int32_t kTokyoLongitude = 128810982;  // 139.77 degrees east, in 1/256 arc-second
constexpr int32_t kTokyoLatitude = 32883827;    // 35.68 degrees north

// The distance in pixels between the middles of the bar's two end ticks: the rows just above the
// base line (the longest dark run of the lower half) cross only the ticks.
int barLength(const QImage& picture) {
    const auto dark = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 100; };
    int baseTop = -1, longest = 0;
    for (int y = picture.height() / 2; y < picture.height(); ++y) {
        for (int x = 0, run = 0; x < picture.width(); ++x) {
            run = dark(x, y) ? run + 1 : 0;
            if (run > longest) longest = run, baseTop = y;
        }
    }
    if (baseTop < 2) return 0;
    const int y = baseTop - 2;
    std::vector<double> middles;
    for (int x = 0; x < picture.width(); ++x) {
        if (!dark(x, y)) continue;
        const int start = x;
        while (x + 1 < picture.width() && dark(x + 1, y)) ++x;
        middles.push_back((start + x) / 2.0);
    }
    return middles.size() < 2 ? 0 : static_cast<int>(std::lround(middles.back() - middles.front()));
}

struct GaugeCase {
    int32_t realScale;
    int dpi;
    int zoomX, zoomY;
    const char* label;
};

// The bar covers on the map, as the map places positions, the ground its label says: the ground
// between the positions of its two ends, measured as spots and routes are measured.
TEST(ScaleGauge, TheBarCoversOnTheMapTheGroundItsLabelSays) {
    chartview_draw_testing::ensureGuiApplication();
    // A view 240 pixels wide: the bar may take 80 of them.
    const GaugeCase cases[] = {{3125, 96, 100, 100, "50 m"},   {6250, 96, 100, 100, "100 m"},
                               {12500, 96, 100, 100, "200 m"}, {25000, 96, 100, 100, "500 m"},
                               {3125, 150, 100, 100, "50 m"},  {3125, 96, 150, 90, "50 m"}};
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "1/" << c.realScale << " at " << c.dpi << " dpi, zoom " << c.zoomX);
        MapDrawView view;
        view.longitude = kTokyoLongitude;
        view.latitude = kTokyoLatitude;
        view.realScale = c.realScale;
        view.size = QSize(240, 200);
        view.dpiX = view.dpiY = c.dpi;
        view.zoomX = c.zoomX;
        view.zoomY = c.zoomY;
        view.scaleGauge = true;
        QImage picture(view.size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            drawScaleGauge(painter, view);
        }
        const double shown = ScaleGaugeMetres(GroundMetresPerPixel(view).x(), 80);
        ASSERT_EQ(ScaleGaugeText(shown).toStdString(), c.label);
        // Its bar's two ends, placed back on the map: the ground between them is the label's.
        const int length = barLength(picture);
        ASSERT_GT(length, 10);
        const PixelFrame frame(view);
        int32_t lonA = 0, latA = 0, lonB = 0, latB = 0;
        frame.positionOfPixel(QPoint(10, 150), lonA, latA);
        frame.positionOfPixel(QPoint(10 + length, 150), lonB, latB);
        const double covered = CTKPoint256(lonA, latA).GetDistance(CTKPoint256(lonB, latB));
        EXPECT_NEAR(covered, shown, shown * 0.03) << "bar of " << length << " pixels";
    }
}

// Across and along differ on the map's own frame; the gauge goes by east-west. Both directions are
// measured, not taken from the real scale: at 1/3125 on screen a pixel is about 1.1 m east-west and
// 1.2 m north-south near Tokyo, where the real scale at 96 dots per inch would say 0.83 m.
TEST(ScaleGauge, GroundPerPixelIsTheMapsOwn) {
    MapDrawView view;
    view.longitude = kTokyoLongitude;
    view.latitude = kTokyoLatitude;
    view.realScale = 3125;
    view.size = QSize(400, 300);
    const QPointF perPixel = GroundMetresPerPixel(view);
    const PixelFrame frame(view);
    // 100 m east and 100 m north of the centre, where the map puts them.
    const CTKPoint256 centre(view.longitude, view.latitude);
    const CTKPoint256 east = centre.GetPoint(100, 0, 0), north = centre.GetPoint(0, 100, 0);
    const QPoint c = frame.pixelOfPosition(centre.x, centre.y);
    EXPECT_NEAR((frame.pixelOfPosition(east.x, east.y) - c).x() * perPixel.x(), 100, 1.5);
    EXPECT_NEAR((c - frame.pixelOfPosition(north.x, north.y)).y() * perPixel.y(), 100, 1.5);
    EXPECT_GT(perPixel.x(), 1.0);
    EXPECT_GT(perPixel.y(), perPixel.x());
}

// A view made for paper puts ground on the page at its real scale in both directions: 100 m of
// ground take 100 m / 3125 = 32 mm of paper at 1/3125, whatever the resolution.
TEST(ScaleGauge, APrintedViewIsAtItsRealScale) {
    for (const int32_t realScale : {3125, 12500, 50000})
        for (const int dpi : {96, 150, 300}) {
            SCOPED_TRACE(testing::Message() << "1/" << realScale << " at " << dpi << " dpi");
            MapDrawView view;
            view.longitude = kTokyoLongitude;
            view.latitude = kTokyoLatitude;
            view.realScale = realScale;
            view.size = QSize(dpi * 6, dpi * 8);
            view.dpiX = view.dpiY = dpi;
            view.printing = true;
            const MapDrawView paper = AtRealScale(view);
            EXPECT_EQ(paper.realScale, realScale);
            EXPECT_EQ(paper.size, view.size);
            const PixelFrame frame(paper);
            const CTKPoint256 centre(view.longitude, view.latitude);
            const double ground = realScale / 100.0;  // metres that make 10 mm of paper
            const CTKPoint256 east = centre.GetPoint(ground * 10, 0, 0), north = centre.GetPoint(0, ground * 10, 0);
            const QPoint c = frame.pixelOfPosition(centre.x, centre.y);
            const double mmEast = (frame.pixelOfPosition(east.x, east.y) - c).x() * 25.4 / dpi;
            const double mmNorth = (c - frame.pixelOfPosition(north.x, north.y)).y() * 25.4 / dpi;
            EXPECT_NEAR(mmEast, 100, 1.0);
            EXPECT_NEAR(mmNorth, 100, 1.0);
            // The gauge on that paper says what a ruler finds.
            const QPointF perDot = GroundMetresPerPixel(paper);
            EXPECT_NEAR(perDot.x() * dpi / 0.0254, realScale, realScale * 0.01);
            EXPECT_NEAR(perDot.y() * dpi / 0.0254, realScale, realScale * 0.01);
        }
}

}  // namespace
}  // namespace chartview::draw
