#pragma once
// Map matching: each fix becomes a point on a road (the road matcher) or on the guided route (the
// route matcher). Both collect candidate segments near the fix; this base scores them — direction
// of travel, continuity with the previous step's best segment, distance — and keeps the results of
// the last ten steps.
//
// All positions are map units; distances are planar (PointDistance), angles radians. The rounded
// constants of navi_point.h are used exactly, also as the divisors of the reductions.
#include "navpilot/core/navi_point.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace navpilot {

class CMatchCandidate {
public:
    CNaviPoint segmentStart;       // A
    CNaviPoint segmentEnd;         // B
    CNaviPoint matchedPoint;       // the fix projected onto A-B; (0, 0) until the distance step
    int32_t score = 0;             // penalties; lower is better
    int32_t trafficDirection = 0;  // 1: A to B only; 2: B to A only; otherwise both ways
    int32_t reversed = 0;          // 1 when travel runs more than a quarter turn away from A to B
    bool dropped = false;
    int32_t objectIndex = 0;   // the road's index in its map unit (roads); 0 on the route
    int32_t segmentIndex = 0;  // roads: the segment within its road; route: the node it starts at
    int32_t roadType = 0;      // roads only
};

class CMapMatcher {
public:
    virtual ~CMapMatcher() = default;

    // The road matcher's step: Match. Always true.
    bool MatchPosition(const CTrackPoint& fix) { return Match(fix); }
    // Collects, scores and sorts the candidates of one fix, best first. Always true; no candidate
    // left is not a failure (the caller keeps the unmatched position).
    bool Match(const CTrackPoint& fix);

    int32_t GetCandidateCount() const { return static_cast<int32_t>(candidates.size()); }
    // 0 <= i < GetCandidateCount(); 0 is the best.
    const CMatchCandidate& GetCandidate(int32_t i) const { return candidates[static_cast<std::size_t>(i)]; }

    // Ends a step: its candidates join the history (the last ten steps, empty ones too) and the
    // list is emptied, so read the candidates first.
    void UpdateCandidates();
    // The road matcher's end of step.
    void Update() { UpdateCandidates(); }

protected:
    // Fills `candidates` for the fix.
    virtual void CollectCandidates(CTrackPoint fix) = 0;
    // Whether the fix's heading tells the segment (the direction score). Always on roads.
    virtual bool HeadingCounts(const CTrackPoint&) const { return true; }
    // The signed turn (radians, clockwise positive) the road makes between where the car was at the
    // last step and the candidate's segment; 0 when unknown. A one-way candidate then accepts any
    // direction of travel within that turn: a heading measured across a corner points between the
    // two legs. Roads: always 0.
    virtual double TurnBeforeSegment(const CMatchCandidate&) const { return 0; }
    // The heading of the candidate's segment, A to B.
    virtual double SegmentHeading(const CMatchCandidate& c) const { return CalcHeading(c.segmentStart, c.segmentEnd); }
    // Whether the car at `position` has driven off the candidate's segment past one of its ends (more
    // than kPastSegmentEnd along it): it is on the road that goes on from there, or on none. Roads:
    // either end.
    virtual bool PassedBy(const CMatchCandidate& c, CNaviPoint position) const;

    std::deque<std::vector<CMatchCandidate>> history;  // oldest first
    std::vector<CMatchCandidate> candidates;
    // The candidates of the current step that the direction of travel ruled out.
    std::vector<CMatchCandidate> droppedByHeading;

private:
    void DropPassed(const CTrackPoint& fix);
    void ScoreDirection(const CTrackPoint& fix);
    void ScoreRelatedRoad();
    void ScoreDistance(const CTrackPoint& fix);
    void SortByScore();
};

// How far (map units, about 15 m) a car may lie beyond the end of a segment and still be matched on
// it: the segment's end holds it there (the nearest point is its end) while the car drives on. A car
// that rounds a corner stays within it of the corner; one that drives on straight where the road or
// the route turns, or on past a shape point to the segment after it, does not.
inline constexpr double kPastSegmentEnd = 150.0;

// How far along the segment a-b, beyond b, the foot of p lies (map units; negative short of b). For
// a segment of no length, p's distance from it.
double BeyondSegmentEnd(CNaviPoint p, CNaviPoint a, CNaviPoint b);

// The foot of the perpendicular from p to the line through a and b, held within the segment's
// bounding rectangle by its x (by its y on a north-south segment). Coordinates truncate toward zero.
CNaviPoint NearestPointOnSegment(CNaviPoint p, CNaviPoint a, CNaviPoint b);

}  // namespace navpilot
