// The road of a fix through the frame controller and its outcomes (the tracks, the vehicle mark,
// guidance's positions, the guidance line), with the map control double served under the map
// control's class id and the suite's clock set by the test (no test waits).
#include "navpilot/app/frame_controller.h"

#include "navpilot/app/tests/recording_core.h"  // points compared by their coordinates
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_template.h"
#include "platform/framework/clock.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/route/route_builder.h"
#include "navpilot/shell/page_view.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;
using namespace std::chrono_literals;

// Sets position and direction alone; a test that needs a speed writes velocity itself, as
// EachFixTakesItsRoad does. The other fields stay as CTrackPoint's constructor leaves them.
CTrackPoint Fix(int32_t x, int32_t y, int16_t direction = 0) {
    CTrackPoint p;
    p.x = x;
    p.y = y;
    p.direction = direction;
    return p;
}

// Reads the log through its oldest-first index, so a result compares directly with a list written
// in driving order. Direction and speed are dropped on the way: two points count as equal when x
// and y agree.
std::vector<CNaviPoint> Points(const CTrackLog& log) {
    std::vector<CNaviPoint> out;
    for (int32_t i = 0; i < log.GetCount(); ++i) {
        CTrackPoint p;
        log.GetPointFromOldest(p, i);
        out.push_back(CNaviPoint(p.x, p.y));
    }
    return out;
}

// A page that counts its updates.
class CountingPage : public CPageView {
public:
    // The name is the key the fixture passes to GoTo; change one and the other must follow, or the
    // page is never the one shown.
    explicit CountingPage(QObject* owner) : CPageView("NAVIGATION0", PageTemplate{}, owner) {}
    void OnUpdatePage() override { ++updates; }
    int updates = 0;
};

// Brings a whole controller up to the point where a page is shown, so a test can feed it fixes or
// events and read the tracks, the mark and the update count. The controller gets no recording core
// here; what it did is seen from its objects, the page and the map control double.
class FixDispatchTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStartTick = 100000;

    FixDispatchTest() : FixDispatchTest(kStartTick) {}
    // The body runs once the members stand, so the test clock and the served map control are in
    // place before the controller makes its objects and windows. The checks are EXPECT because
    // gtest's fatal ASSERT cannot be used in a constructor.
    explicit FixDispatchTest(uint32_t tick) : clock(std::chrono::system_clock::now(), tick) {
        EXPECT_TRUE(controller.CreateObjects());
        EXPECT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
        page = new CountingPage(&frame);
        EXPECT_TRUE(controller.RegisterPage(page));
        // The page must be registered before it can be gone to, and it must be the current one for
        // updates to reach it. Going there adds nothing to its counter: the throttle test still
        // expects 0 after its first fix.
        EXPECT_TRUE(controller.GetPageManager()->GoTo("NAVIGATION0", nullptr));
    }
    // Windows go before objects, the reverse of the start. The body runs while the members are
    // still alive, so the controller can still reach its page parents, timers and map control.
    ~FixDispatchTest() override {
        controller.ReleaseWindows();
        controller.DestroyObjects();
    }
    // The settings live in the page site's data block, which exists from CreateObjects until
    // DestroyObjects. The reference is the live object, so a change through it holds for the next
    // fix.
    NaviSettings& Settings() { return controller.GetPageSite()->dataObjects->naviSettings; }
    // A running total of the Refresh calls the control double has recorded; tests take the
    // difference between two readings.
    size_t Redraws() const { return served.control->callsOf(L::Refresh).size(); }

    // The order of the members matters. They are built from top to bottom and destroyed from
    // bottom to top, so the controller is made after the clock, the served control and the timers
    // it works with, and is gone before them.
    framework::TestClock clock;
    QWidget frame;
    // Created with the frame as Qt parent, which deletes them; nothing here may delete them again.
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    torvek_testing::ServedMapControl served;
    ManualTimerSource timers;
    CFrameController controller{nullptr, &timers};
    CountingPage* page = nullptr;
};

// Where the settings send a fix, and where the vehicle mark and guidance then put the car. The
// road matcher has no road data here, so a fix the filter passes keeps its own position. Fixes lie
// near Tokyo, where 100 units east are about 10 m.
constexpr int32_t kX = 128284800, kY = 32419200;

// One row is a list of fixes under three switches, with the points expected in three tracks,
// oldest first, and the car's place after the last fix. The raw track needs no column: it must
// equal the fixes themselves in whatever setting.
struct FixCase {
    const char* name;
    bool matching;
    bool outputFiltered;
    bool everyPosition;
    std::vector<CNaviPoint> fixes;
    std::vector<CNaviPoint> currentAfter;
    std::vector<CNaviPoint> drivenAfter;
    std::vector<CNaviPoint> filteredAfter;
    CNaviPoint vehicle;  // the mark, and what guidance hears as the raw position
};

