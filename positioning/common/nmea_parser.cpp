#include "positioning/common/nmea_parser.h"

#include "positioning/common/nmea_framing.h"

#include <cstdint>
#include <cstring>

namespace positioning {

namespace {

constexpr size_t kFieldStart = 7;  // "$GPGGA," : the id and its comma

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

int32_t digitsValue(std::string_view s) {
    int32_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// "hhmmss[.sss]" into the time text and the clock fields; a field shorter than six digits is
// left alone.
void readTime(std::string_view field, FixRecord& fix) {
    if (field.size() < 6 || !allDigits(field.substr(0, 6))) return;
    const char* t = field.data();
    char text[9] = {t[0], t[1], ':', t[2], t[3], ':', t[4], t[5], '\0'};
    std::memcpy(fix.timeText, text, sizeof text);
    fix.time.hour = static_cast<uint16_t>(digitsValue(field.substr(0, 2)));
    fix.time.minute = static_cast<uint16_t>(digitsValue(field.substr(2, 2)));
    fix.time.second = static_cast<uint16_t>(digitsValue(field.substr(4, 2)));
    fix.time.milliseconds = 0;
}

void applyHemisphere(std::string_view field, char negative, int32_t& value) {
    if (value == -1 || field.empty()) return;
    if (field[0] == negative || field[0] == negative + ('a' - 'A')) value = -value;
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
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i) value = value * 10 + (characters[i] - '0');
    return value;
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
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    if (whole.size() > 9) return false;  // no receiver value comes near; keeps int32 safe
    value = digitsValue(whole);
    if (negative) value = -value;
    return true;
}

int32_t ParseCoordinate(std::string_view field, int fractionDigits, int32_t limitDegrees) {
    if (field.empty()) return -1;
    size_t point = field.find('.');
    std::string_view whole = field.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    if (whole.size() < 3 || whole.size() > 5 || !allDigits(whole) || !allDigits(fraction)) return -1;
    int32_t degrees = digitsValue(whole.substr(0, whole.size() - 2));
    int32_t minutes = digitsValue(whole.substr(whole.size() - 2));
    int32_t thousandths = 0;  // or hundredths, with two digits
    for (int i = 0; i < fractionDigits; ++i)
        thousandths = thousandths * 10 + (static_cast<size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
    int32_t scale = fractionDigits == 2 ? 100 : 1000;
    int64_t value = int64_t{degrees} * kUnitsPerDegree + int64_t{minutes} * kUnitsPerMinute +
                    int64_t{thousandths} * kUnitsPerMinute / scale;
    if (value > int64_t{limitDegrees} * kUnitsPerDegree) return -1;
    return static_cast<int32_t>(value);
}

void ParseGGA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    for (int n = 0; fields.next(f); ++n) {
        switch (n) {
            case 0: readTime(f, fix); break;
            case 1: fix.latitude = ParseCoordinate(f, 3, 90); break;
            case 2: applyHemisphere(f, 'S', fix.latitude); break;
            case 3: fix.longitude = ParseCoordinate(f, 3, 180); break;
            case 4: applyHemisphere(f, 'W', fix.longitude); break;
            case 6: {
                int32_t used = 0;
                int talker = TalkerOf(sentence.substr(0, 6));
                if (talker >= 0 && ParseWholeNumber(f, used)) {
                    burst.satellitesUsed[talker] = used;
                    burst.satellitesUsedSeen[talker] = true;
                }
                break;
            }
            case 8: {
                int32_t metres = 0;
                if (ParseWholeNumber(f, metres)) fix.altitude = metres;
                break;
            }
            default: break;
        }
    }
}

void ParseGLL(std::string_view sentence, FixRecord& fix) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    for (int n = 0; n < 4 && fields.next(f); ++n) {
        switch (n) {
            case 0: fix.latitude = ParseCoordinate(f, 2, 90); break;
            case 1: applyHemisphere(f, 'S', fix.latitude); break;
            case 2: fix.longitude = ParseCoordinate(f, 2, 180); break;
            case 3: applyHemisphere(f, 'W', fix.longitude); break;
        }
    }
}

void ParseGSA(std::string_view sentence, FixRecord& fix, SatelliteTable& table, NmeaBurstState& burst) {
    // The burst's first GSA, and every GP one, lists the used satellites slot by slot; a later
    // GSA of another system adds its satellites after the last filled slot.
    const bool restart = !burst.gsaSeen || TalkerOf(sentence.substr(0, 6)) == NmeaBurstState::kGP;
    burst.gsaSeen = true;
    int32_t next = 0;
    if (!restart) {
        for (int32_t i = 0; i < kMaxSatellites; ++i)
            if (table.usedNumbers[i] != 0) next = i + 1;
    }
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    for (int n = 0; fields.next(f); ++n) {
        if (n == 0) {
            if (restart) table.usedCount = 0;
        } else if (n == 1) {
            if (!f.empty()) table.positioningMode = ParseDecimal(f.data(), 1);
        } else if (n <= 13) {
            int32_t number = 0;
            bool present = !f.empty() && ParseWholeNumber(f, number);
            if (restart) {
                table.usedNumbers[n - 2] = present ? number : 0;
                if (present) ++table.usedCount;
            } else if (present && next < kMaxSatellites) {
                table.usedNumbers[next++] = number;
                ++table.usedCount;
            }
        } else if (n <= 15) {
            if (!f.empty()) fix.dop = ParseDecimal(f.data(), f.size() < 2 ? static_cast<int32_t>(f.size()) : 2);
        } else {
            break;
        }
    }
    if (table.usedCount > kMaxSatellites) table.usedCount = kMaxSatellites;
}

void ParseRMC(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    for (int n = 0; n <= 8 && fields.next(f); ++n) {
        int32_t value = 0;
        switch (n) {
            case 0: readTime(f, fix); break;
            case 2: fix.latitude = ParseCoordinate(f, 3, 90); break;
            case 3: applyHemisphere(f, 'S', fix.latitude); break;
            case 4: fix.longitude = ParseCoordinate(f, 3, 180); break;
            case 5: applyHemisphere(f, 'W', fix.longitude); break;
            case 6:
                if (ParseWholeNumber(f, value) && value >= 0) fix.velocity = value * 1852 / 1000;
                break;
            case 7:
                if (ParseWholeNumber(f, value)) fix.direction = value;
                break;
            case 8:
                if (f.size() == 6 && allDigits(f)) {
                    int32_t yy = digitsValue(f.substr(4, 2));
                    burst.rmcDay = static_cast<uint16_t>(digitsValue(f.substr(0, 2)));
                    burst.rmcMonth = static_cast<uint16_t>(digitsValue(f.substr(2, 2)));
                    burst.rmcYear = static_cast<uint16_t>(yy >= 80 ? 1900 + yy : 2000 + yy);
                    burst.rmcDateSeen = true;
                }
                break;
            default: break;
        }
    }
}

void ParseVTG(std::string_view sentence, FixRecord& fix) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    for (int n = 0; n <= 6 && fields.next(f); ++n) {
        int32_t value = 0;
        if (n == 0 && ParseWholeNumber(f, value)) fix.direction = value;
        if (n == 6 && ParseWholeNumber(f, value) && value >= 0) fix.velocity = value;
    }
}

