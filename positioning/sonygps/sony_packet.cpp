/*
 * Translates between the receiver's fixed-column text and the program's records. SonyPacketFramer
 * gathers bytes into lines, ClassifySonyPacket sorts them by size and head, and DecodeSonyPacket
 * reads a data packet column by column into a fix and a satellite table. CutSonyCapture yields
 * lines of the same shape for replay. In the other direction, a measure hint becomes a preset
 * request, whose values the command builders turn into text. Only the framer keeps state between
 * calls.
 */
#include "positioning/sonygps/sony_packet.h"

#include "platform/framework/civil_date.h"
#include "platform/framework/clock.h"
#include "positioning/common/measure_hint.h"

#include <cstdio>
#include <cstdlib>

namespace positioning {

namespace {

// Group i starts at column 63 + 5 * i, so the eighth begins at 98. The first eight groups are all
// that a SONY packet has; a SMAT packet carries more.
constexpr size_t kGroupsOffset = 63;
constexpr size_t kGroupSize = 5;
constexpr int32_t kFirstGroups = 8;

bool digitsAt(std::string_view s, size_t at, size_t count, int32_t& value) {
    int32_t v = 0;
    for (size_t i = at; i < at + count; ++i) {
        // A short packet fails like a wrong character does. The output is written only on success,
        // so callers keep their earlier value when a field is damaged.
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    value = v;
    return true;
}

// Degrees, minutes and tenths of seconds into units, the tenths rounded; -1 when not digits or
// out of range.
int32_t positionAt(std::string_view s, size_t at, size_t degreeDigits, int32_t limitDegrees) {
    int32_t degrees = 0, minutes = 0, tenths = 0;
    if (!digitsAt(s, at, degreeDigits, degrees) || !digitsAt(s, at + degreeDigits, 2, minutes) ||
        !digitsAt(s, at + degreeDigits + 2, 3, tenths) || degrees > limitDegrees || minutes > 59 || tenths > 599)
        return -1;
    // With two degree digits, "3539123" reads as 35 degrees, 39 minutes and 12.3 seconds. Adding 5
    // before the division by 10 rounds the tenths to the nearest unit.
    const int64_t units = int64_t{degrees} * kUnitsPerDegree + int64_t{minutes} * kUnitsPerMinute +
                          (int64_t{tenths} * kUnitsPerSecond + 5) / 10;
    // The degree check alone would let 90 degrees and 1 minute through; here exactly 90 passes and
    // anything above fails. Results are never negative, which leaves -1 free as the failure mark.
    return units > int64_t{limitDegrees} * kUnitsPerDegree ? -1 : static_cast<int32_t>(units);
}

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }

bool decodeGroup(std::string_view g, SonySatellite& s) {
    const char n = g[0], e = g[1], a = g[2], st = g[3], l = g[4];
    if (!(upper(n) || lower(n) || n == '@') || !(upper(e) || lower(e)) || !(upper(a) || lower(a)) || !upper(st) ||
        !upper(l) || l > 'Z')
        return false;
    // '@' gives 0, 'A' gives 1 and 'a' gives 25.
    s.number = n < 'a' ? n - 64 : n - 72;
    // Capitals count up in tens and small letters down: 'A' is 0, 'J' is 90 and 'c' is -20.
    s.elevation = e < 'a' ? (e - 'A') * 10 : ('a' - e) * 10;
    // Small letters start one step lower than for the elevation: 'a' is already -10 and 'r' is
    // -180, while 'S' is 180.
    s.azimuth = a < 'a' ? (a - 'A') * 10 : ('`' - a) * 10;
    s.state = st - 'A';
    // Each letter is worth 4, from 'A' at 0 to 'Z' at 100; 'M' gives 12 * 100 / 25 = 48.
    s.level = (l - 'A') * 100 / 25;
    if (s.level > 100) s.level = 100;
    return true;
}

// The state letters B, C and F, which count towards the satellites used.
bool usable(int32_t state) { return state == 1 || state == 2 || state == 5; }

}  // namespace

SonyPacketKind ClassifySonyPacket(std::string_view p) {
    // Size and head must both match. DecodeSonyPacket relies on this for the fixed columns it
    // reads without a length check of its own.
    if (p.size() == kKeyPacketSize && p.substr(0, 3) == "SYS") return SonyPacketKind::Key;
    if ((p.size() == kSonyPacketSize && p.substr(0, 4) == "SONY") || (p.size() == kSmatPacketSize && p.substr(0, 4) == "SMAT"))
        return SonyPacketKind::Data;
    return SonyPacketKind::Other;
}

bool DecodeSonyPacket(std::string_view p, FixRecord& fix, SonySatelliteTable& table) {
    if (ClassifySonyPacket(p) != SonyPacketKind::Data) return false;

    int32_t yy = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The date sits in columns 6 to 11 and the time in 13 to 18. A field that fails leaves the
    // caller's time and text untouched while the rest is still decoded. Second 60 is allowed for a
    // leap second and rolls into the next minute.
    if (digitsAt(p, 6, 2, yy) && digitsAt(p, 8, 2, month) && digitsAt(p, 10, 2, day) && digitsAt(p, 13, 2, hour) &&
        digitsAt(p, 15, 2, minute) && digitsAt(p, 17, 2, second) && month >= 1 && month <= 12 && day >= 1 &&
        day <= 31 && hour <= 23 && minute <= 59 && second <= 60) {
        // The packet has only two year digits, so the century comes from the current UTC clock: in
        // 2025, "31" becomes 2031.
        const int32_t year = framework::utcDateTime().year / 100 * 100 + yy;
        // The packet's time is taken as UTC. The conversion to local time can change the date, so
        // all fields are taken from the converted value.
        const int64_t seconds = framework::daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
        const framework::DateTime local =
            framework::localDateTime(framework::TimePoint(std::chrono::seconds(seconds)));
        fix.time = {static_cast<uint16_t>(local.year),   static_cast<uint16_t>(local.month),
                    static_cast<uint16_t>(local.dayOfWeek), static_cast<uint16_t>(local.day),
                    static_cast<uint16_t>(local.hour),   static_cast<uint16_t>(local.minute),
                    static_cast<uint16_t>(local.second), 0};
        // The remainders hold each part to two digits, so the text is always eight characters
        // long.
        std::snprintf(fix.timeText, sizeof fix.timeText, "%02u:%02u:%02u", static_cast<unsigned>(local.hour) % 100u,
                      static_cast<unsigned>(local.minute) % 100u, static_cast<unsigned>(local.second) % 100u);
    }

    const char ns = p[19], ew = p[27];
    const bool hemispheres = (ns == 'N' || ns == 'S' || ns == 's') && (ew == 'E' || ew == 'W' || ew == 'w');
    int32_t latitude = positionAt(p, 20, 2, 90), longitude = positionAt(p, 28, 3, 180);
    const bool position = hemispheres && latitude != -1 && longitude != -1;
    if (position) {
        fix.latitude = ns == 'N' ? latitude : -latitude;
        fix.longitude = ew == 'E' ? longitude : -longitude;
    } else {
        fix.latitude = fix.longitude = -1;
    }
    int32_t v = 0;
    // The sign is in column 36 and the digits follow: "-0012" gives -12. Any other sign character
    // means a positive value.
    if (digitsAt(p, 37, 4, v)) fix.altitude = p[36] == '-' ? -v : v;
    if (digitsAt(p, 41, 3, v)) fix.velocity = v;
    if (digitsAt(p, 44, 3, v)) fix.direction = v;
    fix.dop = static_cast<unsigned char>(p[60]);
    // With a capital N or S the digit counts from 1, so '3' gives 2 and '0' gives -1. A small 's'
    // or a non-digit gives 1.
    fix.receiverStatus = (ns == 'N' || ns == 'S') && p[61] >= '0' && p[61] <= '9' ? p[61] - '1' : 1;

    table = SonySatelliteTable{};
    table.count = p[1] == 'O' ? kFirstGroups : kMaxSonyGroups;
    int32_t used = 0, below = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        SonySatellite& s = table.groups[i];
        const std::string_view group = p.substr(kGroupsOffset + static_cast<size_t>(i) * kGroupSize, kGroupSize);
        if (!decodeGroup(group, s)) {
            // A damaged group keeps its place as an empty entry, so the count and the positions of
            // later groups do not shift.
            s = {};
            continue;
        }
        if (usable(s.state)) {
            bool repeated = false;
            // Groups after the first eight may list a satellite again. If its number is among the
            // first eight, whatever state it had there, it is not counted a second time.
            for (int32_t j = 0; i >= kFirstGroups && j < kFirstGroups; ++j)
                repeated = repeated || table.groups[j].number == s.number;
            if (!repeated) ++used;
        }
        // The letters 'a' to 'j' stand for elevations from 0 down to -90. Once enough groups have
        // one, -1 replaces the status read from the packet.
        if (group[1] >= 'a' && group[1] <= 'j' && ++below >= kBelowHorizonLimit) fix.receiverStatus = -1;
    }
    fix.satellitesUsed = used;
    return position;
}

