#include "positioning/common/nmea_parser.h"

#include "platform/text/ascii_case.h"
#include "positioning/common/nmea_framing.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace positioning {

namespace {

constexpr size_t kFieldStart = 7;  // "$GPGGA," : the id and its comma
constexpr size_t kKeptFields = 24; // more than any sentence read here has (GSV: 21)

// Beyond these no receiver on or near the earth reports a value: such a field is damage or a
// receiver's fault and reads as empty.
constexpr int32_t kMaxKnots = 9999;
constexpr int32_t kMaxKmh = 18518;  // 9999 knots
constexpr int32_t kMaxCourse = 360;
constexpr int32_t kMinAltitude = -10000;
constexpr int32_t kMaxAltitude = 100000;
constexpr int32_t kMaxSatelliteCount = 99;  // used or in view
constexpr int32_t kMaxSatelliteNumber = 999;
constexpr int32_t kMaxElevation = 90;
constexpr int32_t kMaxAzimuth = 360;
constexpr int32_t kMaxSnr = 99;
constexpr int32_t kMinYear = 1980;
constexpr int32_t kMaxYear = 2999;
constexpr int32_t kMaxWholeNumber = 999999999;
constexpr size_t kUsedSize = kMaxUsedSatellites;

// The mode indicator of RMC, GLL and VTG; N (not valid) and S (simulator) are no fix.
constexpr std::string_view kModeLetters = "ADEFMNPRS";
bool modeSaysNoFix(char mode) { return mode == 'N' || mode == 'S'; }
// GGA quality: 0 no fix, 8 simulation.
bool qualitySaysNoFix(int32_t quality) { return quality == 0 || quality == 8; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// The value of a run of decimal digits when it is at most max (max >= 0). The bound is checked
// before every step, so no number of digits can overflow.
bool boundedDigits(std::string_view s, int32_t max, int32_t& value) {
    if (s.empty()) return false;
    int32_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        const int32_t d = c - '0';
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

// "[+-]digits[.digits]" with at least one digit.
bool decimalSyntax(std::string_view s) {
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]); ++i) ++digits;
    return i == s.size() && digits > 0;
}

// What reading one field gave: the field is not in the sentence, is empty (or out of range,
// which reads the same), holds a value, or holds what no field of its kind may hold.
enum class Read { Absent, Empty, Value, Malformed };

bool anyMalformed(std::initializer_list<Read> reads) {
    for (Read r : reads)
        if (r == Read::Malformed) return true;
    return false;
}

// All fields of one sentence, and whether it may be read at all: a sentence with a checksum
// passed the framing's check; one without is read only when whole, that is with a field count
// of its type and no malformed field among those read.
class Fields {
public:
    explicit Fields(std::string_view sentence) : checked_(HasChecksum(sentence)) {
        SentenceFields fields(sentence, kFieldStart);
        std::string_view f;
        while (fields.next(f)) {
            if (count_ < kKeptFields) at_[count_] = f;
            ++count_;
        }
    }
    size_t count() const { return count_; }
    bool has(size_t n) const { return n < count_; }
    std::string_view operator[](size_t n) const { return n < count_ && n < kKeptFields ? at_[n] : std::string_view(); }

    bool countIn(std::initializer_list<size_t> counts) const {
        for (size_t c : counts)
            if (c == count_) return true;
        return false;
    }
    bool readable(bool countRight, bool malformed) const { return checked_ || (countRight && !malformed); }

private:
    std::string_view at_[kKeptFields];
    size_t count_ = 0;
    bool checked_;
};

// The whole-number part of a decimal field within [low, high].
Read readWhole(const Fields& f, size_t n, int32_t low, int32_t high, int32_t& value) {
    if (!f.has(n)) return Read::Absent;
    std::string_view s = f[n];
    if (s.empty()) return Read::Empty;
    if (!decimalSyntax(s)) return Read::Malformed;
    int32_t v = 0;
    if (!ParseWholeNumber(s, v) || v < low || v > high) return Read::Empty;
    value = v;
    return Read::Value;
}

// A one-letter field, one of the letters given.
Read readLetter(const Fields& f, size_t n, std::string_view letters, char& letter) {
    if (!f.has(n)) return Read::Absent;
    std::string_view s = f[n];
    if (s.empty()) return Read::Empty;
    if (s.size() != 1 || letters.find(s[0]) == std::string_view::npos) return Read::Malformed;
    letter = s[0];
    return Read::Value;
}