// The last row also tells from where the distance is measured. Its third fix lies 901 units from
// the first point, which is still the newest driven one, so it is added. Measured from the second
// fix it would be about 805 units (361 east, 720 north) and would be left out.
const FixCase kFixCases[] = {
    {"matching off: every fix is the car's position; the driven track waits for 900 units", false, false, false,
     {{kX, kY}, {kX + 100, kY}},
     {{kX, kY}, {kX + 100, kY}}, {{kX, kY}}, {}, {kX + 100, kY}},
    {"matching on: a step of 10 m is dropped and the car stays at its newest driven point", true, false, false,
     {{kX, kY}, {kX + 100, kY}},
     {{kX, kY}}, {{kX, kY}}, {}, {kX, kY}},
    // After its start the filter passes a fix 50 m on.
    {"the debug flag keeps the filter's answers", true, true, false,
     {{kX, kY}, {kX + 100, kY}, {kX + 600, kY}},
     {{kX, kY}, {kX + 600, kY}}, {{kX, kY}}, {{kX, kY}, {kX + 600, kY}}, {kX + 600, kY}},
    {"the other debug flag puts every position into the driven track", false, false, true,
     {{kX, kY}, {kX + 100, kY}},
     {{kX, kY}, {kX + 100, kY}}, {{kX, kY}, {kX + 100, kY}}, {}, {kX + 100, kY}},
    {"900 units from the newest driven point adds nothing, 901 adds the point", false, false, false,
     {{kX, kY}, {kX + 540, kY + 720}, {kX + 901, kY}},  // 540² + 720² = 900²
     {{kX, kY}, {kX + 540, kY + 720}, {kX + 901, kY}}, {{kX, kY}, {kX + 901, kY}}, {}, {kX + 901, kY}},
};

// The rows run one after another on the same controller, so what an earlier row left in the
// tracks, the filter and the switches has to be replaced before the next one starts.
TEST_F(FixDispatchTest, EachFixTakesItsRoad) {
    for (const FixCase& c : kFixCases) {
        SCOPED_TRACE(c.name);
        for (CTrackLog* log : {controller.GetRawTrack(), controller.GetCurrentTrack(), controller.GetDrivenTrack(),
                               controller.GetFilteredTrack()})
            log->Clear();
        // The filter compares a fix with what it has seen before. Without the reset the first fix
        // of a row would be judged against the last one of the previous row, and rows 2 and 3
        // could lose their starting point.
        controller.GetPositionFilter()->RequestReset();
        Settings().matching = c.matching;
        controller.SetOutputFilteredTrack(c.outputFiltered);
        controller.SetOutputMatchTrackAll(c.everyPosition);

        for (const CNaviPoint& p : c.fixes) {
            CTrackPoint fix = Fix(p.x, p.y, 90);
            fix.velocity = 40;
            controller.DispatchFix(fix);
        }
        EXPECT_EQ(Points(*controller.GetRawTrack()), c.fixes);
        EXPECT_EQ(Points(*controller.GetCurrentTrack()), c.currentAfter);
        EXPECT_EQ(Points(*controller.GetDrivenTrack()), c.drivenAfter);
        EXPECT_EQ(Points(*controller.GetFilteredTrack()), c.filteredAfter);
        EXPECT_EQ(CNaviPoint(controller.GetVehicleOverlay()->GetPosition()), c.vehicle);
        EXPECT_EQ(controller.GetRouteGuide()->GetRawPosition(), c.vehicle);
    }
}

// Goes in through OnGpsFix instead of DispatchFix. Three equal positions give three points, so
// with the flag on neither the 900 unit distance nor a repeated position holds a point back.
TEST_F(FixDispatchTest, EveryPositionGoesToTheDrivenTrackWithTheDebugFlag) {
    controller.SetOutputMatchTrackAll(true);
    for (int i = 0; i < 3; ++i) controller.OnGpsFix(Fix(1000, 1000));
    EXPECT_EQ(controller.GetDrivenTrack()->GetCount(), 3);
}

