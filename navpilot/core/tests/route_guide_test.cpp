// Matching on the route, route guidance and the guidance texts. Drives are scripted over routes
// written as text, with a stand-in of the frame that does for each fix what the frame's route step
// does and answers every guidance event as the frame does (targets, the matcher's window, then
// the guidance text), so the engine is seen as the program runs it.
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "platform/com/exceptions.h"
#include "testing/route/route_builder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace navpilot {
namespace {

using std::chrono::milliseconds;

QCoreApplication& guidanceApplication() {
    static int argc = 1;
    static char name[] = "navpilot_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Routes lie near Tokyo (139° E, 35° N), where metres are what guidance announces; texts give
// positions from there.
constexpr int32_t kBaseX = 139 * 921600;
constexpr int32_t kBaseY = 35 * 921600;

CNaviPoint nearTokyo(int32_t x, int32_t y) { return {kBaseX + x, kBaseY + y}; }

std::string shiftedRoute(const std::string& text) {
    static const std::regex pair(R"((-?\d+),(-?\d+))");
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += std::to_string(kBaseX + std::stoi((*it)[1].str())) + "," +
               std::to_string(kBaseY + std::stoi((*it)[2].str()));
        last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
}

CTrackPoint fixAtHeading(CNaviPoint p, double heading) {
    CTrackPoint fix;
    fix.x = p.x;
    fix.y = p.y;
    fix.direction = static_cast<int16_t>(std::lround(heading * 360.0 / kTwoPi) % 360);
    return fix;
}

// ---- the frame's part

class GuidanceFrame : public QObject {
public:
    GuidanceFrame() {
        guidanceApplication();
        matcher.SetGuideRoute(&guided);
        guide.SetNotifyWindow(this);
        message.SetWindow(&timers, [this](int id) {
            if (message.OnTimer(id)) ++refreshes;
        });
        guide.SetPositioningState(kPositioningNoFix);
        guide.SetPositioningState(kPositioningFix);
    }

    // Puts a route (text near Tokyo; empty: a route object-less guided route) under guidance and
    // lets the frame answer event 1.
    void setRoute(const std::string& text, bool handle = true) {
        if (text.empty()) {
            guided.SetRoute(nullptr);
        } else {
            guided.SetRoute(torvek_testing::BuildRoute(shiftedRoute(text)).get());
        }
        guide.SetRoute(&guided);
        if (handle) handleEvents();
    }

    // The frame's route step for one fix, then its raw position; the event it posts is handled
    // before the next fix, as the frame's queue does. A failing route drops the fix.
    void fix(const CTrackPoint& f, bool handle = true) {
        try {
            routeStep(f);
        } catch (const com::OleException&) {
            ++routeErrors;
            matcher.UpdateCandidates();
        }
        if (handle) handleEvents();
    }

    void routeStep(const CTrackPoint& f) {
        matcher.MatchOnRoute(f);
        if (matcher.GetCandidateCount() >= 1) {
            const CNaviPointEx p = matcher.GetCandidatePosition(matcher.GetCandidate(0));
            matcher.SetMatchedRecord(p);
            guide.UpdatePosition(p, true);
        } else {
            guide.UpdatePosition({}, false);
        }
        matcher.UpdateCandidates();
        guide.SetRawPosition(f);
    }

    // Fixes every `step` map units along the polyline (near Tokyo), heading along each leg; the
    // events they gave, with the fix that gave each.
    struct Said {
        int32_t code;
        CNaviPoint at;
    };
    std::vector<Said> drive(const std::vector<CNaviPoint>& points, int32_t step) {
        std::vector<Said> said;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const CNaviPoint a = nearTokyo(points[i].x, points[i].y), b = nearTokyo(points[i + 1].x, points[i + 1].y);
            const double length = PointDistance(a, b);
            const double heading = CalcHeading(a, b);
            const bool last = i + 2 == points.size();
            for (double s = 0; s < length || (last && s <= length); s += step) {
                const CNaviPoint p(a.x + static_cast<int32_t>(std::lround((b.x - a.x) * s / length)),
                                   a.y + static_cast<int32_t>(std::lround((b.y - a.y) * s / length)));
                const std::size_t before = events.size();
                fix(fixAtHeading(p, heading));
                for (std::size_t e = before; e < events.size(); ++e) said.push_back({events[e], p});
            }
        }
        return said;
    }

    void handleEvents() { QCoreApplication::sendPostedEvents(this, static_cast<int>(kGuidanceMessage)); }

    bool event(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(kGuidanceMessage)) return QObject::event(e);
        onGuidanceEvent(static_cast<GuidanceEvent*>(e)->code());
        return true;
    }

