// The map pane over the recording map control: the double is served in process under the map
// control's class id, so the pane creates it by ProgID through the control host as it creates the
// real one. The double has no event source; its SetCenter, PixelScroll and nRealScale put hand
// their events to the pane's base window by hand, as the host's binding does for the real control.
#include "navpilot/shell/map/map_pane.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/track_log.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/mapcontrol/served_map_control.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;
using torvek_testing::MapControlCall;
using torvek_testing::MapControlDouble;

// Fixture tests start with the map centred here, and the expected coordinates are offsets from
// this point, in the control's map units.
constexpr int32_t kCentreX = 35000000, kCentreY = 9000000;

using ServedControl = torvek_testing::ServedMapControl;

// Keeps the (view, what) pairs in the order they arrive, so one comparison with a list proves what
// was told, how often and in which order.
struct RecordingListener : CMapPaneListener {
    std::vector<std::pair<int32_t, int32_t>> told;
    void OnMapViewChanged(int32_t view, int32_t what) override { told.emplace_back(view, what); }
};

// An overlay that writes what the pane asks of it into a shared log ("A.Remove", "B.Focus").
struct RecordingOverlay : CMapOverlay {
    // The log is held by reference and shared between overlays, which is what makes the order
    // across overlays visible; it has to outlive them. The mode is set in the body because
    // redrawMode belongs to the base class.
    RecordingOverlay(std::string name, std::vector<std::string>& log, int32_t mode) : name(std::move(name)), log(log) {
        redrawMode = mode;
    }
    void Update(com::IDispatch*, COverlayPlacement* p) override { log.push_back(name + ".Update" + check(p)); }
    void Remove(com::IDispatch*, COverlayPlacement* p) override { log.push_back(name + ".Remove" + check(p)); }
    // A null map leaves its mark in the entry, so a test that expects plain "A.Attach" also proves
    // that the pane passed a map.
    void Attach(com::IDispatch* map) override { log.push_back(name + ".Attach" + std::string(map ? "" : " without map")); }
    // Ownership of the placement goes to the caller. The overlay keeps only the address, and only
    // that of the latest one, so an instance should be added to one pane, once.
    std::unique_ptr<COverlayPlacement> CreatePlacement() override {
        auto p = std::make_unique<COverlayPlacement>();
        made = p.get();
        return p;
    }
    void DestroyPlacement(COverlayPlacement* p) override { log.push_back(name + ".Destroy" + check(p)); }
    // Answers null unless a test has set a focus, which stands for an overlay that asked for
    // centring but has no spot to offer.
    com::Ptr<com::IDispatch> GetFocusSpot(com::IDispatch*, COverlayPlacement* p) override {
        log.push_back(name + ".Focus" + check(p));
        return focus;
    }
    // The pane hands every overlay the placement it made for it.
    std::string check(COverlayPlacement* p) const { return p == made ? "" : " (foreign placement)"; }

    std::string name;
    std::vector<std::string>& log;
    // Compared by address in check() and never dereferenced, so it may go stale once the pane has
    // given the placement up.
    COverlayPlacement* made = nullptr;
    com::Ptr<com::IDispatch> focus;
};

class MapPaneTest : public ::testing::Test {
protected:
    // The order matters. The centre is set before Create because Create reads it and writes it
    // back. The event hooks come after Create, so that this write reaches no handler, and the
    // recorded calls are cleared so that each test counts from zero.
    void SetUp() override {
        served.control->centerLongitude = kCentreX;
        served.control->centerLatitude = kCentreY;
        parent.resize(MapControlDouble::kWidth, MapControlDouble::kHeight);
        ASSERT_TRUE(pane.Create(&parent));
        // The events the real control fires during these calls.
        served.control->centerPosition = [this](int32_t, int32_t) { pane.GetBaseWnd()->OnCenterPosition(); };
        served.control->scaleChanged = [this](int32_t) { pane.GetBaseWnd()->OnScaleChanged(); };
        map->calls.clear();
        pane.AddListener(&listener);
    }
    void TearDown() override {
        pane.ReleaseOverlays();
        pane.Destroy();
    }
    // Counts reads and writes of a property alike, since both are recorded under the same id. A
    // test that needs to tell them apart looks at the flags of the call.
    int count(com::DISPID id) const { return static_cast<int>(map->callsOf(id).size()); }
    // Reads the double's fields directly instead of asking the pane, so that looking at the centre
    // adds no call to the record.
    CNaviPoint centre() const { return {map->centerLongitude, map->centerLatitude}; }

