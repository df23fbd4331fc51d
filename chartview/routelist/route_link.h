#pragma once
// The map control's side of the route list: its RouteControl property holds the route list
// control (or nothing), and the routes the user draws with the router tool are handed to it
// through the route list's SpotObject. The route list is reached by dispatch id only, so the map
// control needs no more than this header.
#include "chartview/chartview_ids.h"
#include "platform/com/com.h"

namespace chartview {

class RouteControlLink {
public:
    com::Ptr<com::IDispatch> routeControl() const { return routeList_; }
    // Any dispatch object, or null to drop the link.
    void setRouteControl(const com::Ptr<com::IDispatch>& routeList) { routeList_ = routeList; }

    // Shows a route spot in the route list; false without a route list, for a spot that is no
    // route, or when the route list refuses it. Never throws.
    bool handOver(com::IDispatch* spot) const {
        if (!routeList_ || !spot) return false;
        try {
            if (com::getProperty(spot, spot::Type).toInt32() != lumvixObjectRoute) return false;
            com::putProperty(routeList_.get(), route_list::SpotObject, com::Ptr<com::IDispatch>(spot));
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    com::Ptr<com::IDispatch> routeList_;
};

}  // namespace chartview
