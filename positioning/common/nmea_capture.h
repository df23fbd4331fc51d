#pragma once
// Recorded receiver output ("captures": one sentence a line, "#" lines are comments) cut into
// the bursts a receiver sends each second, and a port that plays a capture in place of a
// receiver, so the navigation program and the tests run without hardware.
//
// A port path "replay:<capture file>" (the value "COM<n>" of the port table) selects the
// player: it sends one burst a second and starts again at the end. Each device plays through its
// own receiver's port, so a capture of any receiver's text bursts can stand in for it.
#include "positioning/common/receiver_port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace positioning {

// A GGA, RMC, ZDA, GLL or "$GPEPSON" whose time differs from the current burst's starts a
// burst, other sentences join the current one; each line is sent with CR LF. No burst is longer
// than the port's read buffer: a burst that would grow past it is cut at a sentence boundary (a
// line longer than the buffer goes in pieces), so every byte of the capture is sent.
std::vector<std::string> CutCaptureIntoBursts(std::string_view capture);

inline constexpr std::string_view kReplayPrefix = "replay:";

// Reads a capture and plays its bursts, one each pace, round and round, on a thread of its own.
class CapturePlayer {
public:
    using Deliver = std::function<void(const uint8_t* bytes, int32_t count)>;

    // How a capture is cut into what the receiver sends at once (nothing when the text is no
    // capture of that receiver).
    using Cut = std::function<std::vector<std::string>(std::string_view capture)>;

    ~CapturePlayer() { Stop(); }
    // "replay:<file>": false when the file cannot be read or gives nothing to send. Without a
    // cut, the file is an NMEA capture (CutCaptureIntoBursts) and must hold a sentence.
    bool Load(const std::string& path, const Cut& cut = {});
    // Hands every burst to deliver, a read's worth of bytes at a time, as a port would.
    bool Start(Deliver deliver, std::chrono::milliseconds pace);
    void Stop();
    size_t BurstCount() const { return bursts_.size(); }

private:
    std::vector<std::string> bursts_;
    std::thread thread_;
    serial::WakeEvent stop_;
};

// A receiver's port that plays a capture in place of the line, through the port's own reading
// of bursts.
template <class Port>
class ReplayPort : public Port {
public:
    explicit ReplayPort(std::chrono::milliseconds pace = std::chrono::seconds(1)) : pace_(pace) {}
    ~ReplayPort() override { Close(); }

    bool Open(const std::string& path) override {
        Close();
        if (!player_.Load(path)) return false;
        this->MarkOpen();
        if (player_.Start([this](const uint8_t* bytes, int32_t count) { this->OnReceive(bytes, count); }, pace_))
            return true;
        Port::Close();
        return false;
    }
    void Close() override {
        player_.Stop();
        Port::Close();
    }
    size_t BurstCount() const { return player_.BurstCount(); }

private:
    std::chrono::milliseconds pace_;
    CapturePlayer player_;
};

using CReplayNmeaPort = ReplayPort<CNmeaSerialPort>;

}  // namespace positioning
