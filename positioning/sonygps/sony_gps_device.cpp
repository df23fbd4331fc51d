/*
 * Runs the receiver from loading to measured values and client events. Load parses the hint,
 * installs hooks on a new port and opens it; from then on the port's read thread calls OnMeasure
 * after each data packet. Measure and Start only record requests in the schedule, which decides
 * whether a packet is measured, so results arrive through the events and getters and not through
 * return values. The device status is atomic and is read and changed without the lock. Unload ends
 * pending requests, joins the read thread and returns the device to its unloaded state.
 */
#include "positioning/sonygps/sony_gps_device.h"

#include "positioning/common/receiver_port.h"

#include <algorithm>
#include <cstdio>

namespace positioning {

namespace {
// Reported as the status and as the event's result when a packet carries a position; without one
// the result is 0, even though time, level and satellites are still updated.
constexpr int32_t kMeasuredValues = PDDEVCAPS_TIME | PDDEVCAPS_LATITUDE | PDDEVCAPS_LONGITUDE | PDDEVCAPS_ALTITUDE |
                                    PDDEVCAPS_VELOCITY | PDDEVCAPS_DIRECTION | PDDEVCAPS_LEVEL;
constexpr int32_t kUsedState = 5;  // "F": used in the solution
}  // namespace

CSonyGpsDevice::CSonyGpsDevice() {
    const int32_t port = FindPort();
    deviceNum_ = port > 0 ? port : 0;
}

// Unloading here joins the read thread while the members its hooks use still exist.
CSonyGpsDevice::~CSonyGpsDevice() { Unload(); }

int32_t CSonyGpsDevice::FindPort() {
    const int32_t port = FindPortFromResources(kSonyCardStrings, kSonyCardStrings.front().id);
    return port > 0 ? port : -1;
}

void CSonyGpsDevice::SetEventSink(DeviceEventSink* sink) { events_.set(sink); }

int32_t CSonyGpsDevice::DeviceNum() const {
    std::lock_guard lock(lock_);
    return deviceNum_;
}

void CSonyGpsDevice::SetDeviceNum(int32_t number) {
    std::lock_guard lock(lock_);
    deviceNum_ = number;
}

int32_t CSonyGpsDevice::DeviceCaps() const {
    // LOADING counts as having a device, so the capabilities are already reported while Load is
    // opening the port.
    return deviceStatus_ != PDDEVSTATUS_NODEVICE ? kDeviceCapabilities : 0;
}

std::string CSonyGpsDevice::MeasureHint() const {
    std::lock_guard lock(lock_);
    return hint_;
}

void CSonyGpsDevice::SetMeasureHint(const std::string& hint) {
    std::lock_guard lock(lock_);
    hint_ = hint;
}

int32_t CSonyGpsDevice::MeasureInterval() const {
    std::lock_guard lock(lock_);
    return measureInterval_;
}

void CSonyGpsDevice::SetMeasureInterval(int32_t interval) {
    std::lock_guard lock(lock_);
    // Negative values collapse to -1 and 0 becomes 1: -7 gives -1, 0 gives 1 and 5 stays 5.
    // OnMeasure passes the stored value to the schedule at each packet, so a change during a run
    // is seen there.
    measureInterval_ = interval < 0 ? -1 : interval == 0 ? 1 : interval;
}

#define SONY_GETTER(type, name, member) \
    type CSonyGpsDevice::name() const { \
        std::lock_guard lock(lock_);    \
        return member;                  \
    }
// Each getter locks on its own, so values from two calls may belong to two measurements; GpsInfo
// copies its whole structure under one lock.
SONY_GETTER(int32_t, Status, status_)
SONY_GETTER(double, Time, time_)
SONY_GETTER(int32_t, Latitude, latitude_)
SONY_GETTER(int32_t, Longitude, longitude_)
SONY_GETTER(int32_t, Altitude, altitude_)
SONY_GETTER(int32_t, Velocity, velocity_)
SONY_GETTER(int32_t, Direction, direction_)
SONY_GETTER(int32_t, Level, level_)
SONY_GETTER(int32_t, GpsCatch, gpsCatch_)
SONY_GETTER(tagComGPSINFO, GpsInfo, gpsInfo_)
#undef SONY_GETTER

com::HRESULT CSonyGpsDevice::Load(std::string* errorText) {
    // A loaded device is left as it is. A new hint or device number therefore takes effect only
    // after Unload and another Load.
    if (deviceStatus_ != PDDEVSTATUS_NODEVICE) return com::S_OK;
    deviceStatus_ = PDDEVSTATUS_LOADING;
    int32_t number;
    char datum;
    {
        // Hint and number are copied under the lock and the port is opened without it, so getters
        // and the first packets are not held up by the opening.
        std::lock_guard lock(lock_);
        schedule_.clear();
        preset_ = ParseSonyMeasureHint(hint_);
        number = deviceNum_;
        datum = preset_.datum;
    }
    auto port = std::make_unique<CSonyGpsPort>();
    // The hooks go in before the port opens because its reader can call them at once. The raw
    // pointer is needed since port_ is not yet set when the first packet may arrive.
    port->SetMeasureHook([this, p = port.get()] { OnMeasure(*p); });
    // A line that fails or hangs up ends the reading; the device then has no receiver (no
    // message box on a device thread), and Unload closes the port.
    port->SetFailureHook([this](int32_t code) {
        std::fprintf(stderr, "SonyGps: the receiver's line ended (error %d)\n", code);
        deviceStatus_ = PDDEVSTATUS_NODEVICE;
    });
    if (port->OpenWithDatum(PortDevicePath(number), datum)) {
        port_ = std::move(port);
        deviceStatus_ = PDDEVSTATUS_READY;
        return com::S_OK;
    }
    deviceStatus_ = PDDEVSTATUS_NODEVICE;
    if (errorText) *errorText = kCannotLoadDeviceText;
    return kDeviceNotLoaded;
}

void CSonyGpsDevice::OnMeasure(const CSonyGpsPort& port) {
    int32_t result = 0;
    bool measured = false;
    tagComGPSINFO info;
    {
        std::lock_guard lock(lock_);
        // Each data packet gets here, but nothing is decoded or stored unless the schedule says a
        // measurement is due.
        if (schedule_.burstDue(measureInterval_)) {
            measured = true;
            FixRecord fix = FixRecord::prepared();
            SonySatelliteTable table;
            // A packet without a position (damaged hemispheres) is reported as none; its time
            // and satellites still count.
            if (port.GetLatestFix(fix, table)) {
                // Without a position these five members keep their earlier values; the zero status
                // tells the client that they are not from this packet.
                latitude_ = fix.latitude;
                longitude_ = fix.longitude;
                altitude_ = fix.altitude;
                velocity_ = fix.velocity;
                direction_ = fix.direction;
                result = kMeasuredValues;
            }
            time_ = ToAutomationDate(fix.time);
            status_ = result;
            gpsCatch_ = fix.satellitesUsed;
            gpsInfo_ = tagComGPSINFO{};
            gpsInfo_.m_lUseGpsCount = table.count;
            gpsInfo_.m_lgpsstat = fix.receiverStatus;
            int64_t levels = 0;
            for (int32_t i = 0; i < table.count; ++i) {
                const SonySatellite& s = table.groups[i];
                gpsInfo_.GPSINFODetail[static_cast<size_t>(i)] = {s.number, s.elevation, s.azimuth, s.level};
                levels += s.level;
                // Only satellites in the used state enter this list, and those beyond its limit
                // are left out while keeping their detail entry. The catch count is wider, as the
                // decoder counts further states.
                if (s.state == kUsedState && gpsInfo_.m_luseGpsCnt < kMaxUsedSatellites)
                    gpsInfo_.m_luseGpsNo[static_cast<size_t>(gpsInfo_.m_luseGpsCnt++)] = s.number;
            }
            // The mean is taken over all the packet's groups and truncated: levels 100 and 50
            // among eight groups, the rest 0, give 150 / 8 = 18.
            level_ = table.count > 0 ? static_cast<int32_t>(levels / table.count) : 0;
            info = gpsInfo_;
        }
    }
    // Ready before the events: a client that measures again from its handler is not told "busy".
    int32_t busy = PDDEVSTATUS_BUSY;
    // Only BUSY turns into READY. A status of NODEVICE or LOADING set by another thread is left
    // alone, which a plain store would overwrite.
    deviceStatus_.compare_exchange_strong(busy, PDDEVSTATUS_READY);
    if (measured) {
        // A handler running on this thread must not call Unload, because closing the port joins
        // this same thread.
        events_.measureComplete(result);
        events_.gpsInfoReceived(info);
    }
}

com::HRESULT CSonyGpsDevice::Measure(std::string* errorText) {
    switch (deviceStatus_.load()) {
        case PDDEVSTATUS_NODEVICE: return kDeviceNotLoaded;
        case PDDEVSTATUS_BUSY:
        case PDDEVSTATUS_LOADING: return kDeviceBusy;
        case PDDEVSTATUS_DISABLE: return com::E_UNEXPECTED;
        default: break;
    }
    if (!port_ || !port_->IsOpen()) {
        if (errorText) *errorText = kWriteThreadNotCreatedText;
        return com::E_UNEXPECTED;
    }
    // BUSY comes before the request is recorded: a packet may complete the request at once, and
    // setting BUSY afterwards would leave the device busy until the next packet.
    deviceStatus_ = PDDEVSTATUS_BUSY;
    std::lock_guard lock(lock_);
    // A refused preset goes unreported: the receiver then finds its position by itself.
    if (preset_.pending) port_->SendPreset(preset_.latitude, preset_.longitude, preset_.datum);
    // The preset goes out at most once per Load, since only Load parses the hint again.
    preset_.pending = false;
    schedule_.requestOne();
    return com::S_OK;
}

com::HRESULT CSonyGpsDevice::Start() {
    // Without a device this succeeds but starts nothing, and the request is not remembered for a
    // later Load.
    if (deviceStatus_ == PDDEVSTATUS_NODEVICE) return com::S_OK;
    std::lock_guard lock(lock_);
    schedule_.start(measureInterval_);
    return com::S_OK;
}

com::HRESULT CSonyGpsDevice::Stop() {
    std::lock_guard lock(lock_);
    schedule_.stop();
    return com::S_OK;
}

// The device status stays: a BUSY device turns READY with the next data packet.
com::HRESULT CSonyGpsDevice::Reset() {
    bool pending;
    {
        std::lock_guard lock(lock_);
        status_ = 0;
        pending = schedule_.clear();
    }
    // A client still waiting for a measurement gets its completion with result 0. It fires after
    // the lock is released, because a handler may call a getter and the mutex is not recursive.
    if (pending) events_.measureComplete(0);
    return com::S_OK;
}

com::HRESULT CSonyGpsDevice::Unload() {
    Reset();
    if (port_) {
        // The lock must not be held here: the read thread may be waiting for it in OnMeasure, and
        // the join would then never return.
        port_->Close();  // joins the read thread, which measures and fires
        port_.reset();
    }
    {
        std::lock_guard lock(lock_);
        // Cleared again because a packet that arrived between Reset and the join may have stored a
        // new status.
        status_ = 0;
    }
    deviceStatus_ = PDDEVSTATUS_NODEVICE;
    return com::S_OK;
}

PositioningDevSonyGps::PositioningDevSonyGps() : core_(std::make_unique<CSonyGpsDevice>()) { core_->SetEventSink(this); }

com::HRESULT PositioningDevSonyGps::Detect(int32_t* status) {
    if (!status) return com::E_POINTER;
    return com::resultOf([&] { *status = CSonyGpsDevice::FindPort(); });
}

}  // namespace positioning
