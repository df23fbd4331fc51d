#pragma once
// Sentences for the tests: the body between "$" and "*", closed with its checksum and CR LF;
// the PCGPS card's "$GPEPSON" sentence and whole bursts from chosen fields (the reader's layout
// is in positioning/portgps/pcgps_parser.h); the IPS-5000's data and key packets (layout in
// positioning/sonygps/sony_packet.h).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace positioning_testing {

inline std::string nmea(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + std::string(body) + tail;
}

struct PcgpsSatellite {
    int number = 0;
    int level = 0;  // the receiver's level; negative writes an empty field
    int elevation = 0;
    int azimuth = 0;
};

// Every field as text, so a test can leave one empty or damage it.
struct EpsonFields {
    std::string first;                  // field 0, not read
    std::string date = "20261213";      // yyyymmdd
    std::string time = "123519";        // hhmmss
    std::string latitude = "3537472";   // ddmmsss, seconds in tenths
    std::string northSouth = "N";
    std::string longitude = "13942530"; // dddmmsss
    std::string eastWest = "E";
    std::string altitude = "45.3";
    std::string speed = "12";
    std::string course = "90";
    std::string status = "3";
    std::string count;                  // empty: the number of satellites given
    std::string dop = "12";
    std::vector<PcgpsSatellite> satellites;
};

inline std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

inline std::string gpepson(const EpsonFields& f) {
    std::string body = "GPEPSON," + f.first + "," + f.date + "," + f.time + "," + f.latitude + "," + f.northSouth +
                       "," + f.longitude + "," + f.eastWest + "," + f.altitude + "," + f.speed + "," + f.course + "," +
                       f.status + "," + (f.count.empty() ? std::to_string(f.satellites.size()) : f.count) + "," + f.dop;
    for (const PcgpsSatellite& s : f.satellites)
        body += "," + std::to_string(s.number) + "," + (s.level < 0 ? std::string() : twoDigits(s.level)) + "," +
                twoDigits(s.elevation) + "," + std::to_string(s.azimuth) + ",0";
    return nmea(body);
}

// "ddmmsss" as GGA writes it once the receiver is switched to seconds: "ddmm.sss".
inline std::string withPoint(const std::string& coordinate, size_t degreeDigits) {
    if (coordinate.size() != degreeDigits + 5) return coordinate;
    return coordinate.substr(0, degreeDigits + 2) + "." + coordinate.substr(degreeDigits + 2);
}

struct PcgpsBurstParts {
    bool epson = true, gga = true, gsv = true, gsa = true;
};

// One second of the card: "$GPEPSON", "$GPGGA", "$GPGSV" (four satellites a message, at most
// nine messages) and "$GPGSA" (the first twelve satellites with a level), as the fields say.
inline std::string pcgpsBurst(const EpsonFields& f, PcgpsBurstParts parts = {}) {
    std::vector<int> used;
    for (const PcgpsSatellite& s : f.satellites)
        if (s.level > 0 && used.size() < 12) used.push_back(s.number);
    std::string burst;
    if (parts.epson) burst += gpepson(f);
    if (parts.gga) {
        const bool fix = !f.latitude.empty() && !f.longitude.empty();
        burst += nmea("GPGGA," + f.time + "," + withPoint(f.latitude, 2) + "," + (fix ? f.northSouth : "") + "," +
                      withPoint(f.longitude, 3) + "," + (fix ? f.eastWest : "") + "," + (fix ? "1" : "0") + "," +
                      twoDigits(static_cast<int>(used.size())) + ",1.0," + f.altitude + ",M,,M,,");
    }
    if (parts.gsv) {
        const size_t n = f.satellites.size();
        const size_t messages = n == 0 ? 1 : (n + 3) / 4 > 9 ? 9 : (n + 3) / 4;
        for (size_t m = 0; m < messages; ++m) {
            std::string body = "GPGSV," + std::to_string(messages) + "," + std::to_string(m + 1) + "," +
                               twoDigits(static_cast<int>(n));
            for (size_t i = m * 4; i < n && i < m * 4 + 4; ++i) {
                const PcgpsSatellite& s = f.satellites[i];
                body += "," + twoDigits(s.number) + "," + twoDigits(s.elevation) + "," + std::to_string(s.azimuth) +
                        "," + (s.level < 0 ? std::string() : twoDigits(s.level));
            }
            burst += nmea(body);
        }
    }
    if (parts.gsa) {
        std::string body = "GPGSA,A," + std::string(used.size() >= 4 ? "3" : used.size() == 3 ? "2" : "1");
        for (size_t i = 0; i < 12; ++i) body += "," + (i < used.size() ? twoDigits(used[i]) : std::string());
        body += ",2.1,1.2,1.7";
        burst += nmea(body);
    }
    return burst;
}

// An IPS-5000 data packet from chosen fields; the bytes the layout leaves open are "0".
struct SonyPacketFields {
    std::string head = "SONY";          // "SONY": 8 groups, 110 bytes; "SMAT": 12 groups, 130 bytes
    std::string utc = "2612137123519";  // yymmdd, day of week, hhmmss
    char northSouth = 'N';
    std::string latitude = "3537472";   // ddmmsss, seconds in tenths
    char eastWest = 'E';
    std::string longitude = "13942530";
    char altitudeSign = '0';            // "-" for negative
    std::string altitude = "0045";
    std::string speed = "012";
    std::string course = "090";
    char dop = '2';
    char status = '3';
    std::vector<std::string> groups;    // five characters each; missing ones are "@AAAA"
};

inline std::string sonyPacket(const SonyPacketFields& f) {
    const bool eight = f.head.size() > 1 && f.head[1] == 'O';
    std::string p(eight ? 110 : 130, '0');
    auto put = [&p](size_t at, const std::string& text) { p.replace(at, text.size(), text); };
    put(0, f.head);
    put(6, f.utc);
    p[19] = f.northSouth;
    put(20, f.latitude);
    p[27] = f.eastWest;
    put(28, f.longitude);
    p[36] = f.altitudeSign;
    put(37, f.altitude);
    put(41, f.speed);
    put(44, f.course);
    p[60] = f.dop;
    p[61] = f.status;
    for (size_t i = 0; i < (eight ? 8u : 12u); ++i) put(63 + i * 5, i < f.groups.size() ? f.groups[i] : "@AAAA");
    p.back() = '\n';
    return p;
}

// A key packet: "SYS", three hexadecimal digits, CR LF.
inline std::string sonyKeyPacket(const std::string& key) { return "SYS" + key + "\r\n"; }

}  // namespace positioning_testing
