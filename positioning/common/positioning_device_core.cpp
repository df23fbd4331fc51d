#include "positioning/common/positioning_device_core.h"

#include "positioning/common/datum.h"
#include "positioning/common/epson_init_packet.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/nmea_parser.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace positioning {

namespace {

// The receivers' signal-to-noise ratio (dB-Hz) is reported at three times its value. A ratio
// beyond what any receiver measures comes from a port whose parser let it through and is
// taken as none, before the scaling could overflow.
constexpr int32_t kMaxSignalRatio = 99;
int32_t scaledLevel(int32_t ratio) { return ratio >= 0 && ratio <= kMaxSignalRatio ? ratio * 3 : 0; }

// Speed (km/h) and course (degrees) a fix may carry; any other value counts as not carried.
constexpr int32_t kMaxVelocity = 18518;  // 9,999 knots
constexpr int32_t kMaxDirection = 360;
bool carried(int32_t value, int32_t max) { return value >= 0 && value <= max; }

}  // namespace

CPositioningDeviceCore::CPositioningDeviceCore(std::string deviceName, int32_t deviceNum)
    : deviceName_(std::move(deviceName)), deviceNum_(deviceNum) {}

CPositioningDeviceCore::~CPositioningDeviceCore() {
    // A subclass unloads in its own destructor; this catches a device destroyed while loaded
    // (virtual calls reach this class's members here).
    DoUnload();
}

void CPositioningDeviceCore::SetEventSink(DeviceEventSink* sink) { events_.set(sink); }

int32_t CPositioningDeviceCore::DeviceNum() const {
    std::lock_guard lock(settingsLock_);
    return deviceNum_;
}

void CPositioningDeviceCore::SetDeviceNum(int32_t number) {
    std::lock_guard lock(settingsLock_);
    deviceNum_ = number;
}

std::string CPositioningDeviceCore::DeviceName() const {
    std::lock_guard lock(settingsLock_);
    return deviceName_;
}

int32_t CPositioningDeviceCore::DeviceCaps() const {
    return deviceStatus_ != PDDEVSTATUS_NODEVICE ? kDeviceCapabilities : 0;
}

int32_t CPositioningDeviceCore::DeviceStatus() const { return deviceStatus_; }

std::string CPositioningDeviceCore::MeasureHint() const {
    std::lock_guard lock(settingsLock_);
    return measureHint_;
}

void CPositioningDeviceCore::SetMeasureHint(const std::string& hint) {
    if (SetMeasureHintText(hint) != 0) return;
    std::lock_guard lock(settingsLock_);
    measureHint_ = hint;
}

int32_t CPositioningDeviceCore::SetMeasureHintText(const std::string& hint) {
    std::lock_guard lock(settingsLock_);
    measureHintText_ = hint;
    return 0;
}

int32_t CPositioningDeviceCore::MeasureInterval() const {
    std::lock_guard lock(settingsLock_);
    return measureInterval_;
}

void CPositioningDeviceCore::SetMeasureInterval(int32_t interval) {
    std::lock_guard lock(settingsLock_);
    measureInterval_ = interval < 0 ? -1 : std::clamp(interval, intervalMinimum_, intervalMaximum_);
}

int32_t CPositioningDeviceCore::Status() const {
    std::lock_guard lock(fixLock_);
    return status_;
}

double CPositioningDeviceCore::Time() const {
    std::lock_guard lock(fixLock_);
    return time_;
}

int32_t CPositioningDeviceCore::GeodeticSystem() const {
    std::lock_guard lock(settingsLock_);
    return datum_;
}

void CPositioningDeviceCore::SetGeodeticSystem(int32_t datum) {
    std::lock_guard lock(settingsLock_);
    datum_ = datum;
}

int32_t CPositioningDeviceCore::Latitude() const {
    int32_t lat, lon;
    {
        std::lock_guard lock(fixLock_);
        lat = latitude_;
        lon = longitude_;
    }
    if (GeodeticSystem() != DATUM_WGS84) return lat;
    int32_t tokyoLon = 0, tokyoLat = 0;
    ConvertWgs84ToTokyo(lon, lat, tokyoLon, tokyoLat);
    return tokyoLat;
}