    // As the frame's handler: a failing route keeps the targets as far as they got.
    void onGuidanceEvent(int32_t code) {
        events.push_back(code);
        try {
            moveTargets(code);
        } catch (const com::OleException&) {
            ++routeErrors;
        }
        message.SetState(guide.GetGuideState());
        message.ShowEvent(code);
        ++refreshes;
    }

    void moveTargets(int32_t code) {
        switch (code) {
        case kEventRouteSet:
            nextWaypoint = guided.GetWaypoint(1);
            guide.SetNextWaypoint(nextWaypoint);
            matcher.SetMatchedRecord(guided.GetWaypoint(0));
            matcher.SetLimitRecord(nextWaypoint);
            nextItemPoint = guided.GetNextItemPoint({});
            guide.SetNextItemPoint(nextItemPoint);
            break;
        case kEventStopoverReached:
            nextWaypoint = guided.GetNextWaypoint(nextWaypoint);
            guide.SetNextWaypoint(nextWaypoint);
            matcher.SetLimitRecord(nextWaypoint);
            break;
        case kEventGoalReached:
            nextWaypoint = {};
            break;
        case kEventRouteCleared:
            nextWaypoint = {};
            nextItemPoint = {};
            guide.SetNextWaypoint(nextWaypoint);
            guide.SetNextItemPoint(nextItemPoint);
            matcher.SetLimitRecord(nextWaypoint);
            break;
        case kEventPointPassed:
            nextItemPoint = guided.GetNextItemPoint(nextItemPoint);
            guide.SetNextItemPoint(nextItemPoint);
            break;
        default:
            break;
        }
    }

    std::vector<int32_t> takeEvents() { return std::exchange(events, {}); }

    CGuideRoute guided;
    CRouteMatcher matcher;
    CRouteGuide guide;
    ManualTimerSource timers;
    CGuideMessage message;
    std::vector<int32_t> events;
    CNaviPointEx nextWaypoint, nextItemPoint;
    int refreshes = 0;
    int routeErrors = 0;
};

std::vector<int32_t> codesOf(const std::vector<GuidanceFrame::Said>& said) {
    std::vector<int32_t> codes;
    for (const auto& s : said) codes.push_back(s.code);
    return codes;
}

using Codes = std::vector<int32_t>;

// ---- the route matcher

// Four segments east along y 0: nodes 0 to 4 at x 0, 1000, 2000, 3000, 4000 (near Tokyo), the
// goal a route point of its own.
constexpr const char* kStraightFour = "1 - - s : 0,0 1000,0 2000,0 3000,0\n1 - - g : 4000,0\n";

struct MatcherCase {
    const char* name;
    CNaviPoint fix;             // near Tokyo
    CNaviPointEx matched;       // the window's start (point near Tokyo)
    std::vector<int32_t> segments;  // candidates, best first
    std::vector<int32_t> scores;
};

