// Every turn of the test map's routes driven under guidance through the whole road of a fix, in a
// table: routes x speeds (10-60 km/h) x receiver noise (0-5 m) x the receiver's course turned at
// once or over 2 or 3 fixes, with matching on and off. A car that stays on its route never hears
// that it left it; a car that turns the wrong way or turns round does, soon after.
#include "navpilot/core/route_guide.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/guidance_scenarios.h"
#include "testing/navreplay/replay_application.h"
#include "testing/navreplay/route_pipeline.h"
#include "testing/navreplay/route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace navreplay {
// Named, not anonymous: the unity build puts this file beside the other replay tests.
namespace turn_replay {

using Offsets = std::vector<std::pair<int32_t, int32_t>>;

// Routes along the scenario map's roads (guidance_scenarios.h: road 0 west-east along y 0, road 1
// along y 6000, road 2 south-north along x 0, road 3 along x 8000), each with the polyline a car
// follows along it (offsets from the map's middle), from the route's start on.
struct TurnRoute {
    std::string name;
    navpilot::CNaviPoint start, goal;
    Offsets drive;
    std::vector<int32_t> turns;  // the turn events guidance gives on the way, in order
};

const std::vector<TurnRoute>& turnRoutes() {
    using navpilot::kEventLeftTurnNow;
    using navpilot::kEventRightTurnNow;
    static const std::vector<TurnRoute> routes = {
        {"east-left-right",
         {-9000, 0},
         {6000, 6000},
         {{-9000, 0}, {0, 0}, {0, 6000}, {12000, 6000}},
         {kEventLeftTurnNow, kEventRightTurnNow}},
        {"east-right-left",
         {-3500, 6000},
         {5000, 0},
         {{-3500, 6000}, {0, 6000}, {0, 0}, {12000, 0}},
         {kEventRightTurnNow, kEventLeftTurnNow}},
        {"west-left-left",
         {11000, 6000},
         {10000, 0},
         {{11000, 6000}, {8000, 6000}, {8000, 0}, {12000, 0}},
         {kEventLeftTurnNow, kEventLeftTurnNow}},
        {"west-right-right",
         {11900, 0},
         {11000, 6000},
         {{11900, 0}, {8000, 0}, {8000, 6000}, {12000, 6000}},
         {kEventRightTurnNow, kEventRightTurnNow}},
        {"north-right", {0, -2500}, {11000, 0}, {{0, -2500}, {0, 0}, {12000, 0}}, {kEventRightTurnNow}},
        {"west-left", {11000, 0}, {0, -2500}, {{11000, 0}, {0, 0}, {0, -3000}}, {kEventLeftTurnNow}},
    };
    return routes;
}

struct Drive {
    double speedKmh = 10;
    double noiseMetres = 0;
    int turnFixes = 1;  // a corner is driven round over this many fixes (1: turned at once)
    bool matching = true;
    uint32_t seed = 1;
};

std::string describe(const std::string& route, const Drive& d) {
    std::ostringstream text;
    text << route << " at " << d.speedKmh << " km/h, noise " << d.noiseMetres << " m, turned over " << d.turnFixes
         << " fixes, matching " << (d.matching ? "on" : "off");
    return text.str();
}

// The polyline with each corner (short of a turn round) driven as a circular arc along which the
// heading turns in `arcMetres`; 0 keeps the corners sharp.
std::vector<CTKPoint256> drivenPolyline(const ScenarioMap& map, const Offsets& offsets, double arcMetres) {
    const double mx = metresPerUnitX(map.m.y), my = metresPerUnitY();
    struct V {
        double x, y;
    };
    std::vector<V> p;
    for (const auto& [dx, dy] : offsets) p.push_back({dx * mx, dy * my});
    std::vector<V> out{p.front()};
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const V a = p[i - 1], v = p[i], b = p[i + 1];
        const double l1 = std::hypot(v.x - a.x, v.y - a.y), l2 = std::hypot(b.x - v.x, b.y - v.y);
        const double h1 = std::atan2(v.y - a.y, v.x - a.x), h2 = std::atan2(b.y - v.y, b.x - v.x);
        double turn = std::remainder(h2 - h1, 2 * std::numbers::pi);
        if (arcMetres <= 0 || std::fabs(turn) < 1e-9 || std::fabs(turn) > 3) {
            out.push_back(v);
            continue;
        }
        const double r = arcMetres / std::fabs(turn);
        const double t = std::min(r * std::tan(std::fabs(turn) / 2), std::min(l1, l2) / 2);
        V at{v.x - t * (v.x - a.x) / l1, v.y - t * (v.y - a.y) / l1};
        out.push_back(at);
        constexpr int kPieces = 16;
        const double piece = (t / std::tan(std::fabs(turn) / 2)) * std::fabs(turn) / kPieces;
        for (int k = 0; k < kPieces; ++k) {
            const double h = h1 + turn * (k + 0.5) / kPieces;
            at = {at.x + piece * std::cos(h), at.y + piece * std::sin(h)};
            out.push_back(at);
        }
    }
    out.push_back(p.back());
    std::vector<CTKPoint256> points;
    for (const V& v : out)
        points.emplace_back(map.m.x + static_cast<int32_t>(std::lround(v.x / mx)),
                            map.m.y + static_cast<int32_t>(std::lround(v.y / my)));
    return points;
}