int32_t CPositioningDeviceCore::Longitude() const {
    int32_t lat, lon;
    {
        std::lock_guard lock(fixLock_);
        lat = latitude_;
        lon = longitude_;
    }
    if (GeodeticSystem() != DATUM_WGS84) return lon;
    int32_t tokyoLon = 0, tokyoLat = 0;
    ConvertWgs84ToTokyo(lon, lat, tokyoLon, tokyoLat);
    return tokyoLon;
}

int32_t CPositioningDeviceCore::StoredLatitude() const {
    std::lock_guard lock(fixLock_);
    return latitude_;
}

int32_t CPositioningDeviceCore::StoredLongitude() const {
    std::lock_guard lock(fixLock_);
    return longitude_;
}

int32_t CPositioningDeviceCore::Altitude() const {
    std::lock_guard lock(fixLock_);
    return altitude_;
}

int32_t CPositioningDeviceCore::Velocity() const {
    std::lock_guard lock(fixLock_);
    return velocity_;
}

int32_t CPositioningDeviceCore::Direction() const {
    std::lock_guard lock(fixLock_);
    return direction_;
}

int32_t CPositioningDeviceCore::Level() const {
    std::lock_guard lock(fixLock_);
    return level_;
}

int32_t CPositioningDeviceCore::GpsCatch() const {
    std::lock_guard lock(fixLock_);
    return gpsCatch_;
}

tagComGPSINFO CPositioningDeviceCore::GpsInfo() const {
    std::lock_guard lock(fixLock_);
    return gpsInfo_;
}

com::HRESULT CPositioningDeviceCore::Load(std::string* errorText) {
    com::HRESULT hr = PreLoad();
    if (hr != 0) return hr;
    return DoLoad(errorText);
}

com::HRESULT CPositioningDeviceCore::Unload() { return DoUnload(); }
com::HRESULT CPositioningDeviceCore::Reset() { return DoReset(); }
com::HRESULT CPositioningDeviceCore::Start() { return DoStart(); }
com::HRESULT CPositioningDeviceCore::Stop() { return DoStop(); }
com::HRESULT CPositioningDeviceCore::Measure(std::string* errorText) { return DoMeasure(errorText); }

com::HRESULT CPositioningDeviceCore::DoLoad(std::string* errorText) {
    if (com::HRESULT hr = OpenDevice(errorText); com::FAILED(hr)) return hr;
    std::string hint;
    {
        std::lock_guard lock(settingsLock_);
        hint = measureHintText_;
    }
    if (hint == "EPSON") SendInitPacket();
    loaded_ = true;
    return com::S_OK;
}

void CPositioningDeviceCore::SendInitPacket() {
    if (port_) port_->Send(kEpsonInitPacket.data(), kEpsonInitPacket.size(), false, 0, nullptr);
}

com::HRESULT CPositioningDeviceCore::OpenDevice(std::string* errorText) {
    if (deviceStatus_ == PDDEVSTATUS_NODEVICE) {
        deviceStatus_ = PDDEVSTATUS_LOADING;
        portNumber_ = DeviceNum();
        {
            std::lock_guard lock(fixLock_);
            schedule_.clear();
            lastPositionSaid_ = std::chrono::steady_clock::now();
        }
        StartEventThread();
        if (threadRunning_) {
            deviceStatus_ = PDDEVSTATUS_READY;
        } else {
            deviceStatus_ = PDDEVSTATUS_NODEVICE;
            if (errorText) *errorText = kCannotLoadDeviceText;
            return kDeviceNotLoaded;
        }
    }
    return com::S_OK;
}

std::unique_ptr<CReceiverSerialPort> CPositioningDeviceCore::MakePort() {
    return std::make_unique<CNmeaSerialPort>();
}

std::unique_ptr<CReceiverSerialPort> CPositioningDeviceCore::MakeReplayPort() {
    return std::make_unique<CReplayNmeaPort>();
}

