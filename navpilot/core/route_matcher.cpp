#include "navpilot/core/route_matcher.h"

#include "navpilot/core/position_filter.h"
#include "navpilot/core/route_node_iterator.h"

#include <algorithm>
#include <cstdint>

namespace navpilot {

namespace {

constexpr int32_t kPerNodeAlong = 1000;  // each start node further along the route
constexpr int32_t kBehindMatched = 10000;  // a segment wholly at or behind the last match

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
    Match(fix);
    ScoreOnRoute();
    return true;
}

void CRouteMatcher::CollectCandidates(CTrackPoint fix) {
    candidates.clear();
    if (!guideRoute) return;
    corebag::IObjectCollection2* route = guideRoute->GetRoute();
    if (!route || route != windowRoute.get()) return;
    CRouteNodeIterator nodes{com::Ptr<corebag::IObjectCollection>(route)};
    nodes.Next();
    CNaviPoint a, b;
    int32_t index = 0;
    while (nodes.Next(&a, &b, &index)) {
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
