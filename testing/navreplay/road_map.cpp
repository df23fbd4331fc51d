#include "testing/navreplay/road_map.h"

#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"

namespace navreplay {

torvek_testing::RoadNetworkModel installRoadMap(const torvek_testing::RoadNetworkDescription& description,
                                                const std::string& folder) {
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::RoadNetworkModel model = torvek_testing::writeRoadNetwork(builder, description);
    const auto path = torvek_testing::dataRoot() / folder;
    builder.write(path);
    torvek_testing::installMap(0, 1u, path.string());
    return model;
}

}  // namespace navreplay
