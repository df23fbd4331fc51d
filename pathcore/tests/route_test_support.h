#pragma once
// Small helpers the route-search tests share: the codes an error collected, a route's node by
// index, and the cross of two roads most search tests start from.
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_error.h"
#include "road_fixture.h"

#include <string>
#include <vector>

namespace pathcore_testing {

inline std::vector<int> codes(const TKPathError& e) {
    std::vector<int> out;
    for (int i = 0; i < e.opGetCount(); ++i) out.push_back(e[i]);
    return out;
}

inline CMomRouteNode* nodeAt(CMomRoute& r, int i) { return dynamic_cast<CMomRouteNode*>(r[i]); }

// Two two-way roads on the fine level crossing at (5000, 4000), written as the map `name`.
struct CrossMap {
    BuiltMap map;
    explicit CrossMap(const std::string& name) {
        RoadNetworkDescription d;
        d.levels = {kFine};
        d.roads.push_back(road({at(1000, 4000), at(5000, 4000), at(9000, 4000)}));
        d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}));
        map = buildMap(d, name);
    }
};

}  // namespace pathcore_testing
