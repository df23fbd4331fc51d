#pragma once
// The device object of the serial receivers: the properties of a positioning device, a port
// opened at Load, and a measurement thread that turns received bursts into measurements and
// reports them. It knows nothing of the component runtime: the device class wraps it and
// forwards the events to its connection points.
//
// Threads: the client's threads call the members; the measurement thread runs OnFix and fires
// the events; the port runs its reader and writer. One lock (the fix lock) guards every
// measured value and the measurement requests; it is released before events fire, so a sink
// may read the properties inside an event.
#include "platform/serial/wake_event.h"
#include "positioning/common/device_types.h"
#include "positioning/common/gps_info.h"
#include "positioning/common/measurement_schedule.h"
#include "positioning/common/positioning_device.h"
#include "positioning/common/receiver_port.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace positioning {

class CPositioningDeviceCore : public PositioningDevice {
public:
    CPositioningDeviceCore(std::string deviceName, int32_t deviceNum);
    ~CPositioningDeviceCore() override;
    CPositioningDeviceCore(const CPositioningDeviceCore&) = delete;
    CPositioningDeviceCore& operator=(const CPositioningDeviceCore&) = delete;

    // The sink stays in use until Unload (or destruction) has returned.
    void SetEventSink(DeviceEventSink* sink) override;

    int32_t DeviceNum() const override;
    void SetDeviceNum(int32_t number) override;
    std::string DeviceName() const override;
    int32_t DeviceCaps() const override;
    int32_t DeviceStatus() const override;
    int32_t DeviceClassID() const override { return PDDEVCLASS_GPS; }
    std::string MeasureHint() const override;
    void SetMeasureHint(const std::string& hint) override;
    int32_t MeasureInterval() const override;
    void SetMeasureInterval(int32_t interval) override;

    int32_t Status() const override;
    double Time() const override;
    // As reported: converted to the Tokyo datum at every read while the datum is WGS-84.
    int32_t Latitude() const override;
    int32_t Longitude() const override;
    // As the receiver gave them.
    int32_t StoredLatitude() const;
    int32_t StoredLongitude() const;
    int32_t Altitude() const override;
    int32_t Velocity() const override;
    int32_t Direction() const override;
    int32_t Level() const override;
    int32_t GpsCatch() const override;
    tagComGPSINFO GpsInfo() const override;
    int32_t GeodeticSystem() const;
    void SetGeodeticSystem(int32_t datum);

    // How long the line may stay silent before the receiver counts as gone (a pulled cable, a
    // receiver switched off): the fix is lost and the clients are told (OnSilence). Read when the
    // measurement thread starts, that is at Load. A line whose bursts say nothing of the position
    // for as long loses its fix too: its next burst is measured without one.
    static constexpr std::chrono::milliseconds kDataTimeout{5000};
    // How often, once silent, the path of a receiver whose line went away is opened again.
    static constexpr std::chrono::milliseconds kReopenInterval{1000};
    void SetDataTimeout(std::chrono::milliseconds timeout);

    // Each returns the contract's result; errorText (when given) receives the error object's
    // text of a failure that sets one.
    com::HRESULT Load(std::string* errorText = nullptr) override;
    com::HRESULT Unload() override;
    com::HRESULT Reset() override;
    com::HRESULT Start() override;
    com::HRESULT Stop() override;
    com::HRESULT Measure(std::string* errorText = nullptr) override;

protected:
    virtual com::HRESULT DoMeasure(std::string* errorText);
    virtual com::HRESULT DoStop();
    virtual com::HRESULT DoStart();
    virtual com::HRESULT DoReset();
    virtual com::HRESULT DoUnload();
    virtual com::HRESULT PreLoad() { return 0; }
    virtual com::HRESULT DoLoad(std::string* errorText);
    // The first steps of every load: open the port and start the measurement thread, unless the
    // device is loaded already. READY, or NODEVICE with the error.
    com::HRESULT OpenDevice(std::string* errorText);
    // The initialisation packet of EPSON receivers, through the open port without waiting.
    void SendInitPacket();
    virtual int32_t SetMeasureHintText(const std::string& hint);
    void SetDeviceStatus(int32_t status) { deviceStatus_ = status; }
    virtual void OnFix();
    // The line was silent for the data timeout: no fix (status 0, "no fix" state, no satellites
    // used), PDDEVTRACE_WAIT, then MeasureComplete(0) while measurements are asked for, and the
    // satellites' event. Data coming again is told with PDDEVTRACE_RUN before its measurement.
    virtual void OnSilence();
    // The receiver's port object, not yet opened.
    virtual std::unique_ptr<CReceiverSerialPort> MakePort();
    // The receiver's port playing a capture ("replay:<file>" in the port table) in its place.
    virtual std::unique_ptr<CReceiverSerialPort> MakeReplayPort();
    virtual bool OpenPort(int32_t portNumber);
    virtual void ClosePort();
    virtual void StartEventThread();
    virtual void StopEventThread();

    // With the fix lock held: counts the burst and says whether it is to be measured (a
    // requested measurement, or the interval reached); the request is then taken.
    bool MeasurementDue();
    // Without the fix lock: MeasureComplete, a pending Measure done, then the satellites'
    // event when a record is given.
    void FinishMeasurement(int32_t result, const tagComGPSINFO* info);

    bool measurementThreadRunning() const { return threadRunning_; }

    // With the fix lock held: the satellites of a complete cycle into the satellite record.
    void storeSatellites(const SatelliteTable& table);
    // With the fix lock held: one burst with a position sentence into the measured values.
    void measureFix(const FixRecord& fix, const SatelliteTable& table, bool valid, int32_t& result, bool& changed);

    // Everything below that a measurement writes is guarded by fixLock_.
    mutable std::mutex fixLock_;
    int32_t level_ = 0;
    int32_t direction_ = 0, velocity_ = 0, altitude_ = 0;
    int32_t longitude_ = 0, latitude_ = 0;
    double time_ = 0;
    int32_t status_ = 0;
    int32_t gpsCatch_ = 0;
    tagComGPSINFO gpsInfo_;
    MeasurementSchedule schedule_;
    // When the last measured burst said anything of the position (a position, or that there is none).
    std::chrono::steady_clock::time_point lastPositionSaid_;
    bool pendingPreset_ = false;
    int32_t presetLatitude_ = 0, presetLongitude_ = 0;
    char presetDatum_ = 'B';

    // Set by the client; read under settingsLock_.
    mutable std::mutex settingsLock_;
    int32_t measureInterval_ = -1;
    std::string measureHint_;
    std::string measureHintText_;  // the hint as the receiver hooks read it
    std::string deviceName_;
    int32_t deviceNum_ = 0;
    int32_t datum_ = DATUM_TOKYO;
    int32_t intervalMinimum_ = 1;
    int32_t intervalMaximum_ = INT32_MAX;

    std::atomic<int32_t> deviceStatus_{PDDEVSTATUS_NODEVICE};
    std::atomic<bool> loaded_{false};
    std::unique_ptr<CReceiverSerialPort> port_;
    int32_t portNumber_ = 0;

private:
    void measurementLoop();

    DeviceEventSlot events_;
    std::unique_ptr<serial::WakeEvent> stopEvent_;
    std::unique_ptr<serial::WakeEvent> dataEvent_;
    std::thread thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<int64_t> dataTimeoutMs_{kDataTimeout.count()};
};

}  // namespace positioning
