#pragma once
// The drives under guidance that the replay harness checks, one table: each scenario's rows
// (the route set as at start, generated fixes, messages without a fix, route changes) on one
// builder map, and the expected report of each beside the navigation core's tests
// (navpilot/core/tests/data/guidance/<name>.expected). Any GuidedFrame replays them.
//
// The map, around the middle m of one matching unit (offsets in map units; 1,000 units are about
// 100 m east-west and 120 m north-south):
//
//              (-4000,6000) ----- J2 (0,6000) ----------- (8000,6000) ----- (12000,6000)   road 1
//                                   |                          |
//                                   |  stopover (0,3000)       |  road 3
//                                   |                          |
//   (-10000,0) --------------------- X (0,0) ----------------- (8000,0) ----- (12000,0)    road 0
//                                   |
//                               (0,-3000)   road 2 runs from (0,-3000) to (0,7000)
#include "navpilot/core/navi_point.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/guided_frame.h"
#include "testing/navreplay/road_index.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace navreplay {

struct ScenarioMap {
    CTKPoint256 m;
    torvek_testing::RoadNetworkDescription description;
    torvek_testing::RoadNetworkModel model;
    navpilot::CNaviPoint at(int32_t dx, int32_t dy) const { return {m.x + dx, m.y + dy}; }
};

// Writes the map into the data root and lists it as installed map 0.
ScenarioMap installScenarioMap();

struct GuidanceScenario {
    std::string name;
    bool matching = true;                // the setting Matching of section Navi
    std::vector<int32_t> events;         // the events handled, a run of goal events counted once
    friend void PrintTo(const GuidanceScenario& s, std::ostream* out) { *out << s.name; }
};

const std::vector<GuidanceScenario>& guidanceScenarios();

// The scenario's rows on the installed map; routes come from the route engine or the route
// builder. Rows placed after the fix that posts a given event are found by a first replay on the
// harness's own pipeline. Throws std::runtime_error when a route cannot be made.
std::vector<ReplayRow> scenarioRows(const GuidanceScenario& scenario, const ScenarioMap& map);

// The straight route along road 0: start (-9000,0), section starts at -5000, 0 and 5000 (nothing
// to turn), goal (11000,0).
com::Ptr<com::IUnknown> straightRoute(const ScenarioMap& map);
// North along road 2: start (0,-2500), goal (0,5000).
com::Ptr<com::IUnknown> northRoute(const ScenarioMap& map);
// The drive along road 0, cut off a little past the straight route's goal.
std::vector<DriveFix> straightDrive(const ScenarioMap& map);
// Along road 0 and north at X, then east at J2 to (6000,6000); through the stopover when asked.
com::Ptr<com::IUnknown> turningRoute(const ScenarioMap& map, bool withStopover);
// The drive that follows the turning route: road 0 east, road 2 north, road 1 east, cut off a
// little past the goal.
std::vector<DriveFix> turningDrive(const ScenarioMap& map);

// A goal `metres` north of road 0 at kParkedGoalX, off the road, and the drive east along road 0
// that stops short of where the road comes nearest it (at most one fix short) and stands there
// for kParkedSeconds, its receiver reporting no speed.
inline constexpr int32_t kParkedGoalX = 5000;
inline constexpr int kParkedSeconds = 10;
navpilot::CNaviPoint parkedGoal(const ScenarioMap& map, double metres);
std::vector<DriveFix> parkedDrive(const ScenarioMap& map);

// One row per fix.
std::vector<ReplayRow> fixRows(const std::vector<DriveFix>& drive);
// The index of the first fix row after which the pipeline handles `code`, -1 for none.
int rowPosting(const ScenarioMap& map, const std::vector<ReplayRow>& rows, int32_t code, bool matching = true);

// The expected report of a scenario.
std::filesystem::path expectedReport(const std::string& name);
// The handled events with every run of consecutive goal events (6) counted once.
std::vector<int32_t> collapseGoalRuns(const std::vector<int32_t>& events);

}  // namespace navreplay
