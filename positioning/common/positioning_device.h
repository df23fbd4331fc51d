#pragma once
// What the device class shape (device_object.h) asks of a device: the contract's values and
// calls. The shared core of the text receivers and the IPS-5000's own device both answer it.
#include "platform/com/hresult.h"
#include "positioning/common/gps_info.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace positioning {

// Where a device's events go (the device class's connection points, or a test). The calls come
// on a thread of the device; a sink may read the device's values but must not unload it there
// (the unload waits for that very thread).
class DeviceEventSink {
public:
    virtual void MeasureComplete(int32_t result) = 0;
    virtual void GpsInfoReceived(const tagComGPSINFO& info) = 0;
    // What the device's line is doing (PDDEVTRACE_*): PDDEVTRACE_WAIT when the receiver has sent
    // nothing for the data timeout, PDDEVTRACE_RUN when its data comes again.
    virtual void DeviceTrace(int32_t /*code*/, int32_t /*param1*/, int32_t /*param2*/) {}

protected:
    ~DeviceEventSink() = default;
};

// A device's one sink, set by the client's thread and called from the device's threads.
class DeviceEventSlot {
public:
    void set(DeviceEventSink* sink) {
        std::lock_guard lock(lock_);
        sink_ = sink;
    }
    void measureComplete(int32_t result) {
        if (DeviceEventSink* sink = current()) sink->MeasureComplete(result);
    }
    void gpsInfoReceived(const tagComGPSINFO& info) {
        if (DeviceEventSink* sink = current()) sink->GpsInfoReceived(info);
    }
    void deviceTrace(int32_t code, int32_t param1, int32_t param2) {
        if (DeviceEventSink* sink = current()) sink->DeviceTrace(code, param1, param2);
    }

private:
    // Not held while the sink runs: a sink may call back into the device.
    DeviceEventSink* current() {
        std::lock_guard lock(lock_);
        return sink_;
    }
    std::mutex lock_;
    DeviceEventSink* sink_ = nullptr;
};

class PositioningDevice {
public:
    virtual ~PositioningDevice() = default;

    // The sink stays in use until Unload (or destruction) has returned.
    virtual void SetEventSink(DeviceEventSink* sink) = 0;

    virtual int32_t DeviceNum() const = 0;
    virtual void SetDeviceNum(int32_t number) = 0;
    virtual std::string DeviceName() const = 0;
    virtual int32_t DeviceCaps() const = 0;
    virtual int32_t DeviceStatus() const = 0;
    virtual int32_t DeviceClassID() const = 0;
    virtual std::string MeasureHint() const = 0;
    virtual void SetMeasureHint(const std::string& hint) = 0;
    virtual int32_t MeasureInterval() const = 0;
    virtual void SetMeasureInterval(int32_t interval) = 0;

    virtual int32_t Status() const = 0;
    virtual double Time() const = 0;
    virtual int32_t Latitude() const = 0;
    virtual int32_t Longitude() const = 0;
    virtual int32_t Altitude() const = 0;
    virtual int32_t Velocity() const = 0;
    virtual int32_t Direction() const = 0;
    virtual int32_t Level() const = 0;
    virtual int32_t GpsCatch() const = 0;
    virtual tagComGPSINFO GpsInfo() const = 0;

    // Each returns the contract's result; errorText (when given) receives the error object's
    // text of a failure that sets one.
    virtual com::HRESULT Load(std::string* errorText = nullptr) = 0;
    virtual com::HRESULT Unload() = 0;
    virtual com::HRESULT Reset() = 0;
    virtual com::HRESULT Start() = 0;
    virtual com::HRESULT Stop() = 0;
    virtual com::HRESULT Measure(std::string* errorText = nullptr) = 0;
};

}  // namespace positioning
