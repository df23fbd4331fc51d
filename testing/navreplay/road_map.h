#pragma once
// A builder map of roads alone, written and installed the way each replay test's map is.
#include "testing/mapfolder/road_network.h"

#include <string>

namespace navreplay {

// Writes `description` as the map folder `folder` in the test data root and lists that folder as
// installed map 0; the model tells the written roads apart.
torvek_testing::RoadNetworkModel installRoadMap(const torvek_testing::RoadNetworkDescription& description,
                                                const std::string& folder);

}  // namespace navreplay