bool CPositioningDeviceCore::OpenPort(int32_t portNumber) {
    if (!port_) {
        const std::string path = PortDevicePath(portNumber);
        // A recorded receiver stands in for a real one where the port table says so.
        std::unique_ptr<CReceiverSerialPort> port =
            path.compare(0, kReplayPrefix.size(), kReplayPrefix) == 0 ? MakeReplayPort() : MakePort();
        if (port && port->Open(path)) port_ = std::move(port);
    }
    return port_ != nullptr;
}

void CPositioningDeviceCore::ClosePort() {
    if (loaded_) return;
    port_.reset();  // closes the port and joins its threads
}

void CPositioningDeviceCore::StartEventThread() {
    if (thread_.joinable()) thread_.join();  // a measurement thread that ended by itself
    dataEvent_ = std::make_unique<serial::WakeEvent>(serial::WakeEvent::Reset::Automatic);
    if (dataEvent_->valid() && OpenPort(portNumber_)) {
        stopEvent_ = std::make_unique<serial::WakeEvent>(serial::WakeEvent::Reset::Manual);
        if (stopEvent_->valid()) {
            try {
                threadRunning_ = true;
                thread_ = std::thread([this] { measurementLoop(); });
                port_->SetDataEvent(dataEvent_.get());
                return;
            } catch (...) {
                // No thread could start: the device closes below and its open answers the failure.
                threadRunning_ = false;
            }
        }
    }
    StopEventThread();
}

void CPositioningDeviceCore::StopEventThread() {
    if (thread_.joinable()) {
        if (stopEvent_) stopEvent_->set();
        thread_.join();
    }
    threadRunning_ = false;
    ClosePort();
    if (port_) port_->SetDataEvent(nullptr);
    dataEvent_.reset();
    stopEvent_.reset();
}

void CPositioningDeviceCore::SetDataTimeout(std::chrono::milliseconds timeout) {
    dataTimeoutMs_ = std::max<int64_t>(timeout.count(), 1);
}

void CPositioningDeviceCore::measurementLoop() {
    using Clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(dataTimeoutMs_.load());
    pollfd fds[2] = {{stopEvent_->fd(), POLLIN, 0}, {dataEvent_->fd(), POLLIN, 0}};
    Clock::time_point lastData = Clock::now();
    bool silent = false;
    for (;;) {
        int wait = -1;
        if (!silent) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastData + timeout - Clock::now());
            wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
        } else {
            wait = static_cast<int>(kReopenInterval.count());  // to see whether the line went away
        }
        int r = ::poll(fds, 2, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (r > 0 && fds[0].revents)) break;
        try {
            if (r == 0) {
                if (!silent) {
                    silent = true;
                    OnSilence();
                }
                // An unplugged receiver leaves a dead descriptor: its path is opened again until
                // the device is back there.
                if (port_ && port_->LineLost()) port_->Reopen();
                continue;
            }
            if (fds[1].revents && dataEvent_->tryConsume()) {
                lastData = Clock::now();
                if (silent) {
                    silent = false;
                    events_.deviceTrace(PDDEVTRACE_RUN, 0, 0);
                }
                OnFix();
            }
        } catch (...) {
            // On the receiver's own thread, with no caller to answer: a failure of one measurement (out
            // of memory, a sink that throws) must not end the process; the next burst is measured again.
        }
    }
    threadRunning_ = false;
    deviceStatus_ = PDDEVSTATUS_NODEVICE;
}

void CPositioningDeviceCore::OnSilence() {
    bool measuring;
    tagComGPSINFO info;
    {
        std::lock_guard lock(fixLock_);
        status_ = 0;
        level_ = 0;
        gpsCatch_ = 0;
        gpsInfo_.m_lgpsstat = 1;
        gpsInfo_.m_lUseGpsCount = 0;
        gpsInfo_.m_luseGpsCnt = 0;
        for (int32_t& number : gpsInfo_.m_luseGpsNo) number = 0;
        measuring = schedule_.active();
        schedule_.takeRequest();  // answered below
        info = gpsInfo_;
    }
    events_.deviceTrace(PDDEVTRACE_WAIT, 0, 0);
    if (measuring) {
        FinishMeasurement(0, &info);
    } else {
        events_.gpsInfoReceived(info);
    }
}

bool CPositioningDeviceCore::MeasurementDue() { return schedule_.burstDue(MeasureInterval()); }

