#pragma once
// A route engine for the tests of the route jobs. While a TestRouteEngine lives, the process
// serves its engine objects under the class id that the route engine's ProgID names, so pages
// that create the engine by ProgID get this one unchanged. Each search answers what the test
// chose (an HRESULT, an error code or none, a route) and is recorded: the input list's points and
// conditions, and how many searches ran at once. A search may be held until the test lets it go.
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace torvek_testing {

struct RecordedSearch {
    // One per point of the input list: "name@longitude,latitude", with "*" for a temporary point.
    std::vector<std::string> points;
    // The list's own values among "Highway", "Public", "Ferry", "Hier" and "Rest" (those written).
    std::map<std::string, int32_t> conditions;
    bool withCallback = false;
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

    std::vector<RecordedSearch> Searches() const;
    int32_t MostAtOnce() const;
    int32_t EnginesMade() const;

    // Called by the engine objects.
    com::HRESULT Search(com::IUnknown* input, bool withCallback, com::IUnknown** route, int32_t* errorCode);
    bool makeEngines() const;
    void engineMade();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    com::HRESULT hr_ = 0;
    std::optional<int32_t> errorCode_ = 0;
    com::Ptr<com::IUnknown> route_;
    bool make_ = true;
    bool held_ = false;
    std::vector<RecordedSearch> searches_;
    int32_t running_ = 0, mostAtOnce_ = 0, enginesMade_ = 0;
    uint32_t cookie_ = 0;
};

}  // namespace torvek_testing
