#pragma once
// A route calculated by the registered route engine, created by its ProgID as the route pages do,
// through named points (start, stopovers, goal) on the installed map data of the data root.
#include "navpilot/core/navi_point.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace navreplay {

inline constexpr const char* kRouteEngineProgId = "qRC.Cartix.Route.PathFinderEngine.5";

// None when the engine cannot be made or finds no route; `error` then holds the engine's error
// code (-1 when it gave none).
com::Ptr<com::IUnknown> calculateRoute(const std::vector<std::pair<std::string, navpilot::CNaviPoint>>& points,
                                       int32_t* error = nullptr);

}  // namespace navreplay
