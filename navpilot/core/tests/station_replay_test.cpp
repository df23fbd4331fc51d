// Drives under guidance on the streets around Tokyo Station (testing/navreplay/station_map.h),
// through the whole road of a fix (filter, road matching, route matching, guidance) with routes
// from the registered route engine: goals a few metres off the road reached from every side of
// their road, and cars that leave their route and stand still.
#include "navpilot/core/route_guide.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/replay_application.h"
#include "testing/navreplay/route_pipeline.h"
#include "testing/navreplay/route_search.h"
#include "testing/navreplay/station_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace navreplay {
// Named, not anonymous: the unity build puts this file beside the other replay tests.
namespace station_replay {

using Offset = std::pair<int32_t, int32_t>;

// The point a fraction t along segment `segment` of a road (offsets from the map's origin), moved
// `north` and `east` metres.
navpilot::CNaviPoint onRoad(const StationMap& map, int road, size_t segment, double t, double east = 0,
                            double north = 0) {
    const auto& points = map.description.roads[static_cast<size_t>(road)].points;
    const CTKPoint256 a = points[segment], b = points[segment + 1];
    const double x = a.x + t * (b.x - a.x) + east / metresPerUnitX(a.y);
    const double y = a.y + t * (b.y - a.y) + north / metresPerUnitY();
    return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

struct Speed {
    double kmh;
    double noiseMetres;
};

const std::vector<Speed>& speeds() {
    static const std::vector<Speed> table = {{20, 1}, {20, 3}, {30, 1}, {30, 3}, {40, 1}, {40, 3}};
    return table;
}

std::string describe(const std::string& what, const Speed& s, uint32_t seed) {
    std::ostringstream text;
    text << what << " at " << s.kmh << " km/h, noise " << s.noiseMetres << " m, seed " << seed;
    return text.str();
}

std::vector<DriveFix> driveAlong(const StationMap& map, const std::vector<DriveLeg>& legs, const Speed& s,
                                 uint32_t seed) {
    DriveOptions options;
    options.legs = legs;
    options.speedKmh = s.kmh;
    options.noiseMetres = s.noiseMetres;
    options.seed = seed;
    return generateDrive(map.description, options);
}

// The fixes up to `last`, then the car standing there for `seconds`, its receiver reporting no speed
// and scattering each fix by the drive's noise.
std::vector<DriveFix> standingAfter(std::vector<DriveFix> fixes, size_t last, int seconds, double noiseMetres,
                                    uint32_t seed) {
    fixes.erase(fixes.begin() + static_cast<std::ptrdiff_t>(last) + 1, fixes.end());
    const DriveFix parked = fixes.back();
    std::mt19937 engine(seed);
    std::normal_distribution<double> noise(0.0, noiseMetres);
    for (int i = 1; i <= seconds; ++i) {
        DriveFix standing = parked;
        standing.time += i / 86400.0;
        standing.velocity = 0;
        standing.x += static_cast<int32_t>(std::lround(noise(engine) / metresPerUnitX(parked.y)));
        standing.y += static_cast<int32_t>(std::lround(noise(engine) / metresPerUnitY()));
        fixes.push_back(standing);
    }
    return fixes;
}

struct Heard {
    std::vector<int32_t> events;
    navpilot::CNaviPoint mark;      // where the car's mark is at the end
    navpilot::CNaviPoint gpsStart;  // where a route from the car would start (guidance's raw position)
    std::vector<size_t> heardBy;    // per fix: how many events were handled by then
};

// What happens between the fixes besides them.
struct Between {
    size_t routeBefore = 0;    // the route is set before this fix (the frame's route from the car)
    size_t silenceBefore = 0;  // before this fix (0: never) the receiver fell silent and said so
};

Heard driveUnderGuidance(const StationMap& map, com::IUnknown* route, const std::vector<DriveFix>& fixes,
                         const Between& between = {}) {
    RoutePipeline pipeline{RoadIndex(map.model)};
    pipeline.setReporting(false);
    Heard heard;
    if (!pipeline.openRoadData()) return heard;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (i == between.routeBefore) {
            pipeline.setRoute(route);
            pipeline.deliverEvents();
        }
        // A silent receiver's measurement: no fix, once, when the line has been quiet 5 s.
        if (between.silenceBefore > 0 && i == between.silenceBefore) pipeline.noFix();
        pipeline.fix(trackPointOf(fixes[i]));
        pipeline.deliverEvents();
        heard.heardBy.push_back(pipeline.events().size());
    }
    heard.events = pipeline.events();
    if (const auto vehicle = pipeline.matching().pipeline().VehiclePosition()) heard.mark = *vehicle;
    heard.gpsStart = pipeline.guide.GetRawPosition();
    return heard;
}

bool has(const std::vector<int32_t>& events, int32_t code) {
    return std::find(events.begin(), events.end(), code) != events.end();
}

// ---- goals off the road, reached from every side

struct Approach {
    std::string name;
    navpilot::CNaviPoint start;  // where the route starts: on the first leg, near its start
    std::vector<DriveLeg> legs;  // the last one passes the goal's foot on the road
};

struct GoalCase {
    std::string name;
    navpilot::CNaviPoint goal;
    navpilot::CNaviPoint foot;  // the road's nearest point
    std::vector<Approach> approaches;
};

std::vector<GoalCase> goalCases(const StationMap& map) {
    // Starts: on 中央通り south of 通三丁目 and north of 日本橋, on 永代通り at both ends, on
    // 八重洲通り east of 通三丁目, on 行幸通り's west end; each 100 m or more from the end of the road a
    // drive begins at, where the position filter is still finding its feet.
    const navpilot::CNaviPoint chuoSouth = onRoad(map, kChuoDori, 2, 0.75), chuoNorth = onRoad(map, kChuoDori, 0, 0.25);
    const navpilot::CNaviPoint eitaiEast = onRoad(map, kEitaiDori, 2, 0.75),
                               eitaiWest = onRoad(map, kEitaiDori, 0, 0.5);
    const navpilot::CNaviPoint yaesuEast = onRoad(map, kYaesuDori, 1, 0.85),
                               gyokoWest = onRoad(map, kGyokoDori, 0, 0.6);
    const DriveLeg chuoNorthward{kChuoDori, true}, chuoSouthward{kChuoDori, false};
    const DriveLeg eitaiEastward{kEitaiDori, false}, eitaiWestward{kEitaiDori, true};
    const DriveLeg yaesuEastward{kYaesuDori, false}, yaesuWestward{kYaesuDori, true};
    const DriveLeg gyokoEastward{kGyokoDori, false}, gyokoWestward{kGyokoDori, true};
    return {
        // 行幸通り 140 m west of 東京駅前, where a route from the east begins its last section, 40 m
        // past the street's bend.
        {"行幸通り 140 m west of 東京駅前, 3 m north",
         onRoad(map, kGyokoDori, 1, 0.693, 0, 3),
         onRoad(map, kGyokoDori, 1, 0.693),
         {{"from 中央通り south", chuoSouth, {chuoNorthward, yaesuWestward, gyokoWestward}},
          {"from 永代通り east", eitaiEast, {eitaiWestward, chuoSouthward, yaesuWestward, gyokoWestward}},
          {"from 行幸通り west", gyokoWest, {gyokoEastward}}}},
        // 八重洲通り 30 m east of 東京駅前: just past the section boundary for a route from the west.
        {"八重洲通り 30 m east of 東京駅前, 4 m south",
         onRoad(map, kYaesuDori, 0, 0.0612, 0, -4),
         onRoad(map, kYaesuDori, 0, 0.0612),
         {{"from 行幸通り west", gyokoWest, {gyokoEastward, yaesuEastward}},
          {"from 中央通り south", chuoSouth, {chuoNorthward, yaesuWestward}},
          {"from 八重洲通り east", yaesuEast, {yaesuWestward}}}},
        {"中央通り half way from 通三丁目 to 日本橋, 5 m east",
         onRoad(map, kChuoDori, 1, 0.5, 5, 0),
         onRoad(map, kChuoDori, 1, 0.5),
         {{"from 中央通り south", chuoSouth, {chuoNorthward}},
          {"from 永代通り west", eitaiWest, {eitaiEastward, chuoSouthward}},
          {"from 八重洲通り east", yaesuEast, {yaesuWestward, chuoNorthward}},
          {"from 中央通り north", chuoNorth, {chuoSouthward}}}},
        {"永代通り 60 m east of 日本橋, 3 m north",
         onRoad(map, kEitaiDori, 2, 0.068, 0, 3),
         onRoad(map, kEitaiDori, 2, 0.068),
         {{"from 永代通り west", eitaiWest, {eitaiEastward}},
          {"from 中央通り south", chuoSouth, {chuoNorthward, eitaiEastward}},
          {"from 永代通り east", eitaiEast, {eitaiWestward}}}},
    };
}

// Each goal is approached along each of its roads at each speed and noise; the car stops on the road
// at the goal's foot (at the fix nearest it) and stands there 45 s. Guidance ends the route in
// every drive, and again when the program starts afresh with the car standing 20 m on.
TEST(StationReplay, AGoalOffTheRoadIsReachedFromEverySide) {
    application();
    const StationMap map = installStationMap();
    int drives = 0, arrived = 0;
    uint32_t seed = 100;
    for (const GoalCase& g : goalCases(map)) {
        for (const Approach& a : g.approaches) {
            const auto route = calculateRoute({{"出発地", a.start}, {"目的地", g.goal}});
            ASSERT_TRUE(route) << g.name << ", " << a.name;
            for (const Speed& s : speeds()) {
                ++seed;
                std::vector<DriveFix> fixes = driveAlong(map, a.legs, s, seed);
                const int lastLeg = static_cast<int>(a.legs.size()) - 1;
                size_t nearest = 0;
                double best = -1;
                for (size_t i = 0; i < fixes.size(); ++i) {
                    const double d = navpilot::PointDistance({fixes[i].x, fixes[i].y}, g.foot);
                    if (fixes[i].leg == lastLeg && (best < 0 || d < best)) {
                        best = d;
                        nearest = i;
                    }
                }
                ASSERT_GE(best, 0) << g.name << ", " << a.name;
                const Heard heard =
                    driveUnderGuidance(map, route.get(), standingAfter(fixes, nearest, 45, s.noiseMetres, seed));
                ++drives;
                const bool ended = has(heard.events, navpilot::kEventGoalReached);
                arrived += ended ? 1 : 0;
                EXPECT_TRUE(ended) << describe(g.name + ", " + a.name, s, seed) << ": the route never ended";
                EXPECT_FALSE(has(heard.events, navpilot::kEventLeftRoute)) << describe(g.name + ", " + a.name, s, seed);
                // The program started again with the car standing 20 m on: the route ends there too.
                const size_t on =
                    std::min(fixes.size() - 1, nearest + static_cast<size_t>(std::lround(20 / (s.kmh / 3.6))));
                std::vector<DriveFix> restarted{fixes[on]};
                restarted.front().velocity = 0;
                const Heard again =
                    driveUnderGuidance(map, route.get(), standingAfter(restarted, 0, 10, s.noiseMetres, seed));
                EXPECT_TRUE(has(again.events, navpilot::kEventGoalReached))
                    << describe(g.name + ", " + a.name, s, seed) << ": started again 20 m on, the route never ended";
            }
        }
    }
    std::printf("%d drives to goals off the road, %d ended the route\n", drives, arrived);
}

// Past the bend of 行幸通り west of 東京駅前, where a route from the east begins its last section,
// a car that drives on past the goal without stopping has arrived by the time it is 30 m past the
// goal's foot: the segment up to the bend, driven more than 15 m past its end, no longer holds the
// car at the bend 40 m short of the goal. (A standing car arrives there by its place alone, so
// only a car still driving shows the segment let go.)
TEST(StationReplay, ACarDrivingOnPastTheGoalBeyondTheBendArrives) {
    application();
    const StationMap map = installStationMap();
    const GoalCase goal = goalCases(map).front();
    int drives = 0, arrived = 0;
    double latest = -1e9;
    uint32_t seed = 800;
    for (const Approach& a : goal.approaches) {
        // Only the approaches from the east reach the goal past the bend.
        if (a.legs.back().road != kGyokoDori || !a.legs.back().againstPoints) continue;
        const auto route = calculateRoute({{"出発地", a.start}, {"目的地", goal.goal}});
        ASSERT_TRUE(route) << a.name;
        for (const Speed& s : speeds()) {
            ++seed;
            const std::vector<DriveFix> fixes = driveAlong(map, a.legs, s, seed);
            const Heard heard = driveUnderGuidance(map, route.get(), fixes);
            ++drives;
            // How far past the goal's foot (metres along the street, westward) the car was when told.
            double past = 1e9;
            for (size_t i = 0; i < fixes.size(); ++i) {
                const size_t before = i > 0 ? heard.heardBy[i - 1] : 0;
                const bool told = std::find(heard.events.begin() + static_cast<std::ptrdiff_t>(before),
                                            heard.events.begin() + static_cast<std::ptrdiff_t>(heard.heardBy[i]),
                                            navpilot::kEventGoalReached) !=
                                  heard.events.begin() + static_cast<std::ptrdiff_t>(heard.heardBy[i]);
                if (told) {
                    past = (goal.foot.x - fixes[i].x) * metresPerUnitX(goal.foot.y);
                    break;
                }
            }
            latest = std::max(latest, past);
            arrived += past <= 30 ? 1 : 0;
            EXPECT_LE(past, 30.0) << describe(goal.name + ", " + a.name + ", driving on", s, seed)
                                  << ": arrived only that far past the goal (1e9: never)";
        }
    }
    EXPECT_GT(drives, 0);
    std::printf("%d drives on past the goal beyond the bend: %d arrived within 30 m of it, at most %.0f m past\n",
                drives, arrived, latest);
}

// ---- leaving the route and standing still

struct Leaving {
    std::string name;
    navpilot::CNaviPoint start, goal;  // the route's
    std::vector<DriveLeg> legs;        // the drive: off the route on its last leg
};

std::vector<Leaving> leavings(const StationMap& map) {
    const navpilot::CNaviPoint chuoSouth = onRoad(map, kChuoDori, 2, 0.75), chuoNorth = onRoad(map, kChuoDori, 0, 0.25);
    const navpilot::CNaviPoint gyokoGoal = onRoad(map, kGyokoDori, 1, 0.693, 0, 3);
    const DriveLeg chuoNorthward{kChuoDori, true}, chuoSouthward{kChuoDori, false};
    const DriveLeg eitaiEastward{kEitaiDori, false}, eitaiWestward{kEitaiDori, true};
    const DriveLeg yaesuEastward{kYaesuDori, false}, yaesuWestward{kYaesuDori, true};
    return {
        {"north on 中央通り, west at 通三丁目", chuoSouth, chuoNorth, {chuoNorthward, yaesuWestward}},
        {"north on 中央通り, east at 通三丁目", chuoSouth, chuoNorth, {chuoNorthward, yaesuEastward}},
        {"south on 中央通り, west at 通三丁目", chuoNorth, chuoSouth, {chuoSouthward, yaesuWestward}},
        {"south on 中央通り, east at 通三丁目", chuoNorth, chuoSouth, {chuoSouthward, yaesuEastward}},
        {"north on 中央通り, west at 日本橋", chuoSouth, chuoNorth, {chuoNorthward, eitaiWestward}},
        {"north on 中央通り, east at 日本橋", chuoSouth, chuoNorth, {chuoNorthward, eitaiEastward}},
        // The route turns west at 通三丁目; the car goes on straight.
        {"straight on at 通三丁目 where the route turns west", chuoSouth, gyokoGoal, {chuoNorthward, chuoNorthward}},
    };
}

// The drive's fixes to `metres` along its last leg, the car then standing there a minute.
std::vector<DriveFix> leftAndStanding(const StationMap& map, const Leaving& l, double metres, const Speed& s,
                                      uint32_t seed, size_t* leftAt) {
    std::vector<DriveLeg> legs = l.legs;
    // The same road twice: one leg, driven on past the route's turn.
    const bool straight = legs.size() == 2 && legs[0].road == legs[1].road;
    if (straight) legs.pop_back();
    std::vector<DriveFix> fixes = driveAlong(map, legs, s, seed);
    const navpilot::CNaviPoint corner = map.at(23000, 12700);
    size_t first = 0;
    if (straight) {
        double best = -1;
        for (size_t i = 0; i < fixes.size(); ++i) {
            const double d = navpilot::PointDistance({fixes[i].x, fixes[i].y}, corner);
            if (best < 0 || d < best) {
                best = d;
                first = i;
            }
        }
    } else {
        while (first < fixes.size() && fixes[first].leg != static_cast<int>(legs.size()) - 1) ++first;
    }
    *leftAt = first;
    const size_t last = std::min(fixes.size() - 1, first + static_cast<size_t>(std::lround(metres / (s.kmh / 3.6))));
    return standingAfter(fixes, last, 60, s.noiseMetres, seed);
}

// A car that leaves its route on a road the route does not take and stops 50 to 300 m along it is
// told once that it left the route and never that it is back on it while it stands: a standing car
// has no heading, and its place is far from the route. Its mark (and the position a route from the
// car starts at) stays with the car, not where the route was left.
TEST(StationReplay, ACarThatLeavesTheRouteAndStandsIsNotToldItIsBack) {
    application();
    const StationMap map = installStationMap();
    int drives = 0, told = 0, back = 0;
    double worstMark = 0;
    uint32_t seed = 500;
    for (const Leaving& l : leavings(map)) {
        const auto route = calculateRoute({{"出発地", l.start}, {"目的地", l.goal}});
        ASSERT_TRUE(route) << l.name;
        for (double metres : {50.0, 100.0, 150.0, 300.0}) {
            for (const Speed& s : {Speed{25, 1}, Speed{25, 3}}) {
                ++seed;
                size_t leftAt = 0;
                const std::vector<DriveFix> fixes = leftAndStanding(map, l, metres, s, seed, &leftAt);
                const Heard heard = driveUnderGuidance(map, route.get(), fixes);
                ++drives;
                const std::string what =
                    describe(l.name + ", stands " + std::to_string(int(metres)) + " m on", s, seed);
                // What guidance says from where the car leaves the route on.
                const std::vector<int32_t> after(
                    heard.events.begin() + static_cast<std::ptrdiff_t>(leftAt > 0 ? heard.heardBy[leftAt - 1] : 0),
                    heard.events.end());
                const auto left = std::count(after.begin(), after.end(), navpilot::kEventLeftRoute);
                const auto returned = std::count(after.begin(), after.end(), navpilot::kEventBackOnRoute);
                told += left > 0 ? 1 : 0;
                back += returned > 0 ? 1 : 0;
                EXPECT_EQ(left, 1) << what;
                EXPECT_EQ(returned, 0) << what;
                // The mark at the end: where the car stands, within the filter's 25 m step and the
                // receiver's scatter (the mark moves only with a fix 25 m from the last it took).
                const DriveFix& stands = fixes.back();
                const double mark = navpilot::PointDistance(heard.mark, {stands.x, stands.y}) * metresPerUnitY();
                const double start = navpilot::PointDistance(heard.gpsStart, {stands.x, stands.y}) * metresPerUnitY();
                worstMark = std::max({worstMark, mark, start});
                EXPECT_LE(mark, 35.0) << what << ": the mark stays behind the car";
                EXPECT_LE(start, 35.0) << what << ": a route from the car would start behind it";
            }
        }
    }
    std::printf(
        "%d drives off the route and standing: %d told they left it, %d told they were back; mark at most "
        "%.0f m from the car\n",
        drives, told, back, worstMark);
}

// ---- a silence, and the car elsewhere when the receiver speaks again

// The point on the map's roads nearest to `metres` from `from` (searched along every segment).
navpilot::CNaviPoint roadPointAway(const StationMap& map, navpilot::CNaviPoint from, double metres) {
    navpilot::CNaviPoint best = from;
    double error = -1;
    for (size_t r = 0; r < map.description.roads.size(); ++r) {
        for (size_t k = 0; k + 1 < map.description.roads[r].points.size(); ++k) {
            for (int step = 0; step <= 100; ++step) {
                const navpilot::CNaviPoint p = onRoad(map, static_cast<int>(r), k, step / 100.0);
                const double e = std::abs(navpilot::PointDistance(p, from) * metresPerUnitY() - metres);
                if (error < 0 || e < error) {
                    error = e;
                    best = p;
                }
            }
        }
    }
    return best;
}

// The car stands at a goal it reached, 22 or 43 s; its receiver falls silent for 7 s and speaks
// again from 450 to 750 m away, where the car stands a minute. The mark, and the start of a route
// from the car, go where the receiver says the car is, not stay at the goal.
TEST(StationReplay, AfterASilenceTheMarkGoesWhereTheStandingCarIs) {
    application();
    const StationMap map = installStationMap();
    const GoalCase goal = goalCases(map).front();
    const Approach& approach = goal.approaches.front();
    const auto route = calculateRoute({{"出発地", approach.start}, {"目的地", goal.goal}});
    ASSERT_TRUE(route);
    int drives = 0, followed = 0;
    double worst = 0;
    uint32_t seed = 700;
    for (const int stood : {22, 43}) {
        for (const double metres : {450.0, 600.0, 750.0}) {
            for (const double noise : {1.0, 3.0}) {
                ++seed;
                const Speed s{30, noise};
                std::vector<DriveFix> fixes = driveAlong(map, approach.legs, s, seed);
                size_t nearest = 0;
                for (size_t i = 0; i < fixes.size(); ++i)
                    if (navpilot::PointDistance({fixes[i].x, fixes[i].y}, goal.foot) <
                        navpilot::PointDistance({fixes[nearest].x, fixes[nearest].y}, goal.foot))
                        nearest = i;
                fixes = standingAfter(fixes, nearest, stood, noise, seed);
                const size_t silence = fixes.size();
                // Silent 7 s, then the car stands elsewhere.
                DriveFix elsewhere = fixes.back();
                const navpilot::CNaviPoint there = roadPointAway(map, {elsewhere.x, elsewhere.y}, metres);
                elsewhere.x = there.x;
                elsewhere.y = there.y;
                elsewhere.time += 7 / 86400.0;
                fixes.push_back(elsewhere);
                fixes = standingAfter(fixes, fixes.size() - 1, 60, noise, seed);
                const Heard heard = driveUnderGuidance(map, route.get(), fixes, {.silenceBefore = silence});
                ++drives;
                const std::string what = describe(goal.name + ", stood " + std::to_string(stood) + " s, then " +
                                                      std::to_string(int(metres)) + " m away",
                                                  s, seed);
                const double mark = navpilot::PointDistance(heard.mark, there) * metresPerUnitY();
                const double start = navpilot::PointDistance(heard.gpsStart, there) * metresPerUnitY();
                worst = std::max({worst, mark, start});
                followed += mark <= 35.0 && start <= 35.0 ? 1 : 0;
                EXPECT_TRUE(has(heard.events, navpilot::kEventGoalReached)) << what;
                EXPECT_LE(mark, 35.0) << what << ": the mark stays where the car was";
                EXPECT_LE(start, 35.0) << what << ": a route from the car would start where it was";
            }
        }
    }
    std::printf("%d silences with the car standing elsewhere after them: the mark followed in %d; at most %.0f m off\n",
                drives, followed, worst);
}

// ---- a route made from where the car stands

// A street the car drives along and stops on, at a fraction of its drive.
struct StandingStreet {
    std::string name;
    DriveLeg leg;
    double standAt;
};

// A route made where the car has stood for the first `routeBefore` fixes, as a route from the car
// is made (出発地 › ＧＰＳ: from the mark there) to `to`.
auto routeFromWhereTheCarStands(const StationMap& map, const std::vector<DriveFix>& fixes, size_t routeBefore,
                                const DriveFix& to) {
    const std::vector<DriveFix> untilRoute(fixes.begin(), fixes.begin() + static_cast<std::ptrdiff_t>(routeBefore));
    const navpilot::CNaviPoint start =
        driveUnderGuidance(map, nullptr, untilRoute, {.routeBefore = untilRoute.size()}).gpsStart;
    return calculateRoute({{"出発地", start}, {"目的地", {to.x, to.y}}});
}

// ---- a route set where the car stands, heading the other way

// The car drives along a street, stops and stands; a route is made from where it stands back the
// way it came (its last heading east, the route heading west, and the other way round) and it
// stands on a minute in the receiver's noise: guidance starts the route and never says the car
// left it or came back to it.
TEST(StationReplay, ARouteFromWhereTheCarStandsAgainstItsLastHeadingKeepsTheCarOnIt) {
    application();
    const StationMap map = installStationMap();
    const std::vector<StandingStreet> streets = {
        {"east on 永代通り", {kEitaiDori, false}, 0.5},
        {"west on 永代通り", {kEitaiDori, true}, 0.5},
        {"east on 行幸通り", {kGyokoDori, false}, 0.6},
        {"west on 八重洲通り", {kYaesuDori, true}, 0.6},
    };
    int drives = 0, quiet = 0;
    uint32_t seed = 900;
    for (const StandingStreet& street : streets) {
        for (const int stood : {2, 10}) {
            for (const double noise : {1.0, 2.0, 3.0}) {
                ++seed;
                const Speed s{30, noise};
                std::vector<DriveFix> fixes = driveAlong(map, {street.leg}, s, seed);
                const size_t stop = static_cast<size_t>(static_cast<double>(fixes.size()) * street.standAt);
                // Back the way the car came, about 200 m.
                const DriveFix back = fixes[stop > 25 ? stop - 25 : 0];
                fixes = standingAfter(fixes, stop, stood + 60, noise, seed);
                const size_t routeBefore = stop + 1 + static_cast<size_t>(stood);
                const auto route = routeFromWhereTheCarStands(map, fixes, routeBefore, back);
                ASSERT_TRUE(route) << street.name;
                const Heard heard = driveUnderGuidance(map, route.get(), fixes, {.routeBefore = routeBefore});
                ++drives;
                const std::string what = describe(street.name + ", stood " + std::to_string(stood) + " s", s, seed);
                const bool left = has(heard.events, navpilot::kEventLeftRoute);
                const bool returned = has(heard.events, navpilot::kEventBackOnRoute);
                quiet += !left && !returned ? 1 : 0;
                EXPECT_TRUE(has(heard.events, navpilot::kEventRouteSet)) << what;
                EXPECT_FALSE(left) << what << ": told it left the route";
                EXPECT_FALSE(returned) << what << ": told it came back to the route";
            }
        }
    }
    std::printf("%d routes from where the car stands, against its heading: %d heard neither leaving nor return\n",
                drives, quiet);
}

// ---- a route from where the car stands, and the car standing on at its start

// The car stops on a street and a route is made from where it stands to a place ahead, its first
// section from the car's place onto the road; the car stands on a while in the receiver's noise
// before it drives off. Guidance starts the route and tells of no point passed: the car has passed
// none.
TEST(StationReplay, ACarStandingAtANewRoutesStartPassesNoPoint) {
    application();
    const StationMap map = installStationMap();
    const std::vector<StandingStreet> streets = {
        {"east on 永代通り", {kEitaiDori, false}, 0.3},
        {"west on 永代通り", {kEitaiDori, true}, 0.3},
        {"east on 八重洲通り", {kYaesuDori, false}, 0.2},
        {"north on 中央通り", {kChuoDori, true}, 0.3},
    };
    int starts = 0, quiet = 0;
    uint32_t seed = 1200;
    for (const StandingStreet& street : streets) {
        for (const double noise : {1.0, 2.0, 3.0}) {
            ++seed;
            const Speed s{30, noise};
            std::vector<DriveFix> fixes = driveAlong(map, {street.leg}, s, seed);
            const size_t stop = static_cast<size_t>(static_cast<double>(fixes.size()) * street.standAt);
            // About 300 m ahead, where the drive would have gone on.
            const DriveFix ahead = fixes[std::min(fixes.size() - 1, stop + 36)];
            fixes = standingAfter(fixes, stop, 5 + 25, noise, seed);
            const size_t routeBefore = stop + 1 + 5;
            const auto route = routeFromWhereTheCarStands(map, fixes, routeBefore, ahead);
            ASSERT_TRUE(route) << street.name;
            const Heard heard = driveUnderGuidance(map, route.get(), fixes, {.routeBefore = routeBefore});
            ++starts;
            const std::string what = describe(street.name + ", standing 25 s at the start", s, seed);
            const bool passed = has(heard.events, navpilot::kEventPointPassed);
            quiet += passed ? 0 : 1;
            EXPECT_TRUE(has(heard.events, navpilot::kEventRouteSet)) << what;
            EXPECT_FALSE(passed) << what << ": told a point was passed";
        }
    }
    std::printf("%d routes from where the car stands, standing on at the start: %d told of no point passed\n", starts,
                quiet);
}

}  // namespace station_replay
}  // namespace navreplay
