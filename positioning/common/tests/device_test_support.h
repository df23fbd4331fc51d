#pragma once
// A device core whose port stands in for the serial line: the test hands it bursts through
// the port's receive hook. And a sink that records the events and lets a test wait for them.
#include "positioning/common/positioning_device_core.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace positioning_testing {

class LinePort : public positioning::CNmeaSerialPort {
public:
    // The computer's clock the port reads while a receiver has not said the date: fixed, so
    // that reports do not depend on the day a test runs (2024-01-15 12:00:00 UTC).
    static constexpr int64_t kClock = 1705320000;

    ~LinePort() override { Close(); }
    bool Open(const std::string&) override {
        MarkOpen();
        return true;
    }
    void receive(std::string_view burst) {
        OnReceive(reinterpret_cast<const uint8_t*>(burst.data()), static_cast<int32_t>(burst.size()));
    }

protected:
    int64_t ClockSeconds() const override { return kClock; }
};

class LineDevice : public positioning::CPositioningDeviceCore {
public:
    LineDevice() : CPositioningDeviceCore("NMEA GPS", 1) {}
    ~LineDevice() override { Unload(); }
    // The burst as one completed read of the port; false while no port is open.
    bool receive(std::string_view burst) {
        auto* port = dynamic_cast<LinePort*>(port_.get());
        if (!port) return false;
        port->receive(burst);
        return true;
    }

    // Waits until the measurement thread has taken count bursts, measured or not.
    bool waitForBursts(size_t count) {
        std::unique_lock lock(burstsMutex_);
        return burstsTaken_.wait_for(lock, std::chrono::seconds(10), [&] { return bursts_ >= count; });
    }

protected:
    std::unique_ptr<positioning::CReceiverSerialPort> MakePort() override { return std::make_unique<LinePort>(); }
    void OnFix() override {
        CPositioningDeviceCore::OnFix();
        std::lock_guard lock(burstsMutex_);
        ++bursts_;
        burstsTaken_.notify_all();
    }

private:
    std::mutex burstsMutex_;
    std::condition_variable burstsTaken_;
    size_t bursts_ = 0;
};

class RecordingSink : public positioning::DeviceEventSink {
public:
    void MeasureComplete(int32_t result) override {
        std::lock_guard lock(mutex_);
        results.push_back(result);
        changed_.notify_all();
    }
    void GpsInfoReceived(const positioning::tagComGPSINFO& info) override {
        std::lock_guard lock(mutex_);
        infos.push_back(info);
        changed_.notify_all();
    }
    void DeviceTrace(int32_t code, int32_t, int32_t) override {
        std::lock_guard lock(mutex_);
        traces.push_back(code);
        changed_.notify_all();
    }
    bool waitForTraces(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return traces.size() >= count; });
    }
    std::vector<int32_t> traceCodes() {
        std::lock_guard lock(mutex_);
        return traces;
    }
    // Waits until count measurements were reported (the bound only guards against a hang, unless
    // a test asks for a shorter one to try again).
    bool waitForMeasurements(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return results.size() >= count || cancelled_; }) && !cancelled_;
    }
    // Ends every wait for an event that will not come.
    void cancelWaits() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    bool waitForInfos(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return infos.size() >= count; });
    }
    size_t measurements() {
        std::lock_guard lock(mutex_);
        return results.size();
    }
    int32_t result(size_t index) {
        std::lock_guard lock(mutex_);
        return index < results.size() ? results[index] : -99;
    }
    size_t infoCount() {
        std::lock_guard lock(mutex_);
        return infos.size();
    }
    positioning::tagComGPSINFO info(size_t index) {
        std::lock_guard lock(mutex_);
        return index < infos.size() ? infos[index] : positioning::tagComGPSINFO{};
    }

private:
    std::vector<int32_t> results;
    std::vector<positioning::tagComGPSINFO> infos;
    std::vector<int32_t> traces;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

}  // namespace positioning_testing
