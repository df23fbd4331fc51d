#pragma once
// The route matcher: matches each fix against the segments of the route under guidance instead of
// the road network, inside a window that runs from the last matched position on the route to the
// next route point, and turns the best candidate into a position on the route for guidance.
//
// Candidates are the route's segments near the fix (a square of kRouteSearchBox either way), cut
// to the window; segmentIndex is the global index of the node the segment begins at. Besides the
// scores of CMapMatcher, each candidate costs 1000 per node further along the route, and 10000
// when it lies wholly at or behind the last matched position, so the match moves forward.
//
// The window belongs to the route object it was set for: until SetLimitRecord has been called
// while the guided route holds its current route object (the frame does it on guidance event 1),
// there are no candidates, so a fix between setting a new route and that event is never placed on
// the new route by an old route's window.
//
// GUI thread only. Failed calls of the route's interfaces throw com::OleException; the frame's fix
// handler catches it.
#include "navpilot/core/guide_route.h"
#include "navpilot/core/map_matcher.h"
#include "platform/com/unknown.h"

#include <vector>

namespace navpilot {

class CRouteMatcher : public CMapMatcher {
protected:
    // A standing car's heading is the receiver's noise (or the way it last drove, on a leg it has
    // just joined by a new route): on the route it tells nothing, and a standing car is matched by
    // its place alone. Otherwise the car at its goal, or at the start of a route made where it
    // stands, would flicker off the route with each heading.
    bool HeadingCounts(const CTrackPoint& fix) const override;
    // Since a step that found the car on the route: the turns the route makes from the last
    // matched position to the candidate's segment, through the nodes within the car's reach (not
    // much farther from the last match than the fix is). Fixes a second or more apart straddle a
    // corner, and the heading between them points between its two legs; so does the heading of a
    // car rounding it.
    double TurnBeforeSegment(const CMatchCandidate& candidate) const override;
    // A segment the window cut down to its end (the last match lay there) keeps the heading of the
    // route's segment: a cut of no length has none of its own.
    double SegmentHeading(const CMatchCandidate& candidate) const override;
    // Past the far end of a route segment, except the route point ahead (a car that overshoots it has
    // still arrived), or short of the start of a segment beyond the last matched one (a car short of
    // the window's start has not left the route for it). Never for a standing car: how far it lies
    // past one segment or short of the next tells where a moving car went, while a standing car is
    // matched by its place within kStandingReach. A car parked a few metres behind the start of a
    // route made from its mark (which lags the car by up to the filter's 25 m step) is on the route.
    bool PassedBy(const CMatchCandidate& candidate, CNaviPoint position) const override;

public:
    CRouteMatcher() = default;
    CRouteMatcher(const CRouteMatcher&) = delete;
    CRouteMatcher& operator=(const CRouteMatcher&) = delete;

    // Borrows the frame's guided route. Always true.
    bool SetGuideRoute(CGuideRoute* route);
    void Shutdown() {}

    // The window's start: the last matched position on the route.
    void SetMatchedRecord(const CNaviPointEx& record) { matchedRecord = record; }
    const CNaviPointEx& GetMatchedRecord() const { return matchedRecord; }
    // The window's end (the next route point ahead), for the route object the guided route holds now.
    void SetLimitRecord(const CNaviPointEx& record);

    // Match with the route's segments as candidates, then the route-order score. Always true; no
    // candidate is not a failure.
    bool MatchOnRoute(const CTrackPoint& fix);
    // The candidate's place on the route: its matched point, the node its segment begins at and the
    // planar distance from that node (truncated; 0 when the node is not on the route).
    CNaviPointEx GetCandidatePosition(const CMatchCandidate& candidate) const;

protected:
    void CollectCandidates(CTrackPoint fix) override;

private:
    // After a step that found the car on the route, when the direction of travel ruled out every
    // candidate: the nearest one ahead of the last match that lies within kOnRouteDistance of the
    // fix is kept. Leaving the route is then told by the car's place (a wrong turn, a turn round
    // takes it away from the route within a step or two), not by one noisy heading.
    void KeepOnRouteByPlace(const CTrackPoint& fix);
    void ScoreOnRoute();

    CGuideRoute* guideRoute = nullptr;
    CNaviPointEx matchedRecord;
    CNaviPointEx limitRecord;
    // Of the step's walk: each route segment's start node and heading (NaN for a segment of no
    // length), by the global index of the node it starts at; and the fix.
    std::vector<CNaviPoint> segmentStarts;
    std::vector<double> segmentHeadings;
    CNaviPoint stepPosition;
    bool stepStanding = false;  // the step's fix is a standing car's
    // The route object the window was set for, held so that a new object at the same address is
    // never taken for it.
    com::Ptr<corebag::IObjectCollection2> windowRoute;
};

}  // namespace navpilot
