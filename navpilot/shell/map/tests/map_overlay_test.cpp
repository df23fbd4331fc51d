/*
 * Checks the map overlays against a map control double that records calls, holds the spots placed
 * on it and can be told to fail. A typical test fills a log or route, hands it to an overlay, runs
 * Update or rebuild, and then compares the double's spots and call list with the handles in the
 * overlay's placement. The thinning tests call the calculation directly, without a map. The last
 * tests cover the base class, the program's overlay table and the double's own event behaviour.
 */
#include "navpilot/shell/map/map_overlay.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/overlay_config.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/route/route_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
using torvek_testing::MapControlDouble;

// Returns the flat longitude, latitude list of a spot, or an empty list when the spot's object is
// no array, so a wrong kind of spot shows up as a failed comparison.
std::vector<int32_t> coordinatesOf(com::IDispatch* spot) {
    com::Variant object = com::call(spot, S::GetObject);
    std::vector<int32_t> values;
    if (!(object.type() & com::VT_ARRAY)) return values;
    const com::SafeArray a = com::SafeArray::copyOf(object.parray);
    // Counts elements from 0 but reads from the array's own lower bound, which need not be 0.
    for (uint32_t i = 0; i < a.size(); ++i) values.push_back(a.at(a.lowerBound() + int32_t(i)).toInt32());
    return values;
}

// Points are appended in the given order, so the first pair is the oldest and the last the newest.
void addPoints(CTrackLog& log, const std::vector<std::pair<int32_t, int32_t>>& points) {
    for (auto [x, y] : points) {
        CTrackPoint p;
        p.x = x;
        p.y = y;
        log.AddPoint(p);
    }
}

// The map pane's rebuild of one overlay.
void rebuild(CMapOverlay& overlay, com::IDispatch* map, COverlayPlacement* placement) {
    // Removal comes first because Update records new handles in the same placement; the old ones
    // would otherwise be lost while their spots stayed on the map. It also runs for a hidden
    // overlay, which is how hiding clears the map.
    overlay.Remove(map, placement);
    if (overlay.visible) overlay.Update(map, placement);
}

// ---- thinning

TEST(TrackThinning, DistanceGrowsInStepsWithTheScale) {
    // All the rows fit spacing / 2048 times scale / 3125 in whole numbers: 460800 / 2048 is 225,
    // and 25000 / 3125 is 8, giving 1800. Scale 3124 gives 0 and 6249 still counts as one step.
    // Spacing 2047 gives 0 even at eight steps, so the remainder of the spacing is not carried
    // along.
    struct Case {
        int32_t spacing, scale, expected;
    } cases[] = {
        {460800, 3124, 0},  {460800, 3125, 225},   {460800, 6249, 225},
        {460800, 25000, 1800}, {460800, 6400000, 460800}, {2047, 25000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThinningDistance(c.spacing, c.scale), c.expected) << c.spacing << " at 1:" << c.scale;
}

// Each dot must lie at least the thinning distance from the last accepted point, called the
// reference. The oldest point starts as the reference and is not drawn itself.
TEST(TrackThinning, TableOfLogs) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> points;  // oldest first
        // The limit allows one dot fewer than its value: with 3 and six points, the dots at 4000
        // and 5000 remain.
        int32_t maxPoints, scale;
        std::vector<int32_t> expected;
    };
    // At 1:3125 the distance is 225. From 0, the point at 100 is skipped, 300 is drawn, 350 is
    // only 50 further and skipped, and 600 is drawn. The offset 135, 180 is exactly 225 long; 224,
    // 1 is a little over 224 and is cut to 224. In the last row 300 is outside the window but
    // still becomes the reference, so 400 is 100 away and nothing is drawn.
    const Case cases[] = {
        {"one point: the oldest is only a reference", {{5, 5}}, 100, 25000, {}},
        {"below 1:3125 every point of the window", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 100, 3000, {1, 0, 2, 0, 3, 0}},
        {"at most N - 1 dots, the newest", {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}, {5000, 0}}, 3, 3125,
         {4000, 0, 5000, 0}},
        {"closer than 225 keeps the reference", {{0, 0}, {100, 0}, {300, 0}, {350, 0}, {600, 0}}, 100, 3125,
         {300, 0, 600, 0}},
        {"exactly the distance is drawn", {{0, 0}, {135, 180}}, 100, 3125, {135, 180}},
        {"just below after truncation", {{0, 0}, {224, 1}}, 100, 3125, {}},
        {"skipped points outside the window still move the reference",
         {{0, 0}, {300, 0}, {400, 0}, {700, 0}}, 2, 3125, {700, 0}},
        {"window point too close to an older drawn reference", {{0, 0}, {300, 0}, {400, 0}}, 2, 3125, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each row, as points are added and never cleared.
        CTrackLog log;
        addPoints(log, c.points);
        EXPECT_EQ(ThinTrack(log, c.maxPoints, 460800, c.scale), c.expected);
    }
}

