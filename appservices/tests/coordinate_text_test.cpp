// The coordinate texts as a table of text and value, through the twelve names as a deliverable
// defines them from the shared source.
#include "appservices/coordinate_text.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace sample {
// In this namespace the unsuffixed names count the last field in tenths of a second. The names
// ending in 10 or 256 fix their own unit, whatever unit is passed to the definitions.
TORVEK_COORDINATE_TEXT_DECLARATIONS()
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}  // namespace sample

// The one deliverable whose unsuffixed names carry 256ths.
namespace units256 {
TORVEK_COORDINATE_TEXT_DECLARATIONS()
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Units256)
}  // namespace units256

namespace {

// Coordinates are whole numbers of 1/256 second. The degree comes from the store's header while
// minute and second are written out below, so the expected values hold only while a degree is 60 *
// 15360 = 921600 units.
constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr int32_t kMinute = 15360;
constexpr int32_t kSecond = 256;

// Builds an expected value from non-negative fields, with no carry and no range check. A western
// or southern value is the negated whole, as in -dms(10, 0, 0, 128); a minus on the degrees alone
// would leave minutes and seconds pulling towards zero. dms(139, 46, 20, 102) is 128102400 +
// 706560 + 5120 + 102 = 128814182.
constexpr int32_t dms(int32_t d, int32_t m, int32_t s, int32_t units = 0) {
    return d * kDegree + m * kMinute + s * kSecond + units;
}

using Format = std::string (*)(int32_t);
using Convert = int32_t (*)(const char*);

// One row of the formatting table. The function pointer picks the name under test, so one loop
// serves both namespaces; the name is used only in the failure message.
struct FormatCase {
    const char* name;
    Format fn;
    int32_t value;
    const char* text;
};

// The fraction is cut, not rounded: 25 units give 250 / 256 = 0 tenths, 26 give 260 / 256 = 1, and
// 255 give 2550 / 256 = 9. Cutting keeps the tenths at 9 or below, so no carry into the seconds
// can arise.
TEST(CoordinateText, Formatting) {
    // The row with the smallest int32_t guards the sign handling: its magnitude, 2147483648, does
    // not fit in int32_t, so a plain negation there would overflow. It splits into 2330 * 921600 +
    // 10 * 15360 + 8 * 256, hence W2330.10.8.0.
    const FormatCase cases[] = {
        {"Longitude", sample::InternalFormatLongitude, 128812288, "E139.46.13.0"},
        {"Latitude", sample::InternalFormatLatitude, 32880512, "N35.40.39.5"},
        {"Latitude256", sample::InternalFormatLatitude256, 32880512, "N35.40.39.128"},
        {"Longitude", sample::InternalFormatLongitude, -128812288, "W139.46.13.0"},
        {"Latitude", sample::InternalFormatLatitude, -32880512, "S35.40.39.5"},
        {"Longitude10", sample::InternalFormatLongitude10, 255, "E0.0.0.9"},
        {"Longitude256", sample::InternalFormatLongitude256, 255, "E0.0.0.255"},
        {"Longitude", sample::InternalFormatLongitude, 0, "E0.0.0.0"},
        {"Longitude", sample::InternalFormatLongitude, 180 * kDegree, "E180.0.0.0"},
        {"Latitude10", sample::InternalFormatLatitude10, 25, "N0.0.0.0"},
        {"Latitude10", sample::InternalFormatLatitude10, 26, "N0.0.0.1"},
        {"Latitude10", sample::InternalFormatLatitude10, 231, "N0.0.0.9"},
        {"Longitude", sample::InternalFormatLongitude, 200 * kDegree, "E200.0.0.0"},  // not clamped
        {"Longitude256", sample::InternalFormatLongitude256, std::numeric_limits<int32_t>::min(), "W2330.10.8.0"},
        {"Latitude256 (units256)", units256::InternalFormatLatitude, 32880512, "N35.40.39.128"},
        {"Latitude10 (units256)", units256::InternalFormatLatitude10, 32880512, "N35.40.39.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(c.value), c.text) << c.name << " " << c.value;
    }
}

// One row of the lenient reader's table. The text may be null, which has to read as 0.
struct ConvertCase {
    const char* name;
    Convert fn;
    const char* text;
    int32_t value;
};

// The lenient reader refuses nothing in this table; it bends odd input into a value. A first
// letter W on a longitude or S on a latitude, in either case, makes it negative; with another
// letter, a minus or a leading blank the result is positive. Missing fields count as 0 and a fifth
// field is ignored.
TEST(CoordinateText, Conversion) {
    const ConvertCase cases[] = {
        {"Latitude", sample::InternalConvertLatitude, "N35.40.39.5", 32880512},
        {"Longitude", sample::InternalConvertLongitude, "E139.46.20.4", dms(139, 46, 20, 102)},
        {"Longitude256", sample::InternalConvertLongitude256, "E139.46.20.4", dms(139, 46, 20, 4)},
        {"Longitude", sample::InternalConvertLongitude, "W10.0.0.5", -dms(10, 0, 0, 128)},
        {"Longitude", sample::InternalConvertLongitude, "w10.0.0.5", -dms(10, 0, 0, 128)},
        {"Longitude", sample::InternalConvertLongitude, " W10.0.0.5", dms(10, 0, 0, 128)},
        {"Latitude", sample::InternalConvertLatitude, "S35.0.0.0", -dms(35, 0, 0)},
        {"Latitude", sample::InternalConvertLatitude, "s35.0.0.0", -dms(35, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "S35.0.0.0", dms(35, 0, 0)},
        {"Latitude", sample::InternalConvertLatitude, "W35.0.0.0", dms(35, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "E200.70.70.9", dms(20, 10, 10, 230)},
        {"Longitude", sample::InternalConvertLongitude, "E180.0.0.0", 0},
        {"Latitude", sample::InternalConvertLatitude, "N90.0.0.0", 0},
        {"Latitude", sample::InternalConvertLatitude, "N91.0.0.0", dms(1, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "139:46:20", dms(139, 46, 20)},
        {"Longitude", sample::InternalConvertLongitude, "E139", dms(139, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "E139.", dms(139, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "E1.2.3.4.5", dms(1, 2, 3, 102)},
        {"Longitude", sample::InternalConvertLongitude, "E1..3.4", dms(1, 0, 3, 102)},
        {"Longitude", sample::InternalConvertLongitude, "-135.0.0.0", dms(135, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude,
         "\xEF\xBC\xA5\xEF\xBC\x91\xEF\xBC\x93\xEF\xBC\x99\xEF\xBC\x8E\xEF\xBC\x94\xEF\xBC\x96\xEF\xBC\x8E"
         "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x94",  // Ｅ１３９．４６．２０．４
         dms(139, 46, 20, 102)},
        {"Longitude", sample::InternalConvertLongitude,
         "\xEF\xBC\xB7\xEF\xBC\x91\xEF\xBC\x90",  // Ｗ１０: a full-width W is a sign too
         -dms(10, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, "E139\xE5\xBA\xA6" "46\xE5\x88\x86", dms(139, 46, 0)},  // 度, 分
        // A digit run too long for 32 bits still wraps at the field's limit: (10^20 - 1) mod 180 = 99.
        {"Longitude", sample::InternalConvertLongitude, "E99999999999999999999", dms(99, 0, 0)},
        {"Longitude", sample::InternalConvertLongitude, nullptr, 0},
        {"Longitude", sample::InternalConvertLongitude, "", 0},
        {"Longitude", sample::InternalConvertLongitude, "East", 0},
        {"Latitude10", sample::InternalConvertLatitude10, "N35.40.39.5", 32880512},
        {"Latitude256", sample::InternalConvertLatitude256, "N35.40.39.128", 32880512},
        {"Latitude (units256)", units256::InternalConvertLatitude, "N35.40.39.128", 32880512},
    };
    for (const auto& c : cases) {
        // The null row has no text to show, so the message puts (null) in its place.
        EXPECT_EQ(c.fn(c.text), c.value) << c.name << " " << (c.text ? c.text : "(null)");
    }
}

// Pins the length limit at 260 bytes, with trailing blanks counted. A refused text gives 0, the
// same as a real zero coordinate, so a caller cannot tell the two apart from the result.
TEST(CoordinateText, OverLongTextReadsAsZero) {
    std::string text = "E1.2.3.4";
    // Shows that the text has a value of its own, so that the 0 at the end can come only from the
    // added length.
    EXPECT_NE(sample::InternalConvertLongitude(text.c_str()), 0);
    // Pads to exactly 260 bytes, the longest text still read; the blanks leave the value
    // unchanged.
    text.append(260 - text.size(), ' ');
    EXPECT_EQ(sample::InternalConvertLongitude(text.c_str()), dms(1, 2, 3, 102));
    text += ' ';
    EXPECT_EQ(sample::InternalConvertLongitude(text.c_str()), 0);
}

// The strict reader of outside texts: what it takes and the value, or nothing for a refused text.
TEST(CoordinateText, StrictReadingTakesWellFormedTextsInRangeOnly) {
    using coordtext::Axis;
    using coordtext::FractionUnit;
    constexpr auto kLon = Axis::Longitude;
    constexpr auto kLat = Axis::Latitude;
    constexpr auto kTenths = FractionUnit::Tenths;
    struct Case {
        const char* text;
        Axis axis;
        FractionUnit unit;
        std::optional<int32_t> value;
    };
    // Where the lenient reader wraps, this one refuses. The ends of 180 and 90 degrees are
    // included, but a tenth of a second beyond is out; minutes and seconds stay below 60, and the
    // fraction stays within 9 tenths or 255 units. A hemisphere letter may be left out, but one
    // that is present must belong to the axis.
    const Case cases[] = {
        // What the links carry, and the shorter forms the lenient reader also reads alike.
        {"E139.46.20.4", kLon, kTenths, dms(139, 46, 20, 102)},
        {"N35.40.39.5", kLat, kTenths, 32880512},
        {"W10.0.0.5", kLon, kTenths, -dms(10, 0, 0, 128)},
        {"w10.0.0.5", kLon, kTenths, -dms(10, 0, 0, 128)},
        {"s35.0.0.0", kLat, kTenths, -dms(35, 0, 0)},
        {"e139.46", kLon, kTenths, dms(139, 46, 0)},
        {"139:46:20", kLon, kTenths, dms(139, 46, 20)},
        {"E139", kLon, kTenths, dms(139, 0, 0)},
        {"E139.", kLon, kTenths, dms(139, 0, 0)},
        {"E0.0.0.0", kLon, kTenths, 0},
        {"E139.05.07.0", kLon, kTenths, dms(139, 5, 7)},
        {"E139度46分20秒", kLon, kTenths, dms(139, 46, 20)},
        {"Ｅ１３９．４６", kLon, kTenths, dms(139, 46, 0)},
        {"E139.46.20.255", kLon, FractionUnit::Units256, dms(139, 46, 20, 255)},
        // The ends of the ranges, exact where the lenient reader wraps.
        {"E180.0.0.0", kLon, kTenths, 180 * kDegree},
        {"W180", kLon, kTenths, -180 * kDegree},
        {"N90.0.0.0", kLat, kTenths, 90 * kDegree},
        {"E179.59.59.9", kLon, kTenths, dms(179, 59, 59, 230)},
        // Out of range.
        {"E180.0.0.1", kLon, kTenths, std::nullopt},
        {"E181", kLon, kTenths, std::nullopt},
        {"E999.99.99.9", kLon, kTenths, std::nullopt},
        {"N91.0.0.0", kLat, kTenths, std::nullopt},
        {"N90.0.1.0", kLat, kTenths, std::nullopt},
        {"E139.60.0.0", kLon, kTenths, std::nullopt},
        {"E139.0.60.0", kLon, kTenths, std::nullopt},
        {"E139.0.0.10", kLon, kTenths, std::nullopt},
        {"E139.0.0.256", kLon, FractionUnit::Units256, std::nullopt},
        {"E99999999999999999999", kLon, kTenths, std::nullopt},
        // Malformed.
        {"N-5", kLat, kTenths, std::nullopt},
        {"-135.0.0.0", kLon, kTenths, std::nullopt},
        {"+135", kLon, kTenths, std::nullopt},
        {" E139", kLon, kTenths, std::nullopt},
        {"E139 ", kLon, kTenths, std::nullopt},
        {"E 139", kLon, kTenths, std::nullopt},
        {"S35.0.0.0", kLon, kTenths, std::nullopt},  // a latitude's letter on a longitude
        {"E35.0.0.0", kLat, kTenths, std::nullopt},
        {"East", kLon, kTenths, std::nullopt},
        {"E", kLon, kTenths, std::nullopt},
        {"", kLon, kTenths, std::nullopt},
        {"E1..3.4", kLon, kTenths, std::nullopt},
        {"E1.2.3.4.5", kLon, kTenths, std::nullopt},
        {"E1.2.3.4.", kLon, kTenths, std::nullopt},
        {"E139,46", kLon, kTenths, std::nullopt},
        {"E139.46x", kLon, kTenths, std::nullopt},
        {"E139分46", kLon, kTenths, std::nullopt},   // 分 after the degrees
        {"E139%2E46", kLon, kTenths, std::nullopt},  // links are never decoded
    };
    for (const Case& c : cases) {
        // Compares optionals, so a row fails both when a text is wrongly refused and when it is
        // wrongly taken.
        EXPECT_EQ(coordtext::readCoordinate(c.text, c.axis, c.unit), c.value) << c.text;
        // Whatever it takes, the lenient reader reads alike (but for the ends it wraps).
        if (c.value && std::abs(*c.value) != 180 * kDegree && std::abs(*c.value) != 90 * kDegree) {
            // Reached only when a value is expected, so the dereference is valid. Values of 90 and
            // 180 degrees are left out because the lenient reader wraps the ends of the ranges to
            // 0. The test goes by magnitude alone, so a longitude of 90 degrees added to the table
            // would skip this comparison too.
            EXPECT_EQ(coordtext::convertCoordinate(c.text, c.axis, c.unit), *c.value) << c.text;
        }
    }
    std::string longText = "E1.2.3.4";
    // The 300 zeros go in after the letter and leave the number at 1 degree, well in range, so the
    // refusal is owed to the text's length and not to its value.
    longText.insert(1, 300, '0');
    EXPECT_EQ(coordtext::readCoordinate(longText, kLon, kTenths), std::nullopt);
}

TEST(CoordinateText, RoundTrips) {
    // The last value is one unit short of 180 degrees, the largest longitude that survives the
    // trip; 180 itself would come back from the lenient reader as 0.
    for (int32_t v : {0, 1, 25, 26, 255, 256, 32880512, 128812288, -128812288, 179 * kDegree + 59 * kMinute + 59 * kSecond + 255}) {
        // Writing 256ths loses nothing, so the exact value must return.
        EXPECT_EQ(sample::InternalConvertLongitude256(sample::InternalFormatLongitude256(v).c_str()), v) << v;
        const int32_t a = v < 0 ? -v : v;
        const int32_t tenths = (a % 256) * 10 / 256;
        // Tenths lose the part below a tenth, so the expected value is worked out on the magnitude
        // and the sign is put back last. For 26 the tenths are 260 / 256 = 1 and 1 * 256 / 10 = 25
        // returns; for 25 the tenths are 0 and the result is 0.
        const int32_t expected = (a - a % 256 + tenths * 256 / 10) * (v < 0 ? -1 : 1);
        EXPECT_EQ(sample::InternalConvertLongitude(sample::InternalFormatLongitude(v).c_str()), expected) << v;
        // Every text the suite writes is one the strict reader takes.
        EXPECT_EQ(coordtext::readCoordinate(sample::InternalFormatLongitude(v), coordtext::Axis::Longitude,
                                            coordtext::FractionUnit::Tenths),
                  expected)
            << v;
    }
}

}  // namespace