struct ClockTime {
    uint16_t hour = 0, minute = 0, second = 0;
};

// "hhmmss[.sss]"; a second of 60 is a leap second.
Read readTime(const Fields& f, size_t n, ClockTime& time) {
    if (!f.has(n)) return Read::Absent;
    std::string_view s = f[n];
    if (s.empty()) return Read::Empty;
    std::string_view rest = s.size() >= 6 ? s.substr(6) : std::string_view();
    if (s.size() < 6 || !allDigits(s.substr(0, 6)) || (!rest.empty() && (rest[0] != '.' || !allDigits(rest.substr(1)))))
        return Read::Malformed;
    int32_t h = 0, m = 0, sec = 0;
    if (!boundedDigits(s.substr(0, 2), 23, h) || !boundedDigits(s.substr(2, 2), 59, m) ||
        !boundedDigits(s.substr(4, 2), 60, sec))
        return Read::Empty;
    time = {static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(sec)};
    return Read::Value;
}

void applyTime(const ClockTime& time, FixRecord& fix) {
    const char text[9] = {static_cast<char>('0' + time.hour / 10),   static_cast<char>('0' + time.hour % 10),   ':',
                          static_cast<char>('0' + time.minute / 10), static_cast<char>('0' + time.minute % 10), ':',
                          static_cast<char>('0' + time.second / 10), static_cast<char>('0' + time.second % 10), '\0'};
    std::memcpy(fix.timeText, text, sizeof text);
    fix.time.hour = time.hour;
    fix.time.minute = time.minute;
    fix.time.second = time.second;
    fix.time.milliseconds = 0;
}

struct CalendarDate {
    uint16_t year = 0, month = 0, day = 0;
};

// RMC's "ddmmyy"; years from 80 on are the 1900s.
Read readDate(const Fields& f, size_t n, CalendarDate& date) {
    if (!f.has(n)) return Read::Absent;
    std::string_view s = f[n];
    if (s.empty()) return Read::Empty;
    if (s.size() != 6 || !allDigits(s)) return Read::Malformed;
    int32_t d = 0, m = 0, y = 0;
    if (!boundedDigits(s.substr(0, 2), 31, d) || d < 1 || !boundedDigits(s.substr(2, 2), 12, m) || m < 1)
        return Read::Empty;
    boundedDigits(s.substr(4, 2), 99, y);
    date = {static_cast<uint16_t>(y >= 80 ? 1900 + y : 2000 + y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
    return Read::Value;
}

// "ddmm.fff" or "dddmm.fff"; Empty also for minutes of 60 or more (seconds of 60 or more) or a
// value beyond the limit.
Read readCoordinate(std::string_view s, int32_t limitDegrees, CoordinateFraction kind, int32_t& value) {
    if (s.empty()) return Read::Empty;
    const size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.size() < 3 || !allDigits(whole) || !allDigits(fraction)) return Read::Malformed;
    int32_t degrees = 0, minutes = 0, thousandths = 0;
    if (!boundedDigits(whole.substr(0, whole.size() - 2), limitDegrees, degrees) ||
        !boundedDigits(whole.substr(whole.size() - 2), 59, minutes))
        return Read::Empty;
    for (size_t i = 0; i < 3; ++i) thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    int64_t units = int64_t{degrees} * kUnitsPerDegree + int64_t{minutes} * kUnitsPerMinute;
    if (kind == CoordinateFraction::SecondTenths) {
        if (thousandths >= 600) return Read::Empty;  // 60 seconds or more
        units += int64_t{thousandths} * kUnitsPerSecond / 10;
    } else {
        units += int64_t{thousandths} * kUnitsPerMinute / 1000;
    }
    if (units > int64_t{limitDegrees} * kUnitsPerDegree) return Read::Empty;
    value = static_cast<int32_t>(units);
    return Read::Value;
}

// A coordinate (field n) and its hemisphere letter (field n + 1) into the signed value: -1 when
// the coordinate is empty or out of range. A coordinate without its hemisphere (which side of
// the equator or of Greenwich is then unknown) or a malformed pair gives Malformed and -1.
Read readPosition(const Fields& f, size_t n, char positive, char negative, int32_t limitDegrees, int32_t& value,
                  CoordinateFraction kind = CoordinateFraction::MinuteThousandths) {
    if (!f.has(n)) return Read::Absent;
    value = -1;
    int32_t v = -1;
    const Read number = readCoordinate(f[n], limitDegrees, kind, v);
    if (number == Read::Malformed) return Read::Malformed;
    std::string_view side = f[n + 1];
    if (side.empty()) {
        if (number == Read::Value) return Read::Malformed;  // a number without its side
    } else {
        const char c = text::toUpperAscii(side[0]);
        if (side.size() != 1 || (c != positive && c != negative)) return Read::Malformed;
        if (number == Read::Value && c == negative) v = -v;
    }
    value = v;
    return Read::Value;
}

}  // namespace

