#pragma once
// The route list's route thread: one search at a time over a copy of the shown route, with a
// work buffer and a map-data wrapper of its own, so it shares no map-file reader with the map
// control's drawing. The thread never touches the spot or a widget: its outcome goes to a
// completion function (called on the route thread) that the control turns into a queued call
// onto the GUI thread.
//
// Each search is handed out as an IRouteSearching, as the route engine hands its callers one:
// its Abort (from any thread) sets the flag the path finder looks at before each leg and between
// expansions of its level searches, and the search then ends cancelled within one report
// interval. cancelAndWait() aborts and joins the thread, so nothing of the search outlives it.
//
// Progress goes to a function called on the route thread, by the route engine's phases: 1 with 0
// as the search begins, 2 with 5 to 95 while it searches (at least every 50 ms), 3 with 95 as the
// route is made, never falling back.
#include "pathcore/path_error.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class CMomIOWrap;
class CMomRoute;
class TKControl;

namespace chartview::routelist {

// What one search is given; all of it is owned by the search from start() on.
struct RouteSearchJob {
    RouteSearchJob();
    ~RouteSearchJob();
    RouteSearchJob(RouteSearchJob&&) noexcept;
    RouteSearchJob& operator=(RouteSearchJob&&) noexcept;

    com::Ptr<CMomRoute> route;  // a copy of the shown route
    std::unique_ptr<CMomIOWrap> sources;
    TKControl* control = nullptr;  // owned by a source of `sources`
    std::unique_ptr<uint8_t[]> buffer;
    int32_t bufferSize = 0;
    uint64_t serial = 0;  // tells the control which search an outcome belongs to
};

// What a finished search hands back.
struct RouteSearchOutcome {
    RouteSearchOutcome();
    ~RouteSearchOutcome();
    RouteSearchOutcome(const RouteSearchOutcome&) = delete;
    RouteSearchOutcome& operator=(const RouteSearchOutcome&) = delete;

    uint64_t serial = 0;
    std::vector<int> codes;  // one per leg (EPathError)
    int folded = 0;          // the codes folded (TKPathError::opGetErrorCode)
    bool cancelled = false;  // the flag was set: the caller drops the outcome
    com::Ptr<CMomRoute> route;  // the new route, null when none came out
    com::Ptr<CMomRoute> takeRoute();
};

// Hooks the tests hold the route thread with (never timing): `beforeSearch` runs on the route
// thread before the path finder starts and gets the search's cancel flag; `afterSearch` gets the
// leg codes once the path finder is done; `afterProgress` runs after each progress report has
// been handed on, with the report and the cancel flag.
struct RouteSearchTestHooks {
    std::function<void(const std::atomic<bool>& cancel)> beforeSearch;
    std::function<void(const std::vector<int>& codes)> afterSearch;
    std::function<void(uint32_t phase, uint32_t percent, const std::atomic<bool>& cancel)> afterProgress;
};

class RouteSearching;

class RouteSearch {
public:
    using Completion = std::function<void(std::unique_ptr<RouteSearchOutcome>)>;
    using Progress = std::function<void(uint32_t phase, uint32_t percent)>;

    RouteSearch();   // out of line: the handle's class is complete only in the source
    ~RouteSearch();  // cancels and waits
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // Starts the search on a new route thread; false while one runs (the job is then dropped).
    // `done` is called once on the route thread, last thing before it ends; `progress` (may be
    // empty) as the search goes on, on the route thread too.
    bool start(RouteSearchJob job, Completion done, Progress progress = {});
    // The running search's handle (null when none was started): Abort stops it. It stays valid
    // as long as a reference is held, after the search too.
    com::Ptr<pathfinder::IRouteSearching> searching() const;
    // True from start() until the route thread has handed its outcome over.
    bool running() const { return running_.load(); }
    // Sets the cancel flag and joins the route thread; the outcome still goes to `done`, marked
    // cancelled when the flag came in time.
    void cancelAndWait();
    // Joins a thread that has handed its outcome over (nothing when none is left).
    void reap();

    static void setTestHooks(RouteSearchTestHooks hooks);

private:
    static void run(RouteSearchJob& job, const std::atomic<bool>& cancel, const Progress& progress,
                    RouteSearchOutcome& out);

    std::thread thread_;
    com::Ptr<RouteSearching> searching_;  // GUI thread only; the route thread holds its own reference
    std::atomic<bool> running_{false};
};

}  // namespace chartview::routelist
