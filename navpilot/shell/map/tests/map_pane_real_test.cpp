// The map pane over the registered map control on a built map folder: the overlays' spots drawn
// over the map as the control draws them, read back from the window's pixels (and, for the genre
// pictures, against a reference picture).
#include "navpilot/shell/map/map_pane.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/picture_compare.h"
#include "testing/route/route_builder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;    // 1:12,500
constexpr uint32_t kCoarse = 0x02000000;

CTKPoint256 origin() {
    return CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
}
CNaviPoint at(int32_t x, int32_t y) { return CNaviPoint(origin().x + x, origin().y + y); }

// Counts the control's finished drawing passes as an overlay sees them.
struct PassCounter : CMapOverlay {
    int passes = 0;
    void Update(com::IDispatch*, COverlayPlacement*) override {}
    void Remove(com::IDispatch*, COverlayPlacement*) override {}
    void Attach(com::IDispatch* map) override { passes += map ? 1 : 0; }
};

struct CentreListener : CMapPaneListener {
    int centreChanges = 0;
    void OnMapViewChanged(int32_t, int32_t what) override { centreChanges += what == kCenterChanged; }
};

using torvek_testing::pumpUntil;

void pumpFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pixels of one colour family within `radius` of a point of the image.
int countNear(const QImage& image, QPoint c, int radius, const std::function<bool(QRgb)>& match) {
    int n = 0;
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            if (image.valid(x, y) && match(image.pixel(x, y))) ++n;
    return n;
}
bool red(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }
bool green(QRgb p) { return qGreen(p) > 180 && qRed(p) < 90 && qBlue(p) < 90; }

class RealMapPane : public ::testing::Test {
protected:
    void SetUp() override {
        torvek_testing::MapFolderBuilder builder;
        torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(origin(), kFine));
        const auto folder = torvek_testing::dataRoot() / "cross";
        builder.write(folder);
        torvek_testing::installMap(0, 1, folder.string());

        parent.resize(400, 300);
        parent.show();
        ASSERT_TRUE(pane.Create(&parent));
        pane.SetLayoutMode(0);
        pane.FitToParent();
        pane.AddListener(&listener);
    }
    void TearDown() override {
        pane.RemoveListener(&listener);
        pane.ReleaseOverlays();
        pane.Destroy();
    }
    // Refreshes (or not: the control draws after its own moves) and waits for the drawing pass
    // that follows, then grabs what the window shows.
    QImage grabAfterPass(bool refresh) {
        const int before = counter.passes;
        if (refresh) pane.Refresh();
        EXPECT_TRUE(pumpUntil([&] { return counter.passes > before; })) << "no drawing pass finished";
        // Passes started before the refresh may finish first: wait until the control is quiet.
        for (int quiet = counter.passes; pumpFor(300), counter.passes != quiet; quiet = counter.passes) {
        }
        return parent.grab().toImage();
    }
    QPoint pixelOf(const CNaviPoint& p) {
        com::Variant x(p.x), y(p.y);
        com::call(pane.GetMapControl(), L::ExchangeCoordinate, com::Variant::byRef(com::VT_VARIANT, &x),
                  com::Variant::byRef(com::VT_VARIANT, &y));
        return QPoint(x.toInt32(), y.toInt32());
    }
    int32_t spotCount() { return com::call(pane.GetMapControl(), L::GetSpotObjectCount).toInt32(); }

    QWidget parent;
    CMapPaneControl pane;
    CentreListener listener;
    PassCounter counter;
};

