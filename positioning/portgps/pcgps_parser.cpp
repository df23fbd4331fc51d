/*
 * Turns one burst of receiver text into a fix record and a satellite table. ParsePcgpsBuffer is
 * the way in: it cuts the burst at the first zero byte, picks a parser by the sentence's
 * identifier and, once the sentences are through, fills the values that depend on the whole burst.
 * ParseGPEPSON walks its sentence by field number and leans on small checkers that write their
 * result only after the whole text has passed. A damaged field therefore leaves what the record
 * held before, except a coordinate, which becomes -1, so the caller must hand in prepared records.
 */
#include "positioning/portgps/pcgps_parser.h"

#include "positioning/common/nmea_framing.h"
#include "positioning/common/nmea_parser.h"

#include <cstring>

namespace positioning {

namespace {

constexpr size_t kEpsonFieldStart = 9;  // "$GPEPSON,"
// Satellite i starts at field 13 + 5i, so the third satellite (i = 2) has its number in field 23
// and its level in field 24.
constexpr size_t kFirstSatelliteField = 13;
constexpr size_t kSatelliteFields = 5;

// Beyond these the field is damage and reads as empty.
constexpr int32_t kMinAltitude = -10000;
constexpr int32_t kMaxAltitude = 100000;
constexpr int32_t kMaxKmh = 18518;
constexpr int32_t kMaxCourse = 360;
constexpr int32_t kMaxSatelliteNumber = 999;
constexpr int32_t kMaxLevel = 999;
constexpr int32_t kMaxElevation = 90;
constexpr int32_t kMaxAzimuth = 360;
constexpr int32_t kMaxCountDigits = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of one to nine digits when it is at most max.
bool digits(std::string_view s, int32_t max, int32_t& value) {
    // Nine digits give at most 999999999, which fits int32_t, so the loop below needs no overflow
    // check.
    if (s.empty() || s.size() > 9) return false;
    int32_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    // The limit is tested before value is written, so a caller's variable is untouched on any
    // failure.
    if (v > max) return false;
    value = v;
    return true;
}

// A whole number (a decimal fraction truncated toward zero) within [low, high].
bool whole(std::string_view s, int32_t low, int32_t high, int32_t& value) {
    // Parsed into a local first, so value changes only when the number is both readable and in
    // range.
    int32_t v = 0;
    if (s.empty() || !ParseWholeNumber(s, v) || v < low || v > high) return false;
    value = v;
    return true;
}

// "ddmmsss" (degreeDigits 2) or "dddmmsss" (3): the tenths of a second rounded to units.
int32_t position(std::string_view s, size_t degreeDigits, int32_t limitDegrees) {
    // The exact length fixes where each part begins. With two degree digits, "3537478" is 35
    // degrees, 37 minutes and 478 tenths of a second.
    int32_t degrees = 0, minutes = 0, tenths = 0;
    if (s.size() != degreeDigits + 5 || !digits(s.substr(0, degreeDigits), limitDegrees, degrees) ||
        !digits(s.substr(degreeDigits, 2), 59, minutes) || !digits(s.substr(degreeDigits + 2, 3), 599, tenths))
        return -1;
    // Adding 5 before dividing by 10 rounds to the nearest unit. For "3537478" that is 32256000 +
    // 568320 + (478 × 256 + 5) / 10 = 32836557.
    const int64_t units = int64_t{degrees} * kUnitsPerDegree + int64_t{minutes} * kUnitsPerMinute +
                          (int64_t{tenths} * kUnitsPerSecond + 5) / 10;
    // The degree check alone lets 90 degrees and some seconds through, so the total is compared
    // too: "9000000" is accepted, "9000001" gives -1. What passes is at most 180 × 921600, well
    // inside int32_t.
    return units > int64_t{limitDegrees} * kUnitsPerDegree ? -1 : static_cast<int32_t>(units);
}

// Year, month and day are stored together or not at all, so a date with one bad part cannot mix
// with an earlier one.
void applyDate(std::string_view s, FixRecord& fix) {
    int32_t year = 0, month = 0, day = 0;
    if (s.size() != 8 || !digits(s.substr(0, 4), 9999, year) || year < 1 || !digits(s.substr(4, 2), 12, month) ||
        month < 1 || !digits(s.substr(6, 2), 31, day) || day < 1)
        return;
    fix.time.year = static_cast<uint16_t>(year);
    fix.time.month = static_cast<uint16_t>(month);
    fix.time.day = static_cast<uint16_t>(day);
}

void applyTime(std::string_view s, FixRecord& fix) {
    int32_t h = 0, m = 0, sec = 0;
    // Text after the sixth character is ignored, and a second of 60 is let through, as in a leap
    // second.
    if (s.size() < 6 || !digits(s.substr(0, 2), 23, h) || !digits(s.substr(2, 2), 59, m) ||
        !digits(s.substr(4, 2), 60, sec))
        return;
    // The text is built from the digits just checked: "123456" becomes "12:34:56" and its
    // terminator, nine bytes in all.
    std::memcpy(fix.timeText, s.data(), 2);
    fix.timeText[2] = ':';
    std::memcpy(fix.timeText + 3, s.data() + 2, 2);
    fix.timeText[5] = ':';
    std::memcpy(fix.timeText + 6, s.data() + 4, 2);
    fix.timeText[8] = '\0';
    fix.time.hour = static_cast<uint16_t>(h);
    fix.time.minute = static_cast<uint16_t>(m);
    fix.time.second = static_cast<uint16_t>(sec);
    fix.time.milliseconds = 0;
}

bool southOrWest(std::string_view s, char letter) {
    // The letter passed in must be a capital, since the lower-case form is computed from it by its
    // distance from 'A'.
    return s.size() == 1 && (s[0] == letter || s[0] == letter - 'A' + 'a');
}

}  // namespace

void ParseGPEPSON(std::string_view sentence, FixRecord& fix, PcgpsSatelliteTable& table) {
    SentenceFields fields(sentence, kEpsonFieldStart);
    std::string_view f;
    int32_t count = 0, satellites = 0;
    // n counts fields from the first one after the identifier. A hemisphere letter acts on the
    // coordinate stored one field earlier, so the fields have to be taken in order.
    for (size_t n = 0; fields.next(f); ++n) {
        int32_t v = 0;
        switch (n) {
            case 0: break;
            case 1: applyDate(f, fix); break;
            case 2: applyTime(f, fix); break;
            case 3: fix.latitude = position(f, 2, 90); break;
            case 4:
                // -1 marks a latitude that was not read; negating it would give 1, which looks
                // like a real position just north of the equator.
                if (southOrWest(f, 'S') && fix.latitude != -1) fix.latitude = -fix.latitude;
                break;
            case 5: fix.longitude = position(f, 3, 180); break;
            case 6:
                if (southOrWest(f, 'W') && fix.longitude != -1) fix.longitude = -fix.longitude;
                break;
            case 7:
                if (whole(f, kMinAltitude, kMaxAltitude, v)) fix.altitude = v;
                break;
            case 8:
                if (whole(f, 0, kMaxKmh, v)) fix.velocity = v;
                break;
            case 9:
                if (whole(f, 0, kMaxCourse, v)) fix.direction = v;
                break;
            case 10:
                if (f.size() == 1 && isDigit(f[0])) fix.receiverStatus = f[0] - '0';
                break;
            case 11: {
                // Without a readable count nothing after it can be placed.
                if (f.size() > kMaxCountDigits || !digits(f, INT32_MAX, count)) return;
                // A count of 40 is stored as 32, the size of the table, and the fields of the last
                // eight satellites are then dropped.
                satellites = count < kMaxPcgpsSatellites ? count : kMaxPcgpsSatellites;
                table.count = satellites;
                // Leaving here also skips field 12, so the dilution of precision keeps its earlier
                // value when no satellites follow.
                if (satellites == 0) return;
                break;
            }
            case 12:
                // The length passed never exceeds the field: 1 for a single character, 2 for
                // anything longer.
                if (!f.empty() && isDigit(f[0])) fix.dop = ParseDecimal(f.data(), f.size() < 2 ? 1 : 2);
                break;
            default: {
                // Fields 0 to 12 have their own cases, so n is at least 13 here and the unsigned
                // subtraction cannot wrap.
                const size_t satellite = (n - kFirstSatelliteField) / kSatelliteFields;
                // satellites is at most 32, so this test also keeps the index below inside the
                // array.
                if (satellite >= static_cast<size_t>(satellites)) return;  // the rest is dropped
                SatelliteEntry& e = table.satellites[satellite];
                switch ((n - kFirstSatelliteField) % kSatelliteFields) {
                    case 0:
                        if (digits(f, kMaxSatelliteNumber, v)) e.number = v;
                        break;
                    case 1:
                        if (digits(f, kMaxLevel, v)) e.snr = v;
                        break;
                    case 2:
                        if (whole(f, -kMaxElevation, kMaxElevation, v)) e.elevation = v;
                        break;
                    case 3:
                        if (digits(f, kMaxAzimuth, v)) e.azimuth = v;
                        break;
                    default: break;
                }
            }
        }
    }
}

int32_t PcgpsAverageLevel(const FixRecord& fix, const PcgpsSatelliteTable& table) {
    if (!fix.hasPosition() || table.count <= 0) return 0;
    // The table belongs to the caller and its count may exceed the array, so the loop is bounded
    // here again.
    const int32_t count = table.count < kMaxPcgpsSatellites ? table.count : kMaxPcgpsSatellites;
    int64_t sum = 0;
    int32_t levelled = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A satellite without a positive level counts in neither the sum nor the divisor: levels
        // 40, 0 and 35 give 75 / 2 = 37.
        if (table.satellites[i].snr <= 0) continue;
        sum += table.satellites[i].snr;
        ++levelled;
    }
    return levelled ? static_cast<int32_t>(sum / levelled) : 0;
}

