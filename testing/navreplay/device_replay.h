#pragma once
// Plays a receiver's output through the whole device path: a pseudo-terminal stands in for the
// receiver's port (named in the machine's port table of the current data root), SerialGps is
// created by the positioning client from its class id and opens that port, and every burst is
// written with one write() once the previous burst's measurement message reached the GUI thread,
// never at the receiver's own pace. Each message is handled as the frame handles it (FixReceiver).
//
// Needs a QCoreApplication and a test data root in which SerialGps is registered.
#include "navpilot/core/gps_device.h"
#include "navpilot/core/timer_source.h"
#include "testing/navreplay/fix_receiver.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace serial_testing {
class PtyPair;
}

namespace navreplay {

// The real receiver captures (positioning/common/tests/data/nmea/<name>.log and .expected).
std::filesystem::path captureDir();
// The capture cut into the receiver's bursts.
std::vector<std::string> captureBursts(const std::filesystem::path& capture);

class DeviceReplay {
public:
    static constexpr int32_t kPort = 2;

    // The device reports in `datum` (positioning's DATUM_TOKYO or DATUM_WGS84).
    DeviceReplay(FixPipeline& pipeline, int32_t datum);
    ~DeviceReplay();
    DeviceReplay(const DeviceReplay&) = delete;
    DeviceReplay& operator=(const DeviceReplay&) = delete;

    // Writes the port table entry and connects the client; false (with the reason) when it cannot.
    bool connect(std::string* error = nullptr);
    // Each burst after the previous one's measurement message was handled; false (with the burst
    // that got no message) when one never came.
    bool play(const std::vector<std::string>& bursts, std::string* error = nullptr);
    // One burst, then the wait for its measurement message.
    bool playBurst(const std::string& burst, std::string* error = nullptr);
    // A line whose bursts the device may pass over without a measurement (line noise): burst(0),
    // burst(1), ... one every `pace`, until a measurement message comes. How many were written;
    // 0 (with the reason) when none came within `bound`.
    size_t playUntilMeasured(const std::function<std::string(uint32_t)>& burst, std::chrono::milliseconds pace,
                             std::chrono::milliseconds bound, std::string* error = nullptr);
    void disconnect();

    navpilot::CGpsDevice& device() { return device_; }
    navpilot::ManualTimerSource& timers() { return timers_; }
    const FixReceiver& receiver() const { return receiver_; }

private:
    std::unique_ptr<serial_testing::PtyPair> line_;
    navpilot::ManualTimerSource timers_;
    navpilot::CGpsDevice device_;
    FixReceiver receiver_;
    int32_t datum_;
};

}  // namespace navreplay
