#pragma once
// The second stage of the replay pipeline, in the frame's order for each fix: the raw-fix track
// log, the position filter (when matching is on), road matching (MatchPosition, candidate 0 as the
// position, Update), the current-position track and the driven track (a point when the car moved
// more than 900 map units from its last one; a dropped fix keeps the car at that point). The
// fixes' times drive the timer source, as the frame's timers run while a drive goes on.
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/timer_source.h"
#include "testing/navreplay/fix_pipeline.h"
#include "testing/navreplay/road_index.h"

#include <optional>
#include <string>
#include <vector>

namespace navreplay {

struct MatchedStep {
    navpilot::CTrackPoint raw;
    enum class Verdict { Pass, Drop, Off } verdict = Verdict::Off;
    navpilot::CTrackPoint filtered;  // the filter's output (the raw fix with matching off)
    int candidates = 0;
    int road = -1;  // the builder's road of candidate 0, -1 without one
    int segment = -1;
    int32_t trafficDirection = 0;
    navpilot::CNaviPoint matched;  // the current position
};

class MatchingPipeline : public FixPipeline {
public:
    // Road ids are told through `roads` (may be empty: every road is then -1).
    explicit MatchingPipeline(RoadIndex roads = {}, bool matching = true);

    // Opens the installed map data of the current data root.
    bool openRoadData() { return matcher.OpenRoadData(); }
    void setTimers(navpilot::ManualTimerSource* timers) { timers_ = timers; }

    void fix(const navpilot::CTrackPoint& point) override;

    const std::vector<MatchedStep>& steps() const { return steps_; }
    // One line per fix: time, raw point, verdict, filtered point and direction, candidate count,
    // the matched road, its segment and the matched point.
    std::vector<std::string> lines() const;
    static std::string line(const MatchedStep& step);

    navpilot::CTrackLog raw;
    navpilot::CTrackLog current;
    navpilot::CTrackLog driven;
    static constexpr int32_t kDrivenSpacing = 900;
    navpilot::CPositionFilter filter;
    navpilot::CRoadMatcher matcher;

protected:
    // Where a later stage joins the fix's road: the route step on the position (the road-matched
    // one, or the raw fix with matching off; a dropped fix reaches neither matcher, but the route
    // step takes a standing car's dropped fix as it came), then the current position once it is
    // known, before the driven track.
    virtual void routeStep(const navpilot::CTrackPoint& position) { (void)position; }
    virtual void currentPosition(const navpilot::CTrackPoint& position) { (void)position; }

private:
    RoadIndex roads_;
    bool matching_;
    navpilot::ManualTimerSource* timers_ = nullptr;
    std::optional<int32_t> lastTime_;
    std::vector<MatchedStep> steps_;
};

}  // namespace navreplay
