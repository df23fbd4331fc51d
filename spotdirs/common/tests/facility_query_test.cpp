// The facility search's WHERE text (through the rendering with the bound values put back) and the
// around arithmetic.
#include "spotdirs/common/facility_query.h"

#include <gtest/gtest.h>

using namespace spotdirs;
using spotdir::IS;

namespace {

// E139°45'30" N35°40'12.5" in 1/256 arc-second.
constexpr int32_t kLongitude = (139 * 3600 + 45 * 60 + 30) * 256;
// The 12.5 makes the sum a double, hence the cast; 128412.5 * 256 is exactly 32873600, so the cast
// cuts nothing off.
constexpr int32_t kLatitude = static_cast<int32_t>((35 * 3600 + 40 * 60 + 12.5) * 256);
constexpr int32_t kSecond = 256;

// These are the numbers of the radius 1000 row in AroundBoundsAndDistances, the high bound first
// on each axis. The comparisons are strict, so a point exactly on a bound is outside. The double
// space before 32881907 belongs to the expected text.
const std::string kAround1km =
    " 128811460 > Longitude AND Longitude > 128791099 AND  32881907 > Latitude AND Latitude > 32865292";

// A refused set has to stay distinguishable from one that yields no condition: the first gives
// "<refused>", the second an empty string.
std::string rendered(const RestrictionList& set) {
    auto q = whereText(set);
    return q ? renderQuery(*q) : "<refused>";
}

RestrictionList setOf(std::vector<Restriction> items, int32_t orFlag = 0) { return {orFlag, std::move(items)}; }

// An orFlag of 1 joins the restriction to the one before it with OR, 0 with AND.
Restriction pr(const char* name, IS sign, com::Variant value, int32_t orFlag = 0) {
    return propertyRestriction(name, sign, std::move(value), orFlag);
}

}  // namespace

// Name and NamePronounce become a prefix match with each comparison tested here, while Address
// with IS_CONTAIN gets a % at both ends. A genre prefix loses its trailing zero pairs: TK010000
// becomes TK01% on the search column, TK010100 becomes TK0101% on the full one. Tel and ZipCode
// are reduced first, so 03-1234-５６７８# is compared as 0312345678#, and the Tel abc as 0.
TEST(FacilityQuery, WhereTexts) {
    // A restriction with an empty value or the comparison 9 drops out together with its connector,
    // and a nested set left with nothing drops out with its brackets. The empty value is looked at
    // before the property name, so Colour with "" gives no text, while an unknown name with a
    // value refuses the whole set.
    struct Case {
        const char* what;
        RestrictionList set;
        // Starts with a space because it goes straight after WHERE. Flat sets get no brackets, so
        // in "A OR B AND C" SQL binds the AND first.
        std::string expected;
    } cases[] = {
        {"A OR B AND C",
         setOf({pr("PrefCode", spotdir::IS_EQ, com::Variant(int32_t{13})),
                pr("PrefCode", spotdir::IS_EQ, com::Variant(int32_t{14}), 1),
                pr("HighwayCode", spotdir::IS_GT, com::Variant(int32_t{0}))}),
         " PrefCode = 13 OR PrefCode = 14 AND HighwayCode > 0"},
        {"genres nested after an around restriction",
         setOf({aroundRestriction(kLongitude, kLatitude, 1000),
                nestedRestriction({pr("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK010000")),
                                   pr("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK020000"), 1)})}),
         kAround1km + " AND ( TK99SearchGenreCode LIKE 'TK01%' OR TK99SearchGenreCode LIKE 'TK02%' )"},
        {"genre of the second level",
         setOf({pr("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK010100"))}), " TK99GenreCode LIKE 'TK0101%'"},
        {"whole genre", setOf({pr("TK99GenreCode", spotdir::IS_EQ, com::Variant("TK010101"))}),
         " TK99GenreCode = 'TK010101'"},
        {"Name with IS_EQ", setOf({pr("Name", spotdir::IS_EQ, com::Variant("abc"))}), " Name LIKE 'abc%'"},
        {"NamePronounce with IS_CONTAIN", setOf({pr("NamePronounce", spotdir::IS_CONTAIN, com::Variant("エキ"))}),
         " NamePronounce LIKE 'エキ%'"},
        {"Tel with hyphens", setOf({pr("Tel", spotdir::IS_EQ, com::Variant("03-1234-５６７８#"))}),
         " Tel = '0312345678#'"},
        {"Tel abc", setOf({pr("Tel", spotdir::IS_EQ, com::Variant("abc"))}), " Tel = '0'"},
        {"ZipCode", setOf({pr("ZipCode", spotdir::IS_MATCH, com::Variant("〒１００－０００５"))}),
         " ZipCode = '1000005'"},
        {"VT_I4 13", setOf({pr("PrefCode", spotdir::IS_GE, com::Variant(int32_t{13}))}), " PrefCode >= 13"},
        {"text 13", setOf({pr("PrefCode", spotdir::IS_GE, com::Variant("13"))}), " PrefCode >= '13'"},
        {"not equal", setOf({pr("PrefCode", spotdir::IS_NE, com::Variant(int32_t{13}))}), " PrefCode != 13"},
        {"contain", setOf({pr("Address", spotdir::IS_CONTAIN, com::Variant("千代田"))}), " Address LIKE '%千代田%'"},
        {"radius 0", setOf({aroundRestriction(kLongitude, kLatitude, 0), pr("PrefCode", spotdir::IS_EQ, com::Variant("13"))}),
         " PrefCode = '13'"},
        {"empty value", setOf({pr("Name", spotdir::IS_BEGIN, com::Variant("")), pr("Tel", spotdir::IS_EQ, com::Variant("1"), 1)}),
         " Tel = '1'"},
        {"empty set", setOf({}), ""},
        {"nested set of empty values",
         setOf({pr("PrefCode", spotdir::IS_EQ, com::Variant("13")),
                nestedRestriction({pr("Name", spotdir::IS_BEGIN, com::Variant("")), pr("Tel", spotdir::IS_EQ, com::Variant())},
                                  1)}),
         " PrefCode = '13'"},
        {"comparison 9", setOf({pr("Name", spotdir::IS_BEGIN, com::Variant("a")),
                                pr("PrefCode", static_cast<IS>(9), com::Variant("13"), 1),
                                pr("Tel", spotdir::IS_EQ, com::Variant("1"))}),
         " Name LIKE 'a%' AND Tel = '1'"},
        {"quote and pattern characters", setOf({pr("Name", spotdir::IS_BEGIN, com::Variant("it's 100%_[x]"))}),
         " Name LIKE 'it's 100[%][_][[]x]%'"},
        {"unknown property", setOf({pr("Name; DROP TABLE Point", spotdir::IS_EQ, com::Variant("x"))}), "<refused>"},
        {"unknown property with an empty value", setOf({pr("Colour", spotdir::IS_EQ, com::Variant(""))}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendered(c.set), c.expected) << c.what;
    }
}

