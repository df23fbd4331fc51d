#pragma once
// The second stage of the replay pipeline: each fix through the navigation core's fix pipeline as
// the frame hands it over (the raw-fix track log, the position filter when matching is on, road
// matching, the route step, the current-position track and the driven track), one report step per
// fix. The guided route, the route matcher and guidance are here too: without a route the route
// step finds nothing, and the third stage puts routes under guidance. The fixes' times drive the
// timer source, as the frame's timers run while a drive goes on.
#include "navpilot/core/fix_pipeline.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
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
    MatchingPipeline(const MatchingPipeline&) = delete;
    MatchingPipeline& operator=(const MatchingPipeline&) = delete;

    // Opens the installed map data of the current data root.
    bool openRoadData() { return matcher.OpenRoadData(); }
    void setTimers(navpilot::ManualTimerSource* timers) { timers_ = timers; }

    // As the frame: the next fix restarts the position filter.
    void noFix() override { pipeline_.NoFix(); }
    void fix(const navpilot::CTrackPoint& point) override;

    const std::vector<MatchedStep>& steps() const { return steps_; }
    // What the core's pipeline made of the latest fix.
    const navpilot::FixOutcome& lastOutcome() const { return lastOutcome_; }
    navpilot::CFixPipeline& pipeline() { return pipeline_; }
    // One line per fix: time, raw point, verdict, filtered point and direction, candidate count,
    // the matched road, its segment and the matched point.
    std::vector<std::string> lines() const;
    static std::string line(const MatchedStep& step);

    navpilot::CTrackLog raw;
    navpilot::CTrackLog filtered;
    navpilot::CTrackLog current;
    navpilot::CTrackLog driven;
    navpilot::CPositionFilter filter;
    navpilot::CRoadMatcher matcher;
    navpilot::CGuideRoute guided;
    navpilot::CRouteMatcher routeMatcher;
    navpilot::CRouteGuide guide;
    navpilot::CGuideMessage message;

private:
    navpilot::CFixPipeline pipeline_;
    RoadIndex roads_;
    bool matching_;
    navpilot::ManualTimerSource* timers_ = nullptr;
    std::optional<int32_t> lastTime_;
    navpilot::FixOutcome lastOutcome_;
    std::vector<MatchedStep> steps_;
};

}  // namespace navreplay
