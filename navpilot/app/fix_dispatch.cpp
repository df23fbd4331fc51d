// The road of a fix through the frame controller: track logs, filter, road and route matching,
// guidance, the vehicle mark, and the controller's answer to guidance events.
#include "navpilot/app/frame_controller.h"

#include "navpilot/app/nav_core_calls.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "platform/framework/clock.h"
#include "platform/ui/test_report.h"

namespace navpilot {

void CFrameController::DispatchFix(const CTrackPoint& fix) {
    OnGpsFix(fix);
    UpdateVehicle();
}

bool CFrameController::OnGpsFix(const CTrackPoint& fix) {
    if (!rawTrack_ || !dataObjects_) return true;
    rawTrack_->AddPoint(fix);
    CTrackPoint current = fix;
    if (dataObjects_->naviSettings.matching) {
        CTrackPoint filtered = fix;
        if (core().Process(*positionFilter_, fix, filtered)) {
            if (writeFilteredTrack_) filteredTrack_->AddPoint(filtered);
            MatchToRoad(filtered, current);
            CTrackPoint onRoute;
            MatchToRoute(current, onRoute);
            currentTrack_->AddPoint(current);
        } else {
            if (IsStanding(fix)) {
                // Guidance still learns where a standing car is on the route: it may have stopped
                // at its goal.
                CTrackPoint onRoute;
                MatchToRoute(fix, onRoute);
            }
            if (drivenTrack_->GetCount() > 0) {
                // The vehicle stays where it was last drawn; guidance hears that position again.
                drivenTrack_->GetPoint(current, 0);
            } else {
                currentTrack_->AddPoint(current);
            }
        }
    } else {
        CTrackPoint onRoute;
        MatchToRoute(fix, onRoute);
        currentTrack_->AddPoint(current);
    }
    core().SetRawPosition(*routeGuide_, current);

    bool addToDriven = writeEveryPosition_ || drivenTrack_->GetCount() == 0;
    if (!addToDriven) {
        CTrackPoint newest;
        drivenTrack_->GetPoint(newest, 0);
        addToDriven = static_cast<int64_t>(PointDistance(current, newest)) > kDrivenTrackSpacing;
    }
    if (addToDriven) drivenTrack_->AddPoint(current);
    return true;
}

bool CFrameController::MatchToRoad(const CTrackPoint& fix, CTrackPoint& out) {
    out = fix;
    core().MatchPosition(*roadMatcher_, fix);
    const bool found = core().GetCandidateCount(*roadMatcher_) > 0;
    if (found) {
        const CNaviPoint road = core().GetRoadPosition(*roadMatcher_, 0);
        out.x = road.x;
        out.y = road.y;
    }
    core().Update(*roadMatcher_);
    return found;
}

bool CFrameController::MatchToRoute(const CTrackPoint& fix, CTrackPoint& out) {
    out = fix;
    core().MatchOnRoute(*routeMatcher_, fix);
    const bool found = core().GetCandidateCount(*routeMatcher_) > 0;
    if (found) {
        const CNaviPointEx position = core().GetCandidatePosition(*routeMatcher_, 0);
        core().SetMatchedRecord(*routeMatcher_, position);
        core().UpdatePosition(*routeGuide_, position, true);
        out.x = position.x;
        out.y = position.y;
    } else {
        core().UpdatePosition(*routeGuide_, CNaviPointEx(), false);
    }
    core().UpdateCandidates(*routeMatcher_);
    return found;
}

void CFrameController::UpdateVehicle() {
    if (!currentTrack_ || !vehicleOverlay_) return;
    const bool hasPosition = currentTrack_->GetCount() > 0;
    CTrackPoint position;
    if (hasPosition) {
        currentTrack_->GetPoint(position, 0);
        vehicleOverlay_->SetPosition(position);
    }
    const uint32_t now = framework::tickCount();
    // Unsigned difference: the counter's wrap every 49.7 days changes nothing.
    if (static_cast<uint32_t>(now - lastRefreshTime_) <= kVehicleRefreshInterval) return;
    if (hasPosition) mapPane_.FollowVehicle(position, dataObjects_->naviSettings.centering);
    pageManager_->UpdateCurrentPage();
    lastRefreshTime_ = now;
    mapPane_.Refresh();
}

void CFrameController::ShowGuideState() {
    if (!routeGuide_ || !guideMessage_) return;
    // The first fix after a start posts no event: without this the line would keep the state of
    // the start, when there was no fix yet, until the car reaches the route.
    const int32_t state = core().GetShownState(*routeGuide_);
    if (state != shownGuideState_) core().SetState(*guideMessage_, state);
    shownGuideState_ = state;
}

void CFrameController::OnGuidanceEvent(int32_t code) {
    if (!routeGuide_ || !guideMessage_) return;
    const CGuideRoute& route = *guideRoute_;
    // An event posted before the route was cleared may arrive after it: without a route there is
    // no waypoint or point to move on to.
    const bool hasRoute = route.GetRoute() != nullptr;
    switch (code) {
    case kEventRouteSet:
        nextWaypoint_ = hasRoute ? route.GetWaypoint(1) : CNaviPointEx();
        nextItemPoint_ = hasRoute ? route.GetNextItemPoint(CNaviPointEx()) : CNaviPointEx();
        core().SetNextWaypoint(*routeGuide_, nextWaypoint_);
        core().SetNextItemPoint(*routeGuide_, nextItemPoint_);
        core().SetMatchedRecord(*routeMatcher_, hasRoute ? route.GetWaypoint(0) : CNaviPointEx());
        core().SetLimitRecord(*routeMatcher_, nextWaypoint_);
        break;
    case kEventStopoverReached:
        nextWaypoint_ = hasRoute ? route.GetNextWaypoint(nextWaypoint_) : CNaviPointEx();
        simulationTarget_ = nextWaypoint_;
        core().SetNextWaypoint(*routeGuide_, nextWaypoint_);
        core().SetLimitRecord(*routeMatcher_, nextWaypoint_);
        break;
    case kEventGoalReached:
        nextWaypoint_ = CNaviPointEx();
        simulationTarget_ = nextWaypoint_;
        break;
    case kEventRouteCleared:
        nextWaypoint_ = CNaviPointEx();
        nextItemPoint_ = CNaviPointEx();
        core().SetNextWaypoint(*routeGuide_, nextWaypoint_);
        core().SetNextItemPoint(*routeGuide_, nextItemPoint_);
        core().SetLimitRecord(*routeMatcher_, nextWaypoint_);
        break;
    case kEventPointPassed:
        nextItemPoint_ = hasRoute ? route.GetNextItemPoint(nextItemPoint_) : CNaviPointEx();
        core().SetNextItemPoint(*routeGuide_, nextItemPoint_);
        break;
    default:
        break;
    }
    shownGuideState_ = core().GetShownState(*routeGuide_);
    core().SetState(*guideMessage_, shownGuideState_);
    core().ShowEvent(*guideMessage_, code);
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
