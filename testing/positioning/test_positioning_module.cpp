// The test positioning module (see test_positioning.h): one device class shape over a core that
// answers from the scenario; its class object serves the three class ids.
#include "platform/com/class_factory.h"
#include "platform/com/server.h"
#include "positioning/common/device_object.h"
#include "positioning/common/positioning_device.h"
#include "testing/positioning/test_positioning.h"

#include <functional>
#include <set>

namespace torvek_testing {
namespace {

using positioning::IDeviceDetect;
using positioning::IGpsInfoDevice;
using positioning::IGpsInfoEvents;
using positioning::IPositioningDevice;
using positioning::IPositioningEvents;
using positioning::ISourceGeodeticSystem;

// Declared ahead because scenario() stores its address before the device class exists.
int countAdvisedSinks();

TestPositioningScenario& scenario() {
    static TestPositioningScenario s;
    // The comma expression stores the hook as a side effect of initialising a static, which the
    // language runs once even with several threads. reset() leaves the hook alone, so once is
    // enough.
    static const bool counted = (s.advisedSinks = &countAdvisedSinks, true);  // once, on any thread
    (void)counted;
    return s;
}

// Takes the scenario's lock, which is not recursive, so callers must not hold it.
void logCall(std::string call) {
    std::lock_guard guard(scenario().lock);
    scenario().calls.push_back(std::move(call));
}

// The core: the contract's values from the scenario, its calls logged, and the event thread that
// runs between Load and Unload.
class TestCore : public positioning::PositioningDevice {
public:
    using Fire = std::function<void(const TestPositioningEvent&)>;

    TestCore(size_t index, Fire fire) : index_(index), fire_(std::move(fire)) {
        // The port is copied once per object; a later change of ownDeviceNum reaches only objects
        // made afterwards.
        std::lock_guard guard(scenario().lock);
        deviceNum_ = scenario().ownDeviceNum;
    }
    // Destroying a std::thread that is still joinable ends the process, so an object released
    // without Unload is stopped here.
    ~TestCore() override { Unload(); }

    void SetEventSink(positioning::DeviceEventSink*) override {}

    int32_t DeviceNum() const override { return deviceNum_; }
    void SetDeviceNum(int32_t number) override {
        deviceNum_ = number;
        logCall("DeviceNum=" + std::to_string(number));
    }
    std::string DeviceName() const override { return kTestPositioningClasses[index_].displayName; }
    int32_t DeviceCaps() const override { return positioning::kDeviceCapabilities; }
    // A joinable thread doubles as the loaded flag: ready from a successful Load until Unload has
    // joined it.
    int32_t DeviceStatus() const override {
        return thread_.joinable() ? positioning::PDDEVSTATUS_READY : positioning::PDDEVSTATUS_NODEVICE;
    }
    int32_t DeviceClassID() const override { return positioning::PDDEVCLASS_GPS; }
    std::string MeasureHint() const override { return {}; }
    void SetMeasureHint(const std::string&) override {}
    int32_t MeasureInterval() const override { return interval_; }
    void SetMeasureInterval(int32_t interval) override {
        interval_ = interval;
        logCall("MeasureInterval=" + std::to_string(interval));
    }

    int32_t Status() const override { return 0; }
    // Each of these getters counts as one property read, so a client fetching time, latitude and
    // longitude uses up three.
    double Time() const override { return read().time; }
    int32_t Latitude() const override { return read().latitude; }
    int32_t Longitude() const override { return read().longitude; }
    int32_t Altitude() const override { return 0; }
    int32_t Velocity() const override { return read().velocity; }
    int32_t Direction() const override { return read().direction; }
    int32_t Level() const override { return 0; }
    int32_t GpsCatch() const override {
        std::lock_guard guard(scenario().lock);
        return scenario().gpsCatch;
    }
    positioning::tagComGPSINFO GpsInfo() const override {
        std::lock_guard guard(scenario().lock);
        return scenario().gpsInfo;
    }