void CPositioningDeviceCore::FinishMeasurement(int32_t result, const tagComGPSINFO* info) {
    events_.measureComplete(result);
    int32_t busy = PDDEVSTATUS_BUSY;
    deviceStatus_.compare_exchange_strong(busy, PDDEVSTATUS_READY);
    if (info) events_.gpsInfoReceived(*info);
}

void CPositioningDeviceCore::OnFix() {
    int32_t result = 0;
    bool changed = false;
    bool measured = false;
    bool satellitesOnly = false;
    tagComGPSINFO info;
    {
        std::lock_guard lock(fixLock_);
        if (!MeasurementDue()) return;

        FixRecord fix = FixRecord::prepared();
        SatelliteTable table;
        const bool valid = port_ && port_->GetLatestFix(fix, table) == 0;
        const auto now = std::chrono::steady_clock::now();
        // Line noise between two fixes is passed over, but a line that says nothing of the position
        // for as long as a silent one (garbage, an unknown sentence, satellites alone) has no fix
        // either: its burst is measured as one without a position.
        const bool positionDue = now - lastPositionSaid_ >= std::chrono::milliseconds(dataTimeoutMs_.load());

        if (!fix.positionSaid && gpsInfo_.m_lgpsstat >= 2 && !positionDue) {
            // Satellites alone while there is a fix, sent apart from the fix sentences: no
            // measurement. The sky and the level take them; the position, the fix mode and the
            // satellites used stay as the last fix had them, and the next burst is measured in this
            // one's place. (Without a fix such a burst is measured as before: no position.)
            schedule_.giveBack();
            // A GSA among them says the fix mode and the satellites used.
            if (table.positioningMode >= 2) {
                satellitesOnly = gpsInfo_.m_lgpsstat != table.positioningMode;
                gpsInfo_.m_lgpsstat = table.positioningMode;
                gpsInfo_.m_luseGpsCnt = table.usedCount;
                for (size_t i = 0; i < tagComGPSINFO::kUsedNumbers; ++i) gpsInfo_.m_luseGpsNo[i] = table.usedNumbers[i];
                info = gpsInfo_;
            }
            if (table.count != -1) {
                satellitesOnly = true;
                storeSatellites(table);
                FixRecord placed = fix;  // the level counts for the fix it belongs to
                placed.latitude = latitude_;
                placed.longitude = longitude_;
                level_ = scaledLevel(AverageLevel(placed, table));
                info = gpsInfo_;
            }
        } else {
            measured = true;
            if (fix.positionSaid) lastPositionSaid_ = now;
            measureFix(fix, table, valid, result, changed);
            info = gpsInfo_;
        }
    }
    if (satellitesOnly) events_.gpsInfoReceived(info);
    if (measured) FinishMeasurement(result, changed ? &info : nullptr);
}

void CPositioningDeviceCore::storeSatellites(const SatelliteTable& table) {
    const int32_t count = std::clamp(table.count, 0, kMaxSatellites);
    gpsInfo_.m_lUseGpsCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const SatelliteEntry& s = table.satellites[i];
        gpsInfo_.GPSINFODetail[static_cast<size_t>(i)] = {s.number, s.elevation, s.azimuth, scaledLevel(s.snr)};
    }
}

