// Spots painted over a picture: figures in their own style where the map puts their positions, point
// spots as their icon with the label under it, hidden spots and kinds left out, selection marks.
#include "chartview/control/spots/spot_painting.h"
#include "chartview/control/spots/tests/spot_fixture.h"

#include "geostore/coord_unit.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/global_sync.h"
#include "platform/com/gui/ole_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace chartview;
using namespace chartview::testing;

namespace {

constexpr int32_t kLon = 139 * geostore::kUnitsPerDegree, kLat = 35 * geostore::kUnitsPerDegree;  // the view's centre
constexpr int32_t kScale = 25000;
constexpr int kSize = 200;

QGuiApplication& gui() {
    static int argc = 1;
    static char name[] = "spot_painting_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

class SpotPaintingTest : public SpotListTest {
protected:
    void SetUp() override { gui(); }

    SpotViewPlacement placement() const {
        std::lock_guard lock(*GetGlobalSyncObject());
        const CMomPoint256 centre(kLon, kLat);
        SpotViewPlacement p;
        p.realScale = kScale;
        p.windowOriginX = centre.GetLometricX(kScale);
        p.windowOriginY = centre.GetLometricY(kScale);
        p.viewportOrigin = QPoint(kSize / 2, kSize / 2);
        return p;
    }
    QImage paint(const std::function<bool()>& proceed = {}, QRgb ground = qRgb(255, 255, 255)) {
        QImage image(kSize, kSize, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        complete = paintSpots(painter, placement(), list.shownSpots(), list.dispSpotLabel(), proceed);
        return image;
    }
    // Pixels of the area that are not white.
    static int inked(const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        return n;
    }
    bool complete = false;
};

}  // namespace

TEST_F(SpotPaintingTest, AFigureIsFilledInItsOwnStyleWhereTheMapPutsIt) {
    // About 18 pixels each way at 1:25,000.
    auto box = list.makeSpot(lumvixObjectRectangle, {{kLon - 1000, kLat + 1000}, {kLon + 1000, kLat - 1000}});
    com::putProperty(box.get(), spot::ForeColor, int32_t{0x0000FF});  // red, as 0x00BBGGRR
    com::putProperty(box.get(), spot::FillStyle, int16_t{lumvixFillStyleSolid});
    com::putProperty(box.get(), spot::LineColor, int32_t{0xFF0000});  // blue
    com::putProperty(box.get(), spot::DrawWidth, int32_t{79});       // 3 pixels
    com::putProperty(box.get(), spot::DrawStyle, int16_t{lumvixDrawStyleSolid});
    list.addSpotObject(box.get());
    const QImage image = paint();
    EXPECT_TRUE(complete);
    EXPECT_EQ(image.pixel(kSize / 2, kSize / 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(kSize / 2 + 10, kSize / 2 - 10), qRgb(255, 0, 0));
    EXPECT_EQ(inked(image, QRect(0, 0, kSize, 60)), 0);
    EXPECT_EQ(inked(image, QRect(140, 0, 60, kSize)), 0);
    // The outline is the line colour.
    int x = kSize / 2;
    while (x < kSize && image.pixel(x, kSize / 2) == qRgb(255, 0, 0)) ++x;
    ASSERT_LT(x + 1, kSize);
    EXPECT_EQ(image.pixel(x + 1, kSize / 2), qRgb(0, 0, 255));

    // A transparent fill leaves the inside as it was.
    com::putProperty(box.get(), spot::FillStyle, int16_t{lumvixFillStyleTransparent});
    EXPECT_EQ(paint().pixel(kSize / 2, kSize / 2), qRgb(255, 255, 255));
}

TEST_F(SpotPaintingTest, APointSpotIsItsIconWithTheLabelUnderIt) {
    QImage icon(10, 10, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    auto point = newSpot("ラベル");
    com::putProperty(point.get(), spot::Longitude, kLon);
    com::putProperty(point.get(), spot::Latitude, kLat);
    com::putProperty(point.get(), spot::Picture, com::Variant(com::createPicture(icon)));
    com::putProperty(point.get(), spot::OffsetY, int32_t{212});  // the label's top 8 px (8 x 2540 / 96 HIMETRIC) below
    list.addSpotObject(point.get());

    QImage image = paint();
    EXPECT_EQ(image.pixel(kSize / 2, kSize / 2), qRgb(0, 255, 0));
    EXPECT_EQ(inked(image, QRect(0, 0, kSize, 90)), 0);
    const QRect labelArea(60, 108, 80, 30);
    EXPECT_GT(inked(image, labelArea), 10);

    // Labels switched off by the control, then by the spot.
    list.setDispSpotLabel(false);
    EXPECT_EQ(inked(paint(), labelArea), 0);
    list.setDispSpotLabel(true);
    com::putProperty(point.get(), spot::LabelVisible, false);
    EXPECT_EQ(inked(paint(), labelArea), 0);
    // No icon either: nothing at all.
    com::putProperty(point.get(), spot::IconVisible, false);
    EXPECT_EQ(inked(paint(), QRect(0, 0, kSize, kSize)), 0);
}

// A label that crosses the edge of what is shown is drawn where it shows; one wholly outside
// leaves the picture untouched. The spot stays at the view's middle; the view is moved under it.
TEST_F(SpotPaintingTest, ALabelCrossingTheEdgeOfTheViewIsDrawnWhereItShows) {
    auto point = newSpot("ラベルラベル");  // about 70 x 10 pixels of ink, 10 below the spot
    com::putProperty(point.get(), spot::Longitude, kLon);
    com::putProperty(point.get(), spot::Latitude, kLat);
    com::putProperty(point.get(), spot::IconVisible, false);
    com::putProperty(point.get(), spot::OffsetY, int32_t{212});
    list.addSpotObject(point.get());
    struct Case {
        const char* name;
        QPoint shift;  // of the spot, in pixels
        QRect clip;    // the painter's clip, none when empty
        QRect inside;  // where the label's ink must show
    } cases[] = {
        {"right edge", {100, 0}, {}, QRect(185, 100, 15, 30)},
        {"left edge", {-100, 0}, {}, QRect(0, 100, 15, 30)},
        {"bottom edge", {0, 85}, {}, QRect(60, 190, 80, 10)},
        {"clipped to the left half", {0, 0}, QRect(0, 0, 100, kSize), QRect(85, 100, 15, 30)},
        {"wholly outside", {400, 0}, {}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpotViewPlacement moved = placement();
        moved.viewportOrigin += c.shift;
        QImage image(kSize, kSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            if (!c.clip.isEmpty()) painter.setClipRect(c.clip);
            paintSpots(painter, moved, list.shownSpots(), true, {});
        }
        if (c.inside.isEmpty())
            EXPECT_EQ(inked(image, QRect(0, 0, kSize, kSize)), 0);
        else
            EXPECT_GT(inked(image, c.inside), 5);
    }
}

// A track's dot: filled with the spot's fore colour and outlined in its line colour, as the
// navigation program's driven track gives them.
TEST_F(SpotPaintingTest, ATracksDotsAreFilledWithTheForeColourAndOutlinedWithTheLineColour) {
    // The first dot at the middle, the second well outside the picture.
    auto track = list.makeSpot(lumvixObjectPolypoints, {{kLon, kLat}, {kLon + 20000, kLat}});
    ASSERT_TRUE(track);
    com::putProperty(track.get(), spot::EdgeBegin, int16_t{lumvixEdgeEllipse});
    com::putProperty(track.get(), spot::EdgeEnd, int16_t{lumvixEdgeNone});
    com::putProperty(track.get(), spot::EdgeBeginWidth, int32_t{600});  // 22 pixels
    com::putProperty(track.get(), spot::EdgeBeginHeight, int32_t{600});
    com::putProperty(track.get(), spot::ForeColor, int32_t{0x0000FF});  // red, as 0x00BBGGRR
    com::putProperty(track.get(), spot::LineColor, int32_t{0xFF0000});  // blue
    com::putProperty(track.get(), spot::DrawWidth, int32_t{79});       // 3 pixels
    com::putProperty(track.get(), spot::FillStyle, int16_t{lumvixFillStyleSolid});
    list.addSpotObject(track.get());
    const QRgb red = qRgb(255, 0, 0);
    // The line colour, smoothed at the edges onto the fill or the picture: blue well above the rest.
    auto bluish = [](QRgb p) { return qBlue(p) > 150 && qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60; };

    const QImage image = paint();
    const QPoint middle(kSize / 2, kSize / 2);
    // The inside of the dot is the fill.
    for (int d = 0; d <= 6; ++d) {
        EXPECT_EQ(image.pixel(middle + QPoint(d, 0)), red) << d;
        EXPECT_EQ(image.pixel(middle - QPoint(0, d)), red) << d;
    }
    // Its edge, each way, is the line colour; beyond it the picture is untouched.
    for (const QPoint way : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        int outline = 0;
        for (int d = 7; d <= 16; ++d) outline += bluish(image.pixel(middle + way * d)) ? 1 : 0;
        EXPECT_GE(outline, 2) << way.x() << "," << way.y();
        EXPECT_EQ(image.pixel(middle + way * 20), qRgb(255, 255, 255));
    }

    // A dot without a fill shows the picture under it inside its outline.
    com::putProperty(track.get(), spot::FillStyle, int16_t{lumvixFillStyleTransparent});
    EXPECT_EQ(paint().pixel(middle), qRgb(255, 255, 255));
}

// A route as the navigation program gives it (white line and middle, black back colour) on a
// pale map: the back colour edges the white line on both sides, so the route shows; without a back
// colour nothing dark is drawn.
TEST_F(SpotPaintingTest, ARouteIsEdgedInItsBackColour) {
    auto route = list.makeSpot(lumvixObjectRoute, {{kLon - 4000, kLat}, {kLon + 4000, kLat}});
    ASSERT_TRUE(route);
    com::putProperty(route.get(), spot::EdgeBegin, int16_t{lumvixEdgeNone});
    com::putProperty(route.get(), spot::EdgeEnd, int16_t{lumvixEdgeNone});
    com::putProperty(route.get(), spot::ForeColor, int32_t{0xFFFFFF});
    com::putProperty(route.get(), spot::LineColor, int32_t{0xFFFFFF});
    com::putProperty(route.get(), spot::BackColor, int32_t{0});
    com::putProperty(route.get(), spot::DrawWidth, int32_t{100});  // 3 pixels
    list.addSpotObject(route.get());
    const QRgb cream = qRgb(246, 238, 218);
    const auto dark = [](QRgb p) { return qGray(p) < 100; };
    // Dark pixels in the column at x within `reach` rows above and below the line's middle.
    const auto edged = [&](const QImage& image, int x, int reach) {
        int above = 0, below = 0;
        for (int d = 1; d <= reach; ++d) {
            above += dark(image.pixel(x, kSize / 2 - d)) ? 1 : 0;
            below += dark(image.pixel(x, kSize / 2 + d)) ? 1 : 0;
        }
        return std::pair{above, below};
    };

    const QImage image = paint({}, cream);
    EXPECT_TRUE(complete);
    for (const int x : {60, 100, 140}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixel(x, kSize / 2), qRgb(255, 255, 255));
        const auto [above, below] = edged(image, x, 5);
        EXPECT_GE(above, 1);
        EXPECT_GE(below, 1);
        EXPECT_EQ(image.pixel(x, kSize / 2 - 8), cream);
        EXPECT_EQ(image.pixel(x, kSize / 2 + 8), cream);
    }

    com::putProperty(route.get(), spot::BackColor, int32_t(kNoColor));
    const QImage plain = paint({}, cream);
    EXPECT_EQ(plain.pixel(100, kSize / 2), qRgb(255, 255, 255));
    EXPECT_EQ(edged(plain, 100, 5), (std::pair{0, 0}));
}

// A picture spot made for a pasted picture shows the picture in the middle of the view at its
// pixel size.
TEST_F(SpotPaintingTest, APastedPictureShowsInTheMiddleAtItsPixelSize) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    auto spot = list.makePictureSpot(picture, kLon, kLat, kScale);
    ASSERT_TRUE(spot);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Type).toInt32(), lumvixObjectPicture);
    list.addSpotObject(spot.get());
    const QImage image = paint();
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(kSize / 2, kSize / 2), blue);
    EXPECT_EQ(image.pixel(kSize / 2 - 17, kSize / 2 - 7), blue);
    EXPECT_EQ(image.pixel(kSize / 2 + 17, kSize / 2 + 7), blue);
    EXPECT_EQ(inked(image, QRect(0, 0, kSize, kSize / 2 - 13)), 0);
    EXPECT_EQ(inked(image, QRect(kSize / 2 + 23, 0, kSize / 2 - 23, kSize)), 0);
    EXPECT_EQ(inked(image, QRect(0, 0, kSize / 2 - 23, kSize)), 0);

