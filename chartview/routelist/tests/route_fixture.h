#pragma once
// What the route list's tests share: a GUI application, a map folder with a small road network
// listed as an installed map, route spots made by ProgID, an event sink that records the route
// list's events and lets a test act as a handler, and a wait for queued completions.
#include "chartview/chartview_ids.h"
#include "geostore/geometry/tk_point.h"
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace rl_testing {

QApplication& app();

// Positions relative to the corner of the map's first unit (1/256 arc-second).
CTKPoint256 at(int32_t x, int32_t y);

// The road network (a cross, all in one unit), written below the data root and listed as
// installed map 0:
//
//            (5000,7000)
//                |
//   (1000,4000)--+--(9000,4000)
//                |
//            (5000,1000)
void installCrossMap();

// A spot object of the module made by ProgID; a route spot with nodes at the positions.
com::Ptr<com::IDispatch> newSpot();
com::Ptr<com::IDispatch> routeSpot(const std::vector<CTKPoint256>& nodes);
// The spot's points as (longitude, latitude) pairs (GetObject).
std::vector<std::pair<int32_t, int32_t>> pointsOf(com::IDispatch* spot);

struct DRouteListEventsSink : com::IDispatch {
    static constexpr com::IID iid = chartview::DIID__DRouteListEvents;
};

// Records every event ("SelChange", "vRouteCalcDone", "Before", "After") with what it carried;
// a test sets `before` / `after` to act as the host's handler does.
class RouteEvents : public com::Object<RouteEvents, DRouteListEventsSink> {
public:
    std::vector<std::string> fired;
    std::vector<std::pair<int32_t, int32_t>> chosen;
    std::vector<com::Ptr<com::IDispatch>> calculated;
    std::function<void(com::Variant&)> before;
    std::function<void(com::Variant&)> after;

    void selChange(int32_t lon, int32_t lat) {
        fired.push_back("SelChange");
        chosen.emplace_back(lon, lat);
    }
    void calcDone(com::Variant* spot) {
        fired.push_back("vRouteCalcDone");
        calculated.push_back(spot && spot->vt == com::VT_DISPATCH ? spot->toDispatch() : nullptr);
    }
    void beforeModify(com::Variant* spots) {
        fired.push_back("Before");
        if (before && spots) before(*spots);
    }
    void afterModify(com::Variant* spots) {
        fired.push_back("After");
        if (after && spots) after(*spots);
    }
    static constexpr auto members = com::members(
        com::method(chartview::route_list_events::SelChange, "SelChange", &RouteEvents::selChange),
        com::method(chartview::route_list_events::vRouteCalcDone, "vRouteCalcDone", &RouteEvents::calcDone),
        com::method(chartview::route_list_events::BeforeModifySpotObject, "BeforeModifySpotObject",
                    &RouteEvents::beforeModify),
        com::method(chartview::route_list_events::AfterModifySpotObject, "AfterModifySpotObject",
                    &RouteEvents::afterModify));
};

// Runs the GUI thread's events until `done` answers true; false when it has not after a long
// while (a hung search, never a measure of speed).
bool runUntil(const std::function<bool()>& done);
// Runs the events already queued (completions that may be pending).
void drainEvents();

}  // namespace rl_testing
