#pragma once
// Checks for the route search written apart from it: candidate links made from the builder's
// model the way road matching fills them, and a plain Dijkstra over a level's directed links
// with the search's cost and passability rules written out again.
#include "geostore/path_cond.h"
#include "pathcore/path_error.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace torvek_testing {

// Candidates for a point on `link` of a unit: on the segment that starts at chain point
// `point`, `fraction` percent along it. The forward record (travel in point order) first, then
// the backward one; `active` as the one-way code allows for the start or the goal side.
std::vector<STransLink> candidatesOnLink(const RoadLevelModel& level, int unit, int link, int point, int fraction,
                                         bool goal, uint8_t firstIndex);

// Directed link of a level: unit, node and entry in the model.
struct DirectedLink {
    int unit = 0, node = 0, entry = 0;
};

class ReferenceSearch {
public:
    // `units`: the units the search may use (empty: all of the level).
    ReferenceSearch(const RoadLevelModel& level, const TKPathCond& conditions, std::vector<int> units = {});
    // The cheapest total from the start candidates to the goal candidates in the search's
    // terms (seed costs, link and turn costs, the goal's remaining cost); -1 when none.
    int64_t cost(const std::vector<STransLink>& starts, const std::vector<STransLink>& goals) const;

    int linkCost(const RoadLevelModel::Link& link, int32_t length) const;

    // When set, only the directed links it accepts (unit, node the link leaves, entry) seed or
    // carry the search.
    std::function<bool(int unit, int node, int entry)> linkFilter;

private:
    bool passable(int unit, int node, int entry) const;
    const RoadLevelModel& level_;
    TKPathCond conditions_;
    std::vector<bool> allowed_;
};

// The cost of a found route on a level, in the search's terms (link costs, turn costs,
// forbidden turns, one-way codes, the start's and goal's part links): the route is given as its
// polyline of absolute points, start to goal, as a path finder hands it out, and it is followed
// over the level's directed links that lie along it in its direction of travel: both end nodes
// within `tolerance` metres of the polyline, the far node further along it than the tail, the
// middle of the link's shape on it too. Start links need only their far node on it, goal links
// only their tail. Following the finest level this re-costs a route found over coarser levels
// with the turns at every crossing it passes. -1 when the route does not follow the links.
int64_t routeCostOnLevel(const RoadLevelModel& level, const TKPathCond& conditions, const std::vector<CTKPoint256>& route,
                         const std::vector<STransLink>& starts, const std::vector<STransLink>& goals,
                         double tolerance = 4.0);

// Whether a found route keeps every rule of the level as routeCostOnLevel walks it, and if not
// what it breaks first: a turn back on itself (within 5 degrees of straight back, a U-turn,
// which no crossing allows), a turn a node forbids, a one-way road against its direction, or
// the level's links themselves (it leaves them). A route that breaks a turn and a one-way road
// reads as the one-way road.
enum class RouteLegality { Legal, TurnBack, ForbiddenTurn, OneWayAgainst, OffNetwork };
RouteLegality routeLegalityOnLevel(const RoadLevelModel& level, const TKPathCond& conditions,
                                   const std::vector<CTKPoint256>& route, const std::vector<STransLink>& starts,
                                   const std::vector<STransLink>& goals, double tolerance = 4.0);

}  // namespace torvek_testing
