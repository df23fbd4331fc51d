#include "chartview/routelist/route_search.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_find2.h"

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

RouteSearchTestHooks currentHooks() {
    std::lock_guard lock(hooksMutex());
    return hooks();
}

}  // namespace

RouteSearchJob::RouteSearchJob() = default;
RouteSearchJob::RouteSearchJob(RouteSearchJob&& o) noexcept
    : route(std::move(o.route)),
      sources(std::move(o.sources)),
      control(std::exchange(o.control, nullptr)),
      buffer(std::move(o.buffer)),
      bufferSize(o.bufferSize),
      serial(o.serial) {}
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

RouteSearch::~RouteSearch() { cancelAndWait(); }

void RouteSearch::setTestHooks(RouteSearchTestHooks h) {
    std::lock_guard lock(hooksMutex());
    hooks() = std::move(h);
}

bool RouteSearch::start(RouteSearchJob job, Completion done) {
    if (running_.load()) return false;
    reap();
    cancel_.store(false);
    running_.store(true);
    try {
        thread_ = std::thread([this, job = std::move(job), done = std::move(done)]() mutable {
            auto out = std::make_unique<RouteSearchOutcome>();
            out->serial = job.serial;
            run(job, cancel_, *out);
            out->cancelled = out->cancelled || cancel_.load();
            // The map data and the buffer go before the outcome leaves the thread.
            job = RouteSearchJob();
            running_.store(false);
            if (done) done(std::move(out));
        });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    return true;
}

void RouteSearch::run(RouteSearchJob& job, const std::atomic<bool>& cancel, RouteSearchOutcome& out) {
    const RouteSearchTestHooks h = currentHooks();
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
        const TKPathError result = finder.opComputePath(job.route.get());
        for (int i = 0; i < result.opGetCount(); ++i) out.codes.push_back(result[i]);
        out.folded = result.opGetErrorCode();
        bool cancelled = false;
        for (int code : out.codes) cancelled = cancelled || code == PCANCEL;
        out.cancelled = cancelled;
        if (!cancelled) out.route = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    } catch (...) {
        // A map file that changes or breaks under the search raises the framework's file error.
        out.codes = {PUNKNOWN};
        out.folded = PUNKNOWN;
    }
    if (h.afterSearch) h.afterSearch(out.codes);
}

void RouteSearch::cancelAndWait() {
    cancel_.store(true);
    reap();
}

void RouteSearch::reap() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace chartview::routelist
