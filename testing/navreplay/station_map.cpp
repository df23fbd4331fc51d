#include "testing/navreplay/station_map.h"

#include "testing/navreplay/road_index.h"
#include "testing/navreplay/road_map.h"

#include <utility>
#include <vector>

namespace navreplay {

namespace {

// Tokyo Station, and the level whose unit corner the sample's offsets start from.
const CTKPoint256 kStation(128810982, 32883827);
constexpr uint32_t kSampleCoarseLevel = 0x02000000;

}  // namespace

StationMap installStationMap() {
    StationMap map;
    map.origin = CTKUnitCode(kStation, kSampleCoarseLevel).opGetCorner();
    const auto road = [&](std::vector<std::pair<int32_t, int32_t>> offsets, int roadClass) {
        torvek_testing::RoadDescription r;
        for (const auto& [dx, dy] : offsets) r.points.emplace_back(map.origin.x + dx, map.origin.y + dy);
        r.roadClass = roadClass;
        return r;
    };
    map.description.levels = {kMatchingLevel};
    map.description.roads = {
        road({{19000, 24500}, {21000, 18000}, {23000, 12700}, {24000, 5000}}, 2),
        road({{13500, 17000}, {15750, 17300}, {21000, 18000}, {30000, 16500}}, 2),
        road({{18000, 13500}, {23000, 12700}, {33000, 11500}}, 4),
        road({{13500, 13000}, {15600, 13240}, {17000, 13400}, {18000, 13500}}, 6),
    };
    map.model = installRoadMap(map.description, "station-roads");
    return map;
}

}  // namespace navreplay