TEST_F(RealMapPane, SpotsOfTheOverlaysAreDrawnAndFollowTheMap) {
    ASSERT_TRUE(pane.GetControlSite());
    ASSERT_TRUE(pane.GetBaseWnd()->widget());
    EXPECT_EQ(pane.GetBaseWnd()->widget()->geometry(), QRect(0, 0, 400, 300));
    pane.SetColorSet(0, 6);
    pane.SetScale(0, 12500);
    EXPECT_EQ(pane.GetScale(), 12500);
    pane.MoveTo(at(5000, 4000));
    EXPECT_EQ(listener.centreChanges, 1);
    EXPECT_TRUE(pane.IsScaleAvailable(0, 12500));  // the map's one level
    EXPECT_FALSE(pane.IsScaleAvailable(0, 6250));

    CTrackLog track;
    const CNaviPoint trackPoints[] = {at(2500, 6000), at(3500, 6000), at(4500, 6000), at(5500, 6000)};
    for (const CNaviPoint& p : trackPoints) {
        CTrackPoint tp;
        tp.x = p.x;
        tp.y = p.y;
        track.AddPoint(tp);
    }
    CTrackOverlay dots;
    dots.SetTrack(&track);
    dots.SetSpacing(1);  // every point a dot
    dots.SetMarkColor(CTrackOverlay::kOutline, 0x00FF00);  // the control fills dots in the line colour
    CGuideRoute guided;
    const CNaviPoint from = at(2000, 3000), to = at(8000, 3000);
    guided.SetRoute(torvek_testing::BuildRoute("1 - - S : " + std::to_string(from.x) + "," + std::to_string(from.y) +
                                               "\n1 - - G : " + std::to_string(to.x) + "," + std::to_string(to.y) + "\n")
                        .get());
    CRouteOverlay route;
    route.SetRoute(&guided);
    CMarkOverlay mark;
    for (CMapOverlay* o : std::initializer_list<CMapOverlay*>{&dots, &route, &mark, &counter}) pane.AddOverlay(o);

    QImage shown = grabAfterPass(true);
    EXPECT_EQ(spotCount(), 1 + 3 + 3);  // dots, route and its goal's ring and centre, the mark's circle and two strokes
    // The route shows on the pale map: its black edges along it, and the goal's red centre.
    const auto dark = [](QRgb p) { return qGray(p) < 80; };
    for (const int32_t x : {3000, 4000, 6500})
        EXPECT_GT(countNear(shown, pixelOf(at(x, 3000)), 4, dark), 1) << "no edge along the route at " << x;
    EXPECT_GT(countNear(shown, pixelOf(to), 3, red), 8) << "no goal mark";
    EXPECT_GT(countNear(shown, pixelOf(to), 9, dark), 4) << "no edge round the goal's ring";
    const QPoint middle(200, 150);
    EXPECT_GT(countNear(shown, middle, 34, red), 40) << "no centre mark";
    EXPECT_GT(countNear(shown, middle, 2, red), 0) << "no cross at the centre";
    EXPECT_EQ(countNear(shown, QPoint(60, 40), 30, red), 0);
    // The newest dots (the oldest point only starts the thinning) where the map puts their points.
    for (int i = 1; i < 4; ++i) EXPECT_GT(countNear(shown, pixelOf(trackPoints[i]), 5, green), 0) << "dot " << i;

    // The map moved by the user: the mark is made again at the new centre, the dots move with the map.
    const QPoint before = pixelOf(trackPoints[2]);
    listener.centreChanges = 0;
    pane.ScrollBy(0, 40, 30);
    EXPECT_EQ(listener.centreChanges, 1);
    EXPECT_EQ(spotCount(), 7);
    const QPoint after = pixelOf(trackPoints[2]);
    EXPECT_LE(std::abs(after.x() - (before.x() - 40)), 1);
    EXPECT_LE(std::abs(after.y() - (before.y() - 30)), 1);
    shown = grabAfterPass(false);  // the centre event alone rebuilt the mark
    EXPECT_GT(countNear(shown, middle, 34, red), 40) << "no centre mark";
    EXPECT_GT(countNear(shown, middle, 2, red), 0) << "the cross left the centre";
    EXPECT_EQ(countNear(shown, middle - QPoint(40, 30), 2, red), 0) << "the cross stayed where the map took it";
    EXPECT_GT(countNear(shown, after, 5, green), 0);

    // A centre request on the route resolves its spot by its handle and centres the map on it.
    route.centerRequest = 1;
    listener.centreChanges = 0;
    pane.Refresh();
    EXPECT_EQ(route.centerRequest, 0);
    CNaviPoint centre;
    pane.GetCenter(centre);
    EXPECT_LE(std::abs(centre.x - at(5000, 3000).x), 256);
    EXPECT_LE(std::abs(centre.y - at(5000, 3000).y), 256);
    EXPECT_GE(listener.centreChanges, 1);

    // A route taken away leaves the map at the next refresh; the other spots stay.
    route.SetRoute(nullptr);
    pane.Refresh();
    EXPECT_EQ(spotCount(), 4);

    // The mark hidden: its three spots go, and nothing red is left at the centre.
    pane.SetOverlayVisible(&mark, false);
    shown = grabAfterPass(true);
    EXPECT_EQ(spotCount(), 1);
    EXPECT_EQ(countNear(shown, middle, 34, red), 0);
}