int TalkerOf(std::string_view id) {
    if (id.size() != 6 || id[0] != '$') return -1;
    std::string_view talker = id.substr(1, 2);
    if (talker == "GP") return NmeaBurstState::kGP;
    if (talker == "GL") return NmeaBurstState::kGL;
    if (talker == "GA") return NmeaBurstState::kGA;
    if (talker == "GB") return NmeaBurstState::kGB;
    if (talker == "GN") return NmeaBurstState::kGN;
    return -1;
}

int32_t ParseDecimal(const char* characters, int32_t count) {
    // Nine characters of any code stay within int64 (at most 207 each); the result must fit.
    if (count < 0 || count > 9) return 0;
    int64_t value = 0;
    for (int32_t i = 0; i < count; ++i) value = value * 10 + (static_cast<unsigned char>(characters[i]) - '0');
    return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

bool ParseWholeNumber(std::string_view field, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    size_t digitsStart = i;
    while (i < field.size() && isDigit(field[i])) ++i;
    std::string_view whole = field.substr(digitsStart, i - digitsStart);
    std::string_view fraction;
    if (i < field.size() && field[i] == '.') {
        size_t f = ++i;
        while (i < field.size() && isDigit(field[i])) ++i;
        fraction = field.substr(f, i - f);
    }
    if (i != field.size() || (whole.empty() && fraction.empty())) return false;
    int32_t v = 0;
    if (!whole.empty() && !boundedDigits(whole, kMaxWholeNumber, v)) return false;
    value = negative ? -v : v;
    return true;
}

int32_t ParseCoordinate(std::string_view field, int32_t limitDegrees) {
    int32_t value = -1;
    return readCoordinate(field, limitDegrees, CoordinateFraction::MinuteThousandths, value) == Read::Value ? value : -1;
}

void ParseGGA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst, CoordinateFraction fraction) {
    const Fields f(sentence);
    ClockTime time;
    int32_t latitude = -1, longitude = -1, quality = 0, used = 0, metres = 0;
    const Read t = readTime(f, 0, time);
    const Read lat = readPosition(f, 1, 'N', 'S', 90, latitude, fraction);
    const Read lon = readPosition(f, 3, 'E', 'W', 180, longitude, fraction);
    const Read q = readWhole(f, 5, 0, 9, quality);
    const Read u = readWhole(f, 6, 0, kMaxSatelliteCount, used);
    const Read alt = readWhole(f, 8, kMinAltitude, kMaxAltitude, metres);
    if (!f.readable(f.countIn({14}), anyMalformed({t, lat, lon, q, u, alt}))) return;

    if (t == Read::Value) applyTime(time, fix);
    const int talker = TalkerOf(sentence.substr(0, 6));
    if (u == Read::Value && talker >= 0) {
        burst.satellitesUsed[talker] = used;
        burst.satellitesUsedSeen[talker] = true;
    }
    if (q == Read::Value && qualitySaysNoFix(quality)) burst.invalid = true;
    if (q != Read::Value) burst.unclaimed = true;
    if (q != Read::Value || qualitySaysNoFix(quality)) return;  // the coordinates are stale or made up
    if (lat != Read::Absent) fix.latitude = latitude;
    if (lon != Read::Absent) fix.longitude = longitude;
    if (alt == Read::Value) fix.altitude = metres;
}

