#include "testing/navreplay/route_search.h"

#include "navpilot/core/route_point_bags.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"

namespace navreplay {

com::Ptr<com::IUnknown> calculateRoute(const std::vector<std::pair<std::string, navpilot::CNaviPoint>>& points,
                                       int32_t* error) {
    int32_t code = -1;
    com::Ptr<com::IUnknown> route;
    try {
        auto question = navpilot::CreateObjectCollection();
        auto list = question.query<corebag::IObjectCollection2>();
        for (const auto& [name, point] : points) com::check(list->AddTail(navpilot::CreateNodeBag(name, point, false).get()));
        auto engine = com::createInstance<pathfinder::IRouteSearch>(kRouteEngineProgId);
        if (com::FAILED(engine->Search(question.get(), nullptr, route.put(), &code))) route = nullptr;
    } catch (const com::OleException&) {
        route = nullptr;
    }
    if (error) *error = code;
    return route;
}

}  // namespace navreplay
