#pragma once
// The link between the map control and the route list: the map control's RouteControl property
// holds the route list control (or nothing), and the routes the user draws with the router tool
// are handed to it through the route list's SpotObject. The route list is reached by dispatch id
// only, so neither control needs the other's headers: the map control holds this link, and the
// route list (built above it) and its hosts' tests may use it too.
#include "chartview/chartview_ids.h"
#include "platform/com/com.h"

namespace chartview {

class RouteControlLink {
public:
    com::Ptr<com::IDispatch> routeControl() const { return routeList_; }

    // True for a route list control ("CARTIX32.RouteListCtrl.1"), told by its dispatch interface.
    static bool isRouteList(com::IDispatch* object) {
        if (!object) return false;
        com::Ptr<com::IUnknown> routeList;
        return com::SUCCEEDED(object->QueryInterface(DIID__DRouteList, routeList.putVoid())) && routeList;
    }

    // Links a route list control, or drops the link for null. Anything else is refused (false)
    // and leaves the link as it was.
    bool setRouteControl(const com::Ptr<com::IDispatch>& routeList) {
        if (routeList && !isRouteList(routeList.get())) return false;
        routeList_ = routeList;
        return true;
    }

    // Shows a route spot in the route list; false without a route list, for a spot that is no
    // route, or when the route list refuses it. Never throws.
    bool handOver(com::IDispatch* spot) const {
        // Held for the call: a handler of the route list's events may drop the link meanwhile.
        const com::Ptr<com::IDispatch> routeList = routeList_;
        if (!routeList || !spot) return false;
        try {
            if (com::getProperty(spot, spot::Type).toInt32() != lumvixObjectRoute) return false;
            com::putProperty(routeList.get(), route_list::SpotObject, com::Ptr<com::IDispatch>(spot));
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    com::Ptr<com::IDispatch> routeList_;
};

}  // namespace chartview