// ---- track overlay

class TrackOverlayTest : public ::testing::Test {
protected:
    com::Ptr<MapControlDouble> map = MapControlDouble::create();
    CTrackOverlay overlay;
    // Declared after overlay because its initial value comes from that member; members are
    // initialised in order of declaration.
    std::unique_ptr<COverlayPlacement> placement = overlay.CreatePlacement();
    // The cast relies on the track overlay's CreatePlacement making a placement for a single
    // handle.
    CSingleHandlePlacement& single() { return static_cast<CSingleHandlePlacement&>(*placement); }
};

TEST_F(TrackOverlayTest, NothingPlacedWithoutDots) {
    overlay.Update(map.get(), placement.get());  // no log
    CTrackLog log;
    overlay.SetTrack(&log);
    overlay.Update(map.get(), placement.get());  // empty log
    addPoints(log, {{5, 5}});
    overlay.Update(map.get(), placement.get());  // one point: the spot refuses an empty list
    EXPECT_TRUE(map->callsOf(L::AddSpotObject).empty());
    EXPECT_FALSE(single().placed);
    EXPECT_EQ(overlay.GetFocusSpot(map.get(), placement.get()), nullptr);
    // With nothing placed, the null answer comes without asking the map to look up a handle.
    EXPECT_TRUE(map->callsOf(L::GetSpotObjectFromHandle).empty());
}

// Follows one overlay through placing, replacing and hiding, so the call counts at the end add up
// over the whole test.
TEST_F(TrackOverlayTest, PlacesTheThinnedDotsInItsStyleAndRemovesThem) {
    CTrackLog log;
    addPoints(log, {{0, 0}, {100, 0}, {300, 0}, {350, 0}, {600, 0}, {900, 0}});
    overlay.SetTrack(&log);
    overlay.SetMarkColor(CTrackOverlay::kFill, 0x0000FF);
    overlay.SetMarkColor(CTrackOverlay::kOutline, 0x9DF9FF);
    overlay.SetMarkColor(2, 0x123456);  // neither: nothing changes
    overlay.markSize = 210;
    // The scale fixes the thinning distance; the expected dots are those at least 225 apart, which
    // drops 100 and 350.
    map->realScale = 3125;
    EXPECT_EQ(overlay.redrawMode, kRedrawAlways);

    rebuild(overlay, map.get(), placement.get());
    ASSERT_EQ(map->spots.size(), 1u);
    ASSERT_TRUE(single().placed);
    // The recorded handle must be the map's own, since it is what Remove and GetFocusSpot work
    // with.
    EXPECT_EQ(single().handle, map->spots[0].first);
    com::IDispatch* spot = map->spots[0].second.get();
    EXPECT_EQ(coordinatesOf(spot), (std::vector<int32_t>{300, 0, 600, 0, 900, 0}));
    // The fill colour ends up in ForeColor and the outline colour in LineColor; markSize sets both
    // width and height.
    const std::pair<com::DISPID, int32_t> styles[] = {{S::EdgeBegin, 2},         {S::EdgeEnd, 0},
                                                      {S::EdgeBeginWidth, 210},   {S::EdgeBeginHeight, 210},
                                                      {S::ForeColor, 0x0000FF},   {S::LineColor, 0x9DF9FF},
                                                      {S::FillStyle, 0}};
    for (auto [id, value] : styles) EXPECT_EQ(com::getProperty(spot, id).toInt32(), value) << "member " << id;
    EXPECT_EQ(overlay.GetMarkColor(CTrackOverlay::kFill), 0x0000FFu);
    EXPECT_EQ(overlay.GetMarkColor(CTrackOverlay::kOutline), 0x9DF9FFu);

    auto focus = overlay.GetFocusSpot(map.get(), placement.get());
    EXPECT_EQ(focus.get(), spot);

    // The next refresh removes exactly that spot and places a new one.
    const int32_t first = single().handle;
    rebuild(overlay, map.get(), placement.get());
    auto deletes = map->callsOf(L::DeleteSpotAt);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args[0].toInt32(), first);
    ASSERT_EQ(map->spots.size(), 1u);
    // A new handle shows that the spot was placed again and not left in place.
    EXPECT_NE(map->spots[0].first, first);

    // Hidden: the rebuild removes and places nothing.
    overlay.visible = false;
    rebuild(overlay, map.get(), placement.get());
    EXPECT_TRUE(map->spots.empty());
    EXPECT_FALSE(single().placed);
    EXPECT_EQ(single().handle, 0);
    overlay.Remove(map.get(), placement.get());  // nothing recorded: no call
    // One deletion came from the second rebuild and one from the hidden rebuild. The first rebuild
    // had nothing to remove, and neither had this last call.
    EXPECT_EQ(map->callsOf(L::DeleteSpotAt).size(), 2u);
}