void CPositioningDeviceCore::measureFix(const FixRecord& fix, const SatelliteTable& table, bool valid,
                                    int32_t& result, bool& changed) {
    if (valid) {
        latitude_ = fix.latitude;
        longitude_ = fix.longitude;
        result = PDDEVCAPS_TIME | PDDEVCAPS_LATITUDE | PDDEVCAPS_LONGITUDE;
        if (fix.altitude != -1) {
            altitude_ = fix.altitude;
            result |= PDDEVCAPS_ALTITUDE;
        }
        if (carried(fix.velocity, kMaxVelocity)) {
            velocity_ = fix.velocity;
            result |= PDDEVCAPS_VELOCITY;
        }
        if (carried(fix.direction, kMaxDirection)) {
            direction_ = fix.direction;
            result |= PDDEVCAPS_DIRECTION;
        }
        time_ = ToAutomationDate(fix.time);
        if (table.count > 0) result |= PDDEVCAPS_LEVEL;
    }
    status_ = result;

    if (table.count != -1) {
        storeSatellites(table);
        level_ = scaledLevel(fix.averageLevel);
    } else {
        level_ = 0;
    }

    // Without a valid position the state says so, whatever the satellites used or the
    // receiver's fix mode claim: the event and the measurement never contradict each other.
    // With one, the state is what this burst says: the fix mode of its GSA; else, from a
    // GGA, three-dimensional with an altitude and four satellites or more, two-dimensional
    // otherwise. A mode of an earlier second never overrides this one's, since receivers
    // switch between the two from one second to the next. Only a burst that says nothing
    // of the solution (an RMC or GLL alone) keeps the state of the fix before it.
    if (!valid) {
        if (gpsInfo_.m_lgpsstat != 1) changed = true;
        gpsInfo_.m_lgpsstat = 1;
    } else {
        if (table.positioningMode >= 2)
            gpsInfo_.m_lgpsstat = table.positioningMode;
        else if (fix.altitude != -1)
            gpsInfo_.m_lgpsstat = fix.satellitesUsed >= 4 ? 3 : 2;
        else if (gpsInfo_.m_lgpsstat < 2)
            gpsInfo_.m_lgpsstat = 2;
        changed = true;
    }
    if (fix.satellitesUsed != gpsCatch_) {
        gpsCatch_ = fix.satellitesUsed;
        changed = true;
    }
    gpsInfo_.m_luseGpsCnt = table.usedCount;
    for (size_t i = 0; i < tagComGPSINFO::kUsedNumbers; ++i) gpsInfo_.m_luseGpsNo[i] = table.usedNumbers[i];
}

com::HRESULT CPositioningDeviceCore::DoMeasure(std::string* errorText) {
    switch (deviceStatus_.load()) {
        case PDDEVSTATUS_NODEVICE: return kDeviceNotLoaded;
        case PDDEVSTATUS_BUSY:
        case PDDEVSTATUS_LOADING: return kDeviceBusy;
        case PDDEVSTATUS_DISABLE: return com::E_UNEXPECTED;
        default: break;
    }
    if (!threadRunning_) {
        if (errorText) *errorText = kWriteThreadNotCreatedText;
        return com::E_UNEXPECTED;
    }
    {
        std::lock_guard lock(fixLock_);
        if (pendingPreset_ && port_) port_->SendPreset(presetLatitude_, presetLongitude_, presetDatum_);
        pendingPreset_ = false;
        schedule_.requestOne();
    }
    deviceStatus_ = PDDEVSTATUS_BUSY;
    return com::S_OK;
}

com::HRESULT CPositioningDeviceCore::DoStart() {
    if (deviceStatus_ == PDDEVSTATUS_NODEVICE) return kDeviceNotLoaded;
    const int32_t interval = MeasureInterval();
    std::lock_guard lock(fixLock_);
    schedule_.start(interval);
    return com::S_OK;
}

com::HRESULT CPositioningDeviceCore::DoStop() {
    std::lock_guard lock(fixLock_);
    schedule_.stop();
    return com::S_OK;
}

com::HRESULT CPositioningDeviceCore::DoReset() {
    bool pending;
    {
        std::lock_guard lock(fixLock_);
        status_ = 0;
        pending = schedule_.clear();
    }
    if (pending) events_.measureComplete(0);
    if (deviceStatus_ != PDDEVSTATUS_NODEVICE) deviceStatus_ = PDDEVSTATUS_READY;
    return com::S_OK;
}

com::HRESULT CPositioningDeviceCore::DoUnload() {
    loaded_ = false;
    if (deviceStatus_ != PDDEVSTATUS_NODEVICE || thread_.joinable() || port_) {
        if (deviceStatus_ != PDDEVSTATUS_NODEVICE) DoReset();
        StopEventThread();  // without the fix lock: the measurement thread takes it
        std::lock_guard lock(fixLock_);
        status_ = 0;
    }
    deviceStatus_ = PDDEVSTATUS_NODEVICE;
    return com::S_OK;
}

}  // namespace positioning
