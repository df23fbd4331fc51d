#pragma once
// A route engine for the tests of the route jobs. While a TestRouteEngine lives, the process
// serves its engine objects under the class id that the route engine's ProgID names, so pages
// that create the engine by ProgID get this one unchanged. Each search answers what the test
// chose (an HRESULT, an error code or none, a route) and is recorded: the input list's points and
// conditions, and how many searches ran at once. A search may be held until the test lets it go.
//
// A search given a status callback behaves as the route engine does with one: it hands the
// callback an IRouteSearching, makes the progress reports the test chose, and ends with the end
// report; Abort of that handle (from any thread) ends a held search at once with E_FAIL and the
// "cancelled" code, unless the test makes the engine slow to stop. The handles must not outlive
// the TestRouteEngine.
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

struct RecordedSearch {
    // One per point of the input list: "name@longitude,latitude", with "*" for a temporary point.
    std::vector<std::string> points;
    // The list's own values among "Highway", "Public", "Ferry", "Hier" and "Rest" (those written).
    std::map<std::string, int32_t> conditions;
    bool withCallback = false;
    bool cancelled = false;  // ended by an Abort of its handle
};

class TestRouteEngine {
public:
    TestRouteEngine();
    ~TestRouteEngine();
    TestRouteEngine(const TestRouteEngine&) = delete;
    TestRouteEngine& operator=(const TestRouteEngine&) = delete;

    bool Served() const { return cookie_ != 0; }
    // The next searches answer hr, write errorCode (none: leave it unwritten) and hand out route
    // (a new reference each time; none hands out nothing).
    void Answer(com::HRESULT hr, std::optional<int32_t> errorCode, com::Ptr<com::IUnknown> route);
    // Whether the class object makes engines at all (false: creation fails).
    void MakeEngines(bool make);
    // Searches wait until Release() while held.
    void Hold();
    void Release();
    // Waits until n searches have begun.
    void WaitForSearches(std::size_t n);
    // The progress reports, (phase, percent of 100), a search with a callback makes after handing
    // its handle over and before it waits while held.
    void Report(std::vector<std::pair<uint32_t, uint32_t>> reports);
    // Waits until n searches have handed their handle over and made their reports (a search
    // without a callback: begun), so they now wait while held.
    void WaitForReports(std::size_t n);
    // false: an Abort is counted but a held search goes on until Release, as an engine slow to
    // stop; it still ends cancelled.
    void StopOnAbort(bool stop);

    std::vector<RecordedSearch> Searches() const;
    int32_t MostAtOnce() const;
    int32_t EnginesMade() const;
    // Abort calls on the searches' handles.
    int32_t Aborts() const;
    // The handles handed out and not yet released.
    int32_t HandlesAlive() const;

    // Called by the engine objects and their handles.
    com::HRESULT Search(com::IUnknown* input, pathfinder::IRouteSearchStatusCallback* callback, com::IUnknown** route,
                        int32_t* errorCode);
    bool makeEngines() const;
    void engineMade();
    void handleMade(int change);
    void abortReceived();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    com::HRESULT hr_ = 0;
    std::optional<int32_t> errorCode_ = 0;
    com::Ptr<com::IUnknown> route_;
    bool make_ = true;
    bool held_ = false;
    bool stopOnAbort_ = true;
    std::vector<std::pair<uint32_t, uint32_t>> reports_;
    std::vector<RecordedSearch> searches_;
    std::size_t reported_ = 0;
    int32_t running_ = 0, mostAtOnce_ = 0, enginesMade_ = 0, aborts_ = 0, handles_ = 0;
    uint32_t cookie_ = 0;
};

}  // namespace torvek_testing
