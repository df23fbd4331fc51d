#include "geostore/coord_text.h"

#include "geostore/coord_unit.h"
#include "platform/text/width.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <string_view>

namespace geostore {
namespace {

// In 64 bits: its products with degrees and minutes outgrow 32 bits.
constexpr int64_t kUnitsPerDegree = geostore::kUnitsPerDegree;
constexpr int64_t kUnitsPerMinute = geostore::kUnitsPerMinute;
constexpr int64_t kUnitsPerSecond = geostore::kUnitsPerSecond;

std::string formatAngle(int32_t value, char positive, char negative) {
    const char letter = value < 0 ? negative : positive;
    // Widened before the sign is turned, since the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    const int64_t a = value < 0 ? -static_cast<int64_t>(value) : value;
    int64_t degrees = a / kUnitsPerDegree;
    int64_t minutes = (a % kUnitsPerDegree) / kUnitsPerMinute;
    int64_t seconds = ((a % kUnitsPerDegree) % kUnitsPerMinute) / kUnitsPerSecond;
    const int64_t f = a % kUnitsPerSecond;
    // Cut to hundredths, then rounded: 128 units give 50 and so 5 tenths, while 244 and above give
    // at least 95 and so 10, which has to carry into seconds, minutes and degrees.
    int64_t tenths = (f * 100 / 256 + 5) / 10;
    if (tenths >= 10) {
        tenths = 0;
        if (++seconds >= 60) {
            seconds = 0;
            if (++minutes >= 60) {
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

// One "%d" field: leading blanks, an optional sign, decimal digits. Counts the digits written
// so a fraction keeps its leading zeros.
struct Field {
    bool ok = false;
    bool negative = false;
    bool tooLarge = false;
    int64_t value = 0;
    int digits = 0;
};

// Moves pos past the field only when a digit was found; on failure the caller's place stays.
Field readField(std::string_view s, size_t& pos) {
    Field f;
    size_t p = pos;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        f.negative = s[p] == '-';
        ++p;
    }
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        // Stops growing once past the 32-bit limit, so a long run of digits can't overflow 64
        // bits, while digits still counts them all.
        if (f.value <= std::numeric_limits<int32_t>::max()) f.value = f.value * 10 + (s[p] - '0');
        ++f.digits;
        ++p;
    }
    if (f.digits == 0) return f;
    f.ok = true;
    f.tooLarge = f.value > std::numeric_limits<int32_t>::max();
    pos = p;
    return f;
}

int32_t convertAngle(const char* input, char positive, char negative, int64_t maxDegrees) {
    if (input == nullptr) return 0;
    const std::string folded = text::toHalfWidth(std::string_view(input), text::kWidthAll);
    if (folded.empty()) return 0;
    const char first = folded[0];
    bool isNegative;
    if (first == positive || first == positive + ('a' - 'A')) {
        isNegative = false;
    } else if (first == negative || first == negative + ('a' - 'A')) {
        isNegative = true;
    } else {
        return 0;
    }

    Field fields[4];
    int count = 0;
    size_t pos = 1;
    // Anything but a point followed by a number ends the reading, and the fields read so far
    // count: E139.41x is read as 139 degrees 41 minutes.
    while (count < 4) {
        if (count > 0) {
            if (pos >= folded.size() || folded[pos] != '.') break;
            size_t after = pos + 1;
            Field f = readField(folded, after);
            if (!f.ok) break;
            fields[count++] = f;
            pos = after;
        } else {
            Field f = readField(folded, pos);
            if (!f.ok) break;
            fields[count++] = f;
        }
    }
    if (count == 0) return 0;
    for (int i = 0; i < count; ++i) {
        if (fields[i].tooLarge) return 0;
        // A minus sign before zero is let through.
        if (fields[i].negative && fields[i].value != 0) return 0;
    }
    if (fields[0].value > maxDegrees) return 0;

    int64_t value = fields[0].value * kUnitsPerDegree;
    if (count > 1) value += fields[1].value * kUnitsPerMinute;
    if (count > 2) value += fields[2].value * kUnitsPerSecond;
    if (count > 3 && fields[3].value > 0) {
        // The fraction is a decimal fraction of a second with as many digits as were written.
        const int digits = fields[3].digits;
        if (digits <= 12) {
            int64_t scale = 1;
            for (int i = 0; i < digits; ++i) scale *= 10;
            value += fields[3].value * kUnitsPerSecond / scale;
        }
    }
    if (value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(isNegative ? -value : value);
}

}  // namespace

std::string InternalFormatLongitude(int32_t longitude) { return formatAngle(longitude, 'E', 'W'); }
std::string InternalFormatLatitude(int32_t latitude) { return formatAngle(latitude, 'N', 'S'); }

int32_t InternalConvertLongitude(const char* text) { return convertAngle(text, 'E', 'W', 180); }
int32_t InternalConvertLatitude(const char* text) { return convertAngle(text, 'N', 'S', 90); }

}  // namespace geostore