TEST_F(TrackOverlayTest, AFailingControlRaises) {
    CTrackLog log;
    addPoints(log, {{0, 0}, {5000, 0}, {9000, 0}});
    overlay.SetTrack(&log);
    // Only the scale read fails. The error must reach the caller, and the empty map afterwards
    // shows that no spot was placed before it.
    map->failing.insert(L::nRealScale);
    EXPECT_THROW(overlay.Update(map.get(), placement.get()), com::OleException);
    EXPECT_TRUE(map->spots.empty());
}

// ---- route overlay

TEST(RouteOverlay, ShowsItsOwnRouteUntilSetToNone) {
    auto map = MapControlDouble::create();
    CRouteOverlay overlay;
    // Without a route there is nothing to draw, so a redraw is requested only once SetRoute is
    // called.
    EXPECT_EQ(overlay.redrawMode, kUpToDate);
    auto placement = overlay.CreatePlacement();
    auto& single = static_cast<CSingleHandlePlacement&>(*placement);

    overlay.Update(map.get(), placement.get());  // no route: nothing
    EXPECT_TRUE(map->calls.empty());
    {
        CGuideRoute temporary;  // a page's own guided route, gone before the refresh
        // The guided route is destroyed at the closing brace, before the rebuild. The overlay must
        // therefore hold the route by itself and not through this object.
        temporary.SetRoute(torvek_testing::BuildRoute("1 - - S : 0,0 100,0\n1 - - G : 200,50\n").get());
        overlay.SetRoute(&temporary);
    }
    EXPECT_EQ(overlay.redrawMode, kRedrawOnce);
    rebuild(overlay, map.get(), placement.get());
    // The route, then the goal's mark: a white ring edged in black, a red centre over it, both at
    // the route's last node.
    ASSERT_EQ(map->spots.size(), 3u);
    EXPECT_TRUE(single.placed);
    com::IDispatch* spot = map->spots[0].second.get();
    // The nodes of both sections follow each other in one list, with the goal as the last pair.
    EXPECT_EQ(coordinatesOf(spot), (std::vector<int32_t>{0, 0, 100, 0, 200, 50}));
    EXPECT_EQ(overlay.GetFocusSpot(map.get(), placement.get()).get(), spot);
    struct Dot {
        int32_t size, fill, edge;
    };
    // Colours have red in the low byte, so 0x0000FF is the red centre. The ring stands first
    // because spots are compared in the order they were added.
    const Dot dots[] = {{CRouteOverlay::kGoalRingSize, 0xFFFFFF, 0x000000},
                        {CRouteOverlay::kGoalCentreSize, 0x0000FF, 0x0000FF}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Index 0 is the route itself, so the goal's two dots are at 1 and 2.
        com::IDispatch* dot = map->spots[1 + i].second.get();
        EXPECT_EQ(com::getProperty(dot, S::Type).toInt32(), chartview::lumvixObjectPolypoints);
        // A dot is a list holding the same position twice, hence four numbers for one place.
        EXPECT_EQ(coordinatesOf(dot), (std::vector<int32_t>{200, 50, 200, 50}));
        EXPECT_EQ(com::getProperty(dot, S::EdgeBeginWidth).toInt32(), dots[i].size);
        EXPECT_EQ(com::getProperty(dot, S::ForeColor).toInt32(), dots[i].fill);
        EXPECT_EQ(com::getProperty(dot, S::LineColor).toInt32(), dots[i].edge);
    }
    // A rebuild replaces all three, leaving none of the old behind.
    rebuild(overlay, map.get(), placement.get());
    EXPECT_EQ(map->spots.size(), 3u);

    overlay.SetRoute(nullptr);
    rebuild(overlay, map.get(), placement.get());
    EXPECT_TRUE(map->spots.empty());
    EXPECT_FALSE(single.placed);
    // Two rebuilds with a route placed three spots each; the rebuild after SetRoute(nullptr) added
    // none.
    EXPECT_EQ(map->callsOf(L::AddSpotObject).size(), 6u);
    EXPECT_EQ(overlay.GetFocusSpot(map.get(), placement.get()), nullptr);
}

