#pragma once
// Builder maps for the route-search tests: a description written into a temporary map folder
// and opened with the map-data controller.
#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace pathcore_testing {

using namespace torvek_testing;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;    // 16 cells: 14,400 x 9,600
constexpr uint32_t kCoarse = 0x02000000;  // 64 cells
inline const CTKPoint256 kOrigin =
    CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
constexpr int32_t W = 14400;
constexpr int32_t H = 9600;

inline CTKPoint256 at(int32_t x, int32_t y) { return CTKPoint256(kOrigin.x + x, kOrigin.y + y); }

inline RoadDescription road(std::vector<CTKPoint256> points, int topLevel = 0, int oneWay = 0, int roadClass = 6) {
    RoadDescription r;
    r.points = std::move(points);
    r.topLevel = topLevel;
    r.oneWay = oneWay;
    r.roadClass = roadClass;
    return r;
}

struct BuiltMap {
    RoadNetworkModel model;
    std::unique_ptr<TKCtlCore> core;
};

// Writes the description; `patch` may change the builder (block bytes) before the folder is
// written.
inline BuiltMap buildMap(const RoadNetworkDescription& d, const std::string& name = "map",
                         const std::function<void(MapFolderBuilder&, const RoadNetworkModel&)>& patch = {}) {
    BuiltMap m;
    MapFolderBuilder builder;
    m.model = writeRoadNetwork(builder, d);
    if (patch) patch(builder, m.model);
    const auto folder = dataRoot() / name;
    builder.write(folder);
    m.core = std::make_unique<TKCtlCore>(8);
    EXPECT_EQ(m.core->opInitialize(folder.string().c_str(), true), TKCtlCore::kOk);
    EXPECT_EQ(m.core->opSelectMap(0), TKCtlCore::kOk);
    return m;
}

}  // namespace pathcore_testing
