#include "navpilot/core/route_matcher.h"

#include "navpilot/core/position_filter.h"
#include "navpilot/core/route_node_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace navpilot {

namespace {

constexpr int32_t kPerNodeAlong = 1000;    // each start node further along the route
constexpr int32_t kBehindMatched = 10000;  // a segment wholly at or behind the last match
// How much farther than the car moved a node it turned at may lie from its last match: a car
// rounds a corner (about 25 m) rather than touching its node.
constexpr double kCornerCut = 250.0;
// A car on the route whose measured heading fits no segment is still on it while it lies this
// close to one (about 20 m): over a short step the receiver's noise turns the heading far more than
// the car turned.
constexpr double kOnRouteDistance = 200.0;
constexpr int32_t kQuarterTurnPenalty = 500;
// A standing car is matched by its place alone, and only this close to the route (about 30 m): the
// receiver's noise scatters a standing fix a few metres, while a car parked in a side street off the
// route lies farther, and a heading that could tell them apart it has none.
constexpr double kStandingReach = 300.0;

}  // namespace

bool CRouteMatcher::HeadingCounts(const CTrackPoint& fix) const { return !IsStanding(fix); }

bool CRouteMatcher::SetGuideRoute(CGuideRoute* route) {
    guideRoute = route;
    return true;
}

void CRouteMatcher::SetLimitRecord(const CNaviPointEx& record) {
    limitRecord = record;
    windowRoute = guideRoute ? guideRoute->GetRoute() : nullptr;
}

bool CRouteMatcher::MatchOnRoute(const CTrackPoint& fix) {
    stepStanding = !HeadingCounts(fix);
    Match(fix);
    if (stepStanding)
        std::erase_if(candidates,
                      [&](const CMatchCandidate& c) { return PointDistance(c.matchedPoint, fix) > kStandingReach; });
    if (candidates.empty()) KeepOnRouteByPlace(fix);
    ScoreOnRoute();
    return true;
}

void CRouteMatcher::KeepOnRouteByPlace(const CTrackPoint& fix) {
    if (history.empty() || history.back().empty() || droppedByHeading.empty()) return;
    const int32_t d0 = guideRoute->GetDistanceAt(matchedRecord);
    const CMatchCandidate* best = nullptr;
    double nearest = 0;
    for (const CMatchCandidate& c : droppedByHeading) {
        // Noise turns a heading, it does not turn it round: a car heading more than a quarter turn
        // away from the segment (its direction penalty above 500) has left it. Nor a segment the
        // car has already driven past.
        if (c.score > kQuarterTurnPenalty) continue;
        // A cut of no length is a point (the route point ahead, or a node): no road to be on.
        if (c.segmentStart.x == c.segmentEnd.x && c.segmentStart.y == c.segmentEnd.y) continue;
        const int32_t d2 = guideRoute->GetDistanceAt(guideRoute->GetNodeRecord(c.segmentIndex + 1));
        if (d2 <= d0) continue;
        const double away = PointDistance(NearestPointOnSegment(fix, c.segmentStart, c.segmentEnd), fix);
        if (away > kOnRouteDistance || (best && away >= nearest)) continue;
        best = &c;
        nearest = away;
    }
    if (!best) return;
    CMatchCandidate kept = *best;
    kept.dropped = false;
    kept.matchedPoint = NearestPointOnSegment(fix, kept.segmentStart, kept.segmentEnd);
    kept.score = static_cast<int32_t>(kept.score + nearest + 1000.0);
    candidates.push_back(kept);
}

void CRouteMatcher::CollectCandidates(CTrackPoint fix) {
    candidates.clear();
    segmentStarts.clear();
    segmentHeadings.clear();
    stepPosition = fix;
    if (!guideRoute) return;
    corebag::IObjectCollection2* route = guideRoute->GetRoute();
    if (!route || route != windowRoute.get()) return;
    CRouteNodeIterator nodes{com::Ptr<corebag::IObjectCollection>(route)};
    nodes.Next();
    CNaviPoint a, b;
    int32_t index = 0;
    while (nodes.Next(&a, &b, &index)) {
        if (index >= 1 && static_cast<std::size_t>(index - 1) == segmentStarts.size()) {
            segmentStarts.push_back(a);
            segmentHeadings.push_back(a.x == b.x && a.y == b.y ? std::nan("") : CalcHeading(a, b));
        }
        // A segment of no length joins two sections at their common node: the segments either side
        // hold that point, and it has no heading of its own to match a car's.
        if (a.x == b.x && a.y == b.y) continue;
        if (!SegmentNearPosition(a, b, fix)) continue;
        if (!CGuideRoute::ClipSegment(matchedRecord, limitRecord, a, b, index - 1)) continue;
        CMatchCandidate c;
        c.segmentStart = a;
        c.segmentEnd = b;
        c.trafficDirection = 1;
        c.segmentIndex = index - 1;
        candidates.push_back(c);
    }
}