TEST(FacilityQuery, CountAndSelectQueries) {
    auto count = facilityQuery(setOf({}), true);
    ASSERT_TRUE(count);
    EXPECT_EQ(renderQuery(*count), "SELECT count(*) FROM Point");
    auto select = facilityQuery(setOf({pr("Name", spotdir::IS_BEGIN, com::Variant("駅"))}), false);
    ASSERT_TRUE(select);
    EXPECT_EQ(renderQuery(*select), "SELECT * FROM Point WHERE Name LIKE '駅%'");
    // One refused restriction refuses the whole statement; running it without the condition would
    // count the entire table.
    EXPECT_FALSE(facilityQuery(setOf({pr("Colour", spotdir::IS_EQ, com::Variant("x"))}), true));
}

TEST(FacilityQuery, AroundBoundsAndDistances) {
    struct Bounds {
        int32_t longitude, latitude, radius;
        // For radius 1000 the longitude runs from 10181 units below the centre to 10180 above it,
        // the latitude from 8308 below to 8307 above. With radius 0 the latitude 32873600 comes
        // back as 32873599 on both sides, so the table has to hold the exact figures of this
        // arithmetic.
        AroundBounds expected;
    } bounds[] = {
        {kLongitude, kLatitude, 1000, {128791099, 128811460, 32865292, 32881907}},
        {kLongitude, kLatitude, 1, {128801269, 128801290, 32873591, 32873608}},
        {kLongitude, kLatitude, 0, {128801280, 128801280, 32873599, 32873599}},
        // Truncation toward zero on the other side of the equator and the meridian.
        {-kLongitude, -kLatitude, 1000, {-128811460, -128791099, -32881907, -32865292}},
    };
    for (const auto& b : bounds) {
        AroundBounds got = aroundBounds(b.longitude, b.latitude, b.radius);
        EXPECT_EQ(got.longitudeLow, b.expected.longitudeLow) << b.radius;
        EXPECT_EQ(got.longitudeHigh, b.expected.longitudeHigh) << b.radius;
        EXPECT_EQ(got.latitudeLow, b.expected.latitudeLow) << b.radius;
        EXPECT_EQ(got.latitudeHigh, b.expected.latitudeHigh) << b.radius;
    }
    struct Distance {
        // 30 arc-seconds are 754 m along the longitude but 924 m along the latitude here, and the
        // diagonal is the root of 754² + 924², about 1193. Negative offsets must give the same
        // positive distance.
        int32_t dLongitude, dLatitude, metres;
    } distances[] = {
        {30 * kSecond, 30 * kSecond, 1193}, {0, 0, 0}, {30 * kSecond, 0, 754}, {0, 30 * kSecond, 924},
        {-30 * kSecond, -30 * kSecond, 1193},
    };
    for (const auto& d : distances) {
        EXPECT_EQ(hubenyDistance(kLongitude, kLatitude, kLongitude + d.dLongitude, kLatitude + d.dLatitude), d.metres)
            << d.dLongitude << " " << d.dLatitude;
    }
}

TEST(FacilityQuery, FirstAroundRestrictionIsAMemberOfTheSetItself) {
    // The only around restriction sits one level down, and the search does not descend into nested
    // sets.
    auto nestedOnly = setOf({nestedRestriction({aroundRestriction(kLongitude, kLatitude, 1000)})});
    EXPECT_EQ(firstAroundRestriction(nestedOnly), nullptr);
    auto two = setOf({pr("Name", spotdir::IS_BEGIN, com::Variant("a")), aroundRestriction(1, 2, 3),
                      aroundRestriction(4, 5, 6)});
    ASSERT_NE(firstAroundRestriction(two), nullptr);
    // Longitude 1 shows that the earlier of the two was returned, past the Name restriction before
    // it.
    EXPECT_EQ(firstAroundRestriction(two)->longitude, 1);
}
