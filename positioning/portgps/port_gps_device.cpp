/*
 * Runs the card receiver as a positioning device: it finds the port, loads and starts the
 * receiver, and publishes the measurements. PreLoad turns the hint into a stored preset, DoLoad
 * opens the port, and DoStart sends the preset and asks for one measurement. OnFix later does the
 * measuring on the measurement thread and reports through FinishMeasurement. The preset, the
 * schedule and the measured values are shared between these calls under fixLock_, while the hint
 * text, port number and name are used under settingsLock_. PositioningDevPortGps wraps this core
 * and receives its events.
 */
#include "positioning/portgps/port_gps_device.h"

#include "platform/registry/registry.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/portgps/pcgps_preset.h"
#include "positioning/portgps/pcgps_serial_port.h"

#include <algorithm>

namespace positioning {

namespace {

// A wait longer than this in the card table is a mistake, not a slow card.
constexpr uint32_t kMaxOpenWaitMs = 60000;

// Falls back to the default when the key or the value cannot be read. A stored 0 is honoured and
// means no wait at all, while 90000 is cut to 60000.
std::chrono::milliseconds cardOpenWait() {
    registry::Key cards;
    uint32_t ms = 0;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kCardTableKey, registry::KEY_READ, cards) ==
            registry::ERROR_SUCCESS &&
        cards.getDword("OpenWait", ms) == registry::ERROR_SUCCESS)
        return std::chrono::milliseconds(std::min(ms, kMaxOpenWaitMs));
    return kDefaultCardOpenWait;
}

// Every value a measurement with a position fills: time to level.
constexpr int32_t kMeasuredValues = PDDEVCAPS_TIME | PDDEVCAPS_LATITUDE | PDDEVCAPS_LONGITUDE | PDDEVCAPS_ALTITUDE |
                                    PDDEVCAPS_VELOCITY | PDDEVCAPS_DIRECTION | PDDEVCAPS_LEVEL;

}  // namespace

CPortGpsDevice::CPortGpsDevice()
    : CPositioningDeviceCore(std::string(*FindModuleString(kPortGpsStrings, kPortGpsNameStringId)), -1) {
    // The port number -1 and the name given to the base stay in force unless a port above zero is
    // found.
    std::string description;
    const int32_t port = FindPortFromResources(kPortGpsStrings, kPortGpsCardStringId, &description);
    if (port > 0) {
        std::lock_guard lock(settingsLock_);
        deviceNum_ = port;
        if (!description.empty()) deviceName_ = description;
    }
}

// The measurement thread calls this class's OnFix: it must end before the class goes.
CPortGpsDevice::~CPortGpsDevice() { Unload(); }

int32_t CPortGpsDevice::DetectCard() { return FindPortFromResources(kPortGpsStrings, kPortGpsCardStringId); }

com::HRESULT CPortGpsDevice::PreLoad() {
    std::string hint;
    {
        // The text is copied and this lock released before fixLock_ is taken, so the two are never
        // held together here.
        std::lock_guard lock(settingsLock_);
        hint = measureHintText_;
    }
    const PresetRequest request = ParseMeasureHint(hint);
    std::lock_guard lock(fixLock_);
    // All four preset values change under one lock, so DoStart cannot see a latitude from one hint
    // with the longitude of another.
    pendingPreset_ = request.pending;
    presetLatitude_ = request.latitude;
    presetLongitude_ = request.longitude;
    presetDatum_ = request.datum;
    return 0;
}

com::HRESULT CPortGpsDevice::DoLoad(std::string* errorText) {
    // The port has to be open before the initialisation packet can go out; on failure loaded_ is
    // left as it was.
    if (com::HRESULT hr = OpenDevice(errorText); com::FAILED(hr)) return hr;
    SendInitPacket();
    loaded_ = true;
    return com::S_OK;
}

com::HRESULT CPortGpsDevice::DoStart() {
    if (deviceStatus_ == PDDEVSTATUS_NODEVICE) return kDeviceNotLoaded;
    const int32_t interval = MeasureInterval();
    std::lock_guard lock(fixLock_);
    if (measurementThreadRunning()) {
        // A failed send goes unreported: the receiver then finds its position by itself.
        if (pendingPreset_ && port_) port_->SendPreset(presetLatitude_, presetLongitude_, presetDatum_);
        // Cleared whether or not the send worked, so one PreLoad leads to at most one preset.
        // Without a running measurement thread it stays pending for a later Start.
        pendingPreset_ = false;
        schedule_.requestOne();
        deviceStatus_ = PDDEVSTATUS_BUSY;
    }
    // Reached with or without a measurement thread; only the single request and the busy status
    // depend on one.
    schedule_.start(interval);
    return com::S_OK;
}

