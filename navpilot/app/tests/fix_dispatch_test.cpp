// The road of a fix through the frame controller, with the filter and the matchers scripted by the
// recording core double, the map control double served under the map control's class id and the
// suite's clock set by the test (no test waits).
#include "navpilot/app/frame_controller.h"

#include "navpilot/app/tests/recording_core.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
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

CTrackPoint Fix(int32_t x, int32_t y, int16_t direction = 0) {
    CTrackPoint p;
    p.x = x;
    p.y = y;
    p.direction = direction;
    return p;
}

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
    explicit CountingPage(QObject* owner) : CPageView("NAVIGATION0", PageTemplate{}, owner) {}
    void OnUpdatePage() override { ++updates; }
    int updates = 0;
};

class FixDispatchTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStartTick = 100000;

    FixDispatchTest() : FixDispatchTest(kStartTick) {}
    explicit FixDispatchTest(uint32_t tick) : clock(std::chrono::system_clock::now(), tick) {
        core.controller = &controller;
        core.scripted = true;
        EXPECT_TRUE(controller.CreateObjects());
        EXPECT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
        page = new CountingPage(&frame);
        EXPECT_TRUE(controller.RegisterPage(page));
        EXPECT_TRUE(controller.GetPageManager()->GoTo("NAVIGATION0", nullptr));
        core.log.clear();
    }
    ~FixDispatchTest() override {
        controller.ReleaseWindows();
        controller.DestroyObjects();
    }
    NaviSettings& Settings() { return controller.GetPageSite()->dataObjects->naviSettings; }
    size_t Redraws() const { return served.control->callsOf(L::Refresh).size(); }

    framework::TestClock clock;
    QWidget frame;
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    torvek_testing::ServedMapControl served;
    testing::RecordingCore core;
    ManualTimerSource timers;
    CFrameController controller{&core, &timers};
    CountingPage* page = nullptr;
};

struct FixCase {
    const char* name;
    bool matching;
    bool filterAccepts;
    std::optional<CNaviPoint> filterOutput;
    std::optional<CNaviPoint> roadCandidate;
    bool outputFiltered;
    std::vector<CNaviPoint> drivenBefore;
    CNaviPoint fix;
    std::vector<std::string> calls;
    std::vector<CNaviPoint> currentAfter;
    std::vector<CNaviPoint> drivenAfter;
    std::vector<CNaviPoint> filteredAfter;
    uint16_t velocity = 40;  // km/h: a moving car unless the case says otherwise
};