    com::HRESULT Load(std::string* = nullptr) override {
        logCall("Load");
        const com::HRESULT hr = switches().loadResult;
        // The call is logged even when it fails or the object is already loaded, but neither case
        // starts a thread; assigning over a running one would end the process.
        if (com::FAILED(hr) || thread_.joinable()) return hr;
        // Clears the flag left by an earlier Unload; no event thread of this object runs yet to
        // read it.
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        return hr;
    }
    com::HRESULT Unload() override {
        if (thread_.joinable()) {
            logCall("Unload");
            {
                // Setting the flag under the lock keeps the event thread from missing it between
                // testing its condition and going to sleep. The block ends before the join,
                // because the thread needs the lock to wake and leave. Unload must not run on the
                // event thread, which cannot join itself.
                std::lock_guard guard(scenario().lock);
                stopping_ = true;
                scenario().changed.notify_all();
            }
            thread_.join();
        }
        return com::S_OK;
    }
    com::HRESULT Reset() override {
        logCall("Reset");
        return switches().resetResult;
    }
    com::HRESULT Start() override {
        logCall("Start");
        return switches().startResult;
    }
    com::HRESULT Stop() override {
        logCall("Stop");
        return com::S_OK;
    }
    com::HRESULT Measure(std::string* = nullptr) override { return com::S_OK; }

    // Hands out a copy made under the lock, so callers can use it without holding the lock and see
    // later changes on their next call.
    TestPositioningSwitches switches() const {
        std::lock_guard guard(scenario().lock);
        return scenario().classes[index_];
    }

private:
    // One property read: the fix as it stands, then the queued change whose count ran out.
    TestFix read() const {
        std::lock_guard guard(scenario().lock);
        TestPositioningScenario& s = scenario();
        const TestFix now = s.fix;
        ++s.propertyReads;
        // Only the front change counts down, so a second one starts counting after the first has
        // happened. After changeFixAfterReads(2, f) two reads still give the old fix, the second
        // one installs f, and the third returns it. A count of 0 acts like 1.
        if (!s.fixChanges.empty() && --s.fixChanges.front().readsLeft <= 0) {
            s.fix = s.fixChanges.front().fix;
            s.fixChanges.pop_front();
        }
        return now;
    }

    void run() {
        std::unique_lock guard(scenario().lock);
        for (;;) {
            // The queue and the condition are shared by all loaded objects, so an event goes to
            // whichever thread takes it first, not to each object. Stopping is tested first, so
            // events still queued at Unload stay queued.
            scenario().changed.wait(guard, [&] { return stopping_ || !scenario().pending.empty(); });
            if (stopping_) return;
            const TestPositioningEvent event = scenario().pending.front();
            scenario().pending.pop_front();
            scenario().firingThread = std::this_thread::get_id();
            // Released while firing, because fireEvent and sinks that read properties take the
            // same lock and would deadlock.
            guard.unlock();
            fire_(event);
            guard.lock();
            // Counted after fire_ returns, so when waitFired succeeds the sinks have finished
            // handling that event.
            ++scenario().fired;
            scenario().changed.notify_all();
        }
    }

