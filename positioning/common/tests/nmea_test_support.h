#pragma once
// Sentences for the tests: the body between "$" and "*", closed with its checksum and CR LF.
#include <cstdio>
#include <string>
#include <string_view>

namespace positioning_testing {

inline std::string nmea(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + std::string(body) + tail;
}

}  // namespace positioning_testing
