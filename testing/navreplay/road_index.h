#pragma once
// Which road of a builder's description each road object of the matching units came from: the
// builder splits every road into chains at its nodes, and each chain of a unit becomes the road
// object of the same index in the unit loaded at the scale road matching reads.
#include "navpilot/core/map_matcher.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace navreplay {

// The builder level of the units road matching reads (1:25,000).
inline constexpr uint32_t kMatchingLevel = 0x04000000;

class RoadIndex {
public:
    RoadIndex() = default;
    explicit RoadIndex(const torvek_testing::RoadNetworkModel& model, uint32_t level = kMatchingLevel);

    // The builder's road id of a candidate's segment; -1 when it is none of the model's.
    int roadOf(const navpilot::CMatchCandidate& candidate) const;
    // Where a road lies: (unit, object index) for each of its chains.
    std::vector<std::pair<CTKUnitCode, int>> objectsOf(int road) const;

    // Null when the model has no level of matching units.
    const torvek_testing::RoadLevelModel* level() const { return level_ ? &*level_ : nullptr; }

private:
    std::optional<torvek_testing::RoadLevelModel> level_;  // a copy: the index outlives the model
};

}  // namespace navreplay