    EXPECT_FALSE(list.makePictureSpot(QImage(), kLon, kLat, kScale));
    EXPECT_FALSE(list.makePictureSpot(picture, kLon, kLat, 0));
}

TEST_F(SpotPaintingTest, HiddenSpotsAndKindsAreLeftOut) {
    auto box = list.makeSpot(lumvixObjectEllipse, {{kLon - 1000, kLat + 1000}, {kLon + 1000, kLat - 1000}});
    com::putProperty(box.get(), spot::ForeColor, int32_t{0});
    com::putProperty(box.get(), spot::FillStyle, int16_t{lumvixFillStyleSolid});
    list.addSpotObject(box.get());
    EXPECT_EQ(paint().pixel(kSize / 2, kSize / 2), qRgb(0, 0, 0));
    com::putProperty(box.get(), spot::Visible, false);
    EXPECT_EQ(inked(paint(), QRect(0, 0, kSize, kSize)), 0);
    com::putProperty(box.get(), spot::Visible, true);
    list.setDispSpotObjectMask(lumvixObjectRectangle);
    EXPECT_EQ(inked(paint(), QRect(0, 0, kSize, kSize)), 0);
}

TEST_F(SpotPaintingTest, SelectedSpotsCarryMarksAndAStopLeavesTheRestOut) {
    auto line = list.makeSpot(lumvixObjectPolyline, {{kLon - 2000, kLat}, {kLon + 2000, kLat}});
    list.addSpotObject(line.get());
    const int plain = inked(paint(), QRect(0, 0, kSize, kSize));
    EXPECT_GT(plain, 0);
    com::Variant all;
    list.selectSpotObject(&all);
    EXPECT_GT(inked(paint(), QRect(0, 0, kSize, kSize)), plain);

    const QImage stopped = paint([] { return false; });
    EXPECT_FALSE(complete);
    EXPECT_EQ(inked(stopped, QRect(0, 0, kSize, kSize)), 0);
}