    // Declared before the pane and so destroyed after it: the class stays served for the pane's
    // whole life. The map pointer below is borrowed from it and has to follow it.
    ServedControl served{MapControlDouble::create()};
    MapControlDouble* map = served.control.get();
    QWidget parent;
    CMapPaneControl pane;
    RecordingListener listener;
    std::vector<std::string> log;
};

// ---- following the vehicle

TEST_F(MapPaneTest, FollowingRecentresOnlyOutsideTheMiddleAndTellsNoListener) {
    // The double's view is 6400 by 4800 units: margins of 1280 and 960, the middle ±1920, ±1440.
    struct Case {
        // The offsets are from the centre. A margin is a fifth of the view, so the middle reaches
        // 3200 - 1280 = 1920 units east and west, and 2400 - 960 = 1440 north and south. An offset
        // of exactly 1920 still counts as inside, 1921 does not. A follow value of 1 means the
        // user has taken the map, which outranks even "always".
        const char* name;
        int32_t dx, dy;
        bool always;
        int32_t follow;
        bool moves;
    } cases[] = {
        {"at the centre", 0, 0, false, 0, false},
        {"on the middle's north-east corner", 1920, 1440, false, 0, false},
        {"on the middle's south-west corner", -1920, -1440, false, 0, false},
        {"just east of the middle", 1921, 0, false, 0, true},
        {"just south of the middle", 0, -1441, false, 0, true},
        {"far west", -5000, 300, false, 0, true},
        {"inside, always", 10, 10, true, 0, true},
        {"outside, the user moved the map", 5000, 0, false, 1, false},
        {"always, the user moved the map", 10, 10, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that moves leaves the map at its fix, so the centre is put back by hand for the
        // next one; writing the field raises no event.
        map->centerLongitude = kCentreX;
        map->centerLatitude = kCentreY;
        pane.SetFollowMode(0, c.follow);
        listener.told.clear();
        map->calls.clear();
        const CNaviPoint fix(kCentreX + c.dx, kCentreY + c.dy);
        pane.FollowVehicle(fix, c.always);
        EXPECT_EQ(count(L::SetCenter), c.moves ? 1 : 0);
        EXPECT_EQ(centre().x, c.moves ? fix.x : kCentreX);
        EXPECT_EQ(centre().y, c.moves ? fix.y : kCentreY);
        // The double answers SetCenter with a centre event, which SetUp passes to the base window.
        // The pane has to recognise that event as its own doing and keep it from the listeners.
        EXPECT_TRUE(listener.told.empty());
        EXPECT_EQ(pane.GetCenterEventFlag(), 1);
    }
}

// The pane must not wait for an event to end the silence around its own move. Here SetCenter
// brings none, and if the silence lasted until one came, it would swallow the event of the scroll
// that follows.
TEST_F(MapPaneTest, AFollowThatDoesNotMoveTheCentreLeavesTheUsersNextMoveHandled) {
    map->landName = "Q Town";
    pane.FollowVehicle(centre(), true);  // SetCenter to where the map already is: no event
    EXPECT_EQ(count(L::SetCenter), 1);
    pane.ScrollBy(0, 30, 0);
    EXPECT_EQ(listener.told, (std::vector<std::pair<int32_t, int32_t>>{{0, CMapPaneListener::kCenterChanged}}));
    // The name was changed after Create had read the first one, so the new text can only have come
    // from handling the scroll's centre event.
    std::string text;
    pane.GetPlaceText(text);
    EXPECT_EQ(text, "Q Town");
}

TEST_F(MapPaneTest, TheMouseDecidesWhetherFixesMoveTheMap) {
    struct Case {
        const char* name;
        // The handlers are called directly through member pointers, in the listed order, without
        // any Qt mouse events. The click ends with a move to show that moving after the release is
        // no longer a drag.
        std::vector<void (CMapPaneBaseWnd::*)()> events;
        int32_t follow;
    } cases[] = {
        {"a move without a press", {&CMapPaneBaseWnd::OnMouseMove}, 0},
        {"a click", {&CMapPaneBaseWnd::OnMouseDown, &CMapPaneBaseWnd::OnMouseUp, &CMapPaneBaseWnd::OnMouseMove}, 0},
        {"a drag", {&CMapPaneBaseWnd::OnMouseDown, &CMapPaneBaseWnd::OnMouseMove, &CMapPaneBaseWnd::OnMouseUp}, 1},
        {"a double click", {&CMapPaneBaseWnd::OnDblClick}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.SetFollowMode(0, 0);
        for (auto event : c.events) (pane.GetBaseWnd()->*event)();
        // Has an effect only for a sequence that ends with the release, which is the drag; for the
        // other sequences the second half is false and the check passes whatever the flag says.
        EXPECT_FALSE(pane.GetBaseWnd()->IsDragging() && c.events.back() == &CMapPaneBaseWnd::OnMouseUp);
        EXPECT_EQ(pane.GetFollowMode(0), c.follow);
        map->calls.clear();
        // 9000 units east lies far outside the middle's 1920, so a map that still follows must
        // move. Only the longitude changes, hence only that is restored below.
        pane.FollowVehicle(CNaviPoint(kCentreX + 9000, kCentreY), false);
        EXPECT_EQ(count(L::SetCenter), c.follow ? 0 : 1);
        map->centerLongitude = kCentreX;
    }
    // Handing the map back to the vehicle lets fixes move it again; other views change nothing.
    pane.SetFollowMode(1, 0);
    // The last case, the double click, left view 0 with the user. Clearing view 1 must not hand it
    // back.
    EXPECT_EQ(pane.GetFollowMode(0), 1);
    pane.SetFollowMode(0, 0);
    pane.SetFollowMode(1, 1);
    EXPECT_EQ(pane.GetFollowMode(0), 0);
    EXPECT_EQ(pane.GetFollowMode(1), 0);
    map->calls.clear();
    pane.FollowVehicle(CNaviPoint(kCentreX + 9000, kCentreY), false);
    EXPECT_EQ(count(L::SetCenter), 1);
}

// ---- scale

TEST_F(MapPaneTest, SetScaleWritesOnlyANewScaleAndItsEventRefreshes) {
    // Set on the double's field, which fires no event, so a listener told or a refresh counted
    // below could only come from the pane.
    map->realScale = 25000;
    pane.SetScale(0, 25000);
    EXPECT_EQ(count(L::nRealScale), 1);  // the read
    EXPECT_TRUE(listener.told.empty());
    EXPECT_EQ(count(L::Refresh), 0);

    map->calls.clear();
    // The view number passed in does not reach the listeners: the scale is set for view 3, and
    // they are told of view 0.
    pane.SetScale(3, 12500);
    const auto writes = map->callsOf(L::nRealScale);
    // The first entry is the read that compares the old scale with the new one, the second is the
    // put, which carries its value as the last argument.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(writes[1].flags & com::DISPATCH_PROPERTYPUT);
    EXPECT_EQ(writes[1].args.back().toInt32(), 12500);
    EXPECT_EQ(pane.GetScale(), 12500);
    EXPECT_EQ(listener.told, (std::vector<std::pair<int32_t, int32_t>>{{0, CMapPaneListener::kScaleChanged}}));
    // The one refresh comes out of the scale event: the double's hook calls OnScaleChanged, and
    // SetScale adds no second refresh of its own.
    EXPECT_EQ(count(L::Refresh), 1);
}

// Bit n above the base bit offers level n, with level 0 at 6,400,000, level 3 at 800,000 and level
// 11 at 3,125. For a scale of 1,000,000 the search passes the coarser levels, even offered ones,
// and takes any offered level from 800,000 down.
TEST_F(MapPaneTest, ScaleAvailabilityLooksForTheFirstOfferedLevelAtMostTheScale) {
    const uint32_t level = 0x40000;
    struct Case {
        int32_t scale;
        uint32_t mask;
        bool available;
    } cases[] = {
        {1000000, level << 3, true},                // 800,000 offered
        {1000000, level << 11, true},               // only 3,125
        {1000000, (level << 0) | (level << 2), false},  // only coarser levels
        {1000000, 0, false},
        {800000, level << 3, true},                 // bounds included
        {799999, level << 3, false},
        {3125, level << 11, true},
        {3000, 0xFFFFFFFF, false},                  // finer than every level
        {6400000, level << 0, true},
    };
    for (const Case& c : cases) {
        map->scaleMask = c.mask;
        EXPECT_EQ(pane.IsScaleAvailable(0, c.scale), c.available) << c.scale << " mask " << std::hex << c.mask;
    }
}

// "Below" is strict: 25000 is itself level 8 and gives 9, while 25001 gives 8. The levels end at
// 11, so a scale of 3125 or less gives 12, one past the last; a caller has to check for that
// before using it as an index.
TEST(MapPaneLevels, FinerLevelIsTheFirstLevelBelowTheScale) {
    struct Case {
        int32_t scale, level;
    } cases[] = {{7000000, 0}, {6400000, 1}, {3200001, 1}, {25000, 9}, {25001, 8}, {3125, 12}, {3126, 11}, {3000, 12}};
    for (const Case& c : cases) EXPECT_EQ(CMapPaneControl::GetFinerLevel(c.scale), c.level) << c.scale;
}

// ---- refresh and the overlays

TEST_F(MapPaneTest, RefreshRebuildsInRegistrationOrderThenRedraws) {
    // One overlay for each redraw mode, plus a hidden one that would otherwise be rebuilt every
    // time, so the log tells which of them a given event touches.
    RecordingOverlay upToDate("A", log, kUpToDate), once("B", log, kRedrawOnce), always("C", log, kRedrawAlways),
        hidden("D", log, kRedrawAlways), onCentre("E", log, kRedrawOnCenter);
    hidden.visible = false;
    for (CMapOverlay* o : std::initializer_list<CMapOverlay*>{&upToDate, &once, &always, &hidden, &onCentre})
        pane.AddOverlay(o);
    // Replaces the hook from SetUp with one that logs before it passes the event on, which shows
    // that the rebuild happens inside the event and not before the control has moved.
    map->centerPosition = [&](int32_t, int32_t) {
        log.push_back("map.CenterPosition");
        pane.GetBaseWnd()->OnCenterPosition();
    };

    pane.Refresh();
    // A is up to date and is not asked at all. D is hidden, so it is removed but not placed again;
    // that Remove without an Update is how hiding takes spots off the map.
    EXPECT_EQ(log, (std::vector<std::string>{"B.Remove", "B.Update", "C.Remove", "C.Update", "D.Remove", "E.Remove",
                                             "E.Update"}));
    EXPECT_EQ(once.redrawMode, kUpToDate);
    EXPECT_EQ(always.redrawMode, kRedrawAlways);
    ASSERT_FALSE(map->calls.empty());
    // The control's own redraw has to come last, after the overlays have changed their spots, or
    // it would draw the old ones.
    EXPECT_EQ(map->calls.back().id, L::Refresh);

    // A centre change rebuilds only the centre overlays; the listeners hear of it.
    log.clear();
    pane.MoveTo(CNaviPoint(kCentreX + 100, kCentreY));
    // C stays out although its mode is to redraw always: that mode counts at a refresh, not at a
    // centre change.
    EXPECT_EQ(log, (std::vector<std::string>{"map.CenterPosition", "E.Remove", "E.Update"}));
    EXPECT_EQ(listener.told, (std::vector<std::pair<int32_t, int32_t>>{{0, CMapPaneListener::kCenterChanged}}));

    // A finished drawing pass reaches every overlay; the release hands every placement back.
    log.clear();
    pane.GetBaseWnd()->OnDrawComplete();
    // Neither the redraw mode nor visibility matters here, so the up-to-date A and the hidden D
    // are told as well.
    EXPECT_EQ(log, (std::vector<std::string>{"A.Attach", "B.Attach", "C.Attach", "D.Attach", "E.Attach"}));
    log.clear();
    pane.ReleaseOverlays();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Destroy", "B.Destroy", "C.Destroy", "D.Destroy", "E.Destroy"}));
    EXPECT_EQ(pane.GetOverlayCount(), 0u);
}

TEST_F(MapPaneTest, TheFirstFocusSpotIsCentredAndLaterRequestsWait) {
    RecordingOverlay none("A", log, kUpToDate), first("B", log, kUpToDate), later("C", log, kUpToDate),
        quiet("D", log, kUpToDate);
    // Any object with a dispatch interface will do as a spot here. Only its identity is compared,
    // so two more doubles serve.
    com::Ptr<MapControlDouble> spotB = MapControlDouble::create(), spotC = MapControlDouble::create();
    first.focus = com::Ptr<com::IDispatch>(spotB.get());
    later.focus = com::Ptr<com::IDispatch>(spotC.get());
    none.centerRequest = first.centerRequest = later.centerRequest = 1;
    for (CMapOverlay* o : std::initializer_list<CMapOverlay*>{&quiet, &none, &first, &later}) pane.AddOverlay(o);

    pane.Refresh();
    // In registration order: D made no request and is not asked, A has no spot so the search goes
    // on, and B's spot ends it. A's request is cleared although it led nowhere, otherwise it would
    // be asked again at each refresh.
    EXPECT_EQ(log, (std::vector<std::string>{"A.Focus", "B.Focus"}));
    EXPECT_EQ(none.centerRequest, 0);
    EXPECT_EQ(first.centerRequest, 0);
    EXPECT_EQ(later.centerRequest, 1);
    auto centred = map->callsOf(L::SetSpotObjectCenter);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0].args.at(0).toDispatch().get(), static_cast<com::IDispatch*>(spotB.get()));
    // The variant's type is checked as well as its truth, since a number passed in place of a
    // boolean could also convert to true.
    EXPECT_EQ(centred[0].args.at(1).type(), com::VT_BOOL);
    EXPECT_TRUE(centred[0].args.at(1).toBool());
    EXPECT_EQ(map->calls.back().id, L::Refresh);

    // The next refresh serves the waiting request.
    log.clear();
    map->calls.clear();
    pane.Refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"C.Focus"}));
    centred = map->callsOf(L::SetSpotObjectCenter);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0].args.at(0).toDispatch().get(), static_cast<com::IDispatch*>(spotC.get()));
}