// The mark and the refresh run at different rates: the mark is checked after each fix, while the
// page and the map wait until more than a second has gone by. The 100 unit steps reach the mark
// because matching is off; the filter would drop them.
TEST_F(FixDispatchTest, TheMarkFollowsEveryFixAndTheMapAndPageEverySecondSecond) {
    // Taken before the first fix, so Refresh calls made while the windows were created do not
    // count.
    const size_t redraws = Redraws();
    std::vector<int> updatesAfter;
    for (int i = 1; i <= 6; ++i) {
        // The clock moves before the fix, so the first one comes at tick 101000. It brings no
        // update, which shows that the throttle counts from the start tick 100000 and not from
        // zero.
        clock.advance(1000ms);
        controller.DispatchFix(Fix(35000000 + 100 * i, 9000000, static_cast<int16_t>(10 * i)));
        EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().x, 35000000 + 100 * i);
        EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().direction, 10 * i);
        updatesAfter.push_back(page->updates);
    }
    // 1 s, 2 s (refresh), 3 s, 4 s (refresh), ...: never twice within 1,500 ms.
    EXPECT_EQ(updatesAfter, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    // Map and page refresh together: three redraws for the three page updates at 2, 4 and 6 s.
    EXPECT_EQ(Redraws() - redraws, 3u);
    EXPECT_EQ(controller.GetLastRefreshTime(), kStartTick + 6000);
}

// Starts the tick counter at 4294966796, which is 500 ms before a 32-bit counter returns to 0.
class FixDispatchAtTheWrap : public FixDispatchTest {
protected:
    FixDispatchAtTheWrap() : FixDispatchTest(0xFFFFFFFFu - 499) {}
};

// The time passed must come out right though the later tick is the smaller number. Tick 500 lies
// 1000 ms after the start, so nothing is refreshed; tick 1001 lies 1501 ms after it, just over the
// 1,500 ms, and brings the update. The refresh time is kept as the wrapped value, 1001.
TEST_F(FixDispatchAtTheWrap, TheThrottleCountsAcrossTheCounterWrap) {
    clock.advance(1000ms);  // the counter wraps to 500
    controller.DispatchFix(Fix(1000, 1000));
    EXPECT_EQ(page->updates, 0);
    clock.advance(501ms);
    controller.DispatchFix(Fix(1000, 1000));
    EXPECT_EQ(page->updates, 1);
    EXPECT_EQ(controller.GetLastRefreshTime(), 1001u);
}

// No fix has arrived, so the current-position track is empty. The driven point at (70, 80) is
// there to show that the mark does not fall back on the driven track. The page is still updated,
// as 2000 ms have passed the throttle.
TEST_F(FixDispatchTest, WithoutAPositionTheMarkStays) {
    CTrackPoint shown = Fix(5, 6);
    controller.GetVehicleOverlay()->SetPosition(shown);
    controller.GetDrivenTrack()->AddPoint(Fix(70, 80));
    clock.advance(2000ms);
    controller.UpdateVehicle();
    EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().x, 5);
    EXPECT_EQ(page->updates, 1);
}

// No route is set here, so the lookups for the next waypoint and the next point come back empty. A
// default CNaviPoint stands for no point, and the event must store that instead of throwing.
TEST_F(FixDispatchTest, AnEventArrivingAfterTheRouteWasClearedFindsNoPointsAndIsStillShown) {
    for (int32_t code : {kEventRouteSet, kEventStopoverReached, kEventPointPassed}) {
        SCOPED_TRACE(code);
        EXPECT_NO_THROW(controller.OnGuidanceEvent(code));
        EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint());
        EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint());
        EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(code));
    }
    // The clock stands still during the loop, so three updates for three events show that guidance
    // events do not pass through the throttle for fixes.
    EXPECT_EQ(page->updates, 3);
}

// Adds a small route to the running controller. It has three waypoints, the start, one stopover
// and the goal, with an ordinary section between each two, so a test can tell the next waypoint
// from the next point.
class GuidanceEventTest : public FixDispatchTest {
protected:
    GuidanceEventTest() {
        // The line runs east along y = 0 to x = 3000, north to y = 3000 and east again to (7000,
        // 3000). The tests below rely on the first stretch lying on y = 0 and on no point lying
        // above y = 3000.
        route = torvek_testing::BuildRoute(
            "1 - - start : 0,0 1000,0 2000,0\n"
            "0 0 8 - : 3000,0 3000,1000\n"
            "1 - - via : 3000,2000 3000,3000\n"
            "0 0 8 - : 4000,3000 5000,3000\n"
            "1 - - goal : 6000,3000 7000,3000\n");
        controller.GetGuideRoute()->SetRoute(route.get());
        guided = controller.GetGuideRoute();
    }
    com::Ptr<com::IUnknown> route;
    // Borrowed from the controller, which makes and deletes it.
    CGuideRoute* guided = nullptr;
};

