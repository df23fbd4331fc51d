/*
 * Converts between positions counted in 1/256 arc-second and texts such as E139.46.13.0. Two
 * functions format, one cutting the fraction off and one rounding it to tenths with a carry. Two
 * functions parse: convertCoordinate takes nearly anything and answers 0 when it finds no number,
 * while readCoordinate rejects whatever does not fit its pattern, so its caller can tell a bad
 * text from a true zero. Both parsers fold the text to half width first, so full-width digits and
 * letters are read too.
 */
#include "appservices/coordinate_text_core.h"

#include "geostore/coord_unit.h"
#include "platform/text/utf.h"
#include "platform/text/width.h"

#include <cstdio>
#include <string_view>

namespace coordtext {
namespace {

// In 64 bits: its products with degrees and minutes outgrow 32 bits.
constexpr int64_t kUnitsPerDegree = geostore::kUnitsPerDegree;
// The formatters divide by these constants, while the parsers multiply by literal 60 and 256, so
// both directions agree only while a second is 256 units and a minute 60 seconds.
constexpr int64_t kUnitsPerMinute = geostore::kUnitsPerMinute;
constexpr int64_t kUnitsPerSecond = geostore::kUnitsPerSecond;
// The folded text had to fit a buffer of 261 characters with its terminator.
constexpr std::size_t kMaxFoldedCharacters = 260;

}  // namespace

std::string formatCoordinate(int32_t value, Axis axis, FractionUnit unit) {
    const bool negative = value < 0;
    char letter = axis == Axis::Longitude ? (negative ? 'W' : 'E') : (negative ? 'S' : 'N');
    // Widened first: the magnitude of INT32_MIN does not fit 32 bits.
    const int64_t a = negative ? -static_cast<int64_t>(value) : value;
    const int64_t degrees = a / kUnitsPerDegree;
    const int64_t minutes = (a / kUnitsPerMinute) % 60;
    const int64_t seconds = (a / kUnitsPerSecond) % 60;
    int64_t fraction = a % 256;
    // Truncating keeps the result at 9 or below, so no carry is needed: 255 units give 2550 / 256
    // = 9.
    if (unit == FractionUnit::Tenths) fraction = fraction * 10 / 256;  // truncated, never rounded
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%c%lld.%lld.%lld.%lld", letter, static_cast<long long>(degrees),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(fraction));
    return buffer;
}

std::string formatCoordinateRoundedTenths(int32_t value, Axis axis) {
    const bool negative = value < 0;
    const char letter = axis == Axis::Longitude ? (negative ? 'W' : 'E') : (negative ? 'S' : 'N');
    const int64_t a = negative ? -static_cast<int64_t>(value) : value;
    int64_t degrees = a / kUnitsPerDegree;
    int64_t minutes = (a / kUnitsPerMinute) % 60;
    int64_t seconds = (a / kUnitsPerSecond) % 60;
    // Takes whole hundredths, then rounds half up: 243 units give 94 and so 9 tenths, 244 give 95
    // and so 10.
    int64_t tenths = (a % kUnitsPerSecond * 100 / kUnitsPerSecond + 5) / 10;
    // Ten tenths must carry, through as many fields as are full: 139.59.59 with 250 units becomes
    // 140.0.0.0.
    if (tenths == 10) {
        tenths = 0;
        if (++seconds == 60) {
            seconds = 0;
            if (++minutes == 60) {
                minutes = 0;
                ++degrees;
            }
        }
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%c%lld.%lld.%lld.%lld", letter, static_cast<long long>(degrees),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(tenths));
    return buffer;
}

int32_t convertCoordinate(const char* text, Axis axis, FractionUnit unit) {
    if (!text || !*text) return 0;
    const std::string folded = text::toHalfWidth(std::string_view(text));
    if (text::codePointCount(folded) > kMaxFoldedCharacters) return 0;

    const char negativeLetter = axis == Axis::Longitude ? 'W' : 'S';
    // Only the first character decides the sign; any other start, a minus included, reads as east
    // or north.
    const int sign = (folded[0] == negativeLetter || folded[0] == negativeLetter + ('a' - 'A')) ? -1 : 1;

    std::size_t pos = folded.find_first_of("0123456789");
    if (pos == std::string::npos) return 0;

    // The unit's numeric value is the number of fraction steps in a second. A field over its limit
    // wraps instead of failing: 75 minutes read as 15.
    const int64_t limits[4] = {axis == Axis::Longitude ? 180 : 90, 60, 60, static_cast<int64_t>(unit)};
    int64_t fields[4] = {0, 0, 0, 0};
    int field = 0;
    while (pos < folded.size() && field < 4) {
        const char c = folded[pos];
        if (c >= '0' && c <= '9') {
            // Kept modulo the field's limit while reading, so no digit run can overflow.
            fields[field] = (fields[field] * 10 + (c - '0')) % limits[field];
            ++pos;
        } else {
            // An empty field counts as 0, so "35..40" is 35 degrees, 0 minutes, 40 seconds.
            ++field;  // any character separates, even right after another separator
            text::nextCodePoint(folded, pos);
        }
    }
    const int64_t fractionUnits = fields[3] * 256 / static_cast<int64_t>(unit);
    const int64_t magnitude = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 256 + fractionUnits;
    return static_cast<int32_t>(sign * magnitude);
}

std::optional<int32_t> readCoordinate(std::string_view text, Axis axis, FractionUnit unit) {
    const std::string folded = text::toHalfWidth(text);
    if (folded.empty() || text::codePointCount(folded) > kMaxFoldedCharacters) return std::nullopt;

    std::size_t pos = 0;
    int sign = 1;
    const char letter = static_cast<char>(folded[0] & ~0x20);  // upper case for ASCII letters
    // The range test comes first because clearing the case bit also alters characters that are not
    // letters.
    if ((folded[0] >= 'A' && folded[0] <= 'Z') || (folded[0] >= 'a' && folded[0] <= 'z')) {
        if (letter == (axis == Axis::Longitude ? 'W' : 'S')) sign = -1;
        else if (letter != (axis == Axis::Longitude ? 'E' : 'N')) return std::nullopt;
        ++pos;
    }

    const int64_t degreeLimit = axis == Axis::Longitude ? 180 : 90;
    // Largest value allowed in each group; unlike convertCoordinate, a larger one is refused, not
    // wrapped.
    const int64_t largest[4] = {degreeLimit, 59, 59, static_cast<int64_t>(unit) - 1};
    constexpr char32_t kMarks[3] = {U'\u5EA6', U'\u5206', U'\u79D2'};  // 度 分 秒
    int64_t fields[4] = {0, 0, 0, 0};
    for (int field = 0;; ++field) {
        const std::size_t start = pos;
        int64_t value = 0;
        while (pos < folded.size() && folded[pos] >= '0' && folded[pos] <= '9') {
            // Checked at every digit, so no run of digits can overflow.
            value = value * 10 + (folded[pos] - '0');
            if (value > largest[field]) return std::nullopt;
            ++pos;
        }
        if (pos == start) return std::nullopt;  // a group without digits
        fields[field] = value;
        if (pos == folded.size()) break;
        // This exit also keeps kMarks[field] below within its three entries.
        if (field == 3) return std::nullopt;  // nothing follows the fraction
        const char32_t separator = text::nextCodePoint(folded, pos);
        if (separator != U'.' && separator != U':' && separator != kMarks[field]) return std::nullopt;
        if (pos == folded.size()) break;  // "E139." and "E139度46分"
    }
    const int64_t fractionUnits = fields[3] * 256 / static_cast<int64_t>(unit);
    const int64_t magnitude = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 256 + fractionUnits;
    // The group limits alone would let 180.30 through; exactly 180 (or 90) degrees is still
    // accepted.
    if (magnitude > degreeLimit * kUnitsPerDegree) return std::nullopt;
    return static_cast<int32_t>(sign * magnitude);
}

}  // namespace coordtext