TEST_F(MapPaneTest, HiddenOverlaysLoseTheirSpotsOnlyWhenRebuilt) {
    CTrackLog track;
    for (int i = 0; i < 5; ++i) {
        CTrackPoint p;
        p.x = kCentreX + i * 4000;
        p.y = kCentreY;
        track.AddPoint(p);
    }
    CTrackOverlay dots;  // rebuilt at every refresh
    dots.SetTrack(&track);
    RecordingOverlay still("A", log, kUpToDate);
    pane.AddOverlay(&dots);
    pane.AddOverlay(&still);

    pane.Refresh();
    // All the track's dots are placed as a single spot object, so the count is 1 however many
    // points there are.
    ASSERT_EQ(map->spots.size(), 1u);
    pane.SetOverlayVisible(&dots, false);
    EXPECT_FALSE(pane.IsOverlayVisible(&dots));
    pane.Refresh();
    EXPECT_TRUE(map->spots.empty());
    // A second refresh while hidden removes again with nothing left to remove, and this has to
    // pass without error.
    pane.Refresh();
    EXPECT_TRUE(map->spots.empty());
    pane.SetOverlayVisible(&dots, true);
    pane.Refresh();
    EXPECT_EQ(map->spots.size(), 1u);

    // An up-to-date overlay hidden keeps what it placed until something rebuilds it.
    pane.SetOverlayVisible(&still, false);
    pane.Refresh();
    EXPECT_TRUE(log.empty());
    // Asking for one rebuild is what makes hiding take effect on an up-to-date overlay: it is
    // removed and, being hidden, not placed again.
    still.redrawMode = kRedrawOnce;
    pane.Refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Remove"}));

    // An overlay that is not registered is neither shown nor reported visible.
    CMarkOverlay stranger;
    pane.SetOverlayVisible(&stranger, false);
    EXPECT_TRUE(stranger.visible);
    EXPECT_FALSE(pane.IsOverlayVisible(&stranger));
}