void ParseGLL(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    const Fields f(sentence);
    ClockTime time;
    int32_t latitude = -1, longitude = -1;
    char status = 0, mode = 0;
    const Read lat = readPosition(f, 0, 'N', 'S', 90, latitude);
    const Read lon = readPosition(f, 2, 'E', 'W', 180, longitude);
    const Read t = readTime(f, 4, time);
    const Read s = readLetter(f, 5, "AV", status);
    const Read m = readLetter(f, 6, kModeLetters, mode);
    if (!f.readable(f.countIn({4, 6, 7}), anyMalformed({lat, lon, t, s, m}))) return;

    if (t == Read::Value) applyTime(time, fix);
    const bool noFix = (s == Read::Value && status == 'V') || (m == Read::Value && modeSaysNoFix(mode));
    if (noFix) burst.invalid = true;
    // The older form has neither time nor status and always carries a fix.
    if (!noFix && s != Read::Absent && !(s == Read::Value && status == 'A')) burst.unclaimed = true;
    if (noFix || (s != Read::Absent && !(s == Read::Value && status == 'A'))) return;
    if (lat != Read::Absent) fix.latitude = latitude;
    if (lon != Read::Absent) fix.longitude = longitude;
}

void ParseGSA(std::string_view sentence, FixRecord& fix, SatelliteTableRef table, NmeaBurstState& burst) {
    const Fields f(sentence);
    char selection = 0;
    int32_t mode = 0, numbers[kUsedSize] = {}, dop[2] = {};
    Read reads[2 + kUsedSize + 2];
    reads[0] = readLetter(f, 0, "AM", selection);
    reads[1] = readWhole(f, 1, 1, 3, mode);
    bool malformed = reads[0] == Read::Malformed || reads[1] == Read::Malformed;
    for (size_t i = 0; i < kUsedSize; ++i) {
        reads[2 + i] = readWhole(f, 2 + i, 1, kMaxSatelliteNumber, numbers[i]);
        malformed = malformed || reads[2 + i] == Read::Malformed;
    }
    // The dilutions keep the receivers' reading of their first two characters ("2.1" gives
    // 18, the point counting as -2); a field that is no unsigned number is not read.
    for (size_t i = 0; i < 2; ++i) {
        const size_t n = 14 + i;
        Read& r = reads[n];
        std::string_view s = f[n];
        if (!f.has(n)) {
            r = Read::Absent;
        } else if (s.empty()) {
            r = Read::Empty;
        } else if (!decimalSyntax(s) || !isDigit(s[0])) {
            r = Read::Malformed;
        } else {
            dop[i] = ParseDecimal(s.data(), s.size() < 2 ? static_cast<int32_t>(s.size()) : 2);
            r = Read::Value;
        }
        malformed = malformed || r == Read::Malformed;
    }
    if (!f.readable(f.countIn({17, 18}), malformed)) return;

    // The burst's first GSA, and every GP one, lists the used satellites slot by slot; a later
    // GSA of another system adds its satellites after the last filled slot.
    const bool restart = !burst.gsaSeen || TalkerOf(sentence.substr(0, 6)) == NmeaBurstState::kGP;
    burst.gsaSeen = true;
    int32_t next = 0;
    if (!restart) {
        for (int32_t i = 0; i < kMaxUsedSatellites; ++i)
            if (table.usedNumbers[i] != 0) next = i + 1;
    }
    if (f.has(0) && restart) table.usedCount = 0;
    // A receiver of several systems may send a GSA of fix mode 1 for a system that takes no
    // part in a fix the others made: the burst's mode is the best any of its GSAs gives.
    if (reads[1] == Read::Value) {
        if (mode > table.positioningMode) table.positioningMode = mode;
        if (mode == 1) burst.gsaNoFix = true;
    }
    for (size_t i = 0; i < kUsedSize; ++i) {
        const Read r = reads[2 + i];
        if (r == Read::Absent) break;
        const bool present = r == Read::Value;
        if (restart) {
            table.usedNumbers[i] = present ? numbers[i] : 0;
            if (present) ++table.usedCount;
        } else if (present && next < kMaxUsedSatellites) {
            table.usedNumbers[next++] = numbers[i];
            ++table.usedCount;
        }
    }
    for (size_t i = 0; i < 2; ++i)
        if (reads[14 + i] == Read::Value) fix.dop = dop[i];
    if (table.usedCount > kMaxUsedSatellites) table.usedCount = kMaxUsedSatellites;
}

