/*
 * Registers a class object whose engines pass each Search on to the TestRouteEngine that made
 * them. A search records its input, makes its callbacks, waits while held and then gives the
 * chosen answer or a cancellation. One mutex guards the settings, records and counters, and one
 * condition variable wakes both held searches and waiting tests. Engines and handles keep a plain
 * pointer to their owner, so it must outlive them.
 */
#include "testing/routeengine/test_route_engine.h"

#include "corebag/corebag_interfaces.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <atomic>
#include <functional>
#include <utility>

namespace torvek_testing {

namespace {

constexpr const char* kConditionKeys[] = {"Highway", "Public", "Ferry", "Hier", "Rest"};

// The result of Read is dropped, so callers tell a missing value by its type.
com::Variant readOf(com::IUnknown* object, const char* key) {
    com::Variant value;
    if (auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>()) bag->Read(key, value.put(), nullptr);
    return value;
}

std::string textOf(const com::Variant& value) {
    try {
        return value.toString();
    } catch (...) {
        return "?";
    }
}

// A value that does not convert is recorded as 0 instead of throwing out of the search.
int32_t numberOf(const com::Variant& value) {
    try {
        return value.toInt32();
    } catch (...) {
        return 0;
    }
}

// Items are counted from 1, and one that cannot be fetched still takes a place as "(none)", so
// points[i - 1] belongs to item i. A temporary point named A at 100,200 is recorded as
// "A@100,200*".
RecordedSearch record(com::IUnknown* input, bool withCallback) {
    RecordedSearch search;
    search.withCallback = withCallback;
    if (auto list = com::Ptr<com::IUnknown>(input).query<corebag::IObjectCollection>()) {
        int32_t count = 0;
        list->get_Count(&count);
        for (int32_t i = 1; i <= count; ++i) {
            com::Ptr<com::IUnknown> item;
            if (com::FAILED(list->get_Item(i, item.put())) || !item) {
                search.points.push_back("(none)");
                continue;
            }
            std::string text = textOf(readOf(item.get(), "Name")) + "@" +
                               std::to_string(numberOf(readOf(item.get(), "Longitude"))) + "," +
                               std::to_string(numberOf(readOf(item.get(), "Latitude")));
            if (readOf(item.get(), "TEMPNODE").type() == com::VT_I4) text += "*";
            search.points.push_back(std::move(text));
        }
    }
    for (const char* key : kConditionKeys) {
        const com::Variant value = readOf(input, key);
        // A key without a 32-bit integer gets no entry, so a test can tell an unwritten condition
        // from a written 0.
        if (value.type() == com::VT_I4) search.conditions[key] = value.lVal;
    }
    return search;
}

class Engine : public com::Object<Engine, pathfinder::IRouteSearch> {
public:
    explicit Engine(TestRouteEngine* owner) : owner_(owner) {}
    com::HRESULT Search(com::IUnknown* input, pathfinder::IRouteSearchStatusCallback* callback,
                        com::IUnknown** route, int32_t* errorCode) override {
        // The route is cleared up front so that a search without one hands out null. The error
        // code is left alone, because Answer may ask for it to stay unwritten.
        if (!route || !errorCode) return com::E_POINTER;
        *route = nullptr;
        return owner_->Search(input, callback, route, errorCode);
    }

private:
    TestRouteEngine* owner_;
};

// One search's handle, as the route engine hands it to a status callback.
class Searching : public com::Object<Searching, pathfinder::IRouteSearching> {
public:
    // The count takes the owner's mutex, which is not recursive, so a handle must not be made or
    // finally released while that mutex is held.
    explicit Searching(TestRouteEngine* owner) : owner_(owner) { owner_->handleMade(+1); }
    ~Searching() override { owner_->handleMade(-1); }

    com::HRESULT Abort() override {
        // The flag is set before the owner locks and notifies; in the other order a held search
        // could wake, see no abort and go back to waiting.
        aborted.store(true);
        owner_->abortReceived();
        return com::S_OK;
    }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    com::HRESULT GetSearchResult(uint32_t* code, com::BSTR* text, uint32_t* reserved) override {
        if (code) *code = static_cast<uint32_t>(result.load());
        if (text) *text = nullptr;
        if (reserved) *reserved = 0;
        return com::S_OK;
    }

