#pragma once
// The route job of the navigation mode's recalculation and reroute pages (and of the route mode's
// calculation): the route engine made by ProgID, asked once for the route of a prepared
// route-point list, the stop that lets the GUI thread abort that search, and the texts a failed
// job shows. The input list is made on the GUI thread before the job starts, so the job itself
// touches nothing that guidance changes.
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/unknown.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace navpilot {

// The route engine the jobs create by ProgID (a test serves its own under the same class id).
inline constexpr const char* kRouteEngineProgId = pathfinder::kPathFinderEngineProgId;

// How a route job ended.
enum RouteJobStatus : int32_t {
    kRouteJobDone = 0,      // the route was calculated
    kRouteJobNoEngine = 1,  // no route engine object could be made
    kRouteJobNoInput = 2,   // the input route-point list was not built
    kRouteJobFailed = 3,    // the engine failed, or anything else went wrong during the job
    kRouteJobCancelled = 4, // the search was aborted: the engine answered "cancelled"
};

inline constexpr const char* kRouteFailedTitle = "ルート計算失敗";
inline constexpr const char* kRouteFailedLead = "ルート計算に失敗しました。\n\n";

// The text of a route engine error code; empty for a code without one (0, 5, 7, 9, 10) and for a
// code outside 0 to 22.
std::string RouteErrorText(int32_t code);
// The reason a failed job gives: the status's own text, or for status 3 the error code's text.
std::string RouteJobReasonText(int32_t status, int32_t errorCode);
// What the error page shows for a failed job: the lead line, an empty line and the reason.
std::string RouteJobErrorText(int32_t status, int32_t errorCode);

struct RouteJobResult {
    int32_t status = kRouteJobFailed;
    int32_t errorCode = 0;  // what the engine wrote during this job's search (0 when it wrote nothing)
    com::Ptr<com::IUnknown> input;
    com::Ptr<com::IUnknown> route;  // the engine's route; none unless the status is 0
};

// On the worker: makes the engine (a ProgID, or a class id in braces), checks that the input is a
// list with a property bag (the route conditions), and searches, reporting to callback when one is
// given. A search answering success with an error code but a route counts as success; a failure
// with the engine's "cancelled" code is status 4.
RouteJobResult RunRouteJob(com::IUnknown* input, pathfinder::IRouteSearchStatusCallback* callback = nullptr,
                           std::string_view engine = kRouteEngineProgId);

// The stop of one page's route searches. Each job's search gets a status callback made here; the
// engine hands that callback its IRouteSearching as the search starts, and it is kept until the
// search ends, so Abort can stop the running search. Progress reports go on to the job's function.
//
// Threads: the callbacks are made and called on the page worker (the engine calls them inside its
// Search); Abort and Holds on any thread, the GUI thread in practice. One mutex guards the kept
// handle, so an Abort never reaches a handle already let go. A job cancelled before its engine
// handed the handle over would lose an Abort made meanwhile; the callback therefore asks the
// job's `cancelled` once it keeps the handle, and aborts at once when it was.
class RouteSearchStop {
public:
    using Progress = std::function<void(uint32_t phase, uint32_t percent)>;
    using Cancelled = std::function<bool()>;

    RouteSearchStop();
    ~RouteSearchStop();
    RouteSearchStop(const RouteSearchStop&) = delete;
    RouteSearchStop& operator=(const RouteSearchStop&) = delete;

    // Worker: the status callback of one search. progress (may be empty) gets the engine's phase
    // and its percentage of 100; cancelled (may be empty) says whether the job has been cancelled.
    com::Ptr<pathfinder::IRouteSearchStatusCallback> Callback(Progress progress, Cancelled cancelled);
    // Any thread: aborts the running search and lets its handle go, so each search is aborted
    // once; false when no search's handle is kept.
    bool Abort();
    // Whether a search's handle is kept: from the engine's start report to its end report (or to
    // the callback's release, for an engine that never reports its end), unless it was aborted.
    bool Holds() const;

private:
    class StatusCallback;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// What one page's jobs hand between the GUI thread and the page's worker: each job's input, made
// before StartWork and taken by its DoWork in start order, and the result of the job that ended
// last, which is the latest job's when the page manager hands its completion on.
template <class Input, class Result>
class RouteJobSlots {
public:
    // workerIdle: no job of the page is running or queued, so inputs left over (of jobs that never
    // ran) are dropped first.
    void Push(Input input, bool workerIdle) {
        std::lock_guard lock(mutex_);
        if (workerIdle) pending_.clear();
        pending_.push_back(std::move(input));
    }
    std::optional<Input> Take() {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return std::nullopt;
        std::optional<Input> input(std::move(pending_.front()));
        pending_.pop_front();
        return input;
    }
    void Finish(Result result) {
        std::lock_guard lock(mutex_);
        last_ = std::move(result);
    }
    std::optional<Result> TakeResult() {
        std::lock_guard lock(mutex_);
        std::optional<Result> result = std::move(last_);
        last_.reset();
        return result;
    }

private:
    std::mutex mutex_;
    std::deque<Input> pending_;
    std::optional<Result> last_;
};

}  // namespace navpilot