void ParseRMC(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    const Fields f(sentence);
    ClockTime time;
    CalendarDate date;
    char status = 0, mode = 0;
    int32_t latitude = -1, longitude = -1, knots = 0, course = 0;
    const Read t = readTime(f, 0, time);
    const Read s = readLetter(f, 1, "AV", status);
    const Read lat = readPosition(f, 2, 'N', 'S', 90, latitude);
    const Read lon = readPosition(f, 4, 'E', 'W', 180, longitude);
    const Read v = readWhole(f, 6, 0, kMaxKnots, knots);
    const Read c = readWhole(f, 7, 0, kMaxCourse, course);
    const Read d = readDate(f, 8, date);
    const Read m = readLetter(f, 11, kModeLetters, mode);
    if (!f.readable(f.countIn({11, 12, 13}), anyMalformed({t, s, lat, lon, v, c, d, m}))) return;

    if (t == Read::Value) applyTime(time, fix);
    if (d == Read::Value) {
        burst.rmcYear = date.year;
        burst.rmcMonth = date.month;
        burst.rmcDay = date.day;
        burst.rmcDateSeen = true;
    }
    const bool noFix = (s == Read::Value && status == 'V') || (m == Read::Value && modeSaysNoFix(mode));
    if (noFix) burst.invalid = true;
    if (!noFix && !(s == Read::Value && status == 'A')) burst.unclaimed = true;
    if (noFix || !(s == Read::Value && status == 'A')) return;  // whatever the coordinates say
    if (lat != Read::Absent) fix.latitude = latitude;
    if (lon != Read::Absent) fix.longitude = longitude;
    if (v == Read::Value) fix.velocity = static_cast<int32_t>(int64_t{knots} * 1852 / 1000);
    if (c == Read::Value) fix.direction = course;
}

void ParseVTG(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    const Fields f(sentence);
    int32_t course = 0, kmh = 0;
    char mode = 0;
    const Read c = readWhole(f, 0, 0, kMaxCourse, course);
    const Read v = readWhole(f, 6, 0, kMaxKmh, kmh);
    const Read m = readLetter(f, 8, kModeLetters, mode);
    if (!f.readable(f.countIn({8, 9}), anyMalformed({c, v, m}))) return;
    if (m == Read::Value && modeSaysNoFix(mode)) {  // the receiver's own word that these are not valid
        burst.invalid = true;
        return;
    }
    if (c == Read::Value) fix.direction = course;
    if (v == Read::Value) fix.velocity = kmh;
}

void ParseZDA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    const Fields f(sentence);
    ClockTime time;
    int32_t day = 0, month = 0, year = 0;
    const Read t = readTime(f, 0, time);
    const Read d = readWhole(f, 1, 1, 31, day);
    const Read m = readWhole(f, 2, 1, 12, month);
    const Read y = readWhole(f, 3, kMinYear, kMaxYear, year);
    if (!f.readable(f.countIn({6}), anyMalformed({t, d, m, y}))) return;
    if (t == Read::Value) applyTime(time, fix);
    if (d == Read::Value) fix.time.day = static_cast<uint16_t>(day);
    if (m == Read::Value) fix.time.month = static_cast<uint16_t>(month);
    if (y == Read::Value) fix.time.year = static_cast<uint16_t>(year);
    if (d == Read::Value || m == Read::Value || y == Read::Value) burst.zdaDate = true;
}

void ParseGSV(std::string_view sentence, SatelliteTableRef table) {
    const Fields f(sentence);
    int32_t messages = 0, message = 0, inView = 0;
    const Read total = readWhole(f, 0, 1, 9, messages);
    const Read number = readWhole(f, 1, 1, 9, message);
    const Read view = readWhole(f, 2, 0, kMaxSatelliteCount, inView);
    // Four fields a satellite: number, elevation, azimuth, signal-to-noise ratio.
    constexpr size_t kSatelliteFields = 16;
    static constexpr int32_t kLow[4] = {1, -kMaxElevation, 0, 0};
    static constexpr int32_t kHigh[4] = {kMaxSatelliteNumber, kMaxElevation, kMaxAzimuth, kMaxSnr};
    int32_t values[kSatelliteFields] = {};
    Read reads[kSatelliteFields];
    bool malformed = anyMalformed({total, number, view});
    for (size_t i = 0; i < kSatelliteFields; ++i) {
        reads[i] = readWhole(f, 3 + i, kLow[i % 4], kHigh[i % 4], values[i]);
        malformed = malformed || reads[i] == Read::Malformed;
    }
    const size_t n = f.count();
    const bool countRight = n >= 3 && n <= 3 + kSatelliteFields + 1 && ((n - 3) % 4 == 0 || (n - 4) % 4 == 0);
    if (!f.readable(countRight, malformed)) return;
    if (total != Read::Value || number != Read::Value) return;

    // Neither the count nor a message number beyond the table reaches past its end.
    const int32_t capacity = static_cast<int32_t>(table.satellites.size());
    if (message == messages && view == Read::Value) table.count = inView > capacity ? capacity : inView;
    int32_t slot = (message - 1) * 4;
    for (size_t i = 0; i < kSatelliteFields && reads[i] != Read::Absent; ++i) {
        const size_t part = i % 4;
        if (slot < capacity) {
            SatelliteEntry& e = table.satellites[static_cast<size_t>(slot)];
            const bool present = reads[i] == Read::Value;
            if (part == 0 && present) e.number = values[i];
            if (part == 1 && present) e.elevation = values[i];
            if (part == 2 && present) e.azimuth = values[i];
            if (part == 3) e.snr = present ? values[i] : 0;
        }
        if (part == 3) ++slot;
    }
}