    std::atomic<bool> aborted{false};
    std::atomic<int32_t> result{0};

private:
    TestRouteEngine* owner_;
};

// The class id the route engine's ProgID names where the test runs; the engine's own when the
// ProgID is not registered there.
com::CLSID engineClassId() {
    com::CLSID clsid;
    if (com::FAILED(com::CLSIDFromProgID("qRC.Cartix.Route.PathFinderEngine.5", &clsid)))
        clsid = pathfinder::CLSID_PathFinderEngine;
    return clsid;
}

}  // namespace

TestRouteEngine::TestRouteEngine() {
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    auto factory = com::make<com::FunctionFactory<Make>>(Make([this]() -> com::Ptr<com::IUnknown> {
        if (!makeEngines()) return {};
        engineMade();
        auto engine = com::make<Engine>(this);
        return com::Ptr<com::IUnknown>(engine->identity());
    }));
    // A cookie of 0 marks a failed registration: Served() then reports false and the destructor
    // has nothing to revoke.
    if (com::FAILED(com::CoRegisterClassObject(engineClassId(), factory->identity(), com::CLSCTX_INPROC_SERVER, 0,
                                          &cookie_)))
        cookie_ = 0;
}

TestRouteEngine::~TestRouteEngine() {
    // Wakes held searches but does not wait for them to return, so threads still inside Search
    // must be finished before destruction.
    Release();
    if (cookie_) com::CoRevokeClassObject(cookie_);
}

// Read when a search ends, not when it begins, so a call made during Hold() changes what the
// searches already held will answer.
void TestRouteEngine::Answer(com::HRESULT hr, std::optional<int32_t> errorCode, com::Ptr<com::IUnknown> route) {
    std::lock_guard lock(mutex_);
    hr_ = hr;
    errorCode_ = errorCode;
    route_ = std::move(route);
}

void TestRouteEngine::MakeEngines(bool make) {
    std::lock_guard lock(mutex_);
    make_ = make;
}

void TestRouteEngine::Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void TestRouteEngine::Release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

// Counts from construction, since the records are never cleared: to await a second search after a
// first, pass 2. There is no timeout.
void TestRouteEngine::WaitForSearches(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return searches_.size() >= n; });
}

// A copy; cancelled is filled in only as a search ends, so a copy taken earlier still shows false.
std::vector<RecordedSearch> TestRouteEngine::Searches() const {
    std::lock_guard lock(mutex_);
    return searches_;
}

int32_t TestRouteEngine::MostAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

int32_t TestRouteEngine::EnginesMade() const {
    std::lock_guard lock(mutex_);
    return enginesMade_;
}

bool TestRouteEngine::makeEngines() const {
    std::lock_guard lock(mutex_);
    return make_;
}

void TestRouteEngine::engineMade() {
    std::lock_guard lock(mutex_);
    ++enginesMade_;
}

// Copied by each search as it begins, so a change reaches later searches only.
void TestRouteEngine::Report(std::vector<std::pair<uint32_t, uint32_t>> reports) {
    std::lock_guard lock(mutex_);
    reports_ = std::move(reports);
}

void TestRouteEngine::WaitForReports(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reported_ >= n; });
}

void TestRouteEngine::StopOnAbort(bool stop) {
    std::lock_guard lock(mutex_);
    stopOnAbort_ = stop;
}

int32_t TestRouteEngine::Aborts() const {
    std::lock_guard lock(mutex_);
    return aborts_;
}

int32_t TestRouteEngine::HandlesAlive() const {
    std::lock_guard lock(mutex_);
    return handles_;
}

void TestRouteEngine::handleMade(int change) {
    std::lock_guard lock(mutex_);
    handles_ += change;
}

void TestRouteEngine::abortReceived() {
    {
        std::lock_guard lock(mutex_);
        ++aborts_;
    }
    changed_.notify_all();
}

com::HRESULT TestRouteEngine::Search(com::IUnknown* input, pathfinder::IRouteSearchStatusCallback* callback,
                                     com::IUnknown** route, int32_t* errorCode) {
    RecordedSearch seen = record(input, callback != nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // An index rather than a reference, because searches on other threads may grow the vector
        // and move its elements.
        index = searches_.size();
        searches_.push_back(std::move(seen));
        // Held searches count as running until their wait ends, so two held together raise the
        // mark to 2.
        ++running_;
        if (running_ > mostAtOnce_) mostAtOnce_ = running_;
        reports = reports_;
    }
    changed_.notify_all();
    // The callbacks run on the caller's thread, outside the lock, as the route engine's do.
    com::Ptr<Searching> searching;
    if (callback) {
        searching = com::make<Searching>(this);
        callback->OnStartSearching(0, searching.get());
        // The pair is (phase, percent) but the callback takes percent first: {2, 40} becomes
        // OnProgress(40, 100, 2, nullptr).
        for (const auto& [phase, percent] : reports) callback->OnProgress(percent, 100, phase, nullptr);
    }
    const auto aborted = [&] { return searching && searching->aborted.load(); };
    com::HRESULT hr = com::S_OK;
    {
        std::unique_lock lock(mutex_);
        // Counted under the same lock the wait gives up, so when WaitForReports returns, a held
        // search is already waiting.
        ++reported_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_ || (stopOnAbort_ && aborted()); });
        --running_;
        // Asked again after the wait, so an Abort during the callbacks, or one that
        // StopOnAbort(false) kept from waking the search, still overrides the chosen answer.
        if (aborted()) {
            searches_[index].cancelled = true;
            *errorCode = pathfinder::PATHERROR_CANCEL;
            hr = com::E_FAIL;
        } else {
            if (errorCode_) *errorCode = *errorCode_;
            if (route_) {
                // This reference belongs to the caller; the engine keeps its own for later
                // searches.
                route_->AddRef();
                *route = route_.get();
            }
            hr = hr_;
        }
    }
    if (callback) {
        // Stored before the end report, so a callback that asks the handle from within
        // OnStopSearching gets the final code. A search that succeeds reports 0 there, whatever
        // error code it wrote.
        searching->result.store(com::FAILED(hr) ? *errorCode : 0);
        callback->OnStopSearching(hr, nullptr);
    }
    return hr;
}

}  // namespace torvek_testing
