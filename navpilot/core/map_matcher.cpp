#include "navpilot/core/map_matcher.h"

#include <algorithm>
#include <cmath>

namespace navpilot {

namespace {

constexpr std::size_t kHistorySteps = 10;
constexpr int32_t kMaxDirectionPenalty = 150;
constexpr int32_t kUnrelatedPenalty = 1000;
constexpr double kDistanceBase = 1000.0;
constexpr int32_t kSameNode = 2;  // map units either way

// One correction into (-π, π].
double normalised(double d) {
    if (d > kPi) return d - kTwoPi;
    if (d <= -kPi) return d + kTwoPi;
    return d;
}

bool near(CNaviPoint p, CNaviPoint centre) {
    return p.x >= centre.x - kSameNode && p.x <= centre.x + kSameNode && p.y >= centre.y - kSameNode &&
           p.y <= centre.y + kSameNode;
}

}  // namespace

bool CMapMatcher::Match(const CTrackPoint& fix) {
    droppedByHeading.clear();
    CollectCandidates(fix);
    DropPassed(fix);
    if (HeadingCounts(fix)) ScoreDirection(fix);
    ScoreRelatedRoad();
    ScoreDistance(fix);
    return true;
}

double BeyondSegmentEnd(CNaviPoint p, CNaviPoint a, CNaviPoint b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return PointDistance(p, b);
    return ((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / length - length;
}

bool CMapMatcher::PassedBy(const CMatchCandidate& c, CNaviPoint position) const {
    return BeyondSegmentEnd(position, c.segmentStart, c.segmentEnd) > kPastSegmentEnd ||
           BeyondSegmentEnd(position, c.segmentEnd, c.segmentStart) > kPastSegmentEnd;
}

// A segment the car has left behind past its end would hold the car at that end however far it drove
// on (the nearest point of a segment is at most its end), as long as it stays in the search square:
// the car's place would stand still, and leaving the route would be told only some 100 m on.
void CMapMatcher::DropPassed(const CTrackPoint& fix) {
    std::erase_if(candidates, [&](const CMatchCandidate& c) { return PassedBy(c, fix); });
}

// "進行方向": a penalty of 0 (along the segment's allowed direction) to 1000 (against it);
// candidates above 150 go.
void CMapMatcher::ScoreDirection(const CTrackPoint& fix) {
    const double travel = fix.direction * kTwoPi / 360.0;
    for (CMatchCandidate& c : candidates) {
        double h = SegmentHeading(c);
        double t = travel;
        const double d = normalised(h - t);
        c.reversed = d < -kHalfPi || d > kHalfPi ? 1 : 0;
        const bool bothWays = c.trafficDirection != 1 && c.trafficDirection != 2;
        if (c.trafficDirection == 2) {
            h = std::fmod(h + kPi, kTwoPi);
        } else if (bothWays) {
            t = std::fmod(t + kTwoPi, kPi);
            h = std::fmod(h + kTwoPi, kPi);
        }
        double d2 = normalised(h - t);
        // A road open both ways is compared as a line: the smaller angle between the two lines,
        // so that a road close to north-south is not judged by the seam of the reduction.
        if (bothWays && std::fabs(d2) > kHalfPi) d2 = kPi - std::fabs(d2);
        if (c.trafficDirection == 1) {
            // Travel anywhere between the heading before the turn and the segment's follows the
            // road round it; beyond, it is measured from the nearer of the two.
            const double turn = TurnBeforeSegment(c);
            if (turn != 0) {
                const double before = h - turn;
                const double into = normalised(t - before);
                const bool within = turn > 0 ? into >= 0 && into <= turn : into <= 0 && into >= turn;
                const double fromBefore = normalised(before - t);
                d2 = within ? 0 : std::fabs(fromBefore) < std::fabs(d2) ? fromBefore : d2;
            }
        }
        c.score += std::abs(static_cast<int32_t>(d2 * 1000.0 / kPi));
        if (c.score > kMaxDirectionPenalty) c.dropped = true;
    }
    for (const CMatchCandidate& c : candidates)
        if (c.dropped) droppedByHeading.push_back(c);
    std::erase_if(candidates, [](const CMatchCandidate& c) { return c.dropped; });
    SortByScore();
}

// "関連道路": after a step that found a best segment, every candidate that is neither that segment
// nor touches the end it was driven toward costs 1000. The first step, and a step after one that
// found nothing, have no reference and add nothing.
void CMapMatcher::ScoreRelatedRoad() {
    if (history.empty() || history.back().empty()) return;
    const CMatchCandidate& previous = history.back().front();
    const CNaviPoint ahead = previous.reversed == 0 ? previous.segmentEnd : previous.segmentStart;
    for (CMatchCandidate& c : candidates) {
        if (!near(c.segmentStart, ahead) && !near(c.segmentEnd, ahead)) c.score += kUnrelatedPenalty;
    }
    SortByScore();
}

// "隣接道路": the distance to the segment, plus 1000.
void CMapMatcher::ScoreDistance(const CTrackPoint& fix) {
    for (CMatchCandidate& c : candidates) {
        c.matchedPoint = NearestPointOnSegment(fix, c.segmentStart, c.segmentEnd);
        c.score = static_cast<int32_t>(c.score + (PointDistance(c.matchedPoint, fix) + kDistanceBase));
    }
    SortByScore();
}

// Stable, so that equal scores keep the order they were collected in and a replay repeats.
void CMapMatcher::SortByScore() {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CMatchCandidate& a, const CMatchCandidate& b) { return a.score < b.score; });
}

void CMapMatcher::UpdateCandidates() {
    history.push_back(candidates);
    if (history.size() > kHistorySteps) history.pop_front();
    candidates.clear();
}

CNaviPoint NearestPointOnSegment(CNaviPoint p, CNaviPoint a, CNaviPoint b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const int32_t minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const int32_t minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    if (dx == 0) return {a.x, std::clamp(p.y, minY, maxY)};
    if (dy == 0) return {std::clamp(p.x, minX, maxX), a.y};
    const double m = dy / dx;
    const double c = a.y - a.x * m;
    const double m2 = -dx / dy;
    const double c2 = p.y - p.x * m2;
    // Held before the conversion (the same result for integer bounds), so that a foot far off
    // the segment never overflows.
    const auto x = static_cast<int32_t>(std::clamp((c2 - c) / (m - m2), double(minX), double(maxX)));
    return {x, static_cast<int32_t>(x * m + c)};
}

}  // namespace navpilot
