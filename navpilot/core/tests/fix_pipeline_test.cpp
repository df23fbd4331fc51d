// The road of a fix through the navigation core: fixes in, outcomes out. A stand-in of the frame
// owns the objects, hands each fix to the pipeline and answers each guidance event through it
// before the next fix, as the frame's queue does. Routes are written as text near Tokyo (139° E,
// 35° N), where 100 units east are about 10 m; there is no road data, so a fix the filter passes
// keeps its own position.
#include "navpilot/core/fix_pipeline.h"

#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "testing/route/route_builder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace navpilot {
namespace {

constexpr int32_t kOriginX = 139 * 921600;
constexpr int32_t kOriginY = 35 * 921600;

void ensureApplication() {
    // Guidance posts its events; the core's other tests may have made the application already.
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "navpilot_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A fix `x` units east and `y` north of the base, at `speed` km/h, heading east unless told.
struct Step {
    int32_t x, y;
    uint16_t speed;
    int16_t direction = 90;
};

class FixFrame : public QObject {
public:
    FixFrame() {
        ensureApplication();
        for (CTrackLog* log : {&raw, &filtered, &current, &driven}) log->SetCapacity(1000);
        routeMatcher.SetGuideRoute(&guided);
        guide.SetNotifyWindow(this);
        message.SetWindow(&timers, [this](int id) { message.OnTimer(id); });
        guide.SetPositioningState(kPositioningNoFix);
        guide.SetPositioningState(kPositioningFix);
    }

    // A route (its positions written with at()) put under guidance; its event 1 handled.
    void setRoute(const std::string& text) {
        guided.SetRoute(torvek_testing::BuildRoute(text).get());
        guide.SetRoute(&guided);
        deliver();
    }

    FixOutcome fix(const Step& s) {
        CTrackPoint point;
        point.x = kOriginX + s.x;
        point.y = kOriginY + s.y;
        point.velocity = s.speed;
        point.direction = s.direction;
        point.time = time += 1000;
        const FixOutcome outcome = pipeline.Process(point, settings);
        deliver();
        return outcome;
    }

    void deliver() { QCoreApplication::sendPostedEvents(this, static_cast<int>(kGuidanceMessage)); }

    bool event(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(kGuidanceMessage)) return QObject::event(e);
        const int32_t code = static_cast<GuidanceEvent*>(e)->code();
        events.push_back(code);
        pipeline.OnGuidanceEvent(code);
        return true;
    }

    CTrackLog raw, filtered, current, driven;
    CPositionFilter filter;
    CRoadMatcher roadMatcher;
    CGuideRoute guided;
    CRouteMatcher routeMatcher;
    CRouteGuide guide;
    ManualTimerSource timers;
    CGuideMessage message;
    CFixPipeline pipeline{{raw, filtered, current, driven, filter, roadMatcher, routeMatcher, guide, guided, message}};
    FixSettings settings;
    std::vector<int32_t> events;
    int32_t time = 9 * 3600000;
};

CNaviPoint offBase(const CNaviPoint& p) { return {p.x - kOriginX, p.y - kOriginY}; }

// A route text's position `x` units east and `y` north of the base.
std::string at(int32_t x, int32_t y) { return std::to_string(kOriginX + x) + "," + std::to_string(kOriginY + y); }

// A road of 8,000 units east from the base, its goal 16 m north of the road's end: a car that stops
// at the road's end has arrived.
const std::string kGoalOffTheRoad =
    "1 - - s : " + at(0, 0) + " " + at(4000, 0) + " " + at(8000, 0) + "\n1 - - g : " + at(8000, 133) + "\n";

// East along the road in steps of 400 units, then two of about 300 that stop 21 m short of the
// road's end (beyond the reach of arrival), then `endFixes` fixes 1 m short of the road's end, 200
// units on: under the filter's 25 m step, so each is dropped when matching is on. After its start
// the filter waits for 50 m, and drops the second fix.
std::vector<Step> driveToTheRoadEnd(uint16_t endSpeed, int endFixes = 3) {
    std::vector<Step> fixes;
    for (int32_t x = 0; x <= 7200; x += 400) fixes.push_back({x, 0, 40});
    fixes.push_back({7490, 0, 40});
    fixes.push_back({7790, 0, 40});
    for (int i = 0; i < endFixes; ++i) fixes.push_back({7990, 0, endSpeed});
    return fixes;
}

struct PipelineCase {
    const char* name;
    bool matching;
    std::string route;  // empty: none
    std::vector<Step> fixes;
    // Per fix: the filter's verdict (p passed, d dropped, - not asked) and the route step (r on the
    // route, o off it, - not run).
    std::string filter;
    std::string routeSteps;
    int32_t current, driven;  // the tracks' points after the drive
    CNaviPoint vehicle;       // the current-position track's newest point: the vehicle mark
    CNaviPoint heard;         // guidance's raw position: where the mark is (a route from the car starts
                              // there), not the driven track's newest point some 60 m behind
    bool arrived;             // event 6 was heard
    int32_t state;            // the guide state at the end
};

const std::string kFiftyMetres = "pd" + std::string(19, 'p');  // the drive up to 21 m short of the end

const PipelineCase kCases[] = {
    {"matching off: every fix is placed on the route and is the car's position",
     false,
     kGoalOffTheRoad,
     driveToTheRoadEnd(0),
     std::string(24, '-'),
     std::string(24, 'r'),
     24,
     7,
     {7990, 0},
     {7990, 0},
     true,
     kGuideEnded},
    {"matching on: a standing car's dropped fixes still reach guidance, so it arrives where it parks",
     true,
     kGoalOffTheRoad,
     driveToTheRoadEnd(0),
     kFiftyMetres + "ddd",
     "r-" + std::string(19, 'r') + "rrr",
     20,
     7,
     {7790, 0},
     {7790, 0},
     true,
     kGuideEnded},
    {"matching on: a moving car's dropped fixes reach no matcher, and guidance keeps it short of the goal",
     true,
     kGoalOffTheRoad,
     driveToTheRoadEnd(20),
     kFiftyMetres + "ddd",
     "r-" + std::string(19, 'r') + "---",
     20,
     7,
     {7790, 0},
     {7790, 0},
     false,
     kGuideOnRoute},
    {"no route: the route step finds nothing and the car still moves",
     true,
     "",
     driveToTheRoadEnd(40, 1),
     kFiftyMetres + "d",
     "o-" + std::string(19, 'o') + "-",
     20,
     7,
     {7790, 0},
     {7790, 0},
     false,
     kGuideNoRoute},
};

TEST(FixPipeline, EachFixTakesItsRoad) {
    for (const PipelineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FixFrame frame;
        frame.settings.matching = c.matching;
        if (!c.route.empty()) frame.setRoute(c.route);
        std::string filter, routeSteps;
        for (const Step& s : c.fixes) {
            const FixOutcome o = frame.fix(s);
            filter += o.filter == FixOutcome::Filter::Passed ? 'p' : o.filter == FixOutcome::Filter::Dropped ? 'd' : '-';
            routeSteps += o.route == FixOutcome::Route::On ? 'r' : o.route == FixOutcome::Route::Off ? 'o' : '-';
            EXPECT_EQ(CNaviPoint(frame.guide.GetRawPosition()).x, o.current.x);
        }
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(routeSteps, c.routeSteps);
        EXPECT_EQ(frame.raw.GetCount(), static_cast<int32_t>(c.fixes.size()));
        EXPECT_EQ(frame.current.GetCount(), c.current);
        EXPECT_EQ(frame.driven.GetCount(), c.driven);
        EXPECT_EQ(frame.filtered.GetCount(), 0);
        ASSERT_TRUE(frame.pipeline.VehiclePosition().has_value());
        const CNaviPoint vehicle = offBase(*frame.pipeline.VehiclePosition());
        EXPECT_EQ(vehicle.x, c.vehicle.x);
        EXPECT_EQ(vehicle.y, c.vehicle.y);
        const CNaviPoint heard = offBase(frame.guide.GetRawPosition());
        EXPECT_EQ(heard.x, c.heard.x);
        EXPECT_EQ(heard.y, c.heard.y);
        const bool arrived = std::count(frame.events.begin(), frame.events.end(), kEventGoalReached) > 0;
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(frame.guide.GetGuideState(), c.state);
        if (c.arrived) {
            EXPECT_EQ(frame.message.GetText(), CGuideMessage::EventText(kEventGoalReached));
        }
    }
}

// The debug flags: the filter's answers into the filtered track, every position into the driven
// track; and the driven track's spacing: 900 units from its newest point add nothing, 901 do.
TEST(FixPipeline, TheDebugFlagsAndTheDrivenTrackSpacing) {
    FixFrame frame;
    frame.settings = {true, true, true};
    for (const Step& s : {Step{0, 0, 40}, Step{100, 0, 40}, Step{500, 0, 40}}) frame.fix(s);
    EXPECT_EQ(frame.filtered.GetCount(), 2);  // the step of 10 m was dropped
    EXPECT_EQ(frame.driven.GetCount(), 3);

    FixFrame spaced;
    spaced.settings.matching = false;
    std::vector<bool> added;
    for (const Step& s : {Step{0, 0, 40}, Step{540, 720, 40}, Step{901, 0, 40}}) added.push_back(spaced.fix(s).drivenAdded);
    EXPECT_EQ(added, (std::vector<bool>{true, false, true}));  // 540² + 720² = 900²
    EXPECT_EQ(spaced.driven.GetCount(), 2);
}

// Guidance's targets move on with its events; an event that arrives after its route was cleared
// finds no route point and leaves them empty.
TEST(FixPipeline, TheTargetsMoveOnWithGuidance) {
    FixFrame frame;
    frame.settings.matching = false;
    frame.setRoute("1 - - s : " + at(0, 0) + " " + at(1000, 0) + " " + at(2000, 0) + "\n0 0 8 - : " + at(3000, 0) +
                   " " + at(3000, 1000) + " " + at(3000, 2000) + "\n1 - - via : " + at(3000, 2000) +
                   "\n1 - - g : " + at(3000, 3000) + " " + at(3000, 4000) + "\n");
    const CNaviPointEx waypoint1 = frame.guided.GetWaypoint(1);
    EXPECT_EQ(CNaviPoint(frame.pipeline.NextWaypoint()).y, CNaviPoint(waypoint1).y);
    EXPECT_EQ(CNaviPoint(frame.pipeline.NextItemPoint()).x, CNaviPoint(frame.guided.GetNextItemPoint({})).x);
    // Along the route to its goal: the turn is said, its section start passed, the stopover and the
    // goal reached (the stopover's section start not said as passed too), each only once the
    // targets have moved on to it.
    for (int32_t x = 0; x < 3000; x += 100) frame.fix({x, 0, 40});
    for (int32_t y = 0; y <= 4000; y += 100) frame.fix({3000, y, 40, 0});
    EXPECT_EQ(frame.events,
              (std::vector<int32_t>{kEventRouteSet, kEventDrivingStarted, kEventRightTurnAhead, kEventRightTurnNow,
                                    kEventPointPassed, kEventStopoverReached, kEventGoalReached, kEventGoalReached}));
    EXPECT_EQ(CNaviPoint(frame.pipeline.NextWaypoint()).x, 0);

    frame.guided.ReleaseRoute();
    for (int32_t code : {kEventRouteSet, kEventStopoverReached, kEventPointPassed}) {
        SCOPED_TRACE(code);
        EXPECT_NO_THROW(frame.pipeline.OnGuidanceEvent(code));
        EXPECT_EQ(CNaviPoint(frame.pipeline.NextWaypoint()).x, 0);
        EXPECT_EQ(frame.message.GetText(), CGuideMessage::EventText(code));
    }
}

// A standing car's heading is noise: a route restored at its goal after a restart, or made where
// the car stands (a reroute), must not put it off the route with every heading that wanders. On the
// route's first or last leg it hears what guidance says to a car that drives there along the leg.
struct StandingCase {
    const char* name;
    std::string route;
    CNaviPoint standsAt;
    int16_t along;     // the leg's heading there, for the car that drives
    int32_t state;     // the guide state at the end
    std::string text;  // the guidance line once the last event's display has ended
};

const StandingCase kStandingCases[] = {
    {"at the goal of a restored route", kGoalOffTheRoad, {7990, 0}, 90, kGuideEnded, "ルート走行を終了しました。"},
    {"on the first leg of a route made where the car stands",
     "1 - - s : " + at(2000, 133) + " " + at(2000, 0) + " " + at(5000, 0) + "\n1 - - g : " + at(8000, 0) + "\n",
     {2000, 120}, 180, kGuideOnRoute, "ルート走行中です。"},
    {"on the last leg into a goal off the road", kGoalOffTheRoad, {8000, 40}, 0, kGuideEnded,
     "ルート走行を終了しました。"},
};

TEST(FixPipeline, AStandingCarStaysOnItsRouteWhateverItsHeading) {
    for (bool matching : {true, false}) {
        for (const StandingCase& c : kStandingCases) {
            SCOPED_TRACE(std::string(c.name) + (matching ? ", matching on" : ", matching off"));
            FixFrame standing, driving;
            for (FixFrame* frame : {&standing, &driving}) {
                frame->settings.matching = matching;
                frame->setRoute(c.route);
            }
            for (int16_t heading : {90, 200, 10, 300, 135, 270, 45, 180}) {
                standing.fix({c.standsAt.x, c.standsAt.y, 0, heading});
                driving.fix({c.standsAt.x, c.standsAt.y, 30, c.along});
                EXPECT_NE(standing.guide.GetGuideState(), kGuideOffRoute) << "heading " << heading;
            }
            EXPECT_EQ(std::count(standing.events.begin(), standing.events.end(), kEventLeftRoute), 0);
            EXPECT_EQ(standing.guide.GetGuideState(), c.state);
            for (FixFrame* frame : {&standing, &driving}) {
                frame->message.OnTimer(kGuideMessageTimerId);
                frame->message.SetState(frame->guide.GetShownState());
            }
            EXPECT_EQ(standing.message.GetText(), c.text);
            // Without matching every fix reaches guidance where it is: the car that drives there
            // hears the same. (With matching the filter holds a car that moves on the spot back.)
            if (!matching) {
                EXPECT_EQ(driving.guide.GetGuideState(), c.state) << "the drive's own answer";
                EXPECT_EQ(driving.message.GetText(), c.text);
            }
        }
    }
}

// A car that reaches a stopover and stands there is told it arrived, never that it passed a point:
// the receiver's noise places it a few metres either side of the stopover, or of the road's end
// where it stops for a stopover 40 m off the road.
TEST(FixPipeline, ACarStandingAtAReachedStopoverPassesNoPoint) {
    const std::string road = "1 - - s : " + at(0, 0) + " " + at(4000, 0) + " " + at(8000, 0) + "\n";
    const struct {
        const char* name;
        std::string route;
    } cases[] = {
        {"on the road", road + "1 - - v : " + at(8000, 0) + " " + at(12000, 0) + " " + at(16000, 0) +
                            "\n1 - - g : " + at(16000, 0) + "\n"},
        {"off the road", road + "1 - - v : " + at(8000, 333) + "\n0 - - - : " + at(8000, 0) + " " + at(12000, 0) + " " +
                             at(16000, 0) + "\n1 - - g : " + at(16000, 0) + "\n"},
    };
    for (const auto& c : cases)
        for (const bool matching : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (matching ? ", matching on" : ", matching off"));
            FixFrame frame;
            frame.settings.matching = matching;
            frame.setRoute(c.route);
            for (int32_t x = 0; x <= 7600; x += 400) frame.fix({x, 0, 40});
            for (const int32_t x : {8030, 7990, 8040, 8010, 8025, 7985, 8035, 8005, 8045, 7995}) frame.fix({x, 0, 0});
            EXPECT_EQ(std::count(frame.events.begin(), frame.events.end(), kEventStopoverReached), 1);
            EXPECT_EQ(std::count(frame.events.begin(), frame.events.end(), kEventPointPassed), 0);
            EXPECT_EQ(frame.guide.GetGuideState(), kGuideNotStarted);
        }
}

}  // namespace
}  // namespace navpilot