int32_t AverageLevel(const FixRecord& fix, const SatelliteTable& table) {
    if (!fix.hasPosition() || table.count <= 0) return 0;
    int32_t count = table.count > kMaxSatellites ? kMaxSatellites : table.count;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        if (table.satellites[i].snr > 0) sum += table.satellites[i].snr;
    return static_cast<int32_t>(sum / count);
}

void ParseNmeaBuffer(std::string_view burst, FixRecord& fix, SatelliteTable& table) {
    burst = burst.substr(0, burst.find('\0'));
    NmeaBurstState state;
    const int32_t prepared[5] = {fix.latitude, fix.longitude, fix.altitude, fix.velocity, fix.direction};
    table.positioningMode = 0;  // the mode of this burst's GSA only
    // The last whole position a sentence of the burst gave.
    std::optional<std::pair<int32_t, int32_t>> whole;
    ForEachSentence(burst, [&](std::string_view sentence) {
        std::string_view id = sentence.substr(0, sentence.find(','));
        int talker = TalkerOf(id);
        if (talker < 0) return;
        std::string_view type = id.substr(3);
        if (type == "GGA") ParseGGA(sentence, fix, state);
        else if (type == "GLL") ParseGLL(sentence, fix, state);
        else if (type == "GSA") ParseGSA(sentence, fix, table.ref(), state);
        else if (type == "RMC") ParseRMC(sentence, fix, state);
        else if (type == "VTG") ParseVTG(sentence, fix, state);
        else if (type == "ZDA") ParseZDA(sentence, fix, state);
        else if (type == "GSV" && talker == NmeaBurstState::kGP) ParseGSV(sentence, table.ref());
        if ((type == "GGA" || type == "GLL" || type == "RMC") && fix.hasPosition())
            whole = std::pair{fix.latitude, fix.longitude};
    });
    // A sentence whose coordinates cannot be read (empty, out of range, 300 digits long) is line
    // noise: it does not take away the position another sentence of the same epoch gave.
    if (whole && !fix.hasPosition()) {
        fix.latitude = whole->first;
        fix.longitude = whole->second;
    }

    // Satellites used: the combined solution's count when one came, else the sum over systems.
    if (state.satellitesUsedSeen[NmeaBurstState::kGN]) {
        fix.satellitesUsed = state.satellitesUsed[NmeaBurstState::kGN];
    } else {
        bool any = false;
        int64_t sum = 0;
        for (int t = NmeaBurstState::kGP; t < NmeaBurstState::kGN; ++t) {
            if (!state.satellitesUsedSeen[t]) continue;
            any = true;
            sum += state.satellitesUsed[t];
        }
        if (any) fix.satellitesUsed = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
    }
    if (state.gsaNoFix && table.positioningMode < 2) state.invalid = true;
    if (state.invalid) {
        // One sentence's word that the epoch has no fix outweighs the others' values.
        fix.latitude = prepared[0];
        fix.longitude = prepared[1];
        fix.altitude = prepared[2];
        fix.velocity = prepared[3];
        fix.direction = prepared[4];
    }
    if (!state.zdaDate && state.rmcDateSeen) {
        fix.time.year = state.rmcYear;
        fix.time.month = state.rmcMonth;
        fix.time.day = state.rmcDay;
    }
    if (table.count > 0) fix.averageLevel = AverageLevel(fix, table);
    fix.positionSaid = state.invalid || state.unclaimed || fix.hasPosition();
}

}  // namespace positioning