void ParsePcgpsBuffer(std::string_view burst, FixRecord& fix, PcgpsSatelliteTable& table) {
    // A binary answer of the receiver ends the text.
    burst = burst.substr(0, burst.find('\0'));
    // Shared by the GGA and GSA parsers for the length of this burst, and gone when the function
    // returns.
    NmeaBurstState state;
    ForEachSentence(burst, [&](std::string_view sentence) {
        const std::string_view id = sentence.substr(0, sentence.find(','));
        if (id == "$GPEPSON")
            ParseGPEPSON(sentence, fix, table);
        else if (id == "$GPGGA")
            ParseGGA(sentence, fix, state, CoordinateFraction::SecondTenths);
        else if (id == "$GPGSV")
            ParseGSV(sentence, table.ref());
        else if (id == "$GPGSA")
            ParseGSA(sentence, fix, table.ref(), state);
    });
    // Copied after the loop, and only when the burst reported a GP count; otherwise the record
    // keeps the value it has.
    if (state.satellitesUsedSeen[NmeaBurstState::kGP]) fix.satellitesUsed = state.satellitesUsed[NmeaBurstState::kGP];
    // The average needs both the final position and the final levels, whichever sentences brought
    // them, so it has to wait until the loop is done.
    if (table.count > 0) fix.averageLevel = PcgpsAverageLevel(fix, table);
}

}  // namespace positioning
