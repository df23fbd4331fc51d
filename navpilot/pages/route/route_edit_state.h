#pragma once
// RouteEditState: the route the user builds in the route mode, one object the frame controller
// makes and hands to every route page: the points being edited (a route-point list, shared by the
// pages and the point list control of whichever page is current), the wizard's phase (which point
// is being chosen), the point taken last and whether a page took it since it was last left. No
// widgets; GUI thread only.
#include "corebag/corebag_interfaces.h"

#include <cstdint>
#include <string>

namespace navpilot {

class CRouteHolder;

// The phases of the route wizard.
enum RouteEditPhase : int32_t {
    kPhaseStart = 0,
    kPhaseDestination = 1,
    kPhaseViaFirst = 2,  // 2 and 3 have labels; no step moves into them
    kPhaseViaSecond = 3,
    kPhaseFurtherPoint = 4,  // a point the route editor asked for
};

class RouteEditState {
public:
    RouteEditState() = default;
    RouteEditState(const RouteEditState&) = delete;
    RouteEditState& operator=(const RouteEditState&) = delete;

    // Opens an edit: without a holder, or with a holder without a route, a new empty list; else a
    // new list of fresh copies of the holder's points (the holder keeps its own). Phase 0 and not
    // changed on success. False, with the state as it was, when no list could be made or the copy
    // failed.
    bool Begin(const CRouteHolder* holder);
    // Closes the edit: the points go, phase 0, nothing changed.
    void Clear();

    // The label of a phase ("出発地", "目的地", "立寄地", "立寄地", "地点"); "" for any other.
    static const std::string& PhaseLabel(int32_t phase);

    com::Ptr<corebag::IObjectCollection2> points;
    int32_t phase = kPhaseStart;
    com::Ptr<com::IUnknown> lastAdded;
    bool changed = false;
};

}  // namespace navpilot