TEST(RouteMatcher, ScoresFollowTheRouteAndTheLastMatch) {
    const MatcherCase cases[] = {
        // Distance + 1000, and 1000 per start node along the route.
        {"k x 1000 along", {1100, 0}, {{0, 0}, 0, 0}, {0, 1}, {1100, 2000}},
        // A car is on no segment it has driven more than 150 units past the end of (the route goes
        // on from there, or the car has left it), nor on one ahead whose start it is more than 150
        // units short of.
        {"driven past its end", {1500, 0}, {{0, 0}, 0, 0}, {1}, {2000}},
        {"150 units short of the next start", {1850, 0}, {{0, 0}, 0, 0}, {1, 2}, {2000, 3150}},
        {"equally near: the earlier node first", {2000, 300}, {{0, 0}, 0, 0}, {1, 2}, {2300, 3300}},
        // The segment holding the last match costs nothing extra; a segment that ends at it
        // lies wholly at or behind it and costs 10000.
        {"holding the match", {1900, 0}, {{1500, 0}, 1, 500}, {1, 2}, {2000, 3100}},
        {"ending at the match", {2000, 0}, {{2000, 0}, 1, 1000}, {2, 1}, {3000, 12000}},
    };
    for (const MatcherCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGuideRoute route;
        route.SetRoute(torvek_testing::BuildRoute(shiftedRoute(kStraightFour)).get());
        CRouteMatcher matcher;
        matcher.SetGuideRoute(&route);
        CNaviPointEx matched = c.matched;
        matched.x += kBaseX;
        matched.y += kBaseY;
        matcher.SetMatchedRecord(matched);
        matcher.SetLimitRecord(route.GetWaypoint(1));
        CTrackPoint moving = fixAtHeading(nearTokyo(c.fix.x, c.fix.y), kHalfPi);
        moving.velocity = 30;
        ASSERT_TRUE(matcher.MatchOnRoute(moving));
        std::vector<int32_t> segments, scores;
        for (int32_t i = 0; i < matcher.GetCandidateCount(); ++i) {
            segments.push_back(matcher.GetCandidate(i).segmentIndex);
            scores.push_back(matcher.GetCandidate(i).score);
            EXPECT_EQ(matcher.GetCandidate(i).trafficDirection, 1);
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(scores, c.scores);
    }
}

// A car past a corner, its heading between the two legs (the fixes straddle the corner), 80 units
// from the leg ahead: neither leg fits the heading, but a later stretch of the route that comes back
// past the car (heading north-east, 70 units away) does. Only the turn the route makes at the corner
// keeps the car on the leg ahead; without it the car's place would jump to that later stretch.
TEST(RouteMatcher, ACarRoundingACornerStaysOnTheLegAheadWhenALaterStretchFitsItsHeading) {
    CGuideRoute route;
    route.SetRoute(torvek_testing::BuildRoute(shiftedRoute("1 - - s : 0,0 0,1000 600,1000 600,600 -100,600 -100,980 "
                                                           "300,1380\n1 - - g : 300,1500\n"))
                       .get());
    CRouteMatcher matcher;
    matcher.SetGuideRoute(&route);
    matcher.SetMatchedRecord(route.GetWaypoint(0));
    matcher.SetLimitRecord(route.GetWaypoint(1));
    CTrackPoint fix = fixAtHeading(nearTokyo(0, 900), 0);
    fix.velocity = 30;
    matcher.MatchOnRoute(fix);
    ASSERT_GE(matcher.GetCandidateCount(), 1);
    ASSERT_EQ(matcher.GetCandidate(0).segmentIndex, 0);
    matcher.SetMatchedRecord(matcher.GetCandidatePosition(matcher.GetCandidate(0)));
    matcher.UpdateCandidates();

    fix = fixAtHeading(nearTokyo(100, 1080), kHalfPi / 2);
    fix.velocity = 30;
    matcher.MatchOnRoute(fix);
    std::vector<int32_t> segments;
    for (int32_t i = 0; i < matcher.GetCandidateCount(); ++i) segments.push_back(matcher.GetCandidate(i).segmentIndex);
    EXPECT_EQ(segments, (std::vector<int32_t>{1, 5}));
    ASSERT_GE(matcher.GetCandidateCount(), 1);
    EXPECT_EQ(matcher.GetCandidate(0).matchedPoint.x, nearTokyo(100, 1000).x);
    EXPECT_EQ(matcher.GetCandidate(0).matchedPoint.y, nearTokyo(100, 1000).y);
}

TEST(RouteMatcher, TheWindowCutsSegmentsAndPositionsCountFromTheSegmentStart) {
    CGuideRoute route;
    route.SetRoute(torvek_testing::BuildRoute(shiftedRoute(kStraightFour)).get());
    CRouteMatcher matcher;
    matcher.SetGuideRoute(&route);
    const CNaviPointEx start({nearTokyo(1500, 0)}, 1, 500);
    matcher.SetMatchedRecord(start);
    matcher.SetLimitRecord({nearTokyo(2500, 0), 2, 500});
    // Behind the window's start: the held segment is cut to begin at the match.
    matcher.MatchOnRoute(fixAtHeading(nearTokyo(1200, 0), kHalfPi));
    ASSERT_GE(matcher.GetCandidateCount(), 1);
    const CMatchCandidate& best = matcher.GetCandidate(0);
    EXPECT_EQ(best.segmentIndex, 1);
    EXPECT_EQ(best.segmentStart.x, nearTokyo(1500, 0).x);
    EXPECT_EQ(best.matchedPoint.x, nearTokyo(1500, 0).x);
    const CNaviPointEx p = matcher.GetCandidatePosition(best);
    EXPECT_EQ(p.nodeIndex, 1);
    EXPECT_EQ(p.nodeDistance, 500);
    matcher.UpdateCandidates();
    // Beyond the window's end nothing is matched on segment 3.
    matcher.MatchOnRoute(fixAtHeading(nearTokyo(3500, 0), kHalfPi));
    for (int32_t i = 0; i < matcher.GetCandidateCount(); ++i) EXPECT_LE(matcher.GetCandidate(i).segmentIndex, 2);
    matcher.UpdateCandidates();

    // A matched point at a segment's start is 0 from its node.
    matcher.SetMatchedRecord(route.GetWaypoint(0));
    matcher.SetLimitRecord(route.GetWaypoint(1));
    matcher.MatchOnRoute(fixAtHeading(nearTokyo(0, 0), kHalfPi));
    ASSERT_GE(matcher.GetCandidateCount(), 1);
    const CNaviPointEx atStart = matcher.GetCandidatePosition(matcher.GetCandidate(0));
    EXPECT_EQ(atStart.nodeIndex, 0);
    EXPECT_EQ(atStart.nodeDistance, 0);
    EXPECT_EQ(atStart.x, nearTokyo(0, 0).x);
}

TEST(RouteMatcher, NoCandidatesWithoutARouteOrBeforeItsWindow) {
    CGuideRoute route;
    CRouteMatcher matcher;
    const CTrackPoint fix = fixAtHeading(nearTokyo(1500, 0), kHalfPi);
    matcher.MatchOnRoute(fix);  // no guided route at all
    EXPECT_EQ(matcher.GetCandidateCount(), 0);
    matcher.SetGuideRoute(&route);
    matcher.SetLimitRecord({});
    EXPECT_TRUE(matcher.MatchOnRoute(fix));  // a guided route without a route object
    EXPECT_EQ(matcher.GetCandidateCount(), 0);

    // A route whose window was never set, as before the frame answers its event 1.
    route.SetRoute(torvek_testing::BuildRoute(shiftedRoute(kStraightFour)).get());
    matcher.MatchOnRoute(fix);
    EXPECT_EQ(matcher.GetCandidateCount(), 0);
    matcher.SetMatchedRecord(route.GetWaypoint(0));
    matcher.SetLimitRecord(route.GetWaypoint(1));
    matcher.MatchOnRoute(fix);
    EXPECT_GE(matcher.GetCandidateCount(), 1);
    matcher.UpdateCandidates();

    // A new route object in the guided route: the old window does not carry over.
    route.SetRoute(torvek_testing::BuildRoute(shiftedRoute(kStraightFour)).get());
    matcher.MatchOnRoute(fix);
    EXPECT_EQ(matcher.GetCandidateCount(), 0);
}

// ---- guidance

// East 800 m to a junction, then north to a goal on the road.
std::string turnRoute(int32_t outAngle) {
    return "1 - - s : 0,0 4000,0\n0 0 " + std::to_string(outAngle) +
           " x : 8000,0 8000,3000 8000,6000\n1 - - g : 8000,6000\n";
}
constexpr int32_t kLeft = 24, kRight = 8, kStraight = 0;
const std::vector<CNaviPoint> kTurnDrive = {{0, 0}, {8000, 0}, {8000, 6000}};

TEST(RouteGuide, TurnsAreAnnouncedOnceEachAndTheGoalRepeats) {
    struct Case {
        const char* name;
        int32_t outAngle;
        Codes codes;
    } cases[] = {
        {"left", kLeft, {2, 10, 11, 14, 6}},
        {"right", kRight, {2, 12, 13, 14, 6}},
        {"straight on", kStraight, {2, 14, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuidanceFrame frame;
        frame.setRoute(turnRoute(c.outAngle));
        EXPECT_EQ(frame.takeEvents(), Codes{1});
        const auto said = frame.drive(kTurnDrive, 100);
        // The goal is said once per fix from 150 units before it; the rest once each.
        Codes codes = codesOf(said);
        ASSERT_FALSE(codes.empty());
        const auto firstGoal = std::find(codes.begin(), codes.end(), 6);
        ASSERT_NE(firstGoal, codes.end());
        EXPECT_TRUE(std::all_of(firstGoal, codes.end(), [](int32_t e) { return e == 6; }));
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 2);  // at 100 units and at the goal
        codes.erase(firstGoal + 1, codes.end());
        EXPECT_EQ(codes, c.codes);
        for (const auto& s : said) {
            const double metres = MetreDistance(s.at, nearTokyo(8000, 0));
            if (s.code == 10 || s.code == 12) {
                EXPECT_LE(metres, 300.0);
                EXPECT_GT(metres, 290.0);
            }
            if (s.code == 11 || s.code == 13) {
                EXPECT_LE(metres, 50.0);
                EXPECT_GT(metres, 40.0);
            }
            // Passed at the first fix beyond the junction.
            if (s.code == 14) {
                EXPECT_EQ(s.at.y, nearTokyo(8000, 100).y);
            }
        }
        EXPECT_EQ(frame.guide.GetGuideState(), kGuideEnded);
        EXPECT_EQ(frame.message.GetText(), "ルート走行を終了しました。");
    }
}

TEST(RouteGuide, ATurnFirstSeenWithin50MetresIsSaidOnlyAsTheTurn) {
    GuidanceFrame frame;
    frame.setRoute(turnRoute(kLeft));
    frame.takeEvents();
    // About 40 m before the junction (a unit east is about 0.1 m here).
    EXPECT_EQ(codesOf(frame.drive({{7600, 0}, {8000, 0}, {8000, 1000}}, 100)), (Codes{2, 11, 14}));
}

TEST(RouteGuide, AStopoverEndsDrivingUntilTheRouteIsLeftAndJoinedAgain) {
    GuidanceFrame frame;
    frame.setRoute("1 - - s : 0,0 4000,0 8000,0\n1 - - v : 8000,0 12000,0 16000,0\n1 - - g : 16000,0\n");
    frame.takeEvents();
    const auto said = frame.drive({{0, 0}, {12000, 0}}, 100);
    EXPECT_EQ(codesOf(said), (Codes{2, 5, 14}));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1].at.x, nearTokyo(7900, 0).x);  // 100 units before, within 150
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideNotStarted);
    EXPECT_EQ(frame.nextWaypoint.nodeIndex, 6);  // on to the goal
    frame.takeEvents();
    // Still on the route: no second start. Off and on again: driving starts again.
    frame.fix(fixAtHeading(nearTokyo(12100, 0), kHalfPi));
    frame.fix(fixAtHeading(nearTokyo(12200, 5000), kHalfPi));
    EXPECT_EQ(frame.takeEvents(), Codes{});
    frame.fix(fixAtHeading(nearTokyo(12300, 0), kHalfPi));
    EXPECT_EQ(frame.takeEvents(), Codes{2});
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideOnRoute);
}