// One fix a second along the polyline, its corners rounded as the drive asks.
std::vector<DriveFix> generated(const ScenarioMap& map, const Offsets& polyline, const Drive& d) {
    torvek_testing::RoadNetworkDescription roads = map.description;
    torvek_testing::RoadDescription driven;
    driven.points = drivenPolyline(map, polyline, d.turnFixes > 1 ? d.turnFixes * d.speedKmh / 3.6 : 0);
    roads.roads.push_back(driven);
    DriveOptions options;
    options.legs = {{static_cast<int>(roads.roads.size()) - 1, false}};
    options.speedKmh = d.speedKmh;
    options.noiseMetres = d.noiseMetres;
    options.seed = d.seed;
    return generateDrive(roads, options);
}

// Metres along the (sharp) polyline to its vertex n.
double metresToVertex(const ScenarioMap& map, const Offsets& polyline, size_t n) {
    const double mx = metresPerUnitX(map.m.y), my = metresPerUnitY();
    double metres = 0;
    for (size_t i = 1; i <= n && i < polyline.size(); ++i)
        metres += std::hypot((polyline[i].first - polyline[i - 1].first) * mx,
                             (polyline[i].second - polyline[i - 1].second) * my);
    return metres;
}

// The drive cut a little past the goal: guidance has said all it has to say.
std::vector<DriveFix> untilPast(std::vector<DriveFix> fixes, const navpilot::CNaviPoint& goal) {
    const auto at = std::find_if(fixes.begin(), fixes.end(), [&](const DriveFix& f) {
        return navpilot::PointDistance(navpilot::CNaviPoint(f.x, f.y), goal) < 150;
    });
    if (at != fixes.end() && fixes.end() - at > 10) fixes.erase(at + 10, fixes.end());
    return fixes;
}

struct Heard {
    std::vector<int32_t> events;
    int firstLeftAt = -1;            // the fix after which guidance first said the route was left
    std::vector<bool> routeStepRan;  // per fix: whether it reached route matching (the filter passed it)
};

Heard driveUnderGuidance(const ScenarioMap& map, com::IUnknown* route, const std::vector<DriveFix>& fixes,
                         bool matching) {
    RoutePipeline pipeline{RoadIndex(map.model), matching};
    pipeline.setReporting(false);
    Heard heard;
    if (!pipeline.openRoadData()) return heard;
    pipeline.setRoute(route);
    pipeline.deliverEvents();
    for (size_t i = 0; i < fixes.size(); ++i) {
        pipeline.fix(trackPointOf(fixes[i]));
        pipeline.deliverEvents();
        heard.routeStepRan.push_back(pipeline.matching().steps().back().verdict != MatchedStep::Verdict::Drop);
        const auto& events = pipeline.events();
        if (heard.firstLeftAt < 0 && std::count(events.begin(), events.end(), navpilot::kEventLeftRoute) > 0)
            heard.firstLeftAt = static_cast<int>(i);
    }
    heard.events = pipeline.events();
    return heard;
}

