#pragma once
// The test positioning plug-in: a loadable module with three receiver classes that a test registers
// into its own data root (in the positioning-device category, with the name the receiver list
// shows), so the client and the receiver list see them as installed receivers. What each class
// answers is described in code through the module's process-wide scenario:
//   - per class, switches for each optional interface (IGpsInfoDevice, ISourceGeodeticSystem,
//     IDeviceDetect, the two connection points) and for IPositioningDevice itself, the results of
//     Load, Start and Reset, the Status that Detect gives (or leaves unset), and failures for the
//     queries of the datum interface, of the detect interface and of IDispatch;
//   - the fix every object reports, and changes of it queued to happen after a number of property
//     reads (a measurement stored while a client reads the previous one);
//   - events queued by the test and fired by the loaded object's own event thread (started by
//     Load, joined by Unload), in order;
//   - a log of the contract's calls, the count of live objects and of advised sinks.
// Every object of the module, in every data root, shares the one scenario.
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "positioning/common/gps_info.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace torvek_testing {

struct TestPositioningClass {
    com::CLSID clsid;
    const char* progId;
    const char* displayName;
};

// Distinct names, the first a prefix of the second.
inline constexpr std::array<TestPositioningClass, 3> kTestPositioningClasses = {{
    {com::guid("{6E0C1A10-5B2D-4C8E-9F31-2A7D4B6E0C01}"), "PositioningDevice.TestGps.1", "Test GPS"},
    {com::guid("{6E0C1A10-5B2D-4C8E-9F31-2A7D4B6E0C02}"), "PositioningDevice.TestGpsPlus.1", "Test GPS Plus"},
    {com::guid("{6E0C1A10-5B2D-4C8E-9F31-2A7D4B6E0C03}"), "PositioningDevice.PocketReceiver.1", "Pocket Receiver"},
}};

struct TestPositioningSwitches {
    bool positioningDevice = true;
    bool gpsInfoDevice = true;
    bool geodeticSystem = true;
    bool deviceDetect = true;
    bool positioningEvents = true;  // the connection point for IPositioningEvents
    bool gpsInfoEvents = true;      // the connection point for IGpsInfoEvents
    com::HRESULT loadResult = com::S_OK;
    com::HRESULT startResult = com::S_OK;
    com::HRESULT resetResult = com::S_OK;
    std::optional<int32_t> detectStatus;  // none: Detect leaves the caller's Status as it was
    // A failure the query for the interface answers (other than E_NOINTERFACE); S_OK answers it.
    com::HRESULT geodeticSystemQueryResult = com::S_OK;
    com::HRESULT dispatchQueryResult = com::S_OK;
    com::HRESULT deviceDetectQueryResult = com::S_OK;
};

struct TestFix {
    double time = 0;  // automation date
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t velocity = 0;
    int32_t direction = 0;
};

struct TestPositioningEvent {
    enum class Kind { MeasureComplete, DeviceTrace, GpsInfoReceived };
    Kind kind = Kind::MeasureComplete;
    int32_t result = 0;  // MeasureComplete's lResult
};

struct TestPositioningScenario {
    std::array<TestPositioningSwitches, kTestPositioningClasses.size()> classes;
    int32_t ownDeviceNum = 7;  // the port a new object has before a client sets one

    std::atomic<int> liveObjects{0};
    // Filled in by the module: the sinks advised on live objects.
    int (*advisedSinks)() = nullptr;

    // Everything below is guarded by lock.
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;  // "MeasureInterval=1", "DeviceNum=4", "Load", "Start", "GeodeticSystem=3", ...
    TestFix fix;
    positioning::tagComGPSINFO gpsInfo{};
    int32_t gpsCatch = 0;
    struct FixChange {
        int readsLeft;
        TestFix fix;
    };
    std::deque<FixChange> fixChanges;
    std::deque<TestPositioningEvent> pending;
    size_t fired = 0;
    std::thread::id firingThread;
    int propertyReads = 0;  // Time, Latitude, Longitude, Velocity and Direction reads

    // Back to every switch on, no fix, nothing queued or logged; the live count stays.
    void reset() {
        std::lock_guard guard(lock);
        classes = {};
        ownDeviceNum = 7;
        calls.clear();
        fix = {};
        gpsInfo = {};
        gpsCatch = 0;
        fixChanges.clear();
        pending.clear();
        fired = 0;
        firingThread = {};
        propertyReads = 0;
    }
    void setFix(const TestFix& f) {
        std::lock_guard guard(lock);
        fix = f;
    }
    // After `reads` more property reads the fix becomes f (changes queue up in order).
    void changeFixAfterReads(int reads, const TestFix& f) {
        std::lock_guard guard(lock);
        fixChanges.push_back({reads, f});
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }
    // Queued for the loaded object's event thread.
    void fire(TestPositioningEvent event) {
        std::lock_guard guard(lock);
        pending.push_back(event);
        changed.notify_all();
    }
    // True once `count` events in all have been fired (false after the limit, a guard against a hang).
    bool waitFired(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return fired >= count; });
    }
};

// The module's scenario (the module is loaded on first use).
TestPositioningScenario& testPositioningScenario();
const char* testPositioningModulePath();
// Registers class `index` of kTestPositioningClasses in the current data root: its class entries
// and, unless told otherwise, the positioning-device category and the receiver list's name.
com::HRESULT registerTestPositioningDevice(size_t index, bool inCategory = true);

}  // namespace torvek_testing

using TorvekTestPositioningScenarioFn = torvek_testing::TestPositioningScenario* (*)();
