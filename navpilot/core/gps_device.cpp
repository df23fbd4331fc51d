#include "navpilot/core/gps_device.h"

#include "navpilot/core/timer_source.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "positioning/common/positioning_interfaces.h"

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <mutex>
#include <optional>

// Behaviour the plug-in contract leaves open, decided once here:
// - Only classes registered in the positioning-device category are created: the class id comes
//   from the user's profile, and stored data names objects only among the suite's own classes.
// - A class without IPositioningDevice is a failed connection; nothing is called through a null
//   interface.
// - No sleep on the GUI thread: a plug-in's Unload ends its event thread before it returns, so no
//   event follows it, and the pause before a reconnect is a single-shot timer.
// - Connect while connected first closes the connection it replaces, so no plug-in is left
//   running with advised sinks nobody holds.
// - A measurement message still queued after Disconnect finds ReadFix answering false.
// - A new connection starts with no reconnect pending: a mark left by a reconnect that found no
//   receiver would otherwise close the next connection at the next device arrival.

namespace navpilot {

// The receiver a sink posts to. The pointer is cleared under the lock the moment the receiver
// starts being destroyed, so a sink on the plug-in's thread never posts to a receiver that is
// going (the receiver's destructor then drops what was posted before).
class MessageTarget {
public:
    explicit MessageTarget(QObject* receiver) : state_(std::make_shared<State>()) {
        state_->receiver = receiver;
        if (receiver)
            connection_ = QObject::connect(receiver, &QObject::destroyed, [state = state_] {
                std::lock_guard lock(state->lock);
                state->receiver = nullptr;
            });
    }
    // The last sink may let go of its target on the plug-in's thread.
    ~MessageTarget() { QObject::disconnect(connection_); }
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    void post(int type, intptr_t wParam, intptr_t lParam) {
        std::lock_guard lock(state_->lock);
        if (state_->receiver)
            QCoreApplication::postEvent(state_->receiver, new DeviceMessageEvent(type, wParam, lParam));
    }

private:
    struct State {
        std::mutex lock;
        QObject* receiver = nullptr;
    };
    std::shared_ptr<State> state_;
    QMetaObject::Connection connection_;
};

// The sinks run on the plug-in's thread: they touch nothing but their receiver.
class CPositioningEventSink : public com::Object<CPositioningEventSink, positioning::IPositioningEvents> {
public:
    CPositioningEventSink(std::shared_ptr<MessageTarget> window, int messageBase)
        : window_(std::move(window)), messageBase_(messageBase) {}

    com::HRESULT MeasureComplete(int32_t result) override {
        if (window_) window_->post(messageBase_ + kMeasureCompleteOffset, result, 0);
        return com::S_OK;
    }
    com::HRESULT DeviceTrace(int32_t code, int32_t, int32_t) override {
        if (window_) window_->post(messageBase_ + kDeviceTraceOffset, code, 0);
        return com::S_OK;
    }

private:
    std::shared_ptr<MessageTarget> window_;
    int messageBase_;
};

class CGpsInfoEventSink : public com::Object<CGpsInfoEventSink, positioning::IGpsInfoEvents> {
public:
    CGpsInfoEventSink(std::shared_ptr<MessageTarget> window, int messageBase)
        : window_(std::move(window)), messageBase_(messageBase) {}