// Plays one drive from the route set to the route cleared. Each step builds on the records the
// step before left in the controller, so the events cannot be reordered. The expected points are
// asked from the route itself, not written as numbers.
TEST_F(GuidanceEventTest, RecordsMoveOnWithGuidance) {
    controller.OnGuidanceEvent(kEventRouteSet);
    const CNaviPointEx waypoint1 = guided->GetWaypoint(1);
    const CNaviPointEx firstItem = guided->GetNextItemPoint(CNaviPointEx());
    // An empty waypoint would make the comparison below pass even if the event had stored nothing.
    ASSERT_NE(CNaviPoint(waypoint1), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint1));
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(firstItem));
    // Matching on the route starts from the route's first point.
    EXPECT_EQ(CNaviPoint(controller.GetRouteMatcher()->GetMatchedRecord()), CNaviPoint(guided->GetWaypoint(0)));
    EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(kEventRouteSet));
    EXPECT_EQ(page->updates, 1);

    controller.OnGuidanceEvent(kEventPointPassed);
    // The next point is found from the one held so far: the successor of firstItem. Passing a
    // point leaves the next waypoint alone.
    const CNaviPointEx secondItem = guided->GetNextItemPoint(firstItem);
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(secondItem));
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint1));

    controller.OnGuidanceEvent(kEventStopoverReached);
    const CNaviPointEx waypoint2 = guided->GetNextWaypoint(waypoint1);
    ASSERT_NE(CNaviPoint(waypoint2), CNaviPoint(waypoint1));
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint2));
    // The simulation target moves together with the next waypoint, and the goal empties both.
    EXPECT_EQ(CNaviPoint(controller.GetSimulationTarget()), CNaviPoint(waypoint2));
    EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(kEventStopoverReached));
    // The stopover reached is not to be passed as well: the next point is the section start after it.
    const CNaviPointEx afterStopover = guided->GetNextItemPoint(waypoint1);
    // Makes sure the point after the stopover differs from the one already held; otherwise a
    // record that did not move would pass the check.
    ASSERT_NE(CNaviPoint(afterStopover), CNaviPoint(secondItem));
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(afterStopover));

    // The goal clears the next waypoint and keeps the next point.
    controller.OnGuidanceEvent(kEventGoalReached);
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetSimulationTarget()), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(afterStopover));
    EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(kEventGoalReached));

    // The route cleared clears both.
    controller.OnGuidanceEvent(kEventRouteCleared);
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint());
    EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(kEventRouteCleared));
    EXPECT_EQ(page->updates, 5);
}

// A fix by the guided route reaches guidance on the route; the mark shows the fix itself (matching
// off), and a fix far from the route leaves guidance off it.
TEST_F(GuidanceEventTest, AFixByTheRouteIsPlacedOnItForGuidance) {
    // The guide is given its route and a positioning state directly, while the route-set event
    // places the route matcher at the route's first point. Both are set up before the first fix.
    controller.GetRouteGuide()->SetRoute(guided);
    controller.GetRouteGuide()->SetPositioningState(kPositioningFix);
    controller.OnGuidanceEvent(kEventRouteSet);
    const CRouteGuide& guide = *controller.GetRouteGuide();

    // The fix lies 30 units beside the stretch from (0, 0) to (1000, 0), so its place on the route
    // is (500, 0). Guidance and the matcher get that point, the mark keeps (500, 30).
    controller.DispatchFix(Fix(500, 30, 90));
    EXPECT_TRUE(guide.IsOnRoute());
    EXPECT_EQ(CNaviPoint(guide.GetLastPosition()), CNaviPoint(500, 0));
    EXPECT_EQ(CNaviPoint(controller.GetRouteMatcher()->GetMatchedRecord()), CNaviPoint(500, 0));
    EXPECT_EQ(CNaviPoint(controller.GetVehicleOverlay()->GetPosition()), CNaviPoint(500, 30));

    // At least 17,000 units from any part of the route. The guide reports off route and keeps its
    // last position on it.
    controller.DispatchFix(Fix(600, 20000, 90));
    EXPECT_FALSE(guide.IsOnRoute());
    EXPECT_EQ(CNaviPoint(guide.GetLastPosition()), CNaviPoint(500, 0));
    // The guide holds the route by pointer, so it is detached before the fixture takes both down.
    controller.GetRouteGuide()->SetRoute(nullptr);
}

// The route is set first so that the records hold real points; with empty ones, an event that
// cleared them would go unnoticed.
TEST_F(GuidanceEventTest, OtherEventsChangeNoRecordButShowTheirTextAndUpdateThePage) {
    controller.OnGuidanceEvent(kEventRouteSet);
    const CNaviPointEx waypoint = controller.GetNextWaypoint();
    const CNaviPointEx item = controller.GetNextItemPoint();
    int updates = page->updates;
    for (int32_t code : {2, 3, 4, 7, 8, 10, 11, 12, 13}) {
        SCOPED_TRACE(code);
        controller.OnGuidanceEvent(code);
        EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint));
        EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(item));
        // Raises the expected count by one per event, so a missing update and a double one both
        // fail.
        EXPECT_EQ(page->updates, ++updates);
        EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(code));
    }
}

}  // namespace
}  // namespace navpilot
