/*
 * Checks how variants change type, print as text and copy. A table of conversions runs through
 * VariantChangeType() and fixes either the result or the exact error code. Further tests make sure
 * that values survive the way to text and back, and pin down the rules for date text. The last
 * ones cover variants that refer to other values, arrays, and the difference between null and
 * empty text.
 */
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace com;

Variant text(const char* s) { return Variant(s); }
// Takes the raw stored number, so cy(25000) is 2.5.
Variant cy(int64_t tenThousandths) { return Variant(CY{tenThousandths}); }
// Takes days counted from 1899/12/30 with the time as the fraction: 1.0 is 1899/12/31 and 0.5 is
// noon.
Variant date(double d) { return Variant(Date{d}); }

// One conversion: the source, the wanted type and either the expected value or the expected error
// code.
struct Conversion {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT result;
    Variant expected;  // compared when result is S_OK
};

class VariantConversion : public ::testing::TestWithParam<Conversion> {};

// The result code is asserted first, since the value in out is worth comparing only after a
// success.
TEST_P(VariantConversion, GivesTheExpectedValueOrError) {
    const Conversion& c = GetParam();
    Variant out;
    HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
    ASSERT_EQ(hr, c.result) << c.name;
    if (hr == S_OK) {
        // The type is compared on its own, so that a failure tells a wrong type from a wrong
        // value.
        EXPECT_EQ(out.vt, c.expected.vt) << c.name;
        EXPECT_TRUE(out == c.expected) << c.name << ": got " << (out.vt == VT_BSTR ? out.toString() : "");
    }
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Currency rounds the same way in
// ten-thousandths: text 0.00005 is half a unit and gives 0, while 0.00015 is one and a half and
// gives 2. 1e16 would need 1e20 units, beyond 64 bits, and overflows. The largest currency text
// has 19 digits, more than a double holds, so it must not pass through one. In date -1.25 the
// whole part means one day back and the fraction still counts forward: 06:00 on 1899/12/29.
INSTANTIATE_TEST_SUITE_P(
    Matrix, VariantConversion,
    ::testing::Values(
        // numbers between themselves, rounding half to even, ranges
        Conversion{"R8 2.5 to I4", Variant(2.5), VT_I4, S_OK, Variant(int32_t(2))},
        Conversion{"R8 3.5 to I4", Variant(3.5), VT_I4, S_OK, Variant(int32_t(4))},
        Conversion{"R8 -2.5 to I4", Variant(-2.5), VT_I4, S_OK, Variant(int32_t(-2))},
        Conversion{"R8 2.6 to I2", Variant(2.6), VT_I2, S_OK, Variant(int16_t(3))},
        Conversion{"I4 40000 to I2", Variant(int32_t(40000)), VT_I2, DISP_E_OVERFLOW, Variant()},
        Conversion{"I4 -1 to UI1", Variant(int32_t(-1)), VT_UI1, DISP_E_OVERFLOW, Variant()},
        Conversion{"I4 255 to UI1", Variant(int32_t(255)), VT_UI1, S_OK, Variant(uint8_t(255))},
        Conversion{"R8 3e9 to I4", Variant(3e9), VT_I4, DISP_E_OVERFLOW, Variant()},
        Conversion{"I2 7 to R8", Variant(int16_t(7)), VT_R8, S_OK, Variant(7.0)},
        Conversion{"R8 1e300 to R4", Variant(1e300), VT_R4, DISP_E_OVERFLOW, Variant()},
        // booleans are -1 and 0
        Conversion{"BOOL true to I4", Variant(true), VT_I4, S_OK, Variant(int32_t(-1))},
        Conversion{"BOOL false to R8", Variant(false), VT_R8, S_OK, Variant(0.0)},
        Conversion{"I4 5 to BOOL", Variant(int32_t(5)), VT_BOOL, S_OK, Variant(true)},
        Conversion{"R8 0.0 to BOOL", Variant(0.0), VT_BOOL, S_OK, Variant(false)},
        // currency as ten-thousandths
        Conversion{"I4 3 to CY", Variant(int32_t(3)), VT_CY, S_OK, cy(30000)},
        Conversion{"R8 1.23456 to CY", Variant(1.23456), VT_CY, S_OK, cy(12346)},
        Conversion{"CY 2.5 to I4", cy(25000), VT_I4, S_OK, Variant(int32_t(2))},
        Conversion{"CY 3.5 to I4", cy(35000), VT_I4, S_OK, Variant(int32_t(4))},
        Conversion{"CY 1.25 to R8", cy(12500), VT_R8, S_OK, Variant(1.25)},
        Conversion{"R8 1e16 to CY", Variant(1e16), VT_CY, DISP_E_OVERFLOW, Variant()},
        // text forms out
        Conversion{"R8 to text", Variant(0.1), VT_BSTR, S_OK, text("0.1")},
        Conversion{"R8 -12.5 to text", Variant(-12.5), VT_BSTR, S_OK, text("-12.5")},
        Conversion{"R8 whole to text", Variant(100.0), VT_BSTR, S_OK, text("100")},
        Conversion{"R4 to text", Variant(0.1f), VT_BSTR, S_OK, text("0.1")},
        Conversion{"I4 to text", Variant(int32_t(-42)), VT_BSTR, S_OK, text("-42")},
        Conversion{"BOOL true to text", Variant(true), VT_BSTR, S_OK, text("-1")},
        Conversion{"BOOL false to text", Variant(false), VT_BSTR, S_OK, text("0")},
        Conversion{"CY to text", cy(123450), VT_BSTR, S_OK, text("12.345")},
        Conversion{"CY whole to text", cy(-70000), VT_BSTR, S_OK, text("-7")},
        Conversion{"CY small to text", cy(1), VT_BSTR, S_OK, text("0.0001")},
        Conversion{"DATE to text", date(*makeDate(2026, 12, 13, 9, 5, 7)), VT_BSTR, S_OK, text("2026/12/13 09:05:07")},
        Conversion{"DATE midnight to text", date(*makeDate(2000, 2, 29)), VT_BSTR, S_OK, text("2000/02/29")},
        Conversion{"DATE time only", date(0.75), VT_BSTR, S_OK, text("18:00:00")},
        Conversion{"DATE before epoch", date(-1.25), VT_BSTR, S_OK, text("1899/12/29 06:00:00")},
        Conversion{"EMPTY to text", Variant(), VT_BSTR, S_OK, text("")},
        // text forms in
        Conversion{"text to I4", text(" 123 "), VT_I4, S_OK, Variant(int32_t(123))},
        Conversion{"text to I4 rounds", text("2.5"), VT_I4, S_OK, Variant(int32_t(2))},
        Conversion{"text abc to I4", text("abc"), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"empty text to I4", text(""), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"grouped text to I4", text("1,000"), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"text to R8", text("-1.5e3"), VT_R8, S_OK, Variant(-1500.0)},
        Conversion{"text to CY exact", text("922337203685477.5807"), VT_CY, S_OK, cy(INT64_MAX)},
        Conversion{"text to CY rounds", text("0.00005"), VT_CY, S_OK, cy(0)},
        Conversion{"text to CY rounds up", text("0.00015"), VT_CY, S_OK, cy(2)},
        Conversion{"text True to BOOL", text("tRUe"), VT_BOOL, S_OK, Variant(true)},
        Conversion{"text False to BOOL", text("FALSE"), VT_BOOL, S_OK, Variant(false)},
        Conversion{"text 0 to BOOL", text("0"), VT_BOOL, S_OK, Variant(false)},
        Conversion{"text 2 to BOOL", text("2"), VT_BOOL, S_OK, Variant(true)},
        Conversion{"text yes to BOOL", text("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"text date to DATE", text("1899/12/31"), VT_DATE, S_OK, date(1.0)},
        Conversion{"text time to DATE", text("12:00:00"), VT_DATE, S_OK, date(0.5)},
        Conversion{"bad day to DATE", text("2023/02/29"), VT_DATE, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"number text to DATE", text("45000"), VT_DATE, DISP_E_TYPEMISMATCH, Variant()},
        // empty, null and errors
        Conversion{"EMPTY to I4", Variant(), VT_I4, S_OK, Variant(int32_t(0))},
        Conversion{"EMPTY to BOOL", Variant(), VT_BOOL, S_OK, Variant(false)},
        Conversion{"NULL to I4", Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"NULL to text", Variant::null(), VT_BSTR, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"ERROR to I4", Variant::missing(), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        Conversion{"I4 to bad type", Variant(int32_t(1)), VARTYPE(99), DISP_E_BADVARTYPE, Variant()},
        Conversion{"null BSTR to I4", Variant(static_cast<const char*>(nullptr)), VT_I4, DISP_E_TYPEMISMATCH,
                   Variant()}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return "case" + std::to_string(info.index); });

// What is written as "the value as text" must read back to the stored type unchanged.
TEST(VariantText, RoundTripsThroughText) {
    // Mostly edge values: fractions with no exact binary form, the ends of the float, integer,
    // currency and date ranges, and a date before day 0. The 32-bit floats have to come back as
    // the same float, not as a nearby double. makeDate() gives an optional, so the star relies on
    // these dates being valid.
    std::vector<Variant> values = {
        Variant(0.1), Variant(1.0 / 3.0), Variant(-2.2250738585072014e-308), Variant(1e300), Variant(123456789.125),
        Variant(3.4028235e38f), Variant(0.3f), cy(INT64_MIN), cy(12345), cy(-1), Variant(true), Variant(false),
        date(*makeDate(100, 1, 1)), date(*makeDate(9999, 12, 31, 23, 59, 59)), date(0.5), date(-1.25), date(45000.25),
        Variant(int16_t(-32768)), Variant(int32_t(2147483647)), Variant(uint8_t(200))};
    for (const Variant& v : values) {
        Variant t = v.convertedTo(VT_BSTR);
        // Converts back to the type the value started with; true, for example, goes out as "-1"
        // and must come back as true.
        Variant back = t.convertedTo(v.vt);
        EXPECT_TRUE(back == v) << "type " << v.vt << " text " << t.toString();
    }
}

// Day 0 prints as a time alone, a whole day as a date alone, and other values as both.
TEST(VariantText, DateTextRules) {
    EXPECT_EQ(dateText(0.0), "00:00:00");
    // This date is day 0 itself, so its date part is left out of the text.
    EXPECT_EQ(dateText(*makeDate(1899, 12, 30, 13, 0, 0)), "13:00:00");
    EXPECT_EQ(dateText(1.0), "1899/12/31");
    // 23:59:59.9 rounds to the next midnight.
    EXPECT_EQ(dateText(2.0 - 0.1 / 86400), "1900/01/01");
    // Dashes work as well as slashes, and the seconds may be left out and count as zero.
    EXPECT_EQ(parseDateText("2026-12-13 07:08"), makeDate(2026, 12, 13, 7, 8, 0));
    // Refused here and below: month 13, a date with the month first, hour 25, and a character
    // after a complete date.
    EXPECT_FALSE(parseDateText("2026/13/01"));
    EXPECT_FALSE(parseDateText("12/13/2026"));
    EXPECT_FALSE(parseDateText("2026/12/13 25:00:00"));
    EXPECT_FALSE(parseDateText("2026/12/13x"));
}

TEST(Variant, ByReferenceSourcesConvertTheirValue) {
    int32_t lon = 42;
    // The variant points at lon and does not hold the number, so lon must outlive it.
    Variant ref = Variant::ref(&lon);
    EXPECT_EQ(ref.vt, VT_I4 | VT_BYREF);
    EXPECT_EQ(ref.toString(), "42");
    Variant inner(std::string_view("7"));
    // Two steps are needed here: from the reference to the inner variant, and from its text "7" to
    // the number.
    Variant refVar = Variant::byRef(VT_VARIANT, &inner);
    EXPECT_EQ(refVar.toInt32(), 7);
    Variant copy;
    // Copies the value behind the reference, so the result is a plain text variant and no longer
    // refers to inner.
    ASSERT_EQ(VariantCopyInd(&copy, &refVar), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    // The member functions throw where VariantChangeType() returns an error code.
    EXPECT_THROW(Variant::null().toInt32(), OleException);
}

TEST(Variant, ArraysConvertElementwiseAndCopyDeeply) {
    // Three elements from lower bound 1, so the valid indices are 1 to 3.
    SafeArray a(VT_I4, 3, 1);
    for (int32_t i = 1; i <= 3; ++i) a.set(i, Variant(i * 10));
    Variant v(std::move(a));
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    // Each element is converted and the lower bound is kept, so 30 is still found at index 3, now
    // as text.
    Variant texts = v.convertedTo(VT_ARRAY | VT_BSTR);
    SafeArray t = SafeArray::copyOf(texts.parray);
    EXPECT_EQ(t.lowerBound(), 1);
    EXPECT_EQ(t.at(3).toString(), "30");
    Variant copy = v;
    // The copy has an array of its own, and equality goes by the contents and not by the pointer.
    EXPECT_NE(copy.parray, v.parray);
    EXPECT_TRUE(copy == v);
    // An array does not convert to a single value, whatever its elements are.
    EXPECT_EQ(VariantChangeType(&copy, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// A null BSTR keeps its type and its null pointer through copies, although toString() shows it as
// empty text.
TEST(Variant, NullBstrStaysNullThroughCopies) {
    Variant v{Bstr()};
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.bstrVal, nullptr);
    Variant copy = v;
    EXPECT_EQ(copy.bstrVal, nullptr);
    EXPECT_TRUE(copy.toBstr().isNull());
    EXPECT_EQ(copy.toString(), "");
    Variant empty{std::string_view("")};
    // Empty text is a value and null is none, so the two differ even though both print as "".
    EXPECT_FALSE(empty == v);
}

}  // namespace