void ParseZDA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    bool dateRead = false;
    for (int n = 0; n <= 3 && fields.next(f); ++n) {
        int32_t value = 0;
        if (n == 0) readTime(f, fix);
        if (n >= 1 && !f.empty() && allDigits(f) && f.size() <= 4) {
            value = digitsValue(f);
            if (n == 1) fix.time.day = static_cast<uint16_t>(value);
            if (n == 2) fix.time.month = static_cast<uint16_t>(value);
            if (n == 3) fix.time.year = static_cast<uint16_t>(value);
            dateRead = true;
        }
    }
    if (dateRead) burst.zdaDate = true;
}

void ParseGSV(std::string_view sentence, SatelliteTable& table) {
    SentenceFields fields(sentence, kFieldStart);
    std::string_view f;
    int32_t messages = 0, message = 0, slot = 0;
    for (int n = 0; n <= 18 && fields.next(f); ++n) {
        if (n == 0) {
            if (f.empty() || !isDigit(f[0])) return;
            messages = f[0] - '0';
        } else if (n == 1) {
            if (f.empty() || !isDigit(f[0]) || f[0] == '0') return;
            message = f[0] - '0';
            slot = (message - 1) * 4;
        } else if (n == 2) {
            int32_t inView = 0;
            if (message == messages && ParseWholeNumber(f, inView) && inView >= 0)
                table.count = inView > kMaxSatellites ? kMaxSatellites : inView;
        } else {
            int part = (n - 3) % 4;
            if (slot < kMaxSatellites) {
                SatelliteEntry& e = table.satellites[slot];
                int32_t value = 0;
                bool present = !f.empty() && ParseWholeNumber(f, value);
                if (part == 0 && present) e.number = value;
                if (part == 1 && present) e.elevation = value;
                if (part == 2 && present) e.azimuth = value;
                if (part == 3) e.snr = present ? value : 0;
            }
            if (part == 3) ++slot;
        }
    }
}

int32_t AverageLevel(const FixRecord& fix, const SatelliteTable& table) {
    if (!fix.hasPosition() || table.count <= 0) return 0;
    int32_t count = table.count > kMaxSatellites ? kMaxSatellites : table.count;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        if (table.satellites[i].snr > 0) sum += table.satellites[i].snr;
    return sum / count;
}

void ParseNmeaBuffer(std::string_view burst, FixRecord& fix, SatelliteTable& table) {
    burst = burst.substr(0, burst.find('\0'));
    NmeaBurstState state;
    ForEachSentence(burst, [&](std::string_view sentence) {
        std::string_view id = sentence.substr(0, sentence.find(','));
        int talker = TalkerOf(id);
        if (talker < 0) return;
        std::string_view type = id.substr(3);
        if (type == "GGA") ParseGGA(sentence, fix, state);
        else if (type == "GLL") ParseGLL(sentence, fix);
        else if (type == "GSA") ParseGSA(sentence, fix, table, state);
        else if (type == "RMC") ParseRMC(sentence, fix, state);
        else if (type == "VTG") ParseVTG(sentence, fix);
        else if (type == "ZDA") ParseZDA(sentence, fix, state);
        else if (type == "GSV" && talker == NmeaBurstState::kGP) ParseGSV(sentence, table);
    });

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
    if (!state.zdaDate && state.rmcDateSeen) {
        fix.time.year = state.rmcYear;
        fix.time.month = state.rmcMonth;
        fix.time.day = state.rmcDay;
    }
    if (table.count > 0) fix.averageLevel = AverageLevel(fix, table);
}

}  // namespace positioning
