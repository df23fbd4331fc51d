#include "navpilot/core/fix_pipeline.h"

#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/track_log.h"

namespace navpilot {

namespace {

// The section start guidance heads for when driving starts from a route point: the route's start,
// or a stopover just reached. A route point is joined to the road by a section or two that start
// within a few metres of it, or of the road's end where a car stops for a stopover off the road (the
// way back onto the road starts there): a car standing there has passed none of them, though the
// receiver's noise places it beyond them as often as not. Such plain points within the reach of
// arrival are taken as passed without a word; a turn, a stopover or the goal is never passed over.
CNaviPointEx FirstItemPointAhead(const CGuideRoute& route, const CNaviPointEx& start) {
    const bool offRoad = OffRoadLegMetres(route, start) > 0;
    const CNaviPointEx roadEnd = offRoad ? route.GetNodeRecord(start.nodeIndex - 1) : start;
    const auto whereTheCarStands = [&](const CNaviPointEx& item) {
        return route.GetMetresBetween(item, start) <= kArrivalMetres ||
               (offRoad && MetreDistance(item, roadEnd) <= kArrivalMetres);
    };
    CNaviPointEx item = route.GetNextItemPoint(start);
    while (route.ClassifyNode(item) == kNodeNothing && whereTheCarStands(item)) {
        const CNaviPointEx next = route.GetNextItemPoint(item);
        if (next.nodeIndex <= item.nodeIndex) break;  // the route's last section
        item = next;
    }
    return item;
}

}  // namespace

FixOutcome CFixPipeline::Process(const CTrackPoint& fix, const FixSettings& settings) {
    FixOutcome outcome;
    outcome.filtered = fix;
    o_.rawTrack.AddPoint(fix);
    CTrackPoint current = fix;
    if (!settings.matching) {
        MatchToRoute(fix, outcome);
        o_.currentTrack.AddPoint(current);
        outcome.currentAdded = true;
    } else if (CTrackPoint filtered = fix; o_.filter.Process(fix, filtered)) {
        outcome.filter = FixOutcome::Filter::Passed;
        outcome.filtered = filtered;
        if (settings.writeFilteredTrack) o_.filteredTrack.AddPoint(filtered);
        MatchToRoad(filtered, outcome, current);
        MatchToRoute(current, outcome);
        o_.currentTrack.AddPoint(current);
        outcome.currentAdded = true;
    } else {
        outcome.filter = FixOutcome::Filter::Dropped;
        // Guidance still learns where a standing car is on the route: it may have stopped at its
        // goal.
        if (IsStanding(fix)) MatchToRoute(fix, outcome);
        if (o_.currentTrack.GetCount() > 0) {
            // The vehicle stays where its mark was last put, and guidance hears that position again
            // (a route from the car starts there). Not the driven track's newest point: that one is
            // kept only every 100 m or so and may lie far behind the car.
            o_.currentTrack.GetPoint(current, 0);
        } else if (o_.drivenTrack.GetCount() > 0) {
            o_.drivenTrack.GetPoint(current, 0);
        } else {
            o_.currentTrack.AddPoint(current);
            outcome.currentAdded = true;
        }
    }
    o_.guide.SetRawPosition(current);
    outcome.current = current;

    bool addToDriven = settings.writeEveryPosition || o_.drivenTrack.GetCount() == 0;
    if (!addToDriven) {
        CTrackPoint newest;
        o_.drivenTrack.GetPoint(newest, 0);
        addToDriven = static_cast<int64_t>(PointDistance(current, newest)) > kDrivenTrackSpacing;
    }
    if (addToDriven) o_.drivenTrack.AddPoint(current);
    outcome.drivenAdded = addToDriven;
    return outcome;
}

void CFixPipeline::NoFix() { o_.filter.RequestReset(); }

void CFixPipeline::MatchToRoad(const CTrackPoint& fix, FixOutcome& outcome, CTrackPoint& out) {
    out = fix;
    o_.roadMatcher.MatchPosition(fix);
    outcome.roadCandidates = o_.roadMatcher.GetCandidateCount();
    if (outcome.roadCandidates > 0) {
        outcome.road = o_.roadMatcher.GetCandidate(0);
        out.x = outcome.road->matchedPoint.x;
        out.y = outcome.road->matchedPoint.y;
    }
    o_.roadMatcher.Update();
}

void CFixPipeline::MatchToRoute(const CTrackPoint& fix, FixOutcome& outcome) {
    CRouteMatcher& matcher = o_.routeMatcher;
    matcher.MatchOnRoute(fix);
    if (matcher.GetCandidateCount() > 0) {
        const CNaviPointEx position = matcher.GetCandidatePosition(matcher.GetCandidate(0));
        matcher.SetMatchedRecord(position);
        o_.guide.UpdatePosition(position, true);
        outcome.route = FixOutcome::Route::On;
        outcome.onRoute = position;
    } else {
        o_.guide.UpdatePosition(CNaviPointEx(), false);
        outcome.route = FixOutcome::Route::Off;
    }
    matcher.UpdateCandidates();
}

void CFixPipeline::OnGuidanceEvent(int32_t code) {
    const CGuideRoute& route = o_.guidedRoute;
    // An event posted before the route was cleared may arrive after it: without a route there is
    // no waypoint or point to move on to.
    const bool hasRoute = route.GetRoute() != nullptr;
    switch (code) {
    case kEventRouteSet:
        nextWaypoint_ = hasRoute ? route.GetWaypoint(1) : CNaviPointEx();
        nextItemPoint_ = hasRoute ? FirstItemPointAhead(route, route.GetWaypoint(0)) : CNaviPointEx();
        o_.guide.SetNextWaypoint(nextWaypoint_);
        o_.guide.SetNextItemPoint(nextItemPoint_);
        o_.routeMatcher.SetMatchedRecord(hasRoute ? route.GetWaypoint(0) : CNaviPointEx());
        o_.routeMatcher.SetLimitRecord(nextWaypoint_);
        break;
    case kEventStopoverReached:
        // Reached is said instead of passed: the sections up to the stopover, and those that start
        // where it lies, are behind a car standing there.
        if (hasRoute) {
            const CNaviPointEx ahead = FirstItemPointAhead(route, nextWaypoint_);
            if (ahead.nodeIndex > nextItemPoint_.nodeIndex) {
                nextItemPoint_ = ahead;
                o_.guide.SetNextItemPoint(nextItemPoint_);
            }
        }
        nextWaypoint_ = hasRoute ? route.GetNextWaypoint(nextWaypoint_) : CNaviPointEx();
        o_.guide.SetNextWaypoint(nextWaypoint_);
        o_.routeMatcher.SetLimitRecord(nextWaypoint_);
        break;
    case kEventGoalReached:
        // Only this copy: guidance keeps the goal as its target, so the goal's text stays while
        // the car stands there.
        nextWaypoint_ = CNaviPointEx();
        break;
    case kEventRouteCleared:
        nextWaypoint_ = CNaviPointEx();
        nextItemPoint_ = CNaviPointEx();
        o_.guide.SetNextWaypoint(nextWaypoint_);
        o_.guide.SetNextItemPoint(nextItemPoint_);
        o_.routeMatcher.SetLimitRecord(nextWaypoint_);
        break;
    case kEventPointPassed:
        nextItemPoint_ = hasRoute ? route.GetNextItemPoint(nextItemPoint_) : CNaviPointEx();
        o_.guide.SetNextItemPoint(nextItemPoint_);
        break;
    default:
        break;
    }
    o_.message.SetState(o_.guide.GetShownState());
    o_.message.ShowEvent(code);
}

std::optional<CTrackPoint> CFixPipeline::VehiclePosition() const {
    if (o_.currentTrack.GetCount() == 0) return std::nullopt;
    CTrackPoint position;
    o_.currentTrack.GetPoint(position, 0);
    return position;
}

}  // namespace navpilot
