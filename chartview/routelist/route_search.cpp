/*
 * Runs one route search at a time on a worker thread and hands its outcome to a completion
 * callback. Starting joins the previous thread, moves the job into a new one and shares a handle
 * with it, whose atomic flag lets another thread stop the engine. The engine's leg codes, folded
 * code and route are gathered into the outcome. The callback runs on the worker thread, after the
 * job's map data and buffer are released, so a receiver with thread ties must queue the outcome
 * on.
 */
#include "chartview/routelist/route_search.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_find2.h"
#include "pathfinder/path_error_map.h"
#include "platform/com/object.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace chartview::routelist {

namespace {

std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}

RouteSearchTestHooks& hooks() {
    static RouteSearchTestHooks h;
    return h;
}

// Answers a copy, so the hooks run without the mutex held and a search keeps the set it began
// with; hooks set meanwhile count from the next search.
RouteSearchTestHooks currentHooks() {
    std::lock_guard lock(hooksMutex());
    return hooks();
}

}  // namespace

// One search's handle: the cancel flag behind Abort, and the result once the search has ended.
class RouteSearching : public com::Object<RouteSearching, pathfinder::IRouteSearching> {
public:
    std::atomic<bool> aborted{false};
    std::atomic<int32_t> result{0};
    com::HRESULT Abort() override {
        aborted.store(true);
        return com::S_OK;
    }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    // The route engine's code (PATHERRORCODE) so far: 0 while the search runs and after one that
    // succeeded, 7 once it ended cancelled.
    com::HRESULT GetSearchResult(uint32_t* code, com::BSTR* text, uint32_t* reserved) override {
        if (code) *code = static_cast<uint32_t>(result.load());
        if (text) *text = nullptr;
        if (reserved) *reserved = 0;
        return com::S_OK;
    }
};

RouteSearchJob::RouteSearchJob() = default;
// The raw control pointer is nulled in the source, which no longer owns the map data it points
// into.
RouteSearchJob::RouteSearchJob(RouteSearchJob&& o) noexcept
    : route(std::move(o.route)),
      sources(std::move(o.sources)),
      control(std::exchange(o.control, nullptr)),
      buffer(std::move(o.buffer)),
      bufferSize(o.bufferSize),
      serial(o.serial) {}
// Route and control are replaced before the sources they rest on, the order the destructor keeps
// too.
RouteSearchJob& RouteSearchJob::operator=(RouteSearchJob&& o) noexcept {
    if (this != &o) {
        route = std::move(o.route);
        control = std::exchange(o.control, nullptr);
        sources = std::move(o.sources);
        buffer = std::move(o.buffer);
        bufferSize = o.bufferSize;
        serial = o.serial;
    }
    return *this;
}
RouteSearchJob::~RouteSearchJob() {
    route = nullptr;  // before the map data it was searched on
    control = nullptr;
    sources.reset();  // the control belongs to one of its sources
}

RouteSearchOutcome::RouteSearchOutcome() = default;
RouteSearchOutcome::~RouteSearchOutcome() = default;

com::Ptr<CMomRoute> RouteSearchOutcome::takeRoute() { return std::move(route); }

RouteSearch::RouteSearch() = default;

RouteSearch::~RouteSearch() { cancelAndWait(); }

void RouteSearch::setTestHooks(RouteSearchTestHooks h) {
    std::lock_guard lock(hooksMutex());
    hooks() = std::move(h);
}

com::Ptr<pathfinder::IRouteSearching> RouteSearch::searching() const {
    return com::Ptr<pathfinder::IRouteSearching>(searching_.get());
}

bool RouteSearch::start(RouteSearchJob job, Completion done, Progress progress) {
    if (running_.load()) return false;
    reap();
    com::Ptr<RouteSearching> searching = com::make<RouteSearching>();
    // Set before the thread exists: set afterwards, it could overwrite the false of a search that
    // had already ended, and no further search would start.
    running_.store(true);
    try {
        thread_ = std::thread([this, searching, job = std::move(job), done = std::move(done),
                               progress = std::move(progress)]() mutable {
            auto out = std::make_unique<RouteSearchOutcome>();
            out->serial = job.serial;
            run(job, searching->aborted, progress, *out);
            // An Abort that comes after the engine has finished still counts, so a cancelled
            // outcome may hold a route and codes without PCANCEL.
            out->cancelled = out->cancelled || searching->aborted.load();
            // Stored before running_ is cleared, so whoever sees the search ended reads its final
            // code.
            searching->result.store(pathfinder::MapPathError(out->cancelled ? PCANCEL : out->folded));
            // The map data and the buffer go before the outcome leaves the thread.
            job = RouteSearchJob();
            running_.store(false);
            if (done) done(std::move(out));
        });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    // Replaced only once the thread has started; after a failed start the previous search's handle
    // stays.
    searching_ = std::move(searching);
    return true;
}

void RouteSearch::run(RouteSearchJob& job, const std::atomic<bool>& cancel, const Progress& progress,
                      RouteSearchOutcome& out) {
    const RouteSearchTestHooks h = currentHooks();
    uint32_t lastPercent = 0;
    auto report = [&](uint32_t phase, uint32_t percent) {
        percent = std::max(percent, lastPercent);  // a leg searched again must not look like going back
        lastPercent = percent;
        if (progress) progress(phase, percent);
        if (h.afterProgress) h.afterProgress(phase, percent, cancel);
    };
    report(1, 0);
    if (h.beforeSearch) h.beforeSearch(cancel);
    if (!job.route || job.control == nullptr || !job.buffer) {
        out.codes = {PUNKNOWN};
        out.folded = PUNKNOWN;
        return;
    }
    try {
        TKPathFind2 finder(*job.control);
        finder.opSetWorkBuffer(job.bufferSize, job.buffer.get());
        finder.opSetCancelFlag(&cancel);
        finder.onProgress = [&](int leg, int legs, int searches) {
            // The engine's share is scaled to follow the 0 of phase 1 and lead to the 95 of phase
            // 3: a share of 0.5 reports 5 + 45 = 50.
            report(2, static_cast<uint32_t>(5 + 90 * TKPathFind::opProgressShare(leg, legs, searches)));
        };
        const TKPathError result = finder.opComputePath(job.route.get());
        for (int i = 0; i < result.opGetCount(); ++i) out.codes.push_back(result[i]);
        out.folded = result.opGetErrorCode();
        bool cancelled = false;
        // One cancelled leg cancels the whole search, and no route is taken from the finder.
        for (int code : out.codes) cancelled = cancelled || code == PCANCEL;
        out.cancelled = cancelled;
        if (!cancelled) {
            report(3, 95);
            out.route = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
        }
    } catch (...) {
        // A map file that changes or breaks under the search raises the framework's file error.
        out.codes = {PUNKNOWN};
        out.folded = PUNKNOWN;
    }
    if (h.afterSearch) h.afterSearch(out.codes);
}

// Abort only raises the flag, so the wait lasts until the worker ends. The join covers the
// completion callback as well: it may still run during this call, but not after it when called
// from another thread.
void RouteSearch::cancelAndWait() {
    if (searching_) searching_->Abort();
    reap();
}

void RouteSearch::reap() {
    // A thread cannot join itself, so a call from the worker, such as out of the callback, leaves
    // it for a later one.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace chartview::routelist