TEST(RouteGuide, LeavingAndRejoiningByState) {
    const auto off = [](int32_t x) { return fixAtHeading(nearTokyo(x, 5000), kHalfPi); };
    const auto on = [](int32_t x) { return fixAtHeading(nearTokyo(x, 0), kHalfPi); };
    const std::string route = "1 - - s : 0,0 4000,0\n1 - - g : 8000,0\n";

    GuidanceFrame driving;  // state 2: 3 then 4
    driving.setRoute(route);
    driving.fix(on(100));
    driving.fix(on(200));
    const CNaviPointEx last = driving.guide.GetLastPosition();
    driving.fix(off(300));
    EXPECT_EQ(driving.guide.GetGuideState(), kGuideOffRoute);
    EXPECT_FALSE(driving.guide.IsOnRoute());
    EXPECT_EQ(driving.guide.GetLastPosition().x, last.x);  // kept while off the route
    EXPECT_EQ(driving.guide.GetLastPosition().nodeDistance, 200);
    driving.fix(on(400));
    EXPECT_EQ(driving.takeEvents(), (Codes{1, 2, 3, 4}));
    EXPECT_EQ(driving.guide.GetGuideState(), kGuideOnRoute);
    EXPECT_EQ(driving.message.GetText(), "ルートに復帰しました。");

    GuidanceFrame notStarted;  // state 1: nothing off, 2 on
    notStarted.setRoute(route);
    notStarted.fix(off(100));
    EXPECT_EQ(notStarted.guide.GetGuideState(), kGuideNotStarted);
    notStarted.fix(on(200));
    EXPECT_EQ(notStarted.takeEvents(), (Codes{1, 2}));

    GuidanceFrame ended;  // state 4: nothing either way
    ended.setRoute(route);
    ended.fix(on(7800));
    ended.fix(on(7900));
    ended.fix(off(8000));
    ended.fix(on(8000));
    EXPECT_EQ(ended.takeEvents(), (Codes{1, 2, 6}));
    EXPECT_EQ(ended.guide.GetGuideState(), kGuideEnded);
}