struct HitCase {
    const char* name;
    QPoint pixel;  // from the view's middle
    int32_t hit;
    int32_t index;
    const char* label;  // of the spot hit
};

TEST_F(SpotPaintingTest, HitTestsTellWhatOfWhichSpotIsUnderAPixel) {
    // A point spot at the middle with a 10 x 10 icon and its label 8 px below; a box to the left; a
    // line of three nodes along the top, its middle node above the middle.
    QImage icon(10, 10, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    auto point = newSpot("point");
    com::putProperty(point.get(), spot::Longitude, kLon);
    com::putProperty(point.get(), spot::Latitude, kLat);
    com::putProperty(point.get(), spot::Picture, com::Variant(com::createPicture(icon)));
    com::putProperty(point.get(), spot::OffsetY, int32_t{212});
    auto box = list.makeSpot(lumvixObjectRectangle, {{kLon - 4000, kLat + 1000}, {kLon - 2000, kLat - 1000}});
    com::putProperty(box.get(), spot::Label, "box");
    auto line = list.makeSpot(lumvixObjectPolyline, {{kLon - 2000, kLat + 3000}, {kLon, kLat + 3000}, {kLon + 2000, kLat + 3000}});
    com::putProperty(line.get(), spot::Label, "line");
    auto area = list.makeSpot(lumvixObjectPolygon, {{kLon + 2500, kLat - 2000}, {kLon + 4500, kLat - 2000}, {kLon + 4500, kLat - 4000}});
    com::putProperty(area.get(), spot::Label, "area");
    for (auto& s : {box, line, point, area}) list.addSpotObject(s.get());

    // Where positions fall, from the view's middle.
    const SpotViewPlacement p = placement();
    auto at = [&](int32_t lon, int32_t lat) {
        std::lock_guard lock(*GetGlobalSyncObject());
        CMomGraphic g;
        g.SetMapMode(2);
        g.SetResolution(96, 96);
        g.SetScalingFactor({100, 100});
        g.SetWindowOrg({p.windowOriginX, p.windowOriginY});
        g.SetViewportOrg({p.viewportOrigin.x(), p.viewportOrigin.y()});
        const CMomPoint256 position(lon, lat);
        MomPt d{position.GetLometricX(kScale), position.GetLometricY(kScale)};
        g.LPtoDP(&d, 1);
        return QPoint(d.x, d.y) - p.viewportOrigin;
    };
    const QPoint middleNode = at(kLon, kLat + 3000), lastNode = at(kLon + 2000, kLat + 3000);
    const QPoint inBox = at(kLon - 3000, kLat);
    const QPoint areaCorner = at(kLon + 4500, kLat - 2000);
    const QPoint areaSide = (at(kLon + 2500, kLat - 2000) + areaCorner) / 2;
    const QPoint onSecondSide = (middleNode + lastNode) / 2;

    const std::vector<HitCase> cases = {
        {"icon", {0, 0}, lumvixHitInIcon, -1, "point"},
        {"label", {0, 14}, lumvixHitInLabel, -1, "point"},
        {"inside the box", inBox, lumvixHitInObject, -1, "box"},
        {"on a side", onSecondSide, lumvixHitInObjectSide, 1, "line"},
        {"a node on two sides", middleNode, lumvixHitInObjectNodes | lumvixHitInObjectSide, 1, "line"},
        {"the last node", lastNode, lumvixHitInObjectNodes | lumvixHitInObjectSide, 2, "line"},
        {"a polygon's side, not its inside", areaSide, lumvixHitInObjectSide, 0, "area"},
        {"a polygon's corner", areaCorner, lumvixHitInObjectNodes | lumvixHitInObjectSide, 1, "area"},
        {"nothing", {0, 60}, lumvixHitNone, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpotHit h = hitSpots(p, list.shownSpots(), true, p.viewportOrigin + c.pixel);
        EXPECT_EQ(h.hit, c.hit);
        EXPECT_EQ(h.index, c.index);
        EXPECT_EQ(h.spot ? labelOf(h.spot.get()) : std::string(), c.label);
    }
    // Without labels drawn, the label is not there to hit.
    EXPECT_EQ(hitSpots(p, list.shownSpots(), false, p.viewportOrigin + QPoint(0, 14)).hit, lumvixHitNone);
}