const FixCase kFixCases[] = {
    {"matching off: neither filter nor road matcher, guidance gets the raw position", false, true, std::nullopt,
     CNaviPoint(7, 7), false, {}, {1000, 2000},
     {"CRouteMatcher::MatchOnRoute(1000,2000)", "CRouteGuide::UpdatePosition(0,0, 0)", "CRouteMatcher::UpdateCandidates",
      "CRouteGuide::SetRawPosition(1000,2000)"},
     {{1000, 2000}}, {{1000, 2000}}, {}},
    {"accepted and put on the road", true, true, CNaviPoint(1010, 2010), CNaviPoint(1050, 2050), false, {}, {1000, 2000},
     {"CPositionFilter::Process(1000,2000)", "CRoadMatcher::MatchPosition(1010,2010)", "CRoadMatcher::Update",
      "CRouteMatcher::MatchOnRoute(1050,2050)", "CRouteGuide::UpdatePosition(0,0, 0)", "CRouteMatcher::UpdateCandidates",
      "CRouteGuide::SetRawPosition(1050,2050)"},
     {{1050, 2050}}, {{1050, 2050}}, {}},
    {"accepted without a road keeps the filtered position, and the debug flag keeps it too", true, true,
     CNaviPoint(1010, 2010), std::nullopt, true, {}, {1000, 2000},
     {"CPositionFilter::Process(1000,2000)", "CRoadMatcher::MatchPosition(1010,2010)", "CRoadMatcher::Update",
      "CRouteMatcher::MatchOnRoute(1010,2010)", "CRouteGuide::UpdatePosition(0,0, 0)", "CRouteMatcher::UpdateCandidates",
      "CRouteGuide::SetRawPosition(1010,2010)"},
     {{1010, 2010}}, {{1010, 2010}}, {{1010, 2010}}},
    {"rejected with an empty driven track: the raw position is the current one", true, false, std::nullopt,
     CNaviPoint(7, 7), true, {}, {1000, 2000},
     {"CPositionFilter::Process(1000,2000)", "CRouteGuide::SetRawPosition(1000,2000)"},
     {{1000, 2000}}, {{1000, 2000}}, {}},
    {"rejected with a driven track: guidance hears its newest point, nothing grows", true, false, std::nullopt,
     CNaviPoint(7, 7), false, {{300, 300}, {5000, 6000}}, {1000, 2000},
     {"CPositionFilter::Process(1000,2000)", "CRouteGuide::SetRawPosition(5000,6000)"},
     {}, {{300, 300}, {5000, 6000}}, {}},
    {"rejected while the car stands: guidance still hears the fix on the route, nothing grows", true, false,
     std::nullopt, CNaviPoint(7, 7), false, {{300, 300}, {5000, 6000}}, {1000, 2000},
     {"CPositionFilter::Process(1000,2000)", "CRouteMatcher::MatchOnRoute(1000,2000)",
      "CRouteGuide::UpdatePosition(0,0, 0)", "CRouteMatcher::UpdateCandidates", "CRouteGuide::SetRawPosition(5000,6000)"},
     {}, {{300, 300}, {5000, 6000}}, {}, 0},
    {"900 map units from the newest driven point adds nothing", false, true, std::nullopt, std::nullopt, false,
     {{1000, 1000}}, {1540, 1720},  // 540² + 720² = 900²
     {"CRouteMatcher::MatchOnRoute(1540,1720)", "CRouteGuide::UpdatePosition(0,0, 0)",
      "CRouteMatcher::UpdateCandidates", "CRouteGuide::SetRawPosition(1540,1720)"},
     {{1540, 1720}}, {{1000, 1000}}, {}},
    {"901 map units apart adds the point", false, true, std::nullopt, std::nullopt, false, {{1000, 1000}}, {1901, 1000},
     {"CRouteMatcher::MatchOnRoute(1901,1000)", "CRouteGuide::UpdatePosition(0,0, 0)",
      "CRouteMatcher::UpdateCandidates", "CRouteGuide::SetRawPosition(1901,1000)"},
     {{1901, 1000}}, {{1000, 1000}, {1901, 1000}}, {}},
};

TEST_F(FixDispatchTest, EachFixTakesItsRoad) {
    for (const FixCase& c : kFixCases) {
        SCOPED_TRACE(c.name);
        for (CTrackLog* log : {controller.GetRawTrack(), controller.GetCurrentTrack(), controller.GetDrivenTrack(),
                               controller.GetFilteredTrack()})
            log->Clear();
        for (const CNaviPoint& p : c.drivenBefore) controller.GetDrivenTrack()->AddPoint(Fix(p.x, p.y));
        Settings().matching = c.matching;
        controller.SetOutputFilteredTrack(c.outputFiltered);
        core.filterAccepts = c.filterAccepts;
        core.filterOutput = c.filterOutput;
        core.roadCandidate = c.roadCandidate;
        core.log.clear();

        CTrackPoint fix = Fix(c.fix.x, c.fix.y);
        fix.velocity = c.velocity;
        EXPECT_TRUE(controller.OnGpsFix(fix));
        EXPECT_EQ(core.log, c.calls);
        EXPECT_EQ(Points(*controller.GetRawTrack()), std::vector<CNaviPoint>{c.fix});
        EXPECT_EQ(Points(*controller.GetCurrentTrack()), c.currentAfter);
        EXPECT_EQ(Points(*controller.GetDrivenTrack()), c.drivenAfter);
        EXPECT_EQ(Points(*controller.GetFilteredTrack()), c.filteredAfter);
    }
}

TEST_F(FixDispatchTest, EveryPositionGoesToTheDrivenTrackWithTheDebugFlag) {
    controller.SetOutputMatchTrackAll(true);
    for (int i = 0; i < 3; ++i) controller.OnGpsFix(Fix(1000, 1000));
    EXPECT_EQ(controller.GetDrivenTrack()->GetCount(), 3);
}

