#pragma once
// The real map control needs map data: two crossing roads around its default centre (Tokyo) at 1:12,500,
// built into the test's data root and installed as the machine's map 0.
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "platform/profile/app_profile.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>

namespace torvek::map_testing {

inline constexpr uint32_t kCrossRoadScale = 0x08000000;  // 1:12,500; one level less detailed is half of it

// The corner of the unit the roads cross in.
inline CTKPoint256 crossRoadOrigin() {
    constexpr int32_t degree = geostore::kUnitsPerDegree;
    return CTKUnitCode(CTKPoint256(139 * degree + 700000, 35 * degree + 600000), 0x02000000).opGetCorner();
}

// Sets the program's registry key, then builds and installs the map; with `twoLevels` the roads are also
// drawn one level less detailed, so that the map can zoom.
inline void installCrossRoadMap(bool twoLevels = false) {
    profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
    torvek_testing::RoadNetworkDescription roads = torvek_testing::crossRoads(crossRoadOrigin(), kCrossRoadScale);
    if (twoLevels)
        roads.levels.push_back(kCrossRoadScale >> 1);
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, roads);
    const auto folder = torvek_testing::dataRoot() / "cross";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
}

}  // namespace torvek::map_testing
