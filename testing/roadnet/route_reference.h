#pragma once
// Checks for the route search written apart from it: candidate links made from the builder's
// model the way road matching fills them, and a plain Dijkstra over a level's directed links
// with the search's cost and passability rules written out again.
#include "geostore/path_cond.h"
#include "pathcore/path_error.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>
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

    int linkCost(const RoadLevelModel::Link& link, long length) const;

private:
    bool passable(int unit, int node, int entry) const;
    const RoadLevelModel& level_;
    TKPathCond conditions_;
    std::vector<bool> allowed_;
};

}  // namespace torvek_testing
