#pragma once
// The third stage of the replay pipeline: the whole road of a fix under guidance, as the frame
// takes it. Each measurement message sets guidance's positioning state (1 without a fix, 2 with
// one); a fix then goes through the second stage, the navigation core's fix pipeline (raw-fix
// track, filter, road matching, the route step on the guided route, guidance's raw position, the
// current and driven tracks). Guidance events are posted to the pipeline's window and handled
// there by the core's pipeline as the frame has them handled: the targets and the route matcher's
// window moved on, then the message's state and the event's text.
//
// A COM error during a fix drops the fix; during an event's handling it leaves the targets as they
// were; either is reported and the replay goes on, as at the frame's message handlers.
//
// Report lines: per fix the second stage's line, then "| route=" and the position on the route
// (node+distance@x,y; "none" when nothing matched on the route; "-" when the route step did not
// run) and the guide state; "no fix"; "route set: ..." and "route erased"; per event handled
// "  event <code>: <text shown>" or "  event <code> failed: <HRESULT>".
//
// Needs a QCoreApplication (the events are posted). Time moves only with the fixes' times (and a
// second for each message without a fix) on the timer source given.
#include "navpilot/core/timer_source.h"
#include "testing/navreplay/guided_frame.h"
#include "testing/navreplay/matching_pipeline.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navreplay {

class RoutePipeline : public GuidedFrame {
    // First: the objects below are its.
    std::unique_ptr<MatchingPipeline> stage_;

public:
    explicit RoutePipeline(RoadIndex roads = {}, bool matching = true);
    ~RoutePipeline() override;
    RoutePipeline(const RoutePipeline&) = delete;
    RoutePipeline& operator=(const RoutePipeline&) = delete;

    // Opens the installed map data of the current data root.
    bool openRoadData();
    // The frame's timer source (borrowed); without one time stands still.
    void setTimers(navpilot::ManualTimerSource* timers);
    // Whether report lines are written (on by default).
    void setReporting(bool on) { reporting_ = on; }

    void noFix() override;
    void fixReported() override;
    void fix(const navpilot::CTrackPoint& point) override;
    void setRoute(com::IUnknown* route) override;
    void eraseRoute() override;
    void deliverEvents() override;
    const std::vector<std::string>& lines() const override { return lines_; }

    // The handled events' codes, in order.
    const std::vector<int32_t>& events() const { return events_; }
    // The second stage's objects and steps.
    MatchingPipeline& matching();

    // The frame's guidance objects (the second stage's).
    navpilot::CGuideRoute& guided;
    navpilot::CRouteMatcher& routeMatcher;
    navpilot::CRouteGuide& guide;
    navpilot::CGuideMessage& message;

private:
    class Window;
    void onGuidanceEvent(int32_t code);
    void report(std::string line);
    void moveTime(std::optional<int32_t> fixTime);

    std::unique_ptr<Window> window_;
    navpilot::ManualTimerSource* timers_ = nullptr;
    std::optional<int32_t> clock_;  // the time of day the timers have reached, in ms
    bool reporting_ = true;
    std::vector<std::string> lines_;
    std::vector<int32_t> events_;
};

}  // namespace navreplay