TEST_F(RealMapPane, SearchResultsShowTheirGenrePicturesOnTheMap) {
    pane.SetColorSet(0, 6);
    pane.SetScale(0, 12500);
    pane.MoveTo(at(5000, 4000));
    // What the nearby search finds: a fuel stand, a restaurant, a parking, a hotel, a station, a
    // bank, and a code no genre answers (the default picture).
    const std::pair<const char*, CNaviPoint> found[] = {
        {"TK0A01", at(3000, 5200)}, {"TK0901", at(5000, 5200)}, {"TK0108", at(7000, 5200)}, {"TK0801", at(3000, 2800)},
        {"TK0101", at(5000, 2800)}, {"TK0501", at(7000, 2800)}, {"ZZ", at(6000, 4000)},
    };
    auto list = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    ASSERT_TRUE(list);
    for (const auto& [genre, where] : found) {
        com::Ptr<com::IDispatch> spot = NewSpotObject();
        ASSERT_TRUE(spot);
        com::putProperty(spot.get(), chartview::spot::Longitude, where.x);
        com::putProperty(spot.get(), chartview::spot::Latitude, where.y);
        com::putProperty(spot.get(), chartview::spot::GenreCode, std::string(genre));
        ASSERT_EQ(list->AddTail(spot.get()), com::S_OK);
    }
    CSpotOverlay results;
    ASSERT_TRUE(results.LoadGenreIcons());
    results.SetCollection(list.get());
    for (CMapOverlay* o : std::initializer_list<CMapOverlay*>{&results, &counter}) pane.AddOverlay(o);
    const QImage shown = grabAfterPass(true);
    EXPECT_EQ(spotCount(), 7);
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(shown, "navpilot/shell/map/tests/pictures", "genre_spots"));
}

TEST_F(RealMapPane, DraggingTheMapStopsFollowingTheVehicle) {
    pane.SetScale(0, 12500);
    pane.MoveTo(at(5000, 4000));
    QWidget* map = pane.GetControlSite()->widget();
    ASSERT_TRUE(map);
    auto mouse = [map](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), map->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(map, &e);
    };
    listener.centreChanges = 0;
    mouse(QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton);
    EXPECT_TRUE(pane.GetBaseWnd()->IsDragging());
    mouse(QEvent::MouseMove, QPoint(240, 170), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(240, 170), Qt::NoButton);
    EXPECT_FALSE(pane.GetBaseWnd()->IsDragging());
    EXPECT_EQ(pane.GetFollowMode(0), 1);
    EXPECT_GE(listener.centreChanges, 1);  // the drag moved the map: the user's move is told

    // Fixes no longer move the map until the vehicle is followed again.
    CNaviPoint before;
    pane.GetCenter(before);
    pane.FollowVehicle(at(9000, 7000), true);
    CNaviPoint now;
    pane.GetCenter(now);
    EXPECT_EQ(now.x, before.x);
    pane.SetFollowMode(0, 0);
    listener.centreChanges = 0;
    pane.FollowVehicle(at(9000, 7000), true);
    pane.GetCenter(now);
    EXPECT_EQ(now.x, at(9000, 7000).x);
    EXPECT_EQ(now.y, at(9000, 7000).y);
    EXPECT_EQ(listener.centreChanges, 0);  // the pane's own move
    EXPECT_EQ(pane.GetCenterEventFlag(), 1);
}

}  // namespace
}  // namespace navpilot