TEST_F(FixDispatchTest, APlaceOnTheRouteGoesToGuidanceAndTheMatcher) {
    core.routeCandidate = CNaviPointEx(CNaviPoint(1200, 2200), 3, 40);
    CTrackPoint out;
    EXPECT_TRUE(controller.MatchToRoute(Fix(1000, 2000), out));
    EXPECT_EQ(core.log, (std::vector<std::string>{"CRouteMatcher::MatchOnRoute(1000,2000)",
                                                  "CRouteMatcher::SetMatchedRecord(1200,2200)",
                                                  "CRouteGuide::UpdatePosition(1200,2200, 1)",
                                                  "CRouteMatcher::UpdateCandidates"}));
    EXPECT_EQ(CNaviPoint(out.x, out.y), CNaviPoint(1200, 2200));
    // The fix's own values stay.
    core.routeCandidate.reset();
    CTrackPoint fix = Fix(1000, 2000, 90);
    fix.velocity = 40;
    EXPECT_FALSE(controller.MatchToRoute(fix, out));
    EXPECT_EQ(out.x, 1000);
    EXPECT_EQ(out.direction, 90);
    EXPECT_EQ(out.velocity, 40);
}

TEST_F(FixDispatchTest, TheMarkFollowsEveryFixAndTheMapAndPageEverySecondSecond) {
    const size_t redraws = Redraws();
    std::vector<int> updatesAfter;
    for (int i = 1; i <= 6; ++i) {
        clock.advance(1000ms);
        controller.DispatchFix(Fix(35000000 + 100 * i, 9000000, static_cast<int16_t>(10 * i)));
        EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().x, 35000000 + 100 * i);
        EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().direction, 10 * i);
        updatesAfter.push_back(page->updates);
    }
    // 1 s, 2 s (refresh), 3 s, 4 s (refresh), ...: never twice within 1,500 ms.
    EXPECT_EQ(updatesAfter, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(Redraws() - redraws, 3u);
    EXPECT_EQ(controller.GetLastRefreshTime(), kStartTick + 6000);
}

class FixDispatchAtTheWrap : public FixDispatchTest {
protected:
    FixDispatchAtTheWrap() : FixDispatchTest(0xFFFFFFFFu - 499) {}
};

TEST_F(FixDispatchAtTheWrap, TheThrottleCountsAcrossTheCounterWrap) {
    clock.advance(1000ms);  // the counter wraps to 500
    controller.DispatchFix(Fix(1000, 1000));
    EXPECT_EQ(page->updates, 0);
    clock.advance(501ms);
    controller.DispatchFix(Fix(1000, 1000));
    EXPECT_EQ(page->updates, 1);
    EXPECT_EQ(controller.GetLastRefreshTime(), 1001u);
}

TEST_F(FixDispatchTest, WithoutAPositionTheMarkStays) {
    CTrackPoint shown = Fix(5, 6);
    controller.GetVehicleOverlay()->SetPosition(shown);
    controller.GetDrivenTrack()->AddPoint(Fix(70, 80));
    clock.advance(2000ms);
    controller.UpdateVehicle();
    EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().x, 5);
    EXPECT_EQ(page->updates, 1);
}

TEST_F(FixDispatchTest, AnEventArrivingAfterTheRouteWasClearedFindsNoPointsAndIsStillShown) {
    for (int32_t code : {kEventRouteSet, kEventStopoverReached, kEventPointPassed}) {
        SCOPED_TRACE(code);
        EXPECT_NO_THROW(controller.OnGuidanceEvent(code));
        EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint());
        EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint());
        EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(code));
    }
    EXPECT_EQ(page->updates, 3);
}

