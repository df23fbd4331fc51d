#pragma once
// The IPS-5000 receivers' data packets, the packet framing of their line, and the commands they
// take.
//
// Data packet, ASCII, ended by a line feed (counted in the length): 110 bytes beginning "SONY"
// (8 satellite groups) or 130 bytes beginning "SMAT" (12 groups). Offsets from 0:
//   offset  size  content
//        0     4  "SONY" or "SMAT" (byte 1 "O": 8 groups, else 12)
//        6    13  UTC date and time: year (2 digits), month (2), day (2), day of week (1),
//                 hour (2), minute (2), second (2)
//       19     1  latitude hemisphere "N", or "S"/"s" for south
//       20     7  latitude: degrees (2), minutes (2), seconds in tenths (3)
//       27     1  longitude hemisphere "E", or "W"/"w" for west
//       28     8  longitude: degrees (3), minutes (2), seconds in tenths (3)
//       36     1  "-" for a negative altitude
//       37     4  altitude, whole metres
//       41     3  speed (km/h)
//       44     3  course (degrees)
//       60     1  DOP (its character code is kept)
//       61     1  receiver status digit: the status is the digit minus 1 ("1" gives 0)
//       63  5×n  satellite groups of five characters:
//                 1 number: code - 64 below "a", code - 72 from "a" on
//                 2 elevation: (code - "A") × 10 below "a", ("a" - code) × 10 from "a" on
//                 3 azimuth: (code - "A") × 10 below "a", ("`" - code) × 10 from "a" on
//                 4 tracking state: code - "A"; "B", "C" and "F" usable, "F" used in the solution
//                 5 level: (code - "A") × 100 / 25, 0 to 100
// Key packet: 8 bytes, "SYS", three hexadecimal digits and the line end (a key of the unit).
//
// A packet whose hemisphere bytes are not N/S and E/W, or whose position digits are not digits,
// carries no position (its time and satellites still count); a group with a character outside
// the letters it is coded in is no satellite.
//
// Commands, each ended by CR LF: "@SK" and the datum letter; "@PT", "N" or "S", two digits of
// whole degrees of latitude, "E" or "W", three digits of whole degrees of longitude; "@DMS".
#include "positioning/common/fix_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace positioning {

constexpr size_t kSonyPacketSize = 110;
constexpr size_t kSmatPacketSize = 130;
constexpr size_t kKeyPacketSize = 8;
constexpr int32_t kMaxSonyGroups = 12;
// Four groups below the horizon mean the receiver's solution is not to be trusted.
constexpr int32_t kBelowHorizonLimit = 4;

struct SonySatellite {
    int32_t number = 0;
    int32_t elevation = 0;
    int32_t azimuth = 0;
    int32_t state = 0;
    int32_t level = 0;
};

struct SonySatelliteTable {
    int32_t count = 0;  // 8 or 12
    SonySatellite groups[kMaxSonyGroups] = {};
};

enum class SonyPacketKind { Data, Key, Other };

// What a line-feed-ended packet is: a data packet of the right length and head, a key packet,
// or something else.
SonyPacketKind ClassifySonyPacket(std::string_view packet);

// Decodes a data packet: the fix record (time converted from UTC to local time, the year's
// century from the current UTC year of the suite's clock; satellites used = GPS catch) and the
// groups. False when the packet carries no position (the record then holds no position, the
// rest as decoded) or is no data packet (nothing decoded).
bool DecodeSonyPacket(std::string_view packet, FixRecord& fix, SonySatelliteTable& table);

// Cuts the bytes of the line into packets at each line feed (included). A packet holds at most
// kMaxPacket bytes: a longer line is dropped up to its line feed.
class SonyPacketFramer {
public:
    static constexpr size_t kMaxPacket = 256;
    using Deliver = std::function<void(std::string_view packet)>;
    explicit SonyPacketFramer(Deliver deliver) : deliver_(std::move(deliver)) {}
    void feed(std::string_view bytes);

private:
    Deliver deliver_;
    std::string packet_;
    bool dropping_ = false;
};

// The starting position a measure hint asks for. Items (separated by ":", keys in any case):
// "PRESET" sends it at the next Measure; "LAT=" and "LON=" give whole degrees (at most 90 and
// 180; no digits or out of range: ignored); "SYS=" a datum letter of ABCDEFGHIJKLMNXYZ.
struct SonyPresetRequest {
    bool pending = false;
    int32_t latitude = 32778675;    // 1/256 arc-second
    int32_t longitude = 128441651;
    char datum = 'B';
};
SonyPresetRequest ParseSonyMeasureHint(std::string_view hint);

// A capture of the receiver's line ("#" lines are comments): one packet a line, each sent with
// its line feed.
std::vector<std::string> CutSonyCapture(std::string_view capture);

std::string SonyDatumCommand(char datum);
// Whole degrees of the positions (1/256 arc-second), with their sides.
std::string SonyPresetCommand(int32_t latitude, int32_t longitude);
inline constexpr std::string_view kSonyFormatCommand = "@DMS\r\n";

}  // namespace positioning