// ---- centre mark

TEST(MarkOverlay, CircleAndCrossAroundTheCentre) {
    auto map = MapControlDouble::create();
    map->centerLongitude = 500000;
    map->centerLatitude = 200000;
    CMarkOverlay overlay;
    EXPECT_EQ(overlay.redrawMode, kRedrawOnCenter);
    auto placement = overlay.CreatePlacement();
    overlay.Update(map.get(), placement.get());

    // The centre is pixel (320, 240); the six corner and end pixels go back to map positions.
    auto exchanges = map->callsOf(L::ExchangePoint);
    ASSERT_EQ(exchanges.size(), 6u);
    // The first two pixels are opposite corners of the circle, 32 pixels from the centre each way.
    // Then come the ends of the vertical bar and of the horizontal bar, 16 pixels from the centre.
    // The order of the conversions is part of the check.
    const int32_t pixels[6][2] = {{288, 208}, {352, 272}, {320, 224}, {320, 256}, {336, 240}, {304, 240}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(exchanges[i].args[0].toInt32(), pixels[i][0]) << i;
        EXPECT_EQ(exchanges[i].args[1].toInt32(), pixels[i][1]) << i;
    }
    ASSERT_EQ(map->spots.size(), 3u);
    auto& list = static_cast<CHandleListPlacement&>(*placement);
    // Handles are recorded in the order of placing: circle, vertical bar, horizontal bar.
    EXPECT_EQ(list.handles, (std::vector<int32_t>{map->spots[0].first, map->spots[1].first, map->spots[2].first}));
    for (auto& [handle, spot] : map->spots) {
        EXPECT_EQ(com::getProperty(spot.get(), S::LineColor).toInt32(), 0x0000FF);
        EXPECT_EQ(com::getProperty(spot.get(), S::DrawWidth).toInt32(), 50);
    }
    // The ring is an outline: a filled circle would hide the map and the track at the centre.
    EXPECT_EQ(com::getProperty(map->spots[0].second.get(), S::FillStyle).toInt32(),
              int32_t(chartview::lumvixFillStyleTransparent));
    // The vertical bar from 16 pixels above the centre to 16 below.
    EXPECT_EQ(coordinatesOf(map->spots[1].second.get()),
              (std::vector<int32_t>{500000, 200160, 500000, 199840}));
    EXPECT_EQ(overlay.GetFocusSpot(map.get(), placement.get()), nullptr);

    overlay.Remove(map.get(), placement.get());
    EXPECT_TRUE(map->spots.empty());
    EXPECT_TRUE(list.handles.empty());
    EXPECT_EQ(map->callsOf(L::DeleteSpotAt).size(), 3u);
}

TEST(MarkOverlay, AFailedPassTakesBackWhatItPlaced) {
    auto map = MapControlDouble::create();
    // The first spot is accepted and adding fails from the second on. Unlike a failing scale read
    // in the track overlay, this must not raise.
    map->addFailsFrom = 2;
    CMarkOverlay overlay;
    auto placement = overlay.CreatePlacement();
    overlay.Update(map.get(), placement.get());
    auto adds = map->callsOf(L::AddSpotObject);
    // The third spot is not tried after the second has failed.
    EXPECT_EQ(adds.size(), 2u);
    auto deletes = map->callsOf(L::DeleteSpotAt);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args[0].toInt32(), 1);  // the circle, the first handle
    EXPECT_TRUE(map->spots.empty());
    EXPECT_TRUE(static_cast<CHandleListPlacement&>(*placement).handles.empty());
}

// ---- the base and the program's nine overlays