// ---- the other operations

TEST_F(MapPaneTest, OperationsCallTheControlAsItExpects) {
    CNaviRect area;
    pane.GetViewArea(area);  // the double answers south-west first
    // Latitude grows to the north, so the top edge has the larger y. The pane has to reorder the
    // south-west and north-east corners it receives into top left and bottom right.
    EXPECT_EQ(area.topLeft.x, kCentreX - 3200);
    EXPECT_EQ(area.topLeft.y, kCentreY + 2400);
    EXPECT_EQ(area.bottomRight.x, kCentreX + 3200);
    EXPECT_EQ(area.bottomRight.y, kCentreY - 2400);

    pane.ScrollBy(2, 12, -5);
    auto scroll = map->callsOf(L::PixelScroll);
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_EQ(scroll[0].args.at(0).toInt32(), 12);
    EXPECT_EQ(scroll[0].args.at(1).toInt32(), -5);
    EXPECT_EQ(scroll[0].args.at(2).type(), com::VT_BOOL);
    EXPECT_TRUE(scroll[0].args.at(2).toBool());
    CNaviPoint c;
    pane.GetCenter(c);
    // At 10 units to the pixel, 12 pixels right add 120 to the longitude. Pixels count downwards
    // and latitude upwards, so -5 pixels add 50.
    EXPECT_EQ(c.x, kCentreX + 120);
    EXPECT_EQ(c.y, kCentreY + 50);

    pane.SetColorSet(0, 6);
    EXPECT_EQ(map->colorSet.type(), com::VT_I2);
    EXPECT_EQ(map->colorSet.toInt32(), 6);

    EXPECT_TRUE(pane.ResetMap());
    map->resetAnswer = false;
    EXPECT_FALSE(pane.ResetMap());
    EXPECT_EQ(pane.GetActiveView(), 0);

    // A failing control raises its error to the caller.
    map->failing.insert(L::GetMapRect);
    // Without "always" the pane has to read the visible area to find the middle, so a failing
    // GetMapRect surfaces here. The assignment below then replaces the whole set, leaving
    // SetCenter as the only failing call.
    EXPECT_THROW(pane.FollowVehicle(c, false), com::OleException);
    map->failing = {L::SetCenter};
    EXPECT_THROW(pane.FollowVehicle(c, true), com::OleException);
    // The flag has to be back at 1 even when SetCenter throws; left down, it would keep the user's
    // later moves from the listeners.
    EXPECT_EQ(pane.GetCenterEventFlag(), 1);
    map->failing = {L::Refresh};
    EXPECT_THROW(pane.Refresh(), com::OleException);
}