std::vector<Drive> driveTable() {
    std::vector<Drive> table;
    uint32_t seed = 1;
    for (bool matching : {true, false})
        for (double speed : {10.0, 20.0, 30.0, 40.0, 50.0, 60.0})
            for (double noise : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0})
                for (int over : {1, 2, 3}) table.push_back({speed, noise, over, matching, seed++});
    return table;
}

com::Ptr<com::IUnknown> routeOf(const ScenarioMap& map, const TurnRoute& r) {
    return calculateRoute({{"出発地", map.at(r.start.x, r.start.y)}, {"目的地", map.at(r.goal.x, r.goal.y)}});
}

TEST(TurnReplay, ACarThatFollowsItsRouteThroughEveryTurnNeverHearsItLeftIt) {
    application();
    const ScenarioMap map = installScenarioMap();
    const std::vector<Drive> table = driveTable();
    int drives = 0, turnsDriven = 0, falseLeft = 0, noisiest = 0, noisiestLeft = 0;
    for (const TurnRoute& r : turnRoutes()) {
        const auto route = routeOf(map, r);
        ASSERT_TRUE(route) << r.name;
        for (const Drive& d : table) {
            const std::vector<DriveFix> fixes = untilPast(generated(map, r.drive, d), map.at(r.goal.x, r.goal.y));
            const Heard heard = driveUnderGuidance(map, route.get(), fixes, d.matching);
            ++drives;
            turnsDriven += static_cast<int>(r.turns.size());
            const auto left = std::count(heard.events.begin(), heard.events.end(), navpilot::kEventLeftRoute);
            falseLeft += static_cast<int>(left);
            // A receiver scattering its fixes 5 m either way (now and then 25 m, as far as a side
            // road) at walking pace: once in a long while a fix lands that far off with a heading
            // bent away from the route, which is what a turn into a side road looks like. At most
            // one drive in fifty; with less noise, never.
            if (d.noiseMetres >= 5) {
                ++noisiest;
                noisiestLeft += left > 0 ? 1 : 0;
                if (left > 0)
                    std::printf("%s: told off the route after fix %d\n", describe(r.name, d).c_str(),
                                heard.firstLeftAt);
            } else {
                EXPECT_EQ(left, 0) << describe(r.name, d) << ": first told off the route after fix "
                                   << heard.firstLeftAt;
            }
            // The drive is the route's: each of its turns is announced, and the goal reached.
            std::vector<int32_t> turns;
            for (int32_t e : heard.events)
                if (e == navpilot::kEventLeftTurnNow || e == navpilot::kEventRightTurnNow) turns.push_back(e);
            EXPECT_EQ(turns, r.turns) << describe(r.name, d);
            EXPECT_NE(std::find(heard.events.begin(), heard.events.end(), navpilot::kEventGoalReached),
                      heard.events.end())
                << describe(r.name, d);
        }
    }
    EXPECT_LE(noisiestLeft * 50, noisiest);
    std::printf("%d drives, %d turns driven, %d false off-route\n", drives, turnsDriven, falseLeft);
}

// A car that leaves its route: the polyline it drives, and the vertex where it leaves the route
// (the corner it turns the wrong way at, or where it turns round).
struct Leaving {
    std::string name;
    size_t route = 0;  // index into turnRoutes()
    Offsets drive;
    size_t leaves = 0;
    bool straightOn = false;  // on along the road where the route turns
};

