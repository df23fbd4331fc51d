#pragma once
// The route list's route thread: one search at a time over a copy of the shown route, with a
// work buffer and a map-data wrapper of its own, so it shares no map-file reader with the map
// control's drawing. The thread never touches the spot or a widget: its outcome goes to a
// completion function (called on the route thread) that the control turns into a queued call
// onto the GUI thread.
//
// Cancelling sets the flag the path finder looks at before each leg and between expansions of
// its level searches; cancelAndWait() then joins the thread, so nothing of the search outlives it.
#include "pathcore/path_error.h"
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
// leg codes once the path finder is done.
struct RouteSearchTestHooks {
    std::function<void(const std::atomic<bool>& cancel)> beforeSearch;
    std::function<void(const std::vector<int>& codes)> afterSearch;
};

class RouteSearch {
public:
    using Completion = std::function<void(std::unique_ptr<RouteSearchOutcome>)>;

    RouteSearch() = default;
    ~RouteSearch();  // cancels and waits
    RouteSearch(const RouteSearch&) = delete;
    RouteSearch& operator=(const RouteSearch&) = delete;

    // Starts the search on a new route thread; false while one runs (the job is then dropped).
    // `done` is called once on the route thread, last thing before it ends.
    bool start(RouteSearchJob job, Completion done);
    // True from start() until the route thread has handed its outcome over.
    bool running() const { return running_.load(); }
    // Sets the cancel flag and joins the route thread; the outcome still goes to `done`, marked
    // cancelled when the flag came in time.
    void cancelAndWait();
    // Joins a thread that has handed its outcome over (nothing when none is left).
    void reap();

    static void setTestHooks(RouteSearchTestHooks hooks);

private:
    static void run(RouteSearchJob& job, const std::atomic<bool>& cancel, RouteSearchOutcome& out);

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

}  // namespace chartview::routelist
