#pragma once
// Moves a receiver capture onto another place: every position of its RMC, GGA, GLL and GNS
// sentences (any talker) is shifted by a fixed offset, the hemisphere letters follow the shifted
// values, each field keeps its number format (degree digits, decimals) and the checksum is
// computed again. Everything else stays byte for byte: the receiver's own noise, speeds, turns,
// timing, broken and proprietary sentences, comment lines. A sentence whose checksum was already
// wrong is left as it was, so the device still refuses it.
#include <cstdint>
#include <string>

namespace navreplay {

// The offset in map units (1/256 arc-second); each field rounds it to its own decimals.
struct CaptureOffset {
    int64_t x = 0;  // longitude, east positive
    int64_t y = 0;  // latitude, north positive
};

std::string moveCapture(const std::string& capture, const CaptureOffset& offset);

}  // namespace navreplay
