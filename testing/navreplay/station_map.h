#pragma once
// A second builder map for drives under guidance: the sample's made-up streets around Tokyo
// Station where they meet at 通三丁目 and 東京駅前, at the sample's own offsets (map units from the
// south-west corner of the sample's coarse unit; about 100 m east-west and 120 m north-south a
// thousand), on the level road matching reads:
//
//   中央通り     (19000,24500) - 日本橋 (21000,18000) - 通三丁目 (23000,12700) - (24000,5000)
//   永代通り     (13500,17000) - (15750,17300) - 日本橋 - (30000,16500)
//   八重洲通り   東京駅前 (18000,13500) - 通三丁目 - (33000,11500)
//   行幸通り     (13500,13000) - (15600,13240) - (17000,13400) - 東京駅前
//
// 東京駅前 joins 行幸通り's end to 八重洲通り's start: a node where two roads meet and a section
// of a route through it begins, with 行幸通り's shape point (17000,13400) 100 m west of it.
#include "navpilot/core/navi_point.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>

namespace navreplay {

struct StationMap {
    CTKPoint256 origin;
    torvek_testing::RoadNetworkDescription description;
    torvek_testing::RoadNetworkModel model;
    navpilot::CNaviPoint at(int32_t dx, int32_t dy) const { return {origin.x + dx, origin.y + dy}; }
};

// The roads of the description, in this order.
enum StationRoad : int { kChuoDori = 0, kEitaiDori = 1, kYaesuDori = 2, kGyokoDori = 3 };

// Writes the map into the data root and lists it as installed map 0 (in place of any other).
StationMap installStationMap();

}  // namespace navreplay