TEST_F(MapPaneTest, ListenersAreToldUntilRemoved) {
    RecordingListener second;
    pane.AddListener(&second);
    // SetUp has already added this listener, so it is now registered twice and hears the first
    // scroll twice. One removal leaves one registration, which brings the count from 2 to 3 on the
    // second scroll.
    pane.AddListener(&listener);  // twice: removal takes one
    pane.ScrollBy(0, 1, 0);
    EXPECT_EQ(listener.told.size(), 2u);
    EXPECT_EQ(second.told.size(), 1u);
    pane.RemoveListener(&listener);
    pane.RemoveListener(&second);
    pane.ScrollBy(0, 1, 0);
    EXPECT_EQ(listener.told.size(), 3u);
    EXPECT_EQ(second.told.size(), 1u);
}

// ---- creation

TEST(MapPaneCreate, PreparesTheControlAndFitsIt) {
    ServedControl served(MapControlDouble::create());
    MapControlDouble* map = served.control.get();
    map->centerLongitude = kCentreX;
    map->landName = "P Ward";
    QWidget parent;
    parent.resize(300, 200);
    CMapPaneControl pane;
    ASSERT_TRUE(pane.Create(&parent));
    EXPECT_EQ(pane.GetMapControl(), static_cast<com::IDispatch*>(map));
    // These are the properties Create has to write before the control is used; each must arrive as
    // a real boolean variant.
    for (auto [id, value] : {std::pair{L::bAutoRedirectScale, true}, std::pair{L::bDrawInterrupt, true},
                             std::pair{L::bCursor, false}, std::pair{L::bContainerMenu, false}}) {
        ASSERT_TRUE(map->properties.count(id)) << id;
        EXPECT_EQ(map->properties[id].type(), com::VT_BOOL) << id;
        EXPECT_EQ(map->properties[id].toBool(), value) << id;
    }
    const auto set = map->callsOf(L::SetCenter);
    ASSERT_EQ(set.size(), 1u);
    // Create reads the control's centre and sets that same centre again, so the longitude given
    // above comes back unchanged.
    EXPECT_EQ(set[0].args.at(0).toInt32(), kCentreX);
    std::string text;
    // No event hooks are set in this test, so the text must have been fetched by Create itself.
    pane.GetPlaceText(text);
    EXPECT_EQ(text, "P Ward");
    // An OLE font keeps its size as a currency value, scaled by 10,000, so 10 points read as
    // 100000.
    EXPECT_EQ(com::fontDescriptionOf(map->font.get()).size.int64, 100000);  // 10 points

    QWidget* base = pane.GetBaseWnd()->widget();
    ASSERT_TRUE(base);
    EXPECT_EQ(base->parentWidget(), &parent);
    EXPECT_EQ(base->windowTitle().toStdString(), "CMapPaneControl");
    EXPECT_EQ(base->property("controlId").toInt(), CMapPaneControl::kBaseWindowId);
    EXPECT_EQ(pane.GetControlSite()->id(), CMapPaneControl::kControlId);
    // Create alone leaves the window without a size; it fills the parent only after a layout mode
    // is set and FitToParent is called.
    EXPECT_TRUE(base->geometry().isEmpty());
    pane.SetLayoutMode(0);
    pane.FitToParent();
    EXPECT_EQ(base->geometry(), QRect(0, 0, 300, 200));

    pane.Destroy();
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(pane.GetMapControl(), nullptr);
    CNaviPoint c;
    // Caught by hand because the error code matters too: using a destroyed pane has to raise
    // E_POINTER.
    try {
        pane.GetCenter(c);
        ADD_FAILURE() << "no control, no error";
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_POINTER);
    }
}