TEST(RouteGuide, ArrivalWithin18MetresAlongTheRouteAndTheAnnouncementBands) {
    // The farthest position before the stopover that arrives; one unit further back does not.
    int32_t x = 2000;
    while (MetreDistance(nearTokyo(x - 1, 0), nearTokyo(2000, 0)) <= kArrivalMetres) --x;
    ASSERT_LT(x, 2000 - 150);  // eastward units are shorter: more of them than northward ones
    GuidanceFrame frame;
    frame.setRoute("1 - - s : 0,0 1000,0 2000,0\n1 - - v : 2000,0 3000,0 4000,0\n1 - - g : 4000,0\n");
    frame.guide.UpdatePosition({nearTokyo(x - 1, 0), 1, x - 1 - 1000}, true);
    frame.guide.UpdatePosition({nearTokyo(x - 1, 0), 1, x - 1 - 1000}, true);
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), (Codes{1, 2}));
    frame.guide.UpdatePosition({nearTokyo(x, 0), 1, x - 1000}, true);
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), Codes{5});

    // g: 300 m is ahead, 50 m is the turn itself, 0 m not yet passed.
    struct Band {
        double g;
        SectionStartBand band;
    } bands[] = {
        {300.0000001, SectionStartBand::Far},   {300.0, SectionStartBand::TurnAhead},
        {50.0000001, SectionStartBand::TurnAhead}, {50.0, SectionStartBand::TurnNow},
        {0.0, SectionStartBand::TurnNow},        {-0.0000001, SectionStartBand::Passed},
    };
    for (const Band& b : bands) EXPECT_EQ(BandOfSectionStart(b.g), b.band) << b.g;
}

