/*
 * Converts the numbers, coordinates and dates of spot text files to and from text, by fixed rules
 * and without state between calls. The two number parsers share one saturating 64-bit scan and
 * differ in how they narrow its result, so a malformed number still gives a value, 0 at worst. The
 * date functions mirror each other through com::splitDate and com::makeDate, and there a failure
 * shows as an empty string or nullopt.
 */
#include "recgrid/exchange/spot_text_values.h"

#include "platform/com/variant.h"

#include <cmath>
#include <limits>

namespace recgrid {

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kUInt32Max = std::numeric_limits<uint32_t>::max();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The signed decimal at the front of text, saturated well beyond 32 bits so callers can clamp.
int64_t leadingDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    // One sign at most is taken: in "+-5" the minus is no digit, so the result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // From 2^40 on, further digits are passed over without being added. The value thus stays
        // below about 1.1e13, which cannot overflow 64 bits yet lies far enough beyond 32 bits for
        // every caller to see it as out of range.
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int32_t clampToInt32(int64_t v) {
    if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
    if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
    return static_cast<int32_t>(v);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads up to `count` numbers separated by `separator` that make the whole of text; the number of
// fields read, or -1 when text holds anything else.
int readNumbers(std::string_view text, char separator, int* out, int count) {
    int n = 0;
    size_t i = 0;
    while (n < count) {
        size_t start = i;
        int value = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 5) value = value * 10 + (text[i++] - '0');
        // An empty field fails, which also rejects a trailing separator as in "4:05:". The
        // five-digit cap above keeps value within int; a sixth digit then fails the separator test
        // below.
        if (i == start) return -1;
        out[n++] = value;
        if (i == text.size()) return n;
        if (text[i] != separator) return -1;
        ++i;
    }
    // Reached when a separator follows the last field allowed, as in "2001/02/03/".
    return -1;
}

}  // namespace

int32_t ParseDecimal(std::string_view text) { return clampToInt32(leadingDecimal(text)); }

int32_t ParseCoordinate256(std::string_view text) {
    const int64_t v = leadingDecimal(text);
    // 2147483648 to 4294967295 wrap to the negative half, so 4294967286 gives -10, while
    // 4294967296 clamps to 2147483647.
    if (v > kInt32Max && v <= kUInt32Max) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return clampToInt32(v);
}

uint32_t ToTenthArcSecond(int32_t value) {
    // Widened first, because the magnitude of the lowest int32_t does not fit in 32 bits.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
    return static_cast<uint32_t>(magnitude * 10 / 256);
}

int32_t FromTenthArcSecond(int32_t tenths) {
    const int64_t magnitude = std::llabs(static_cast<int64_t>(tenths));
    // Both directions truncate, so a round trip can lose a little: 100 becomes 3 tenths, and 3
    // comes back as 76.
    return clampToInt32(magnitude * 256 / 10);
}

std::string FormatDateText(com::DATE date) {
    const auto parts = com::splitDate(date);
    if (!parts) return {};
    const bool hasTime = parts->hour != 0 || parts->minute != 0 || parts->second != 0;
    const bool timeOnly = std::floor(date) == 0.0 && hasTime;
    // Written digit by digit: an export writes two dates a spot, and a formatted print of each
    // costs more than the rest of its line.
    std::string out;
    out.reserve(19);
    const auto digits = [&](int value, int width) {
        char buffer[12];
        int n = 0;
        // Digits come out lowest first and are reversed below; width is a minimum filled with
        // zeros, so 5 at width 2 gives "05".
        for (unsigned v = static_cast<unsigned>(value); v != 0 || n < width; v /= 10) buffer[n++] = char('0' + v % 10);
        while (n > 0) out += buffer[--n];
    };
    if (!timeOnly) {
        digits(parts->year, 4);
        out += '/';
        digits(parts->month, 2);
        out += '/';
        digits(parts->day, 2);
        if (!hasTime) return out;
        out += ' ';
    }
    digits(parts->hour, 1);
    out += ':';
    digits(parts->minute, 2);
    out += ':';
    digits(parts->second, 2);
    return out;
}

std::optional<com::DATE> ParseDateText(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    std::string_view datePart, timePart;
    const size_t blank = text.find(' ');
    if (blank != std::string_view::npos) {
        datePart = text.substr(0, blank);
        timePart = trimmed(text.substr(blank + 1));
    } else if (text.find(':') != std::string_view::npos) {
        timePart = text;
    } else {
        datePart = text;
    }
    // A time alone keeps this day, the zero day of OLE dates, matching the time-only form that
    // FormatDateText writes.
    int ymd[3] = {1899, 12, 30};
    int hms[3] = {0, 0, 0};
    if (!datePart.empty() && readNumbers(datePart, '/', ymd, 3) != 3) return std::nullopt;
    if (!timePart.empty()) {
        const int n = readNumbers(timePart, ':', hms, 3);
        // Seconds may be left out and stay 0, so "4:05" is accepted; a failed read, -1, ends here
        // too.
        if (n < 2) return std::nullopt;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return std::nullopt;
    return com::makeDate(ymd[0], ymd[1], ymd[2], hms[0], hms[1], hms[2]);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    // The search resumes behind each match, so matches never overlap: "aaa" with "aa" replaced by
    // "b" gives "ba".
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
        out.append(text.substr(start, hit - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace recgrid
