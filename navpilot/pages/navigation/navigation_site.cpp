/*
 * Puts a newly calculated route into the site's shared objects and then points guidance and the
 * map overlay at it.
 */
#include "navpilot/pages/navigation/navigation_site.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/shell/map/map_overlay.h"
#include "platform/com/exceptions.h"

namespace navpilot {

bool PutRouteInForce(const CPageSite* site, corebag::IObjectCollection* input, corebag::IObjectCollection* route) {
    PageSystemObjects* system = SystemOf(site);
    PageDataObjects* data = DataOf(site);
    // Missing objects are no refusal, so this answers true.
    if (!input || !route || !data || !data->routeHolder || !data->guideRoute) return true;
    try {
        data->routeHolder->Attach(input);
        data->guideRoute->SetRoute(route);
    } catch (const com::OleException&) {
        return false;
    }
    // Both get the site's own guided route object, not the argument, and only after it has
    // accepted the route.
    if (system && system->routeGuide) system->routeGuide->SetRoute(data->guideRoute);
    if (system && system->routeOverlay) system->routeOverlay->SetRoute(data->guideRoute);
    return true;
}

}  // namespace navpilot