// A goal off the road ends the route where the road comes nearest it, as a driver stops there,
// whether it lies north or east of the road and however far: a car park a few metres from the
// street, a station square (81 m), a store set back behind others (222 m). It ends within 18 m of
// the road's end, not before. A route the engine could not lay on roads joins its two points
// straight: that leg is driven, and the car has to come within 18 m of the goal itself.
TEST(RouteGuide, AGoalOffTheRoadIsReachedWhereTheRoadEnds) {
    const double unitX = MetreDistance(nearTokyo(0, 0), nearTokyo(10000, 0)) / 10000;
    const double unitY = MetreDistance(nearTokyo(0, 0), nearTokyo(0, 10000)) / 10000;
    for (const bool eastward : {true, false})
        for (const double metres : {0.0, 9.0, 16.0, 40.0, 60.0, 81.0, 222.0}) {
            SCOPED_TRACE((eastward ? "road east, goal north " : "road north, goal east ") + std::to_string(metres) +
                         " m");
            // The road runs 8000 units from the start; the goal lies off its end, square to it.
            const auto off = static_cast<int32_t>(std::lround(metres / (eastward ? unitY : unitX)));
            const std::string goal = eastward ? "8000," + std::to_string(off) : std::to_string(off) + ",8000";
            GuidanceFrame frame;
            frame.setRoute(eastward ? "1 - - s : 0,0 4000,0 8000,0\n1 - - g : " + goal + "\n"
                                    : "1 - - s : 0,0 0,4000 0,8000\n1 - - g : " + goal + "\n");
            const CNaviPoint end = eastward ? CNaviPoint{8000, 0} : CNaviPoint{0, 8000};
            const auto said = frame.drive({{0, 0}, end}, 100);
            for (const auto& s : said)
                if (s.code == kEventGoalReached) {
                    EXPECT_LE(MetreDistance(s.at, nearTokyo(end.x, end.y)), kArrivalMetres);
                }
            // Standing at the road's end.
            for (int i = 0; i < 3; ++i) frame.fix(fixAtHeading(nearTokyo(end.x, end.y), eastward ? kHalfPi : 0.0));
            const Codes codes = frame.takeEvents();
            EXPECT_GT(std::count(codes.begin(), codes.end(), kEventGoalReached), 0);
            EXPECT_EQ(frame.guide.GetGuideState(), kGuideEnded);
            EXPECT_EQ(frame.message.GetText(), "ルート走行を終了しました。");
        }
    GuidanceFrame straight;
    straight.setRoute("1 - - s : 0,0\n1 - - g : 8000,0\n");
    const auto said = straight.drive({{0, 0}, {8000, 0}}, 100);
    ASSERT_EQ(codesOf(said), (Codes{2, 6, 6}));
    EXPECT_LE(MetreDistance(said[1].at, nearTokyo(8000, 0)), kArrivalMetres);
}

// Without a fix the engine's state is "no route" (pages read that), but the guidance line must not
// say that no route is driven while a route is set: it says the route cannot be driven.
TEST(RouteGuide, TheGuidanceLineSaysARouteCannotBeDrivenWithoutAFix) {
    GuidanceFrame frame;
    const auto shown = [&] { return CGuideMessage::StateText(frame.guide.GetShownState()); };
    frame.guide.SetPositioningState(kPositioningNoFix);
    EXPECT_EQ(shown(), "ルート走行をしません。");  // no route at all
    frame.setRoute(turnRoute(kLeft));  // as after a start with the last route, before the first fix
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideNoRoute);
    EXPECT_EQ(shown(), "ルート走行ができません。");
    frame.guide.SetPositioningState(kPositioningFix);
    EXPECT_EQ(shown(), "ルート走行を開始していません。");
    frame.fix(fixAtHeading(nearTokyo(100, 0), kHalfPi));
    EXPECT_EQ(shown(), "ルート走行中です。");
    for (const int32_t lost : {kPositioningNoFix, kPositioningNoDevice}) {
        frame.guide.SetPositioningState(lost);
        EXPECT_EQ(shown(), "ルート走行ができません。") << lost;
    }
    frame.guide.SetPositioningState(kPositioningFix);
    EXPECT_EQ(shown(), "ルート走行中です。");
    frame.setRoute("");
    frame.guide.SetPositioningState(kPositioningNoFix);
    EXPECT_EQ(shown(), "ルート走行をしません。");
}

