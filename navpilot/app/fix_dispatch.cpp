// The frame controller's side of a fix: the core's pipeline takes it through the track logs, the
// filter, the matchers and guidance; the controller moves the vehicle mark, and follows, updates
// the page and redraws at most once per kVehicleRefreshInterval; its answer to guidance events.
#include "navpilot/app/frame_controller.h"

#include "navpilot/core/fix_pipeline.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "platform/framework/clock.h"
#include "platform/ui/test_report.h"

#include <string>

namespace navpilot {

void CFrameController::DispatchFix(const CTrackPoint& fix) {
    OnGpsFix(fix);
    UpdateVehicle();
}

bool CFrameController::OnGpsFix(const CTrackPoint& fix) {
    if (!fixPipeline_ || !dataObjects_) return true;
    FixSettings settings;
    settings.matching = dataObjects_->naviSettings.matching;
    settings.writeFilteredTrack = writeFilteredTrack_;
    settings.writeEveryPosition = writeEveryPosition_;
    fixPipeline_->Process(fix, settings);
    return true;
}

void CFrameController::OnGpsNoFix() {
    if (fixPipeline_) fixPipeline_->NoFix();
}

const CNaviPointEx& CFrameController::GetNextWaypoint() const {
    static const CNaviPointEx kNone;
    return fixPipeline_ ? fixPipeline_->NextWaypoint() : kNone;
}

const CNaviPointEx& CFrameController::GetNextItemPoint() const {
    static const CNaviPointEx kNone;
    return fixPipeline_ ? fixPipeline_->NextItemPoint() : kNone;
}

void CFrameController::UpdateVehicle() {
    if (!fixPipeline_ || !vehicleOverlay_) return;
    const std::optional<CTrackPoint> position = fixPipeline_->VehiclePosition();
    if (position) {
        vehicleOverlay_->SetPosition(*position);
        if (ui::testReportAsked())
            ui::reportTestEvent(std::string(kEventVehicle) + " " + std::to_string(position->x) + " " +
                                std::to_string(position->y));
    }
    const uint32_t now = framework::tickCount();
    // Unsigned difference: the counter's wrap every 49.7 days changes nothing.
    if (static_cast<uint32_t>(now - lastRefreshTime_) <= kVehicleRefreshInterval) return;
    if (position) mapPane_.FollowVehicle(*position, dataObjects_->naviSettings.centering);
    pageManager_->UpdateCurrentPage();
    lastRefreshTime_ = now;
    mapPane_.Refresh();
}

void CFrameController::ShowGuideState() {
    if (!routeGuide_ || !guideMessage_) return;
    // The first fix after a start posts no event: without this the line would keep the state of
    // the start, when there was no fix yet, until the car reaches the route.
    const int32_t state = routeGuide_->GetShownState();
    if (state != shownGuideState_) guideMessage_->SetState(state);
    shownGuideState_ = state;
}

void CFrameController::ShowPositioningChange(int32_t posted) {
    if (posted == 0 || !routeGuide_ || !guideMessage_) {
        ShowGuideState();
        return;
    }
    shownGuideState_ = routeGuide_->GetShownState();
    guideMessage_->SetState(shownGuideState_);
    guideMessage_->ShowEvent(posted);
}

void CFrameController::OnGuidanceEvent(int32_t code) {
    if (!fixPipeline_) return;
    fixPipeline_->OnGuidanceEvent(code);
    // The simulated vehicle heads for the waypoint guidance heads for.
    if (code == kEventStopoverReached || code == kEventGoalReached) simulationTarget_ = fixPipeline_->NextWaypoint();
    shownGuideState_ = routeGuide_->GetShownState();
    if (ui::testReportAsked()) reportGuidance(code);
    if (pageManager_) pageManager_->UpdateCurrentPage();
}

// For the tests that drive the program: "guidance <code> <text shown>", and for a route set, where
// its goal is, what the goal is called and how long the route is:
//   guidance 1 goal=<x>,<y> name=<name> metres=<m> ...
void CFrameController::reportGuidance(int32_t code) {
    std::string line = "guidance " + std::to_string(code);
    try {
        if (code == kEventRouteSet && guideRoute_ && guideRoute_->GetRoute()) {
            const CGuideRoute& route = *guideRoute_;
            const int32_t sections = route.GetSectionCount();
            const CNaviPointEx goal = route.GetWaypoint(route.GetWaypointCount() - 1);
            line += " goal=" + std::to_string(goal.x) + "," + std::to_string(goal.y) +
                    " name=" + (sections > 0 ? route.GetSectionName(sections - 1) : std::string()) +
                    " metres=" + std::to_string(static_cast<int64_t>(route.GetMetresAt(goal)));
        }
    } catch (const std::exception&) {
        // A route that cannot be read is reported by its code alone.
    }
    ui::reportTestEvent(line + " " + guideMessage_->GetText());
}

}  // namespace navpilot