// The one measurement this device takes on request is the one Start asks for.
com::HRESULT CPortGpsDevice::DoMeasure(std::string* errorText) {
    // Nothing is measured here: the call only tells from the status and the thread whether a
    // measurement can be expected.
    switch (deviceStatus_.load()) {
        case PDDEVSTATUS_NODEVICE: return kDeviceNotLoaded;
        case PDDEVSTATUS_BUSY:
        case PDDEVSTATUS_LOADING: return kDeviceBusy;
        case PDDEVSTATUS_DISABLE: return com::E_UNEXPECTED;
        default: break;
    }
    if (!measurementThreadRunning()) {
        if (errorText) *errorText = kWriteThreadNotCreatedText;
        return com::E_UNEXPECTED;
    }
    return com::S_OK;
}

void CPortGpsDevice::OnFix() {
    int32_t result = 0;
    bool satellites = false;
    tagComGPSINFO info;
    {
        std::lock_guard lock(fixLock_);
        // The check is made under fixLock_, the lock DoStart holds while it changes the schedule.
        if (!MeasurementDue()) return;

        FixRecord fix = FixRecord::prepared();
        PcgpsSatelliteTable table;
        // The cast gives null when there is no port or it is of another kind; the measurement then
        // counts as one without a position.
        const auto* port = dynamic_cast<const CPcgpsSerialPort*>(port_.get());
        const bool valid = port && port->GetLatestPcgpsFix(fix, table) == 0;

        if (valid) {
            // Every value as the receiver gave it, -1 for one it did not send.
            latitude_ = fix.latitude;
            longitude_ = fix.longitude;
            altitude_ = fix.altitude;
            velocity_ = fix.velocity;
            direction_ = fix.direction;
            level_ = fix.averageLevel;
            time_ = ToAutomationDate(fix.time);
            result = kMeasuredValues;
        }
        // Without a valid position this becomes 0, while the position, speed and time members keep
        // the values of the last good fix.
        status_ = result;

        // -1 means that no sentence gave a satellite count. gpsInfo_ then stays as it was and no
        // satellite data is passed on. This is separate from the position, so satellites are
        // reported even before there is a fix.
        if (table.count != -1) {
            const int32_t count = std::clamp(table.count, 0, kMaxPcgpsSatellites);
            int32_t heard = 0;
            gpsInfo_.m_lUseGpsCount = count;
            for (int32_t i = 0; i < kMaxPcgpsSatellites; ++i) {
                tagComGPSINFODetail& d = gpsInfo_.GPSINFODetail[static_cast<size_t>(i)];
                if (i >= count) {
                    // Entries past the count are cleared, or satellites of an earlier, longer list
                    // would remain: after 12 and then 8 satellites, entries 8 to 11 are emptied.
                    d = {};
                    continue;
                }
                const SatelliteEntry& s = table.satellites[i];
                d = {s.number, s.elevation, s.azimuth, s.snr};
                if (s.snr > 0) ++heard;
            }
            gpsCatch_ = heard;
            gpsInfo_.m_lgpsstat = table.positioningMode;
            gpsInfo_.m_luseGpsCnt = table.usedCount;
            for (size_t i = 0; i < tagComGPSINFO::kUsedNumbers; ++i) gpsInfo_.m_luseGpsNo[i] = table.usedNumbers[i];
            // Copied while the lock is held, so the report below works on a consistent snapshot.
            info = gpsInfo_;
            satellites = true;
        }
    }
    // Called after fixLock_ is released, so whatever it sets off does not run under the lock taken
    // here.
    FinishMeasurement(result, satellites ? &info : nullptr);
}

std::unique_ptr<CReceiverSerialPort> CPortGpsDevice::MakePort() {
    auto port = std::make_unique<CPcgpsSerialPort>();
    // The wait must be set before Open, which sleeps for it. It is read from the card table for
    // each port made.
    port->SetOpenWait(cardOpenWait());
    return port;
}

std::unique_ptr<CReceiverSerialPort> CPortGpsDevice::MakeReplayPort() {
    return std::make_unique<ReplayPort<CPcgpsSerialPort>>();
}

PositioningDevPortGps::PositioningDevPortGps() : PositioningDevPortGps(std::make_unique<CPortGpsDevice>()) {}

// The parameter has been moved from by the time the body runs, so the sink is set through the
// member core_.
PositioningDevPortGps::PositioningDevPortGps(std::unique_ptr<CPortGpsDevice> core) : core_(std::move(core)) {
    core_->SetEventSink(this);
}

com::HRESULT PositioningDevPortGps::Detect(int32_t* status) {
    if (!status) return com::E_POINTER;
    return com::resultOf([&] { *status = CPortGpsDevice::DetectCard(); });
}

}  // namespace positioning
