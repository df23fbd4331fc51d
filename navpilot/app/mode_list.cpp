#include "navpilot/app/mode_list.h"

#include "navpilot/core/navi_point.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"

#include <algorithm>

namespace navpilot {

bool CModeCommand::GoToRoot(const char* pageId) {
    CPageTransitionData data;
    return site_.systemObjects->pageManager->GoTo(pageId, &data);
}

bool CModeCommand::PageAllowsLeaving() { return site_.systemObjects->pageManager->CanLeaveMode(); }

void CModeCommand::RefreshMap() { site_.systemObjects->mapPane->Refresh(); }

void CModeCommand::ShowGuidedRoute() {
    site_.systemObjects->routeOverlay->SetRoute(site_.dataObjects->guideRoute);
}

bool CNavigationMode::Enter() { return GoToRoot(kNavigationRootPage); }

bool CNavigationMode::Leave() {
    if (!PageAllowsLeaving()) return false;
    RefreshMap();
    return true;
}

bool CRouteMode::Enter() { return GoToRoot(kRouteRootPage); }

bool CRouteMode::Leave() {
    if (!PageAllowsLeaving()) return false;
    // The route pages showed route points and search hits; the map goes back to the guided route.
    PageSystemObjects& system = *site_.systemObjects;
    system.spotOverlay->SetCollection(nullptr);
    system.routePointOverlay->SetCollection(nullptr);
    ShowGuidedRoute();
    RefreshMap();
    routeEdit_.Clear();
    return true;
}

bool CRecordMode::Enter() {
    // The record pages open over the map as it is now.
    RefreshMap();
    return GoToRoot(kRecordRootPage);
}

bool CRecordMode::Leave() {
    if (!PageAllowsLeaving()) return false;
    ShowGuidedRoute();
    // A record page may have moved the vehicle mark to show a track; it goes back to the receiver's
    // last raw position, or to (0, 0) before the first fix. Only the point counts: date, time,
    // direction and speed stay 0, which draws the mark pointing north.
    const CRouteGuide& guide = *site_.systemObjects->routeGuide;
    CTrackPoint position;
    if (guide.HasRawPosition()) {
        const CNaviPoint raw = guide.GetRawPosition();
        position.x = raw.x;
        position.y = raw.y;
    }
    site_.systemObjects->vehicleOverlay->SetPosition(position);
    RefreshMap();
    return true;
}

bool CConfigurationMode::Enter() { return GoToRoot(kConfigurationRootPage); }

bool CConfigurationMode::Leave() { return PageAllowsLeaving(); }

int32_t CModeList::Add(CModeCommand* mode) {
    modes_.push_back(mode);
    return static_cast<int32_t>(modes_.size()) - 1;
}

int32_t CModeList::GetCurrentIndex() const {
    auto it = std::find(modes_.begin(), modes_.end(), current_);
    if (current_ == nullptr || it == modes_.end()) return 0;
    return static_cast<int32_t>(it - modes_.begin());
}

bool CModeList::SwitchTo(int32_t index) {
    if (index < 0 || index >= GetCount()) return false;
    CModeCommand* next = modes_[static_cast<std::size_t>(index)];
    CModeCommand* previous = current_;
    if (previous != nullptr && !previous->Leave()) return false;
    if (next->Enter()) {
        current_ = next;
        return true;
    }
    // Back to the previous mode's root page; it stays current.
    if (previous != nullptr) previous->Enter();
    return false;
}

void CModeList::LeaveCurrent() {
    if (current_ != nullptr) current_->Leave();
}

}  // namespace navpilot