    // The frame reads the record afterwards through GetGpsInfo.
    com::HRESULT GpsInfoReceived(positioning::tagComGPSINFO*) override {
        if (window_) window_->post(messageBase_ + kGpsInfoOffset, 0, 0);
        return com::S_OK;
    }

private:
    std::shared_ptr<MessageTarget> window_;
    int messageBase_;
};

namespace {

constexpr uint32_t kDeviceContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// An object of a category class only; any other class id fails like one that is not registered.
com::HRESULT createDeviceObject(const com::CLSID& clsid, com::Ptr<com::IUnknown>& out) {
    out = nullptr;
    if (!IsPositioningDeviceClass(clsid)) return com::REGDB_E_CLASSNOTREG;
    return com::CoCreateInstance(clsid, nullptr, kDeviceContext, com::IUnknown::iid, out.putVoid());
}

template <class Getter>
int32_t readLong(const com::Ptr<positioning::IPositioningDevice>& device, Getter get) {
    int32_t value = 0;
    if (!device || com::FAILED(((*device).*get)(&value))) return 0;
    return value;
}

// The calendar time of an automation date, as the system's conversion gives it (whole seconds,
// the weekday filled in).
std::optional<SYSTEMTIME> systemTimeOf(com::DATE date) {
    const std::optional<com::DateParts> parts = com::splitDate(date);
    if (!parts) return std::nullopt;
    SYSTEMTIME st;
    st.year = static_cast<uint16_t>(parts->year);
    st.month = static_cast<uint16_t>(parts->month);
    st.day = static_cast<uint16_t>(parts->day);
    st.hour = static_cast<uint16_t>(parts->hour);
    st.minute = static_cast<uint16_t>(parts->minute);
    st.second = static_cast<uint16_t>(parts->second);
    st.milliseconds = 0;
    const std::chrono::year_month_day ymd{std::chrono::year(parts->year), std::chrono::month(parts->month),
                                          std::chrono::day(parts->day)};
    st.dayOfWeek = static_cast<uint16_t>(std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding());
    return st;
}

}  // namespace

bool IsPositioningDeviceClass(const com::CLSID& clsid) {
    com::Ptr<com::ICatInformation> categories;
    if (com::FAILED(com::CoCreateInstance(com::CLSID_StdComponentCategoriesMgr, nullptr, com::CLSCTX_INPROC_SERVER,
                                          com::ICatInformation::iid, categories.putVoid())))
        return false;
    const com::CATID implemented = positioning::CATID_PositioningDevice;
    return categories->IsClassOfCategories(clsid, 1, &implemented, static_cast<uint32_t>(-1), nullptr) == com::S_OK;
}

CGpsDevice::CGpsDevice(int messageBase, TimerSource& timers)
    : messageBase_(messageBase),
      timers_(timers),
      positionAdvice_(std::make_unique<com::Advised>()),
      gpsInfoAdvice_(std::make_unique<com::Advised>()) {}

CGpsDevice::~CGpsDevice() {
    timers_.stop(kReconnectTimerId);
    timers_.stop(kReconnectPauseTimerId);
    Disconnect();
    releaseAll();
}

void CGpsDevice::SetDeviceClassId(const com::CLSID& clsid) {
    if (!connected_) clsid_ = clsid;
}

void CGpsDevice::SetPositionEventWindow(QObject* window) {
    if (!connected_) positionWindow_ = std::make_shared<MessageTarget>(window);
}

void CGpsDevice::SetGpsInfoEventWindow(QObject* window) {
    if (!connected_) gpsInfoWindow_ = std::make_shared<MessageTarget>(window);
}

com::HRESULT CGpsDevice::applyDatum() {
    if (!device_) return com::S_OK;
    com::Ptr<positioning::ISourceGeodeticSystem> datum;
    const com::HRESULT hr = device_->QueryInterface(positioning::ISourceGeodeticSystem::iid, datum.putVoid());
    if (hr == com::E_NOINTERFACE) return com::S_OK;
    if (com::FAILED(hr)) return hr;
    datum->put_GeodeticSystem(datum_);  // a datum the plug-in refuses leaves it reporting as before
    return com::S_OK;
}

void CGpsDevice::SetDatum(int32_t datum) {
    datum_ = datum;
    com::check(applyDatum());
}

bool CGpsDevice::Connect(int32_t port) {
    if (connected_) Disconnect();
    timers_.stop(kReconnectPauseTimerId);

    com::HRESULT hr = createDeviceObject(clsid_, device_);
    if (com::SUCCEEDED(hr)) {
        positioning_ = device_.query<positioning::IPositioningDevice>();
        satellites_ = device_.query<positioning::IGpsInfoDevice>();
        if (!positioning_) hr = com::E_NOINTERFACE;
    }
    if (com::SUCCEEDED(hr)) {
        positionSink_ = com::make<CPositioningEventSink>(positionWindow_, messageBase_);
        hr = positionAdvice_->advise(device_.get(), positioning::IPositioningEvents::iid, positionSink_.get());
    }
    if (com::SUCCEEDED(hr)) {
        gpsInfoSink_ = com::make<CGpsInfoEventSink>(gpsInfoWindow_, messageBase_);
        hr = gpsInfoAdvice_->advise(device_.get(), positioning::IGpsInfoEvents::iid, gpsInfoSink_.get());
    }
    if (com::SUCCEEDED(hr)) {
        positioning_->put_MeasureInterval(1);
        if (port >= 0) positioning_->put_DeviceNum(port);
        hr = positioning_->Load();
        if (com::SUCCEEDED(hr)) {
            hr = positioning_->Start();
            // A plug-in that loaded but would not start still holds its port and thread.
            if (com::FAILED(hr)) positioning_->Unload();
        }
    }
    if (com::SUCCEEDED(hr)) {
        port_ = port;
        hr = applyDatum();
        if (com::FAILED(hr)) {
            positioning_->Stop();
            positioning_->Unload();
        }
    }
    if (com::FAILED(hr)) {
        releaseAll();
        return false;
    }
    connected_ = true;
    reconnectPending_ = false;  // a mark from a connection that is gone concerns no receiver now
    return true;
}

void CGpsDevice::releaseAll() {
    positionAdvice_->unadvise();
    positionSink_ = nullptr;
    gpsInfoAdvice_->unadvise();
    gpsInfoSink_ = nullptr;
    satellites_ = nullptr;
    positioning_ = nullptr;
    device_ = nullptr;
    connected_ = false;
}

void CGpsDevice::Disconnect() {
    timers_.stop(kReconnectPauseTimerId);
    if (!connected_) return;
    // Unload ends the plug-in's event thread, so no event reaches a sink after it.
    positioning_->Stop();
    positioning_->Unload();
    releaseAll();
}

bool CGpsDevice::ResetDevice() {
    if (!connected_) return true;
    return com::SUCCEEDED(positioning_->Reset());
}

int32_t CGpsDevice::GetLatitude() const {
    return connected_ ? readLong(positioning_, &positioning::IPositioningDevice::get_Latitude) : 0;
}

int32_t CGpsDevice::GetLongitude() const {
    return connected_ ? readLong(positioning_, &positioning::IPositioningDevice::get_Longitude) : 0;
}

int32_t CGpsDevice::GetVelocity() const {
    return connected_ ? readLong(positioning_, &positioning::IPositioningDevice::get_Velocity) : 0;
}

int32_t CGpsDevice::GetDirection() const {
    return connected_ ? readLong(positioning_, &positioning::IPositioningDevice::get_Direction) : 0;
}

int32_t CGpsDevice::GetGpsCatch() const {
    int32_t value = 0;
    if (!connected_ || !satellites_ || com::FAILED(satellites_->get_GpsCatch(&value))) return 0;
    return value;
}

int32_t CGpsDevice::GetDeviceNum() const {
    if (!connected_) return -1;
    return readLong(positioning_, &positioning::IPositioningDevice::get_DeviceNum);
}

void CGpsDevice::GetTime(SYSTEMTIME& st) const {
    if (!connected_) return;
    com::DATE date = 0;
    if (com::FAILED(positioning_->get_Time(&date))) return;
    if (const std::optional<SYSTEMTIME> time = systemTimeOf(date)) st = *time;
}

void CGpsDevice::GetGpsInfo(positioning::tagComGPSINFO& info) const {
    if (connected_ && satellites_) satellites_->get_GpsInfo(&info);
}

bool CGpsDevice::ReadFix(CTrackPoint& point) const {
    if (!connected_) return false;
    constexpr int kReadings = 3;
    CTrackPoint fix;
    for (int reading = 0; reading < kReadings; ++reading) {
        com::DATE first = 0;
        com::DATE last = 0;
        if (com::FAILED(positioning_->get_Time(&first))) first = 0;
        fix = CTrackPoint();
        fix.x = readLong(positioning_, &positioning::IPositioningDevice::get_Longitude);
        fix.y = readLong(positioning_, &positioning::IPositioningDevice::get_Latitude);
        // The record keeps 16 bits of each, as the raw log stores them.
        fix.direction = static_cast<int16_t>(readLong(positioning_, &positioning::IPositioningDevice::get_Direction));
        fix.velocity = static_cast<uint16_t>(readLong(positioning_, &positioning::IPositioningDevice::get_Velocity));
        if (com::FAILED(positioning_->get_Time(&last))) last = 0;
        if (const std::optional<SYSTEMTIME> time = systemTimeOf(last)) fix.SetTime(*time);
        if (first == last) break;
    }
    point = fix;
    return true;
}

void CGpsDevice::GetDeviceObject(com::IDispatch** out) const {
    if (!out) return;
    *out = nullptr;
    if (!device_) return;
    const com::HRESULT hr = device_->QueryInterface(com::IDispatch::iid, reinterpret_cast<void**>(out));
    if (hr == com::E_NOINTERFACE) return;
    com::check(hr);
}

int32_t CGpsDevice::DetectDevice() {
    com::Ptr<com::IUnknown> probe;
    com::Ptr<positioning::IDeviceDetect> detect;
    if (com::SUCCEEDED(createDeviceObject(clsid_, probe))) detect = probe.query<positioning::IDeviceDetect>();
    probe = nullptr;
    if (!detect) return port_;
    int32_t status = -1;
    detect->Detect(&status);
    return status;
}

int32_t CGpsDevice::OnDeviceChange(uint32_t event, int32_t deviceType) {
    if (event == DBT_DEVICEARRIVAL)
        timers_.start(kReconnectTimerId, kReconnectDelay, [this] { OnReconnectTimer(kReconnectTimerId); });
    else if (event == DBT_DEVICEREMOVECOMPLETE && deviceType == DBT_DEVTYP_PORT && connected_)
        reconnectPending_ = true;
    return DetectDevice();
}

void CGpsDevice::OnReconnectTimer(int timerId) {
    if (timerId != kReconnectTimerId) return;
    timers_.stop(kReconnectTimerId);
    if (!connected_ || !reconnectPending_) return;
    Disconnect();
    const int32_t port = DetectDevice();
    if (port > 0) {
        reconnectPending_ = false;
        timers_.start(kReconnectPauseTimerId, kReconnectPause, [this, port] { reconnectAfterPause(port); });
    }
}

void CGpsDevice::reconnectAfterPause(int32_t port) {
    if (!connected_) Connect(port);  // a failure shows as no fix, as at start
}

intptr_t CGpsDevice::OnPowerBroadcast(bool denySuspend, uint32_t event) {
    if (event != PBT_APMQUERYSUSPEND || !connected_) return 1;
    if (denySuspend) return BROADCAST_QUERY_DENY;
    reconnectPending_ = true;  // the first device arrival after resume reconnects the receiver
    return 1;
}

}  // namespace navpilot
