/*
 * Rewrites receiver text line by line: moveCapture cuts the capture at its line feeds and hands
 * each line to moveSentence, which checks the checksum, finds the latitude field, shifts the two
 * coordinate pairs in place and joins the fields under a new checksum. A line that fails a check
 * in moveSentence is returned as it came, so text that is not understood passes through. No state
 * is kept between lines.
 */
#include "testing/navreplay/capture_mover.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace navreplay {

namespace {

constexpr double kUnitsPerMinute = 60.0 * 256.0;

// Empty fields are kept, also at the end, so joining the result with commas gives the body back;
// an empty body yields one empty field, which is why fields[0] can be read unchecked.
std::vector<std::string> splitFields(const std::string& body) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool hexValue(char c, int& v) {
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return false;
    return true;
}

// Shifts one coordinate field pair in place; false when the value is not a number of the form
// d..dmm.m..m (then both fields stay).
bool shift(std::string& value, std::string& hemisphere, int64_t offsetUnits, int degreeDigits, char positive,
           char negative) {
    if (value.empty() || hemisphere.size() != 1) return false;
    const size_t dot = value.find('.');
    const size_t intDigits = dot == std::string::npos ? value.size() : dot;
    // Exactly two minute digits must follow the degree digits: 3540.000 passes with degreeDigits
    // 2, while 540.000 is refused, since its digits would be split at the wrong place.
    if (intDigits != static_cast<size_t>(degreeDigits + 2)) return false;
    const size_t decimals = dot == std::string::npos ? 0 : value.size() - dot - 1;
    int64_t scale = 1;
    for (size_t i = 0; i < decimals; ++i) scale *= 10;
    int64_t degrees = 0, minutesScaled = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (i == dot) continue;
        if (value[i] < '0' || value[i] > '9') return false;
        const int digit = value[i] - '0';
        if (i < static_cast<size_t>(degreeDigits)) degrees = degrees * 10 + digit;
        else minutesScaled = minutesScaled * 10 + digit;
    }
    // Counts in units of the field's last decimal: 3540.000 has scale 1000 and gives 35 * 60 *
    // 1000 + 40000 = 2140000. An offset of 15360 map units adds 1000, and 2141000 prints as
    // 3541.000.
    int64_t total = degrees * 60 * scale + minutesScaled;
    if (hemisphere[0] == negative) total = -total;
    else if (hemisphere[0] != positive) return false;
    // With three decimals one step is 15.36 map units, so an offset of 7 rounds to 0 and one of 8
    // to 1.
    total += std::llround(static_cast<double>(offsetUnits) * static_cast<double>(scale) / kUnitsPerMinute);
    // The signed total crosses the equator or the zero meridian by itself: 0000.500 S moved north
    // by one minute is -500 + 1000 = 500, so N. Zero takes the positive letter.
    hemisphere[0] = total < 0 ? negative : positive;
    const int64_t magnitude = total < 0 ? -total : total;
    char text[64];
    if (decimals == 0)
        std::snprintf(text, sizeof text, "%0*lld%02lld", degreeDigits, static_cast<long long>(magnitude / (60 * scale)),
                      static_cast<long long>(magnitude % (60 * scale)));
    else
        std::snprintf(text, sizeof text, "%0*lld%02lld.%0*lld", degreeDigits,
                      static_cast<long long>(magnitude / (60 * scale)),
                      static_cast<long long>(magnitude % (60 * scale) / scale), static_cast<int>(decimals),
                      static_cast<long long>(magnitude % scale));
    value = text;
    return true;
}

// The field index of the latitude of each sentence type (the longitude follows two fields on).
int latitudeField(const std::string& address) {
    if (address.size() < 5) return -1;
    const std::string type = address.substr(address.size() - 3);
    if (type == "RMC") return 3;
    if (type == "GGA" || type == "GNS") return 2;
    if (type == "GLL") return 1;
    return -1;
}

std::string moveSentence(const std::string& line, const CaptureOffset& offset) {
    if (line.empty() || line[0] != '$') return line;
    const size_t star = line.find('*');
    if (star == std::string::npos || star + 3 > line.size()) return line;
    const std::string body = line.substr(1, star - 1);
    int hi = 0, lo = 0;
    if (!hexValue(line[star + 1], hi) || !hexValue(line[star + 2], lo)) return line;
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    if (sum != hi * 16 + lo) return line;  // broken already: the device is to refuse it as it is
    std::vector<std::string> fields = splitFields(body);
    const int lat = latitudeField(fields[0]);
    if (lat < 0 || static_cast<size_t>(lat + 3) >= fields.size()) return line;
    const size_t l = static_cast<size_t>(lat);
    shift(fields[l], fields[l + 1], offset.y, 2, 'N', 'S');
    shift(fields[l + 2], fields[l + 3], offset.x, 3, 'E', 'W');
    std::string moved;
    for (size_t i = 0; i < fields.size(); ++i) moved += (i ? "," : "") + fields[i];
    uint8_t newSum = 0;
    for (char c : moved) newSum ^= static_cast<uint8_t>(c);
    // hexValue has passed both characters, so anything from 'a' up is a lower-case digit; a
    // checksum of two decimal digits gives no hint and is answered in upper case.
    const bool lower = line[star + 1] >= 'a' || line[star + 2] >= 'a';
    char tail[4];
    std::snprintf(tail, sizeof tail, lower ? "%02x" : "%02X", newSum);
    return "$" + moved + "*" + tail + line.substr(star + 3);
}

}  // namespace

std::string moveCapture(const std::string& capture, const CaptureOffset& offset) {
    std::string out;
    size_t start = 0;
    while (start < capture.size()) {
        size_t end = capture.find('\n', start);
        const bool newline = end != std::string::npos;
        // A last line without a line feed ends at the text's end; start then passes the size, the
        // loop stops, and no line feed is added.
        if (!newline) end = capture.size();
        std::string line = capture.substr(start, end - start);
        std::string eol;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            eol = "\r";
        }
        out += moveSentence(line, offset) + eol + (newline ? "\n" : "");
        start = end + 1;
    }
    return out;
}

}  // namespace navreplay
