/*
 * Turns matched positions and changes of the positioning state into guidance events.
 * UpdatePosition compares the match with onRoute: a change may move guideState, while a car that
 * stays on the route goes through StepOnRoute, which measures how far nextWaypoint and
 * nextItemPoint still are. Each step yields one code, 0 for nothing, and PostEvent queues it.
 * SetRoute resets the route-related state these steps share but leaves the positioning state
 * alone.
 */
#include "navpilot/core/route_guide.h"

#include "navpilot/core/guide_route.h"

#include <QCoreApplication>

#include <algorithm>

// Left open by the callers and settled here:
// - A new route starts its announcements afresh: the stage of the old route's section start does
//   not silence the first section start of the new one.
// - Events 7 and 8 pair up: 7 when the fix falls away (state 2 to 1 or 0), 8 when a fix comes back
//   after that; connecting and the first fix say nothing.

namespace navpilot {

// Upper limits are inclusive: 0 and 50 are TurnNow, 50.1 and 300 TurnAhead, 300.1 Far.
SectionStartBand BandOfSectionStart(double g) {
    if (g < 0) return SectionStartBand::Passed;
    if (g <= kTurnNowMetres) return SectionStartBand::TurnNow;
    if (g <= kTurnAheadMetres) return SectionStartBand::TurnAhead;
    return SectionStartBand::Far;
}

void CRouteGuide::SetNotifyWindow(QObject* window, uint32_t message) {
    notifyWindow = window;
    notifyMessage = message;
}

void CRouteGuide::SetRoute(CGuideRoute* newRoute) {
    route = newRoute;
    nextItemPoint = {};
    lastRoutePosition = {};
    nextWaypoint = {};
    turnStage = 0;
    onRoute = false;
    hasRawPosition = false;
    int32_t event = 0;
    // A guided route without a route object counts as no route, although the pointer is kept.
    if (!route || !route->GetRoute()) {
        event = kEventRouteCleared;
        guideState = kGuideNoRoute;
    } else {
        event = kEventRouteSet;
        guideState = kGuideNotStarted;
    }
    PostEvent(event);
}

int32_t CRouteGuide::SetPositioningState(int32_t state) {
    if (state == positioningState) return 0;
    const int32_t old = positioningState;
    positioningState = state;
    int32_t event = 0;
    // From state 2 any change is a loss. The sequence 2, 1, 0, 2 posts event 7, nothing, then
    // event 8, because fixLost outlasts the step from 1 to 0.
    if (old == kPositioningFix) {
        fixLost = true;
        event = kEventPositioningLost;
    } else if (state == kPositioningFix && fixLost) {
        fixLost = false;
        event = kEventPositioningBack;
    }
    PostEvent(event);
    return event;
}

void CRouteGuide::SetRawPosition(CNaviPoint point) {
    rawPosition = point;
    hasRawPosition = true;
}

void CRouteGuide::UpdatePosition(const CNaviPointEx& position, bool matched) {
    int32_t event = 0;
    if (matched) lastRoutePosition = position;
    // The fix that enters the route only changes the state; arrival and turns are looked at from
    // the next matched fix on.
    if (matched != onRoute) {
        if (matched) {
            if (guideState == kGuideNotStarted) {
                event = kEventDrivingStarted;
                guideState = kGuideOnRoute;
            } else if (guideState == kGuideOffRoute) {
                event = kEventBackOnRoute;
                guideState = kGuideOnRoute;
            }
        } else if (guideState == kGuideOnRoute) {
            event = kEventLeftRoute;
            guideState = kGuideOffRoute;
        }
        // Follows the match even when no state changed: leaving after a stopover (state 1) posts
        // nothing, and the next matched fix then posts event 2.
        onRoute = matched;
    } else if (matched) {
        event = StepOnRoute(position);
    }
    PostEvent(event);
}

// With 100 m remaining and a 70 m leg off the road, 100 - 70 - 18 leaves 12 m to go; at 88 m
// remaining the car has arrived. A negative leg counts as 0.
double MetresToArrival(double remaining, double offRoadLeg) {
    return remaining - std::max(offRoadLeg, 0.0) - kArrivalMetres;
}

double OffRoadLegMetres(const CGuideRoute& route, const CNaviPointEx& point) {
    if (point.nodeIndex < 1 || point.nodeDistance != 0) return 0.0;
    const CNaviPointEx before = route.GetNodeRecord(point.nodeIndex - 1);
    const int32_t kind = route.ClassifyNode(before);
    if (kind == kNodeStart || kind == kNodeStopover) return 0.0;
    // The target comes first and the place it is measured from second, as in StepOnRoute, where
    // the result is negative once the target is passed.
    return route.GetMetresBetween(point, before);
}

// Arrival first; turns are looked at only while the next route point is not reached.
int32_t CRouteGuide::StepOnRoute(const CNaviPointEx& position) {
    if (MetresToArrival(route->GetMetresBetween(nextWaypoint, position), OffRoadLegMetres(*route, nextWaypoint)) <= 0) {
        switch (route->ClassifyNode(nextWaypoint)) {
        case kNodeStopover:
            guideState = kGuideNotStarted;
            return kEventStopoverReached;
        case kNodeGoal:
            guideState = kGuideEnded;
            return kEventGoalReached;
        default:
            // Within arrival distance the step ends here even without an event, so no turn is
            // announced.
            return 0;
        }
    }
    const SectionStartBand band = BandOfSectionStart(route->GetMetresBetween(nextItemPoint, position));
    if (band == SectionStartBand::Passed) {
        // The stage belongs to the section start just passed; keeping it would silence the next
        // one.
        turnStage = 0;
        return kEventPointPassed;
    }
    const bool now = band == SectionStartBand::TurnNow;
    // At 280 m the first text is posted and the stage becomes 1; at 200 m nothing; at 45 m the
    // turn itself, stage 2; at 30 m nothing. A turn first seen at 40 m goes straight to stage 2.
    if ((now && turnStage <= 1) || (band == SectionStartBand::TurnAhead && turnStage <= 0)) {
        switch (route->ClassifyNode(nextItemPoint)) {
        case kNodeLeftTurn:
            turnStage = now ? 2 : 1;
            return now ? kEventLeftTurnNow : kEventLeftTurnAhead;
        case kNodeRightTurn:
            turnStage = now ? 2 : 1;
            return now ? kEventRightTurnNow : kEventRightTurnAhead;
        default:
            return 0;
        }
    }
    return 0;
}

void CRouteGuide::PostEvent(int32_t code) {
    if (code == 0 || !notifyWindow) return;
    // Qt's event queue owns the event and deletes it after delivery, so it must come from new.
    QCoreApplication::postEvent(notifyWindow.data(), new GuidanceEvent(notifyMessage, code));
}

}  // namespace navpilot
