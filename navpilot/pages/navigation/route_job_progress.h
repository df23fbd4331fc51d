#pragma once
// RouteJobProgress: what a route-job page shows of its search and how the user stops it. The route
// engine's reports, made on the page worker inside the search, are queued onto the GUI thread and
// shown only for the entry whose job made them: on the page's progress bar, or, where the page's
// template has no room for one, as the percentage after one of its texts. Stop cancels the page's
// jobs and aborts the running search from the GUI thread; the search then ends as cancelled.
//
// Threads: Begin, Stop, HoldsSearch and the queued showing run on the GUI thread; Callback and the
// callback it makes on the page worker, in DoWork. Every page holding one stops its work before the
// page object goes (the page manager's StopWork, or the page's own destructor), so no queued call
// or report outlives it.
#include "navpilot/pages/navigation/route_job.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <memory>
#include <string>

class QObject;

namespace navpilot {

class CPageView;

class RouteJobProgress {
public:
    // barId: the page's Progress item; 0 when it has none, and the percentage then follows the
    // text of textId.
    RouteJobProgress(CPageView& page, int32_t barId, int32_t textId);
    ~RouteJobProgress();
    RouteJobProgress(const RouteJobProgress&) = delete;
    RouteJobProgress& operator=(const RouteJobProgress&) = delete;

    // GUI thread, as an entry starts its job and after the page has written its texts: the
    // display back to nothing done, and the entry's number for the job to hand to Callback.
    // Reports of earlier entries' jobs are dropped from here on.
    uint64_t Begin();
    // Worker: the route engine's status callback for the job of entry.
    com::Ptr<pathfinder::IRouteSearchStatusCallback> Callback(uint64_t entry);
    // GUI thread: cancels the page's jobs (a queued one never searches) and aborts the running
    // search.
    void Stop();
    // Whether a running search's handle is held (between the engine's start and end reports).
    bool HoldsSearch() const { return stop_.Holds(); }

    // The text shown for percent after the text of the page (its template has no progress bar).
    static std::string WithPercent(const std::string& text, uint32_t percent);

private:
    void show(uint64_t entry, uint32_t percent);

    CPageView& page_;
    const int32_t barId_;
    const int32_t textId_;
    RouteSearchStop stop_;
    std::unique_ptr<QObject> gui_;  // the queued calls' context, on the GUI thread
    uint64_t entry_ = 0;            // GUI thread
    std::string text_;              // the text the percentage follows, as the entry began
};

}  // namespace navpilot
