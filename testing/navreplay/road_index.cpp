#include "testing/navreplay/road_index.h"

namespace navreplay {

RoadIndex::RoadIndex(const torvek_testing::RoadNetworkModel& model, uint32_t level) {
    for (const auto& l : model.levels)
        if (l.mask == level) level_ = l;
}

int RoadIndex::roadOf(const navpilot::CMatchCandidate& c) const {
    if (!level_ || c.objectIndex < 0 || c.segmentIndex < 0) return -1;
    const auto object = static_cast<size_t>(c.objectIndex);
    const auto segment = static_cast<size_t>(c.segmentIndex);
    for (const auto& unit : level_->units) {
        if (object >= unit.chains.size()) continue;
        const auto& chain = unit.chains[object];
        if (segment + 1 >= chain.absolute.size()) continue;
        const CTKPoint256& a = chain.absolute[segment];
        const CTKPoint256& b = chain.absolute[segment + 1];
        if (a.x == c.segmentStart.x && a.y == c.segmentStart.y && b.x == c.segmentEnd.x && b.y == c.segmentEnd.y)
            return chain.road;
    }
    return -1;
}

std::vector<std::pair<CTKUnitCode, int>> RoadIndex::objectsOf(int road) const {
    std::vector<std::pair<CTKUnitCode, int>> out;
    if (!level_) return out;
    for (const auto& unit : level_->units)
        for (size_t i = 0; i < unit.chains.size(); ++i)
            if (unit.chains[i].road == road) out.emplace_back(unit.code, static_cast<int>(i));
    return out;
}

}  // namespace navreplay
