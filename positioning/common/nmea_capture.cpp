#include "positioning/common/nmea_capture.h"

#include <fstream>
#include <sstream>

namespace positioning {

std::vector<std::string> CutCaptureIntoBursts(std::string_view capture) {
    std::vector<std::string> bursts;
    std::string current, currentTime;
    size_t pos = 0;
    while (pos < capture.size()) {
        size_t end = capture.find('\n', pos);
        if (end == std::string_view::npos) end = capture.size();
        std::string_view line = capture.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string_view time;
        if (line.size() > 7 && line[0] == '$') {
            std::string_view type = line.substr(3, 3);
            if (type == "GGA" || type == "RMC" || type == "ZDA") {
                size_t comma = line.find(',');
                size_t next = line.find(',', comma + 1);
                if (comma != std::string_view::npos && next != std::string_view::npos)
                    time = line.substr(comma + 1, next - comma - 1);
            }
        }
        if (!time.empty() && !currentTime.empty() && time != currentTime) {
            bursts.push_back(std::move(current));
            current.clear();
        }
        if (!time.empty()) currentTime = time;
        current.append(line);
        current.append("\r\n");
    }
    if (!current.empty()) bursts.push_back(std::move(current));
    return bursts;
}

CReplayNmeaPort::~CReplayNmeaPort() { Close(); }

bool CReplayNmeaPort::Open(const std::string& path) {
    Close();
    if (path.compare(0, kReplayPrefix.size(), kReplayPrefix) != 0 || !stop_.valid()) return false;
    std::ifstream in(path.substr(kReplayPrefix.size()), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bursts_ = CutCaptureIntoBursts(text.str());
    bool anySentence = false;
    for (const auto& b : bursts_) anySentence = anySentence || b.find('$') != std::string::npos;
    if (!anySentence) {
        bursts_.clear();
        return false;
    }
    MarkOpen();
    stop_.reset();
    try {
        player_ = std::thread([this] { play(); });
    } catch (...) {
        CNmeaSerialPort::Close();
        return false;
    }
    return true;
}

void CReplayNmeaPort::Close() {
    if (player_.joinable()) {
        stop_.set();
        player_.join();
    }
    CNmeaSerialPort::Close();
}

void CReplayNmeaPort::play() {
    for (size_t i = 0;; i = (i + 1) % bursts_.size()) {
        if (stop_.wait(pace_)) return;
        const std::string& burst = bursts_[i];
        // As one read of a real port: at most a read's worth of bytes at a time.
        for (size_t at = 0; at < burst.size(); at += kReadSize) {
            size_t n = std::min(burst.size() - at, static_cast<size_t>(kReadSize));
            OnReceive(reinterpret_cast<const uint8_t*>(burst.data() + at), static_cast<int32_t>(n));
        }
    }
}

}  // namespace positioning