void SonyPacketFramer::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (!dropping_) {
            // A packet may be spread over several calls, so this size check covers everything
            // gathered since the last line feed.
            if (packet_.size() == kMaxPacket) {
                // No packet is this long: the line is noise up to its end.
                packet_.clear();
                dropping_ = true;
            } else {
                packet_.push_back(c);
            }
        }
        if (c != '\n') continue;
        // The line feed is delivered with the packet, and the sizes that ClassifySonyPacket
        // compares include it. The buffer is cleared right after, so the receiver of the call must
        // copy what it keeps.
        if (!dropping_) deliver_(packet_);
        packet_.clear();
        dropping_ = false;
    }
}

namespace {

// Up to ten digits of whole degrees, within the limit.
bool wholeDegrees(std::string_view text, int64_t limit, int32_t& units) {
    int64_t degrees = 0;
    size_t n = 0;
    // Reading stops at the first character that is not a digit, so "35.9" gives 35 and "-35" is
    // refused. The ten-digit cap keeps the sum far from overflow.
    for (; n < text.size() && n < 10 && text[n] >= '0' && text[n] <= '9'; ++n) degrees = degrees * 10 + (text[n] - '0');
    if (n == 0 || degrees > limit) return false;
    units = static_cast<int32_t>(degrees * kUnitsPerDegree);
    return true;
}

}  // namespace

