#include "geostore/coord_text.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

using geostore::InternalConvertLatitude;
using geostore::InternalConvertLongitude;
using geostore::InternalFormatLatitude;
using geostore::InternalFormatLongitude;

using geostore::kUnitsPerDegree;
// Sixty seconds of 256 units each.
constexpr int32_t kMinute = 15360;
constexpr int32_t kSecond = 256;

// The sign becomes the letter and the magnitude is rounded to tenths: 12 units are 0.47 tenths and
// give 0, 13 are 0.51 and give 1. 244 units are 9.53 tenths, which round to 10 and carry into the
// seconds.
TEST(CoordinateText, Formats) {
    const struct { int32_t value; const char* longitude; const char* latitude; } cases[] = {
        {0, "E0.0.0.0", "N0.0.0.0"},
        {128, "E0.0.0.5", "N0.0.0.5"},
        {-128, "W0.0.0.5", "S0.0.0.5"},
        {243, "E0.0.0.9", "N0.0.0.9"},         // 0.949 s
        {244, "E0.0.1.0", "N0.0.1.0"},         // rounds up into the seconds
        {kUnitsPerDegree - 1, "E1.0.0.0", "N1.0.0.0"},  // carry through seconds and minutes
        {139 * kUnitsPerDegree + 41 * kMinute + 30 * kSecond + 128, "E139.41.30.5", "N139.41.30.5"},
        {-(35 * kUnitsPerDegree + 59 * kMinute + 59 * kSecond + 250), "W36.0.0.0", "S36.0.0.0"},
        {12, "E0.0.0.0", "N0.0.0.0"},  // 0.047 s rounds down
        {13, "E0.0.0.1", "N0.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternalFormatLongitude(c.value), c.longitude) << c.value;
        EXPECT_EQ(InternalFormatLatitude(c.value), c.latitude) << c.value;
    }
    // The magnitude of INT32_MIN does not fit a signed 32-bit integer, so this value must not be
    // simply negated; only the letter is checked.
    EXPECT_EQ(InternalFormatLongitude(INT32_MIN).front(), 'W');
}

TEST(CoordinateText, ReadsLongitudes) {
    const int32_t e139 = 139 * kUnitsPerDegree + 41 * kMinute + 30 * kSecond + 128;
    // A refused text gives 0, which a caller cannot tell from a valid zero coordinate. In
    // "E170.140000.0.0" the minutes alone make 140000 * 15360 = 2150400000 units, above the 32-bit
    // maximum of 2147483647.
    const struct { const char* text; int32_t value; } cases[] = {
        {"E139.41.30.5", e139},
        {"Ｅ１３９．４１．３０．５", e139},  // full-width letters, digits and points
        {"e139.41.30.5", e139},
        {"w139.41.30.5", -e139},
        {"ｗ１３９．４１．３０．５", -e139},
        {"W139.41.30.5", -e139},
        {"E139", 139 * kUnitsPerDegree},
        {"E 139.1", 139 * kUnitsPerDegree + kMinute},  // blanks before a number are skipped
        {"E139.41.30.5xyz", e139},              // reading stops at the first mismatch
        {"E139,41", 139 * kUnitsPerDegree},
        {"E0.60.61.0", 60 * kMinute + 61 * kSecond},  // minutes and seconds are not range-checked
        {"E180.0.0.0", 180 * kUnitsPerDegree},
        {"X1.2.3.4", 0},
        {"E", 0},
        {"", 0},
        {"E-1.0.0.0", 0},
        {"E1.-2", 0},
        {"N35", 0},  // a latitude letter for a longitude
        {"E181.0.0.0", 0},
        {"E0.9999999999", 0},      // does not fit 32 bits
        {"E170.140000.0.0", 0},    // the sum does not fit 32 bits
        {"E99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternalConvertLongitude(c.text), c.value) << c.text;
    }
    EXPECT_EQ(InternalConvertLongitude(nullptr), 0);
}

TEST(CoordinateText, ReadsLatitudes) {
    // The limit is 90 degrees, itself still accepted; missing parts count as zero, and a longitude
    // letter is refused.
    const struct { const char* text; int32_t value; } cases[] = {
        {"N35", 35 * kUnitsPerDegree},
        {"N35.30", 35 * kUnitsPerDegree + 30 * kMinute},
        {"n35.30.15.5", 35 * kUnitsPerDegree + 30 * kMinute + 15 * kSecond + 128},
        {"S35.30", -(35 * kUnitsPerDegree + 30 * kMinute)},
        {"Ｎ３５", 35 * kUnitsPerDegree},
        {"N90", 90 * kUnitsPerDegree},
        {"N91", 0},
        {"E35", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternalConvertLatitude(c.text), c.value) << c.text;
    }
}

TEST(CoordinateText, FractionDigitsAreTheDigitsWritten) {
    // The digits form a decimal fraction of 256 units, truncated: .05 is 12.8 and gives 12, .1 and
    // .10 are both 25.6 and give 25, .9999 gives 255 and never a full second.
    const struct { const char* text; int32_t value; } cases[] = {
        {"E0.0.0.5", 128},  {"E0.0.0.05", 12},  {"E0.0.0.10", 25},  {"E0.0.0.1", 25},   {"E0.0.0.100", 25},
        {"E0.0.0.25", 64},  {"E0.0.0.125", 32}, {"E0.0.0.0", 0},    {"E0.0.0.000", 0},  {"E0.0.0.9999", 255},
        {"E0.0.0.005", 1},  {"E0.0.0.0000000000001", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternalConvertLongitude(c.text), c.value) << c.text;
    }
}

TEST(CoordinateText, FormatThenReadStaysWithinATenth) {
    const int32_t values[] = {0, 1, 127, 128, 255, 256, 921599, 139 * kUnitsPerDegree + 12345, -(35 * kUnitsPerDegree + 999),
                              180 * kUnitsPerDegree, -180 * kUnitsPerDegree};
    for (int32_t v : values) {
        // A tenth of a second is 25.6 units, hence the bound of 26. For instance 127 is written as
        // .5 and read back as 128.
        EXPECT_LE(std::abs(InternalConvertLongitude(InternalFormatLongitude(v).c_str()) - v), 26) << v;
        // Halved, so that the values of 180 degrees stay within the 90 a latitude allows.
        EXPECT_LE(std::abs(InternalConvertLatitude(InternalFormatLatitude(v / 2).c_str()) - v / 2), 26) << v;
    }
}

}  // namespace