TEST(MapOverlay, BaseOperationsDoNothing) {
    // Overrides just Update and Remove, so the values and calls checked below come from the base
    // class.
    struct Plain : CMapOverlay {
        void Update(com::IDispatch*, COverlayPlacement*) override {}
        void Remove(com::IDispatch*, COverlayPlacement*) override {}
    } plain;
    EXPECT_TRUE(plain.visible);
    EXPECT_EQ(plain.redrawMode, kUpToDate);
    EXPECT_EQ(plain.centerRequest, 0);
    // The base makes no placement; an overlay that records handles supplies its own.
    EXPECT_EQ(plain.CreatePlacement(), nullptr);
    auto map = MapControlDouble::create();
    plain.Attach(map.get());
    plain.Notify(5);
    EXPECT_EQ(plain.GetFocusSpot(map.get(), nullptr), nullptr);
    EXPECT_TRUE(map->calls.empty());
}

TEST(MapOverlay, TheProgramsNineOverlays) {
    // Order matters: entries are picked from the table by index, as with 0, 1 and 2 below. Both
    // lists need one value for each row of the table, because the loop runs over the table's size.
    const OverlayKind kinds[] = {OverlayKind::Track,   OverlayKind::Track,   OverlayKind::Track,
                                 OverlayKind::Route,   OverlayKind::Spot,    OverlayKind::Spot,
                                 OverlayKind::Vehicle, OverlayKind::Vehicle, OverlayKind::Mark};
    const bool visible[] = {false, true, false, true, true, true, true, true, false};
    for (std::size_t i = 0; i < kNavPilotOverlays.size(); ++i) {
        EXPECT_EQ(kNavPilotOverlays[i].kind, kinds[i]) << i;
        EXPECT_EQ(kNavPilotOverlays[i].visible, visible[i]) << i;
    }
    CTrackLog driven;
    CTrackOverlay overlay;
    ConfigureTrackOverlay(overlay, kNavPilotOverlays[1], &driven);
    EXPECT_EQ(overlay.GetTrack(), &driven);
    EXPECT_EQ(overlay.GetMaxPoints(), 3000);
    EXPECT_EQ(overlay.GetSpacing(), 460800);
    EXPECT_EQ(overlay.GetMode(), 0);
    EXPECT_EQ(overlay.GetMarkColor(CTrackOverlay::kFill), 0x0000FFu);
    EXPECT_EQ(overlay.GetMarkColor(CTrackOverlay::kOutline), 0x9DF9FFu);
    EXPECT_EQ(overlay.markSize, 210);
    EXPECT_TRUE(overlay.visible);
    CTrackOverlay raw;
    // A null log is accepted here; the settings are applied without a track to show.
    ConfigureTrackOverlay(raw, kNavPilotOverlays[0], nullptr);
    EXPECT_EQ(raw.GetMaxPoints(), 30);
    EXPECT_EQ(raw.GetMarkColor(CTrackOverlay::kFill), 0x80FFFFu);
    EXPECT_EQ(raw.markSize, 150);
    EXPECT_FALSE(raw.visible);
    CTrackOverlay filtered;
    ConfigureTrackOverlay(filtered, kNavPilotOverlays[2], nullptr);
    EXPECT_EQ(filtered.GetMarkColor(CTrackOverlay::kFill), 0xFF0000u);
}

// ---- the double itself: what the pane relies on

TEST(MapControlDouble, CenterPositionOnlyWhenTheCentreMoves) {
    // The event fires on a change of position, not on each call: the repeated 10, 20 is silent,
    // and a change in longitude alone is enough to fire again.
    auto map = MapControlDouble::create();
    std::vector<std::pair<int32_t, int32_t>> fired;
    map->centerPosition = [&](int32_t lon, int32_t lat) { fired.emplace_back(lon, lat); };
    com::call(map.get(), L::SetCenter, int32_t(10), int32_t(20));
    com::call(map.get(), L::SetCenter, int32_t(10), int32_t(20));
    com::call(map.get(), L::SetCenter, int32_t(11), int32_t(20));
    EXPECT_EQ(fired, (std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {11, 20}}));
    int32_t lon = 0, lat = 0;
    // GetCenter answers through its arguments, so both variables are passed by reference.
    com::call(map.get(), L::GetCenter, com::Variant::byRef(com::VT_I4, &lon), com::Variant::byRef(com::VT_I4, &lat));
    EXPECT_EQ(lon, 11);
    EXPECT_EQ(lat, 20);
    // The silent repeat is still recorded as a call, so calls and events have to be counted
    // separately.
    EXPECT_EQ(map->callsOf(L::SetCenter).size(), 3u);
}

}  // namespace
}  // namespace navpilot