class GuidanceEventTest : public FixDispatchTest {
protected:
    GuidanceEventTest() {
        core.scripted = false;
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
    CGuideRoute* guided = nullptr;
};

TEST_F(GuidanceEventTest, RecordsMoveOnWithGuidance) {
    controller.OnGuidanceEvent(kEventRouteSet);
    const CNaviPointEx waypoint1 = guided->GetWaypoint(1);
    const CNaviPointEx firstItem = guided->GetNextItemPoint(CNaviPointEx());
    ASSERT_NE(CNaviPoint(waypoint1), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint1));
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(firstItem));
    using testing::RecordingCore;
    EXPECT_EQ(core.log, (std::vector<std::string>{
                            "CRouteGuide::SetNextWaypoint(" + RecordingCore::At(waypoint1) + ")",
                            "CRouteGuide::SetNextItemPoint(" + RecordingCore::At(firstItem) + ")",
                            "CRouteMatcher::SetMatchedRecord(" + RecordingCore::At(guided->GetWaypoint(0)) + ")",
                            "CRouteMatcher::SetLimitRecord(" + RecordingCore::At(waypoint1) + ")",
                            "CGuideMessage::SetState(0)", "CGuideMessage::ShowEvent(1)"}));
    EXPECT_EQ(page->updates, 1);

    core.log.clear();
    controller.OnGuidanceEvent(kEventPointPassed);
    const CNaviPointEx secondItem = guided->GetNextItemPoint(firstItem);
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(secondItem));
    EXPECT_EQ(core.Entries("CRouteGuide::"), std::vector<std::string>{"CRouteGuide::SetNextItemPoint(" +
                                                                       RecordingCore::At(secondItem) + ")"});

    core.log.clear();
    controller.OnGuidanceEvent(kEventStopoverReached);
    const CNaviPointEx waypoint2 = guided->GetNextWaypoint(waypoint1);
    ASSERT_NE(CNaviPoint(waypoint2), CNaviPoint(waypoint1));
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint2));
    EXPECT_EQ(CNaviPoint(controller.GetSimulationTarget()), CNaviPoint(waypoint2));
    EXPECT_EQ(core.log, (std::vector<std::string>{"CRouteGuide::SetNextWaypoint(" + RecordingCore::At(waypoint2) + ")",
                                                  "CRouteMatcher::SetLimitRecord(" + RecordingCore::At(waypoint2) + ")",
                                                  "CGuideMessage::SetState(0)", "CGuideMessage::ShowEvent(5)"}));

    // The goal clears the next waypoint and keeps the next point.
    core.log.clear();
    controller.OnGuidanceEvent(kEventGoalReached);
    EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetSimulationTarget()), CNaviPoint());
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(secondItem));
    EXPECT_EQ(core.log, (std::vector<std::string>{"CGuideMessage::SetState(0)", "CGuideMessage::ShowEvent(6)"}));

    // The route cleared clears both, for guidance and the matcher too.
    core.log.clear();
    controller.OnGuidanceEvent(kEventRouteCleared);
    EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint());
    EXPECT_EQ(core.log, (std::vector<std::string>{"CRouteGuide::SetNextWaypoint(0,0)", "CRouteGuide::SetNextItemPoint(0,0)",
                                                  "CRouteMatcher::SetLimitRecord(0,0)", "CGuideMessage::SetState(0)",
                                                  "CGuideMessage::ShowEvent(9)"}));
    EXPECT_EQ(page->updates, 5);
}

TEST_F(GuidanceEventTest, OtherEventsChangeNoRecordButShowTheirTextAndUpdateThePage) {
    controller.OnGuidanceEvent(kEventRouteSet);
    const CNaviPointEx waypoint = controller.GetNextWaypoint();
    const CNaviPointEx item = controller.GetNextItemPoint();
    int updates = page->updates;
    for (int32_t code : {2, 3, 4, 7, 8, 10, 11, 12, 13}) {
        SCOPED_TRACE(code);
        core.log.clear();
        controller.OnGuidanceEvent(code);
        EXPECT_EQ(core.log, (std::vector<std::string>{"CGuideMessage::SetState(0)",
                                                      "CGuideMessage::ShowEvent(" + std::to_string(code) + ")"}));
        EXPECT_EQ(CNaviPoint(controller.GetNextWaypoint()), CNaviPoint(waypoint));
        EXPECT_EQ(CNaviPoint(controller.GetNextItemPoint()), CNaviPoint(item));
        EXPECT_EQ(page->updates, ++updates);
        EXPECT_EQ(controller.GetGuideMessage()->GetText(), CGuideMessage::EventText(code));
    }
}

}  // namespace
}  // namespace navpilot
