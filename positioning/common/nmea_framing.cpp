#include "positioning/common/nmea_framing.h"

namespace positioning {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool ChecksumAccepted(std::string_view sentence) {
    size_t star = sentence.find('*');
    if (star == std::string_view::npos) return true;
    uint8_t sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(sentence[i]);
    // Exactly two hexadecimal digits and the line end: anything else is a damaged sentence.
    std::string_view tail = sentence.substr(star + 1);
    if (tail.size() != 4 || tail.substr(2) != "\r\n") return false;
    int high = hexValue(tail[0]);
    int low = hexValue(tail[1]);
    return high >= 0 && low >= 0 && (high << 4 | low) == sum;
}

}  // namespace positioning