TEST(RouteGuide, NoEventFromAFixBeforeTheFrameAnswersANewRoute) {
    GuidanceFrame frame;
    frame.setRoute(turnRoute(kLeft));
    frame.drive({{0, 0}, {5000, 0}}, 500);
    frame.takeEvents();
    // A new route while the old one's window is set: fixes before its event 1 is answered are
    // not placed on it.
    frame.setRoute(turnRoute(kLeft), false);
    frame.fix(fixAtHeading(nearTokyo(5100, 0), kHalfPi), false);
    frame.fix(fixAtHeading(nearTokyo(5200, 0), kHalfPi), false);
    EXPECT_FALSE(frame.guide.IsOnRoute());
    EXPECT_EQ(frame.guide.GetLastPosition().x, 0);
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), Codes{1});
    frame.fix(fixAtHeading(nearTokyo(5300, 0), kHalfPi));
    EXPECT_EQ(frame.takeEvents(), Codes{2});
}

TEST(RouteGuide, ANewRouteGetsItsAnnouncementsWhateverTheOldOneHadSaid) {
    GuidanceFrame frame;
    frame.setRoute(turnRoute(kLeft));
    // The 300 m announcement made.
    EXPECT_EQ(codesOf(frame.drive({{0, 0}, {5600, 0}}, 100)), (Codes{2, 10}));
    frame.setRoute(turnRoute(kRight));
    EXPECT_EQ(codesOf(frame.drive({{5000, 0}, {8000, 0}, {8000, 500}}, 100)), (Codes{2, 12, 13, 14}));
}

TEST(RouteGuide, RouteClearedAndStatesWithoutAFix) {
    GuidanceFrame frame;
    frame.setRoute(turnRoute(kLeft));
    frame.fix(fixAtHeading(nearTokyo(100, 0), kHalfPi));
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideOnRoute);
    EXPECT_NE(frame.guide.GetLastPosition().x, 0);
    EXPECT_TRUE(frame.guide.HasRawPosition());
    EXPECT_EQ(frame.guide.GetRawPosition().x, nearTokyo(100, 0).x);
    frame.guide.SetPositioningState(kPositioningNoFix);
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideNoRoute);
    frame.guide.SetPositioningState(kPositioningNoDevice);
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideNoRoute);
    frame.guide.SetPositioningState(kPositioningFix);
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideOnRoute);
    frame.handleEvents();
    frame.takeEvents();

    frame.setRoute("");  // a guided route without a route object
    EXPECT_EQ(frame.takeEvents(), Codes{9});
    EXPECT_EQ(frame.guide.GetGuideState(), kGuideNoRoute);
    EXPECT_EQ(frame.guide.GetLastPosition().x, 0);
    EXPECT_EQ(frame.guide.GetLastPosition().nodeIndex, 0);
    EXPECT_FALSE(frame.guide.HasRawPosition());
    EXPECT_EQ(frame.nextItemPoint.x, 0);
    frame.fix(fixAtHeading(nearTokyo(200, 0), kHalfPi));
    EXPECT_EQ(frame.takeEvents(), Codes{});

    frame.guide.SetRoute(nullptr);
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), Codes{9});
}

TEST(RouteGuide, RoutesWithoutSegmentsOrNodesMatchNothing) {
    struct Case {
        const char* route;
        Codes codes;
    } cases[] = {
        {"", {1}},                        // no sections
        {"1 - - s :\n1 - - g :\n", {1}},  // sections without nodes
        // A section without nodes between two: the walk passes over it and the drive is matched,
        // but the empty section begins at the goal's node and is what that node is classified
        // as, so the goal is not said (and the frame's next item point cannot be had).
        {"1 - - s : 0,0\n0 0 24 x :\n1 - - g : 1000,0\n", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        GuidanceFrame frame;
        // An empty text would leave the guided route without a route object; a route object
        // without sections is put under guidance here.
        frame.guided.SetRoute(torvek_testing::BuildRoute(shiftedRoute(c.route)).get());
        frame.guide.SetRoute(&frame.guided);
        frame.handleEvents();
        for (int32_t x = 0; x <= 1000; x += 250) frame.fix(fixAtHeading(nearTokyo(x, 0), kHalfPi));
        EXPECT_EQ(frame.takeEvents(), c.codes);
    }
}

TEST(RouteGuide, PositioningLostAndBackPairUp) {
    struct PositioningStep {
        int32_t state;
        Codes codes;
    } steps[] = {
        {kPositioningNoFix, {}},   // connected
        {kPositioningFix, {}},     // the first fix
        {kPositioningFix, {}},
        {kPositioningNoFix, {7}},  // lost
        {kPositioningNoFix, {}},
        {kPositioningFix, {8}},    // back
        {kPositioningNoDevice, {7}},
        {kPositioningNoFix, {}},   // reconnected
        {kPositioningFix, {8}},
        {kPositioningNoFix, {7}},
        {kPositioningNoDevice, {}},
    };
    guidanceApplication();
    GuidanceFrame frame;  // connected and with a fix already: start from nothing
    CRouteGuide guide;
    guide.SetNotifyWindow(&frame);
    int n = 0;
    for (const PositioningStep& s : steps) {
        guide.SetPositioningState(s.state);
        frame.handleEvents();
        EXPECT_EQ(frame.takeEvents(), s.codes) << "step " << n++;
    }
}

TEST(RouteGuide, EventsWithoutAReceiverAreDropped) {
    guidanceApplication();
    CRouteGuide guide;
    CGuideRoute route;
    guide.SetRoute(&route);  // no receiver yet
    {
        GuidanceFrame gone;
        guide.SetNotifyWindow(&gone);
    }
    guide.SetRoute(&route);  // the receiver is gone
    GuidanceFrame frame;
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), Codes{});
    guide.SetNotifyWindow(&frame);
    guide.SetRoute(&route);
    frame.handleEvents();
    EXPECT_EQ(frame.takeEvents(), Codes{9});
}

