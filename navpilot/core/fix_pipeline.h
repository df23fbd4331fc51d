#pragma once
// The road of a fix through the navigation core, in the frame's order: the raw-fix track, the
// position filter and road matching (when matching is on), matching on the guided route and the
// guidance step, guidance's raw position, the current-position and driven tracks. The position the
// vehicle mark shows is the current-position track's newest point. Guidance events come back
// through the frame's receiver; OnGuidanceEvent moves the targets on and shows the event.
//
// The pipeline borrows every object it drives: the frame (or the replay harness) owns them, and the
// pages reach them through the page site. What stays with the frame: when the map, the page and the
// follow are brought up to date, and the calls on the map.
//
// A dropped fix reaches neither matcher, and the car stays where its mark last was (the
// current-position track's newest point),
// unless the receiver reports the car (all but) standing: then the fix is still placed on the route,
// so that a car parked by a goal off the road arrives.
//
// GUI thread only. The guided route's operations throw com::OleException on a failed call of the
// route's interfaces; it passes to the caller.
#include "navpilot/core/map_matcher.h"
#include "navpilot/core/navi_point.h"

#include <cstdint>
#include <optional>

namespace navpilot {

class CGuideMessage;
class CGuideRoute;
class CPositionFilter;
class CRoadMatcher;
class CRouteGuide;
class CRouteMatcher;
class CTrackLog;

// The driven track takes a position only this far (map units, planar) from its newest point.
inline constexpr int32_t kDrivenTrackSpacing = 900;

// The objects a fix passes through, all borrowed.
struct FixPipelineObjects {
    CTrackLog& rawTrack;
    CTrackLog& filteredTrack;  // written only with FixSettings::writeFilteredTrack
    CTrackLog& currentTrack;
    CTrackLog& drivenTrack;
    CPositionFilter& filter;
    CRoadMatcher& roadMatcher;
    CRouteMatcher& routeMatcher;
    CRouteGuide& guide;
    CGuideRoute& guidedRoute;
    CGuideMessage& message;
};

// The settings a fix is handled with; read afresh for each fix, as the pages may change them.
struct FixSettings {
    bool matching = true;             // filter and road matching
    bool writeFilteredTrack = false;  // every filtered position into the filtered track
    bool writeEveryPosition = false;  // every current position into the driven track
};

// What became of one fix.
struct FixOutcome {
    enum class Filter { Passed, Dropped, NotAsked } filter = Filter::NotAsked;
    CTrackPoint filtered;  // the filter's output; the fix as it came unless it passed
    int32_t roadCandidates = 0;
    std::optional<CMatchCandidate> road;  // the best road candidate
    enum class Route { NotRun, Off, On } route = Route::NotRun;
    CNaviPointEx onRoute;  // the place on the route, with Route::On
    CTrackPoint current;   // the car's position: guidance's raw position, the driven track's candidate
    bool currentAdded = false;
    bool drivenAdded = false;
};

class CFixPipeline {
public:
    explicit CFixPipeline(const FixPipelineObjects& objects) : o_(objects) {}
    CFixPipeline(const CFixPipeline&) = delete;
    CFixPipeline& operator=(const CFixPipeline&) = delete;

    FixOutcome Process(const CTrackPoint& fix, const FixSettings& settings);
    // A measurement without a fix (a silent receiver's among them). The car may have gone anywhere
    // meanwhile, and the filter would hold a standing car's old place until it is 50 m from there:
    // the next fix restarts the filter, so the mark and a route from the car start where the
    // receiver says the car is.
    void NoFix();

    // The targets and the route matcher's window moved on with guidance, then the guidance line
    // shows the state and the event's text. An event that arrives after its route was cleared finds
    // no route point to move on to and leaves the targets empty.
    void OnGuidanceEvent(int32_t code);

    // The current-position track's newest point; none before the first.
    std::optional<CTrackPoint> VehiclePosition() const;
    // The route point guidance heads for and the next section start to pass.
    const CNaviPointEx& NextWaypoint() const { return nextWaypoint_; }
    const CNaviPointEx& NextItemPoint() const { return nextItemPoint_; }

private:
    // out: the fix moved onto the best road candidate, or as it came when there is none.
    void MatchToRoad(const CTrackPoint& fix, FixOutcome& outcome, CTrackPoint& out);
    // The guidance step on the fix's place on the route, or off the route.
    void MatchToRoute(const CTrackPoint& fix, FixOutcome& outcome);

    FixPipelineObjects o_;
    CNaviPointEx nextWaypoint_;
    CNaviPointEx nextItemPoint_;
};

}  // namespace navpilot
