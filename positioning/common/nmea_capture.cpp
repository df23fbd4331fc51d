#include "positioning/common/nmea_capture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace positioning {

namespace {

// The time field of a timed sentence (GGA, RMC and ZDA: the first field; GLL: the fifth;
// "$GPEPSON": the third), empty for any other line.
std::string_view sentenceTime(std::string_view line) {
    if (line.size() <= 7 || line[0] != '$') return {};
    std::string_view type = line.substr(3, 3);
    size_t field = 0;
    if (line.compare(0, 9, "$GPEPSON,") == 0)
        field = 2;
    else if (type == "GLL")
        field = 4;
    else if (type != "GGA" && type != "RMC" && type != "ZDA")
        return {};
    line = line.substr(0, line.find('*'));
    size_t start = line.find(',');
    for (size_t i = 0; i < field && start != std::string_view::npos; ++i) start = line.find(',', start + 1);
    if (start == std::string_view::npos) return {};
    size_t end = line.find(',', start + 1);
    return line.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
}

}  // namespace

std::vector<std::string> CutCaptureIntoBursts(std::string_view capture) {
    constexpr size_t kBurstLimit = CReceiverSerialPort::kReadSize;
    std::vector<std::string> bursts;
    std::string current, currentTime;
    auto cut = [&] {
        if (!current.empty()) bursts.push_back(std::move(current));
        current.clear();
    };
    size_t pos = 0;
    while (pos < capture.size()) {
        size_t end = capture.find('\n', pos);
        if (end == std::string_view::npos) end = capture.size();
        std::string_view line = capture.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;

        std::string_view time = sentenceTime(line);
        if (!time.empty() && !currentTime.empty() && time != currentTime) cut();
        if (!time.empty()) currentTime = time;
        // A burst must fit the port's read buffer whole: cut at the sentence before it would
        // overflow (receivers that send no time, or very long seconds).
        if (current.size() + line.size() + 2 > kBurstLimit) cut();
        if (line.size() + 2 > kBurstLimit) {
            // Longer than any sentence may be: passed on in pieces, as a line would deliver it.
            std::string whole = std::string(line) + "\r\n";
            for (size_t at = 0; at < whole.size(); at += kBurstLimit) bursts.push_back(whole.substr(at, kBurstLimit));
            continue;
        }
        current.append(line);
        current.append("\r\n");
    }
    cut();
    return bursts;
}

bool CapturePlayer::Load(const std::string& path, const Cut& cut) {
    Stop();
    bursts_.clear();
    if (path.compare(0, kReplayPrefix.size(), kReplayPrefix) != 0) return false;
    std::ifstream in(path.substr(kReplayPrefix.size()), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (cut) {
        bursts_ = cut(text.str());
        return !bursts_.empty();
    }
    bursts_ = CutCaptureIntoBursts(text.str());
    bool anySentence = false;
    for (const auto& b : bursts_) anySentence = anySentence || b.find('$') != std::string::npos;
    if (!anySentence) bursts_.clear();
    return anySentence;
}

bool CapturePlayer::Start(Deliver deliver, std::chrono::milliseconds pace) {
    Stop();
    if (bursts_.empty() || !stop_.valid()) return false;
    stop_.reset();
    try {
        thread_ = std::thread([this, deliver = std::move(deliver), pace] {
            constexpr size_t kRead = CReceiverSerialPort::kReadSize;
            for (size_t i = 0;; i = (i + 1) % bursts_.size()) {
                if (stop_.wait(pace)) return;
                const std::string& burst = bursts_[i];
                for (size_t at = 0; at < burst.size(); at += kRead) {
                    size_t n = std::min(burst.size() - at, kRead);
                    deliver(reinterpret_cast<const uint8_t*>(burst.data() + at), static_cast<int32_t>(n));
                }
            }
        });
    } catch (...) {
        return false;
    }
    return true;
}

void CapturePlayer::Stop() {
    if (thread_.joinable()) {
        stop_.set();
        thread_.join();
    }
}

}  // namespace positioning