TEST(RouteGuide, AFailingRouteObjectRaisesToTheFrame) {
    guidanceApplication();
    CGuideRoute route;
    route.SetRoute(torvek_testing::BuildRoute(shiftedRoute(kStraightFour)).get());
    CRouteGuide guide;
    guide.SetRoute(&route);
    route.ReleaseRoute();  // the frame's guided route lost its object: the route reads fail
    EXPECT_NO_THROW(guide.UpdatePosition({nearTokyo(100, 0), 0, 100}, true));  // entering: no route read
    EXPECT_THROW(guide.UpdatePosition({nearTokyo(200, 0), 0, 200}, true), com::OleException);
}

// ---- guidance texts

TEST(GuideMessage, TheTextsByteForByte) {
    const char* events[] = {
        "",
        "ルートが設定されました。",
        "ルート走行を開始しました。",
        "ルートから外れました。",
        "ルートに復帰しました。",
        "立寄地に到着しました。",
        "ルート走行を終了しました。",
        "測位不能になりました。",
        "測位可能になりました。",
        "ルートがクリアされました。",
        "\xE5\xB7\xA6\xE6\x96\xB9\xE5\x90\x91\xE7\xB4\x84\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90\xEF\xBD\x8D"
        "\xE6\x89\x8B\xE5\x89\x8D\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",  // 左方向約３００ｍ手前です。
        "左方向です。",
        "右方向約３００ｍ手前です。",
        "右方向です。",
        "ポイントを通過しました。",
        "",
    };
    for (int32_t code = 0; code <= 15; ++code) EXPECT_EQ(CGuideMessage::EventText(code), events[code]) << code;
    EXPECT_EQ(CGuideMessage::EventText(-1), "");
    const char* states[] = {
        "ルート走行をしません。", "ルート走行を開始していません。", "ルート走行中です。",
        "ルートから外れています。", "ルート走行を終了しました。", "ルート走行ができません。", "",
    };
    for (int32_t state = 0; state <= 6; ++state) EXPECT_EQ(CGuideMessage::StateText(state), states[state]) << state;

    CGuideMessage message;
    message.SetState(6);
    EXPECT_EQ(message.GetText(), "");
    message.ShowEvent(15);
    EXPECT_EQ(message.GetText(), "");
    message.ShowEvent(12);
    EXPECT_EQ(message.GetText(), "右方向約３００ｍ手前です。");
}

TEST(GuideMessage, AnEventShowsFiveSecondsFromItsLatestShowing) {
    ManualTimerSource timers;
    CGuideMessage message;
    int ended = 0;
    message.SetWindow(&timers, [&](int id) {
        if (message.OnTimer(id)) ++ended;
    });
    message.SetState(kGuideOnRoute);
    EXPECT_EQ(message.GetText(), "ルート走行中です。");
    message.ShowEvent(10);
    EXPECT_EQ(message.GetText(), "左方向約３００ｍ手前です。");
    timers.advance(milliseconds(3000));
    message.ShowEvent(11);  // restarts the full display
    message.SetState(kGuideOffRoute);  // not seen until the event's display ends
    EXPECT_FALSE(message.OnTimer(1234));
    timers.advance(milliseconds(4999));
    EXPECT_EQ(message.GetText(), "左方向です。");
    EXPECT_EQ(ended, 0);
    timers.advance(milliseconds(1));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(message.GetText(), "ルートから外れています。");
    EXPECT_FALSE(timers.isActive(kGuideMessageTimerId));
    timers.advance(milliseconds(10000));
    EXPECT_EQ(ended, 1);  // the display ends once
}

}  // namespace
}  // namespace navpilot