double CRouteMatcher::SegmentHeading(const CMatchCandidate& candidate) const {
    const int32_t k = candidate.segmentIndex;
    const CNaviPoint a = candidate.segmentStart, b = candidate.segmentEnd;
    // (Cut at the window's end too, the segment ends at the route point ahead: a car there has
    // arrived, and one beyond it is not on the route.)
    const bool cutToNothing = a.x == b.x && a.y == b.y && !(b.x == limitRecord.x && b.y == limitRecord.y);
    if (cutToNothing && k >= 0 && k < static_cast<int32_t>(segmentHeadings.size()) &&
        !std::isnan(segmentHeadings[static_cast<std::size_t>(k)]))
        return segmentHeadings[static_cast<std::size_t>(k)];
    return CMapMatcher::SegmentHeading(candidate);
}

bool CRouteMatcher::PassedBy(const CMatchCandidate& candidate, CNaviPoint position) const {
    if (stepStanding) return false;
    const CNaviPoint a = candidate.segmentStart, b = candidate.segmentEnd;
    const bool toPointAhead = b.x == limitRecord.x && b.y == limitRecord.y;
    if (!toPointAhead && BeyondSegmentEnd(position, a, b) > kPastSegmentEnd) return true;
    // Short of the start of a segment ahead of the one last matched: the car is still on an earlier
    // one (or on none), however well the heading fits; taken for it, the window's start would jump
    // ahead of the car.
    return candidate.segmentIndex > matchedRecord.nodeIndex && BeyondSegmentEnd(position, b, a) > kPastSegmentEnd;
}

double CRouteMatcher::TurnBeforeSegment(const CMatchCandidate& candidate) const {
    if (history.empty() || history.back().empty()) return 0;
    const int32_t m = matchedRecord.nodeIndex, k = candidate.segmentIndex;
    const auto count = static_cast<int32_t>(segmentHeadings.size());
    if (m < 0 || k <= m || k >= count) return 0;
    // The heading where the car was last matched: its segment's, or the last one before it with a
    // length.
    int32_t j = m;
    while (j >= 0 && std::isnan(segmentHeadings[static_cast<std::size_t>(j)])) --j;
    if (j < 0) return 0;
    double heading = segmentHeadings[static_cast<std::size_t>(j)];
    // Only for a car that has come round: nearer the candidate than the rest of the segment it was
    // last matched on (a car still short of the corner with a heading bent by noise is not).
    if (m + 1 < count) {
        const CNaviPoint rest = segmentStarts[static_cast<std::size_t>(m + 1)];
        const CNaviPoint stayed = NearestPointOnSegment(stepPosition, matchedRecord, rest);
        const CNaviPoint moved = NearestPointOnSegment(stepPosition, candidate.segmentStart, candidate.segmentEnd);
        if (PointDistance(moved, stepPosition) >= PointDistance(stayed, stepPosition)) return 0;
    }
    // A car rounding a corner cuts it by a few metres; one farther from the road it turns into has
    // driven on past the corner (straight on where the route turns), whatever its heading.
    if (PointDistance(NearestPointOnSegment(stepPosition, candidate.segmentStart, candidate.segmentEnd), stepPosition) >
        kOnRouteDistance)
        return 0;
    const double reach = PointDistance(matchedRecord, stepPosition) + kCornerCut;
    double turn = 0;
    for (int32_t i = m + 1; i <= k; ++i) {
        if (PointDistance(matchedRecord, segmentStarts[static_cast<std::size_t>(i)]) > reach) return 0;
        const double next = segmentHeadings[static_cast<std::size_t>(i)];
        if (std::isnan(next)) continue;
        double d = next - heading;
        if (d > kPi) d -= kTwoPi;
        if (d <= -kPi) d += kTwoPi;
        turn += d;
        heading = next;
    }
    // A route that turns round within one step tells nothing of the way it was driven.
    return std::fabs(turn) < kPi ? turn : 0;
}

void CRouteMatcher::ScoreOnRoute() {
    if (candidates.empty()) return;
    const int32_t d0 = guideRoute->GetDistanceAt(matchedRecord);
    for (CMatchCandidate& c : candidates) {
        const int32_t k = c.segmentIndex;
        c.score += k * kPerNodeAlong;
        const int32_t d1 = guideRoute->GetDistanceAt(guideRoute->GetNodeRecord(k));
        const int32_t d2 = guideRoute->GetDistanceAt(guideRoute->GetNodeRecord(k + 1));
        if (d1 < d0 && d2 <= d0) c.score += kBehindMatched;
    }
    // Stable like the base's sort, so that a replay repeats.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CMatchCandidate& x, const CMatchCandidate& y) { return x.score < y.score; });
}

CNaviPointEx CRouteMatcher::GetCandidatePosition(const CMatchCandidate& candidate) const {
    int32_t distance = 0;
    tripobj::ROUTENODE node;
    if (guideRoute && guideRoute->GetNode(candidate.segmentIndex, node))
        distance = static_cast<int32_t>(PointDistance(PointOf(node), candidate.matchedPoint));
    return {candidate.matchedPoint, candidate.segmentIndex, distance};
}

}  // namespace navpilot