    size_t index_;
    Fire fire_;
    int32_t deviceNum_ = 0;
    int32_t interval_ = 0;
    bool stopping_ = false;  // guarded by the scenario's lock
    std::thread thread_;
};

class TestPositioningDevice;
// Guards live. countAdvisedSinks holds it for the whole walk, so a device being destroyed waits in
// its destructor and no pointer in the set goes stale meanwhile.
std::mutex liveLock;
std::set<TestPositioningDevice*> live;

// The COM face of a TestCore: it refuses what the switches turn off and leaves other queries to
// the base class.
class TestPositioningDevice
    : public positioning::PositioningDeviceObject<TestPositioningDevice, ISourceGeodeticSystem, IDeviceDetect> {
public:
    // The callback captures this before construction ends, but is called only from the thread that
    // Load starts.
    explicit TestPositioningDevice(size_t index)
        : core_(index, [this](const TestPositioningEvent& event) { fireEvent(event); }) {
        ++scenario().liveObjects;
        std::lock_guard guard(liveLock);
        live.insert(this);
    }
    ~TestPositioningDevice() override {
        {
            std::lock_guard guard(liveLock);
            live.erase(this);
        }
        --scenario().liveObjects;
    }

    // The switched-off interfaces are not there at all.
    com::HRESULT queryRoot(com::REFIID riid, void** out) override {
        const TestPositioningSwitches on = core_.switches();
        // The connection point container disappears only when both event switches are off. With
        // one off, the container is still there and FindConnectionPoint refuses that one
        // interface.
        const bool off = (riid == IPositioningDevice::iid && !on.positioningDevice) ||
                         (riid == IGpsInfoDevice::iid && !on.gpsInfoDevice) ||
                         (riid == ISourceGeodeticSystem::iid && !on.geodeticSystem) ||
                         (riid == IDeviceDetect::iid && !on.deviceDetect) ||
                         (riid == com::IConnectionPointContainer::iid && !on.positioningEvents && !on.gpsInfoEvents);
        if (off) {
            if (out) *out = nullptr;
            return com::E_NOINTERFACE;
        }
        // Only failure codes take effect here. A switched-off interface has already answered
        // E_NOINTERFACE, so its query result is not looked at.
        const com::HRESULT refused = riid == ISourceGeodeticSystem::iid ? on.geodeticSystemQueryResult
                                     : riid == com::IDispatch::iid      ? on.dispatchQueryResult
                                     : riid == IDeviceDetect::iid       ? on.deviceDetectQueryResult
                                                                        : com::S_OK;
        if (com::FAILED(refused)) {
            if (out) *out = nullptr;
            return refused;
        }
        return PositioningDeviceObject::queryRoot(riid, out);
    }
    com::HRESULT FindConnectionPoint(com::REFIID riid, com::IConnectionPoint** out) override {
        const TestPositioningSwitches on = core_.switches();
        if ((riid == IPositioningEvents::iid && !on.positioningEvents) ||
            (riid == IGpsInfoEvents::iid && !on.gpsInfoEvents)) {
            if (out) *out = nullptr;
            return com::CONNECT_E_NOCONNECTION;
        }
        return PositioningDeviceObject::FindConnectionPoint(riid, out);
    }

    // ISourceGeodeticSystem
    com::HRESULT get_GeodeticSystem(int32_t* out) override {
        if (!out) return com::E_POINTER;
        *out = datum_;
        return com::S_OK;
    }
    com::HRESULT put_GeodeticSystem(int32_t datum) override {
        // Kept per object, not in the scenario, so reset() does not change it.
        datum_ = datum;
        logCall("GeodeticSystem=" + std::to_string(datum));
        return com::S_OK;
    }
    // IDeviceDetect
    com::HRESULT Detect(int32_t* status) override {
        if (!status) return com::E_POINTER;
        logCall("Detect");
        // Without a scenario answer the caller's value stays untouched, though the call still
        // succeeds.
        if (const std::optional<int32_t> answer = core_.switches().detectStatus) *status = *answer;
        return com::S_OK;
    }

    int advised() {
        return static_cast<int>(connectionPoint<IPositioningEvents>().size() + connectionPoint<IGpsInfoEvents>().size());
    }

protected:
    positioning::PositioningDevice& core() override { return core_; }

private:
    // Runs on the event thread without the scenario's lock. The GPS info is fetched at firing
    // time, so it may be newer than the moment the event was queued.
    void fireEvent(const TestPositioningEvent& event) {
        switch (event.kind) {
        case TestPositioningEvent::Kind::MeasureComplete: MeasureComplete(event.result); break;
        case TestPositioningEvent::Kind::DeviceTrace:
            forEachSink<IPositioningEvents>(
                [&](IPositioningEvents* s) { s->DeviceTrace(positioning::PDDEVTRACE_STATUS, 1, 2); });
            break;
        case TestPositioningEvent::Kind::GpsInfoReceived: GpsInfoReceived(core_.GpsInfo()); break;
        }
    }

    TestCore core_;
    int32_t datum_ = positioning::DATUM_WGS84;
};

int countAdvisedSinks() {
    std::lock_guard guard(liveLock);
    int n = 0;
    for (TestPositioningDevice* device : live) n += device->advised();
    return n;
}

// A class factory making the test device of class `index`.
com::Ptr<com::IClassFactory> makeDeviceFactory(size_t index) {
    auto make = [index] { return com::Ptr<com::IUnknown>(com::make<TestPositioningDevice>(index)->identity()); };
    return com::Ptr<com::IClassFactory>(com::make<com::FunctionFactory<decltype(make)>>(make)->as<com::IClassFactory>());
}

}  // namespace
}  // namespace torvek_testing

TORVEK_COM_EXPORT_C com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // The position in the table becomes the object's index, which selects its switches and display
    // name, so scenario classes and table entries must keep the same order.
    for (size_t i = 0; i < torvek_testing::kTestPositioningClasses.size(); ++i)
        if (torvek_testing::kTestPositioningClasses[i].clsid == clsid)
            return torvek_testing::makeDeviceFactory(i)->QueryInterface(iid, out);
    return com::CLASS_E_CLASSNOTAVAILABLE;
}

// S_OK tells the caller that the module may be unloaded, S_FALSE that locks remain.
TORVEK_COM_EXPORT_C com::HRESULT DllCanUnloadNow() { return com::moduleLockCount() == 0 ? com::S_OK : com::S_FALSE; }

// The client finds this function by its name as a string, so a rename has to be made there too.
// The scenario stays owned by the module.
TORVEK_COM_EXPORT_C torvek_testing::TestPositioningScenario* TorvekTestPositioningScenario() {
    return &torvek_testing::scenario();
}
