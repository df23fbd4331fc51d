/*
 * Builds the scenarios' map, routes, drives and replay rows. scenarioRows picks a route and a
 * drive by name, required refuses a null route, and withRoute puts the route ahead of the fixes.
 * Two scenarios first send their rows through rowPosting, to learn behind which fix their route
 * change belongs. installScenarioMap has to run first, since positions are offsets from its middle
 * point and calculateRoute is handed no map.
 */
#include "testing/navreplay/guidance_scenarios.h"

#include "navpilot/core/route_guide.h"
#include "testing/data_root.h"
#include "testing/navreplay/road_map.h"
#include "testing/navreplay/route_pipeline.h"
#include "testing/navreplay/route_search.h"
#include "testing/route/route_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace navreplay {

namespace {

constexpr int32_t kDegree = 3600 * 256;
constexpr double kSpeedKmh = 50;
constexpr double kNoiseMetres = 2;
// How far past the goal a drive goes on (map units), so the goal's events are all seen.
constexpr int32_t kPastGoal = 1000;

std::string nodeText(const ScenarioMap& map, int32_t dx, int32_t dy) {
    const navpilot::CNaviPoint p = map.at(dx, dy);
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

ReplayRow routeRow(com::Ptr<com::IUnknown> route) {
    ReplayRow row;
    row.kind = ReplayRow::Kind::SetRoute;
    row.route = std::move(route);
    return row;
}

ReplayRow kindRow(ReplayRow::Kind kind) {
    ReplayRow row;
    row.kind = kind;
    return row;
}

// The drive up to the first fix of its last leg lying `past` units beyond x (east) or y (north).
std::vector<DriveFix> cutAfter(std::vector<DriveFix> drive, const navpilot::CNaviPoint& goal, bool east) {
    // Only the last leg is searched, so crossing the limit on an earlier leg does not end the
    // drive. An empty drive comes back unchanged.
    const int lastLeg = drive.empty() ? 0 : drive.back().leg;
    const auto beyond = std::find_if(drive.begin(), drive.end(), [&](const DriveFix& f) {
        return f.leg == lastLeg && (east ? f.x > goal.x + kPastGoal : f.y > goal.y + kPastGoal);
    });
    // The first fix beyond stays and the rest go: for a goal at x = 6000 the limit is 7000, so
    // fixes at 6900, 7040 and 7180 end with 7040. With no fix beyond, the drive stays whole.
    if (beyond != drive.end()) drive.erase(beyond + 1, drive.end());
    return drive;
}

std::vector<DriveFix> drive(const ScenarioMap& map, std::vector<DriveLeg> legs, uint32_t seed) {
    DriveOptions options;
    options.legs = std::move(legs);
    options.speedKmh = kSpeedKmh;
    options.noiseMetres = kNoiseMetres;
    options.seed = seed;
    return generateDrive(map.description, options);
}

com::Ptr<com::IUnknown> required(com::Ptr<com::IUnknown> route, const char* what) {
    if (!route) throw std::runtime_error(std::string("no route: ") + what);
    return route;
}

std::vector<ReplayRow> withRoute(com::Ptr<com::IUnknown> route, const std::vector<DriveFix>& fixes) {
    // The route takes row 0, so the n-th fix stands at row n; the row numbers in scenarioRows
    // include it.
    std::vector<ReplayRow> rows{routeRow(std::move(route))};
    const std::vector<ReplayRow> more = fixRows(fixes);
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

}  // namespace

ScenarioMap installScenarioMap() {
    ScenarioMap map;
    const CTKPoint256 tokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
    const CTKUnitCode unit(tokyo, kMatchingLevel);
    // The unit one step on along both axes gives the opposite corner; half the difference, added
    // to this corner, is the middle.
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    map.m = CTKPoint256(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2);
    const auto road = [&](std::vector<std::pair<int32_t, int32_t>> offsets) {
        torvek_testing::RoadDescription r;
        for (const auto& [dx, dy] : offsets) r.points.emplace_back(map.m.x + dx, map.m.y + dy);
        r.roadClass = 6;
        return r;
    };
    map.description.levels = {kMatchingLevel};
    // The order here is the index a DriveLeg uses. Roads must share the exact point where a drive
    // turns, or generateDrive throws: the detour leaves road 3 for road 0 at (8000,0), so that
    // point has to stay in road 0 although the road runs straight on there.
    map.description.roads = {
        road({{-10000, 0}, {0, 0}, {8000, 0}, {12000, 0}}),
        road({{-4000, 6000}, {0, 6000}, {8000, 6000}, {12000, 6000}}),
        road({{0, -3000}, {0, 0}, {0, 6000}, {0, 7000}}),
        road({{8000, 6000}, {8000, 0}}),
    };
    map.model = installRoadMap(map.description, "scenario-roads");
    return map;
}

// The names are more than labels: scenarioRows chooses the rows by them and expectedReport makes
// the file name from them. A new entry needs a branch in scenarioRows, which throws on a name it
// does not know.
const std::vector<GuidanceScenario>& guidanceScenarios() {
    static const std::vector<GuidanceScenario> scenarios = {
        {"straight", true, {1, 2, 14, 14, 14, 6}},
        // The route engine's own section starts, where a route joins a road, are passed too; not the
        // one a few metres from the start, where the car has passed nothing yet.
        {"turns", true, {1, 2, 10, 11, 14, 12, 13, 14, 6}},
        // The stopover is said as reached, not its section starts as passed.
        {"stopover", true, {1, 2, 10, 11, 14, 5, 12, 13, 14, 6}},
        {"detour", true, {1, 2, 14, 3, 4, 14, 14, 6}},
        {"fix-loss", true, {1, 2, 14, 7, 8, 14, 14, 6}},
        {"recalculated", true, {1, 2, 10, 1, 2, 10, 11, 14, 12, 13, 14, 6}},
        {"matching-off", false, {1, 2, 14, 14, 14, 6}},
        {"erased", true, {1, 2, 14, 9}},
        // A goal 0, 9, 16 and 40 m north of road 0: the car drives up to where the road comes
        // nearest it and parks there.
        {"parked-0m", true, {1, 2, 6}},
        {"parked-9m", true, {1, 2, 6}},
        {"parked-16m", true, {1, 2, 6}},
        {"parked-40m", true, {1, 2, 6}},
    };
    return scenarios;
}

com::Ptr<com::IUnknown> straightRoute(const ScenarioMap& map) {
    const auto n = [&](int32_t dx) { return nodeText(map, dx, 0); };
    return torvek_testing::BuildRoute("1 - - start : " + n(-9000) + " " + n(-7000) + "\n" + "0 - - a : " + n(-5000) +
                                      " " + n(-2500) + "\n" + "0 - - b : " + n(0) + " " + n(2500) + "\n" +
                                      "0 - - c : " + n(5000) + " " + n(7500) + " " + n(11000) + "\n" +
                                      "1 - - goal : " + n(11000) + "\n");
}

com::Ptr<com::IUnknown> northRoute(const ScenarioMap& map) {
    return torvek_testing::BuildRoute("1 - - start : " + nodeText(map, 0, -2500) + " " + nodeText(map, 0, -1000) + " " +
                                      nodeText(map, 0, 5000) + "\n" + "1 - - goal : " + nodeText(map, 0, 5000) + "\n");
}

std::vector<DriveFix> straightDrive(const ScenarioMap& map) {
    return cutAfter(drive(map, {{0, false}}, 1), map.at(11000, 0), true);
}

// The stopover goes between start and goal in the list. It lies on road 2 between X and J2, so
// turningDrive fits the route with or without it.
com::Ptr<com::IUnknown> turningRoute(const ScenarioMap& map, bool withStopover) {
    std::vector<std::pair<std::string, navpilot::CNaviPoint>> points{{"出発地", map.at(-9000, 0)}};
    if (withStopover) points.push_back({"経由地", map.at(0, 3000)});
    points.push_back({"目的地", map.at(6000, 6000)});
    return calculateRoute(points);
}

std::vector<DriveFix> turningDrive(const ScenarioMap& map) {
    return cutAfter(drive(map, {{0, false}, {2, false}, {1, false}}, 2), map.at(6000, 6000), true);
}

navpilot::CNaviPoint parkedGoal(const ScenarioMap& map, double metres) {
    // Rounded to the nearest unit: at about 0.12 m a unit, 16 m come to 133 units north.
    return map.at(kParkedGoalX, static_cast<int32_t>(std::lround(metres / metresPerUnitY())));
}

std::vector<DriveFix> parkedDrive(const ScenarioMap& map) {
    std::vector<DriveFix> fixes = drive(map, {{0, false}}, 4);
    const int32_t roadEnd = map.at(kParkedGoalX, 0).x;
    // Cuts from the first fix east of the parking place. At 50 km/h the fixes lie about 14 m
    // apart, so the last one kept is short by no more than about that, noise aside.
    fixes.erase(std::find_if(fixes.begin(), fixes.end(), [&](const DriveFix& f) { return f.x > roadEnd; }),
                fixes.end());
    if (fixes.empty()) return fixes;
    const DriveFix parked = fixes.back();
    for (int i = 1; i <= kParkedSeconds; ++i) {
        DriveFix standing = parked;
        // Times count in days, so a second is 1/86400. Each standing fix copies the parked one,
        // not the one before it, so i = 10 lies ten seconds after the stop and the position stays
        // the same throughout.
        standing.time += i / 86400.0;
        standing.velocity = 0;
        fixes.push_back(standing);
    }
    return fixes;
}

std::vector<ReplayRow> fixRows(const std::vector<DriveFix>& drive) {
    std::vector<ReplayRow> rows;
    rows.reserve(drive.size());
    for (const DriveFix& fix : drive) {
        ReplayRow row;
        row.fix = trackPointOf(fix);
        rows.push_back(row);
    }
    return rows;
}

// Runs the rows one at a time through a fresh pipeline. Each replay call ends by delivering the
// waiting events, so an event shows up at the fix that posted it; replaying all rows at once would
// lose the index. Road data that cannot be opened also gives -1.
int rowPosting(const ScenarioMap& map, const std::vector<ReplayRow>& rows, int32_t code, bool matching) {
    RoutePipeline pipeline{RoadIndex(map.model), matching};
    pipeline.setReporting(false);
    if (!pipeline.openRoadData()) return -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        replay(pipeline, {rows[i]});
        const auto& events = pipeline.events();
        if (rows[i].kind == ReplayRow::Kind::Fix && std::find(events.begin(), events.end(), code) != events.end())
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<ReplayRow> scenarioRows(const GuidanceScenario& scenario, const ScenarioMap& map) {
    const std::string& name = scenario.name;
    if (name == "straight" || name == "matching-off") {
        return withRoute(required(straightRoute(map), "straight"), straightDrive(map));
    }
    if (name == "turns" || name == "stopover") {
        return withRoute(required(turningRoute(map, name == "stopover"), name.c_str()), turningDrive(map));
    }
    if (name == "detour") {
        // Off the route north at X, round by road 1 and road 3, back on at (8000,0).
        const std::vector<DriveFix> fixes =
            cutAfter(drive(map, {{0, false}, {2, false}, {1, false}, {3, false}, {0, false}}, 3), map.at(11000, 0), true);
        return withRoute(required(straightRoute(map), "detour"), fixes);
    }
    if (name == "fix-loss") {
        // Ten seconds without a fix half way along.
        std::vector<ReplayRow> rows = withRoute(required(straightRoute(map), "fix-loss"), straightDrive(map));
        // The fixes are replaced, not removed, so the car moves on unseen: 11 seconds, about 150
        // m, lie between the fixes on either side of the gap.
        for (size_t i = 60; i < 70 && i < rows.size(); ++i) rows[i] = kindRow(ReplayRow::Kind::NoFix);
        return rows;
    }
    if (name == "recalculated") {
        // Recalculated from where the car is while the first turn's announcement waits.
        std::vector<ReplayRow> rows = withRoute(required(turningRoute(map, false), "recalculated"), turningDrive(map));
        const int at = rowPosting(map, rows, navpilot::kEventLeftTurnAhead);
        if (at < 0) throw std::runtime_error("the turn is never announced");
        // This refers into rows, so its last use must come before the insert below, which may move
        // the elements.
        const navpilot::CTrackPoint& fix = rows[static_cast<size_t>(at)].fix;
        auto again = required(calculateRoute({{"現在地", navpilot::CNaviPoint(fix.x, fix.y)}, {"目的地", map.at(6000, 6000)}}),
                              "recalculated from the car");
        // replay delivers events ahead of a fix or no-fix row, not ahead of a route row. If row 40
        // posts the announcement, the new route becomes row 41 and acts first; the old row 41, now
        // 42, then delivers the event.
        rows.insert(rows.begin() + at + 1, routeRow(again));
        return rows;
    }
    if (name == "erased") {
        // Erased while the first point's event waits.
        std::vector<ReplayRow> rows = withRoute(required(straightRoute(map), "erased"), straightDrive(map));
        const int at = rowPosting(map, rows, navpilot::kEventPointPassed);
        if (at < 0) throw std::runtime_error("no point is passed");
        rows.insert(rows.begin() + at + 1, kindRow(ReplayRow::Kind::EraseRoute));
        return rows;
    }
    if (name.rfind("parked-", 0) == 0) {
        // The distance comes from the name: "parked-16m" without its seven leading characters is
        // "16m", and stod stops at the m and gives 16.
        const double metres = std::stod(name.substr(7));
        auto route = required(calculateRoute({{"出発地", map.at(-9000, 0)}, {"目的地", parkedGoal(map, metres)}}),
                              name.c_str());
        return withRoute(route, parkedDrive(map));
    }
    throw std::runtime_error("no scenario " + name);
}

std::filesystem::path expectedReport(const std::string& name) {
    return torvek_testing::sourcePath("navpilot/core/tests/data/guidance") / (name + ".expected");
}

// Only the goal code is collapsed: 14, 14, 6, 6, 6 becomes 14, 14, 6. Goal events with another
// code between them are both kept.
std::vector<int32_t> collapseGoalRuns(const std::vector<int32_t>& events) {
    std::vector<int32_t> out;
    for (int32_t code : events)
        if (!(code == navpilot::kEventGoalReached && !out.empty() && out.back() == code)) out.push_back(code);
    return out;
}

}  // namespace navreplay