TEST(MapPaneCreate, AnyFailingStepLeavesNoWindow) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. It is
        // null in the first row, where there is no control to break, and the loop checks for that.
        void (*breakIt)(MapControlDouble&);
        bool noControl = false;
    } cases[] = {
        {"no control made", nullptr, true},
        {"no dispatch interface", [](MapControlDouble& m) { m.noDispatch = true; }},
        {"bAutoRedirectScale refused", [](MapControlDouble& m) { m.failing.insert(L::bAutoRedirectScale); }},
        {"bDrawInterrupt refused", [](MapControlDouble& m) { m.failing.insert(L::bDrawInterrupt); }},
        {"bCursor refused", [](MapControlDouble& m) { m.failing.insert(L::bCursor); }},
        {"bContainerMenu refused", [](MapControlDouble& m) { m.failing.insert(L::bContainerMenu); }},
        {"GetCenter fails", [](MapControlDouble& m) { m.failing.insert(L::GetCenter); }},
        {"SetCenter fails", [](MapControlDouble& m) { m.failing.insert(L::SetCenter); }},
        {"GetLandName fails", [](MapControlDouble& m) { m.failing.insert(L::GetLandName); }},
        {"no font", [](MapControlDouble& m) { m.font = nullptr; }},
        {"Font fails", [](MapControlDouble& m) { m.failing.insert(L::Font); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control for each case, so that one row's refusals do not carry over into the
        // next.
        com::Ptr<MapControlDouble> control = MapControlDouble::create();
        if (c.breakIt) c.breakIt(*control);
        ServedControl served(c.noControl ? com::Ptr<MapControlDouble>() : control);
        QWidget parent;
        CMapPaneControl pane;
        EXPECT_FALSE(pane.Create(&parent));
        // The search goes through all descendants, so a base window or host left behind by a
        // Create that failed halfway would show up here.
        EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
        EXPECT_EQ(pane.GetBaseWnd(), nullptr);
        EXPECT_EQ(pane.GetControlSite(), nullptr);
        EXPECT_EQ(pane.GetMapControl(), nullptr);
        EXPECT_THROW(pane.Refresh(), com::OleException);
    }
    CMapPaneControl orphan;
    // A missing parent is answered with false, like the other failures, and not with an exception.
    EXPECT_FALSE(orphan.Create(nullptr));
}

}  // namespace
}  // namespace navpilot