SonyPresetRequest ParseSonyMeasureHint(std::string_view hint) {
    static constexpr std::string_view kDatumLetters = "ABCDEFGHIJKLMNXYZ";
    // Items that are unknown or out of range are skipped and leave the request's defaults. PRESET
    // alone marks it as pending, even without a position, and a repeated item overrides the
    // earlier one.
    SonyPresetRequest request;
    ForEachHintItem(hint, [&](std::string_view item) {
        std::string_view rest;
        if (HintItemIs(item, "PRESET"))
            request.pending = true;
        else if (HintItemIs(item, "LAT=", &rest))
            wholeDegrees(rest, 90, request.latitude);
        else if (HintItemIs(item, "LON=", &rest))
            wholeDegrees(rest, 180, request.longitude);
        else if (HintItemIs(item, "SYS=", &rest) && !rest.empty() && kDatumLetters.find(rest[0]) != std::string_view::npos)
            request.datum = rest[0];
    });
    return request;
}

std::vector<std::string> CutSonyCapture(std::string_view capture) {
    std::vector<std::string> packets;
    size_t pos = 0;
    while (pos < capture.size()) {
        size_t end = capture.find('\n', pos);
        // A last line without a line feed still counts and gets one added below: "A\n#x\nB" yields
        // "A\n" and "B\n".
        if (end == std::string_view::npos) end = capture.size();
        std::string_view line = capture.substr(pos, end - pos);
        pos = end + 1;
        // A carriage return before the line feed belongs to the packet (key packets end so).
        if (line.empty() || line[0] == '#') continue;
        packets.push_back(std::string(line) + "\n");
    }
    return packets;
}

std::string SonyDatumCommand(char datum) { return std::string("@SK") + datum + "\r\n"; }

std::string SonyPresetCommand(int32_t latitude, int32_t longitude) {
    // Only whole degrees are sent and the fraction is cut off: 35.9 north and 139.7 east give
    // "@PTN35E139". Widening before the absolute value keeps the lowest 32-bit number from
    // overflowing.
    const int64_t lat = std::llabs(int64_t{latitude}) / kUnitsPerDegree;
    const int64_t lon = std::llabs(int64_t{longitude}) / kUnitsPerDegree;
    char text[32];
    // The letter carries the sign, and the remainders keep the fields at two and three digits, so
    // the command always has 12 characters.
    std::snprintf(text, sizeof text, "@PT%c%02lld%c%03lld\r\n", latitude < 0 ? 'S' : 'N', static_cast<long long>(lat % 100),
                  longitude < 0 ? 'W' : 'E', static_cast<long long>(lon % 1000));
    return text;
}

}  // namespace positioning
