#pragma once
// Small reads of the page site and of incoming data that the navigation pages share; every
// object may be missing (a site without it answers none, and the page leaves that step out).
#include "corebag/corebag_interfaces.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"
#include "platform/com/unknown.h"

namespace navpilot {

inline PageSystemObjects* SystemOf(const CPageSite* site) { return site ? site->systemObjects : nullptr; }
inline PageDataObjects* DataOf(const CPageSite* site) { return site ? site->dataObjects : nullptr; }

inline void RefreshMap(const CPageSite* site) {
    if (PageSystemObjects* system = SystemOf(site); system && system->mapPane) system->mapPane->Refresh();
}

// Puts a calculated route in force: the holder takes the route-point list `input`, the guided route
// the route object `route`, then guidance and the route overlay follow the guided route. Nothing
// happens without both objects or the site's holder and guided route; false when the holder or the
// guided route refused (guidance and overlay then stay as they were).
bool PutRouteInForce(const CPageSite* site, corebag::IObjectCollection* input, corebag::IObjectCollection* route);

// The object under key as interface I; none when absent, not an object or without I.
template <class I>
com::Ptr<I> IncomingObject(const CPageTransitionData* data, const char* key) {
    if (!data) return nullptr;
    return com::Ptr<com::IUnknown>(data->GetObject(key)).query<I>();
}

}  // namespace navpilot
