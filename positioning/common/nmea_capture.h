#pragma once
// Recorded receiver output ("captures": one sentence a line, "#" lines are comments) cut into
// the bursts a receiver sends each second, and a port that plays a capture in place of a
// receiver, so the navigation program and the tests run without hardware.
//
// A port path "replay:<capture file>" (the value "COM<n>" of the port table) selects the
// player: it sends one burst a second and starts again at the end.
#include "positioning/common/receiver_port.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace positioning {

// A GGA, RMC, ZDA or GLL whose time differs from the current burst's starts a burst, other
// sentences join the current one; each line is sent with CR LF. No burst is longer than the
// port's read buffer: a burst that would grow past it is cut at a sentence boundary (a line
// longer than the buffer goes in pieces), so every byte of the capture is sent.
std::vector<std::string> CutCaptureIntoBursts(std::string_view capture);

inline constexpr std::string_view kReplayPrefix = "replay:";

class CReplayNmeaPort : public CNmeaSerialPort {
public:
    explicit CReplayNmeaPort(std::chrono::milliseconds pace = std::chrono::seconds(1)) : pace_(pace) {}
    ~CReplayNmeaPort() override;

    // "replay:<file>": false when the file cannot be read or holds no sentence.
    bool Open(const std::string& path) override;
    void Close() override;
    size_t BurstCount() const { return bursts_.size(); }

private:
    void play();

    std::chrono::milliseconds pace_;
    std::vector<std::string> bursts_;
    std::thread player_;
    serial::WakeEvent stop_;
};

}  // namespace positioning