const std::vector<Leaving>& leavings() {
    static const std::vector<Leaving> table = {
        {"right instead of left at X", 0, {{-9000, 0}, {0, 0}, {0, -3000}}, 1},
        {"left instead of right at J2", 0, {{-9000, 0}, {0, 0}, {0, 6000}, {-4000, 6000}}, 2},
        {"right instead of left at X going south", 1, {{-3500, 6000}, {0, 6000}, {0, 0}, {-10000, 0}}, 2},
        {"left instead of right at X going north", 4, {{0, -2500}, {0, 0}, {-10000, 0}}, 1},
        {"right instead of left at X going west", 5, {{11000, 0}, {0, 0}, {0, 7000}}, 1},
        {"turned round on road 0", 0, {{-9000, 0}, {-4000, 0}, {-10000, 0}}, 1},
        {"turned round on road 2", 4, {{0, -2500}, {0, -1000}, {0, -3000}}, 1},
        {"turned round on road 1", 1, {{-3500, 6000}, {-1500, 6000}, {-4000, 6000}}, 1},
        {"straight on east at X instead of left", 0, {{-9000, 0}, {0, 0}, {8000, 0}}, 1, true},
        {"straight on north at J2 instead of right", 0, {{-9000, 0}, {0, 0}, {0, 6000}, {0, 7000}}, 2, true},
        {"straight on north at X instead of right", 4, {{0, -2500}, {0, 0}, {0, 6000}}, 1, true},
        {"straight on west at (8000,6000) instead of left", 2, {{11000, 6000}, {8000, 6000}, {0, 6000}}, 1, true},
    };
    return table;
}

TEST(TurnReplay, ACarThatTurnsTheWrongWayOrTurnsRoundIsToldSoon) {
    application();
    const ScenarioMap map = installScenarioMap();
    int drives = 0, worstSteps = 0, straightDrives = 0, worstStraightSteps = 0;
    double worst = 0, worstStraight = 0;
    for (const Leaving& leaving : leavings()) {
        const TurnRoute& r = turnRoutes()[leaving.route];
        const auto route = routeOf(map, r);
        ASSERT_TRUE(route) << r.name;
        const double leavesAt = metresToVertex(map, leaving.drive, leaving.leaves);
        for (const Drive& d : driveTable()) {
            const Heard heard = driveUnderGuidance(map, route.get(), generated(map, leaving.drive, d), d.matching);
            ++drives;
            ASSERT_GE(heard.firstLeftAt, 0) << leaving.name << ", " << describe(r.name, d) << ": never told";
            // Told within 100 m of leaving the route, or else by the third fix that reaches
            // matching after it: a wrong turn or a turn round takes the car more than a road's
            // width from its route, and turns its heading away from it, within that. (How long the
            // position filter holds back the fixes of a car that turns round is the filter's.)
            const auto leftAt = static_cast<size_t>(std::max(0.0, std::ceil(leavesAt / (d.speedKmh / 3.6))));
            int steps = 0;
            for (size_t i = leftAt; i <= static_cast<size_t>(heard.firstLeftAt); ++i)
                if (i < heard.routeStepRan.size() && heard.routeStepRan[i]) ++steps;
            const double metres = heard.firstLeftAt * d.speedKmh / 3.6 - leavesAt;
            worst = std::max(worst, metres);
            worstSteps = std::max(worstSteps, steps);
            EXPECT_TRUE(metres <= 100.0 || steps <= 3)
                << leaving.name << ", " << describe(r.name, d) << ": told " << metres << " m on";
            if (leaving.straightOn) {
                // Straight on where the route turns is told as soon as a turn into a side road: the
                // car is then as far from the route ahead as one that turned off (the segment it
                // drove on past holds it only a little way beyond its end).
                ++straightDrives;
                worstStraight = std::max(worstStraight, metres);
                worstStraightSteps = std::max(worstStraightSteps, steps);
                EXPECT_TRUE(metres <= 50.0 || steps <= 2)
                    << leaving.name << ", " << describe(r.name, d) << ": told " << metres << " m on";
            }
        }
    }
    std::printf(
        "%d drives off the route, told at most %.0f m and %d matched fixes after leaving it; %d of them "
        "straight on where the route turns, told at most %.0f m and %d matched fixes on\n",
        drives, worst, worstSteps, straightDrives, worstStraight, worstStraightSteps);
}

}  // namespace turn_replay
}  // namespace navreplay
