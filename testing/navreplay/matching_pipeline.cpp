#include "testing/navreplay/matching_pipeline.h"

#include <chrono>
#include <cstdio>

namespace navreplay {

MatchingPipeline::MatchingPipeline(RoadIndex roads, bool matching)
    : pipeline_({raw, filtered, current, driven, filter, matcher, routeMatcher, guide, guided, message}),
      roads_(roads),
      matching_(matching) {
    raw.SetCapacity(30000);
    filtered.SetCapacity(30000);
    current.SetCapacity(30000);
    driven.SetCapacity(30000);
    routeMatcher.SetGuideRoute(&guided);
}

void MatchingPipeline::fix(const navpilot::CTrackPoint& point) {
    if (timers_) {
        // A fix of the next day (or an earlier one) moves no time on.
        if (lastTime_ && point.time > *lastTime_) timers_->advance(std::chrono::milliseconds(point.time - *lastTime_));
        lastTime_ = point.time;
    }
    navpilot::FixSettings settings;
    settings.matching = matching_;
    lastOutcome_ = pipeline_.Process(point, settings);
    const navpilot::FixOutcome& outcome = lastOutcome_;
    MatchedStep step;
    step.raw = point;
    step.filtered = outcome.filtered;
    switch (outcome.filter) {
    case navpilot::FixOutcome::Filter::Passed: step.verdict = MatchedStep::Verdict::Pass; break;
    case navpilot::FixOutcome::Filter::Dropped: step.verdict = MatchedStep::Verdict::Drop; break;
    case navpilot::FixOutcome::Filter::NotAsked: step.verdict = MatchedStep::Verdict::Off; break;
    }
    step.candidates = outcome.roadCandidates;
    if (outcome.road) {
        step.road = roads_.roadOf(*outcome.road);
        step.segment = outcome.road->segmentIndex;
        step.trafficDirection = outcome.road->trafficDirection;
    }
    step.matched = outcome.current;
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
