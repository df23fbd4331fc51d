#include "testing/navreplay/matching_pipeline.h"

#include <chrono>
#include <cstdio>

namespace navreplay {

MatchingPipeline::MatchingPipeline(RoadIndex roads, bool matching) : roads_(roads), matching_(matching) {
    raw.SetCapacity(30000);
    current.SetCapacity(30000);
    driven.SetCapacity(30000);
}

void MatchingPipeline::fix(const navpilot::CTrackPoint& point) {
    if (timers_) {
        // A fix of the next day (or an earlier one) moves no time on.
        if (lastTime_ && point.time > *lastTime_) timers_->advance(std::chrono::milliseconds(point.time - *lastTime_));
        lastTime_ = point.time;
    }
    MatchedStep step;
    step.raw = point;
    step.filtered = point;
    raw.AddPoint(point);
    navpilot::CTrackPoint position = point;
    if (!matching_) {
        step.verdict = MatchedStep::Verdict::Off;
    } else if (filter.Process(point, step.filtered)) {
        step.verdict = MatchedStep::Verdict::Pass;
        position = step.filtered;
        matcher.MatchPosition(step.filtered);
        step.candidates = matcher.GetCandidateCount();
        if (step.candidates > 0) {
            const navpilot::CMatchCandidate& best = matcher.GetCandidate(0);
            position.x = best.matchedPoint.x;
            position.y = best.matchedPoint.y;
            step.road = roads_.roadOf(best);
            step.segment = best.segmentIndex;
            step.trafficDirection = best.trafficDirection;
        }
        matcher.Update();
        routeStep(position);
        current.AddPoint(position);
    } else {
        // A dropped fix: the car stays where the driven track last has it.
        step.verdict = MatchedStep::Verdict::Drop;
        if (navpilot::IsStanding(point)) routeStep(point);
        if (driven.GetCount() > 0) {
            driven.GetPoint(position, 0);
        } else {
            current.AddPoint(position);
        }
    }
    if (step.verdict == MatchedStep::Verdict::Off) {
        routeStep(point);
        current.AddPoint(position);
    }
    currentPosition(position);
    navpilot::CTrackPoint newest;
    if (driven.GetCount() == 0) {
        driven.AddPoint(position);
    } else {
        driven.GetPoint(newest, 0);
        if (static_cast<int32_t>(navpilot::PointDistance(position, newest)) > kDrivenSpacing) driven.AddPoint(position);
    }
    step.matched = position;
    steps_.push_back(step);
}

std::string MatchingPipeline::line(const MatchedStep& s) {
    char text[256];
    const int32_t t = s.raw.time;
    const char* verdict = s.verdict == MatchedStep::Verdict::Pass ? "pass" : s.verdict == MatchedStep::Verdict::Drop ? "drop" : "off";
    int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d raw=%d,%d %s", t / 3600000, t / 60000 % 60, t / 1000 % 60,
                          s.raw.x, s.raw.y, verdict);
    if (s.verdict == MatchedStep::Verdict::Pass)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " filtered=%d,%d dir=%d cand=%d",
                           s.filtered.x, s.filtered.y, s.filtered.direction, s.candidates);
    if (s.road >= 0 || s.candidates > 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " road=%d seg=%d matched=%d,%d", s.road, s.segment,
                      s.matched.x, s.matched.y);
    return text;
}

std::vector<std::string> MatchingPipeline::lines() const {
    std::vector<std::string> out;
    for (const auto& s : steps_) out.push_back(line(s));
    return out;
}

}  // namespace navreplay
