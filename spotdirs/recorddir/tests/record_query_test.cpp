// The user database search's WHERE text: conditions, bound values and the literals they stand for.
#include "spotdirs/recorddir/record_query.h"

#include "platform/com/variant.h"

#include <gtest/gtest.h>

using namespace recorddir;
using spotdirs::aroundRestriction;
using spotdirs::nestedRestriction;
using spotdirs::propertyRestriction;
using spotdirs::Restriction;
using spotdirs::RestrictionList;

namespace {

// The optional that makeDate returns is dereferenced unchecked, so callers must pass a date that
// exists. The hour matters only to cases that check that a time of day does not shift the bounds
// of a day.
com::Variant day(int y, int m, int d, int h = 0) { return com::Variant(com::Date{*com::makeDate(y, m, d, h)}); }

// Stands in for the table's own columns: recordWhere asks it about names that its field map does
// not know. That is why lock_flag can be searched below while Bogus is refused.
bool spotColumn(std::string_view name) { return name == "lock_flag" || name == "name"; }

// Gives the complete query with the literals in `where->shown` written in place of the bound
// values, so a case can be compared as one string. The result is nullopt when recordWhere refuses
// the list, which keeps a refusal apart from a query without conditions.
std::optional<std::string> rendered(std::vector<Restriction> items, int32_t orFlag = 0) {
    RestrictionList list{orFlag, std::move(items)};
    auto where = recordWhere(list, spotColumn);
    if (!where) return std::nullopt;
    return renderRecordQuery(recordQuery("spot", *where, true), where->shown);
}

TEST(RecordQuery, ConditionsByComparisonAndValueType) {
    // A restriction's last argument of 1 joins it to the condition before it with OR; without it
    // the join is AND. Dates widen to whole days: the real 36590.75 is 18:00 on 5 March 2000, and
    // "greater than" compares with 23:59:59 of that day. The currency 125000 counts
    // ten-thousandths, hence 12.5.
    const struct {
        const char* what;
        std::vector<Restriction> items;
        const char* expected;
    } cases[] = {
        {"name begins", {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京"))},
         "SELECT count(*) FROM spot WHERE name LIKE '東京%'"},
        {"a whole day", {propertyRestriction("DateField1", spotdir::IS_EQ, day(2000, 3, 5, 15))},
         "SELECT count(*) FROM spot WHERE date_time1 >= #03/05/2000 0:0:0# AND date_time1 <= #03/05/2000 23:59:59#"},
        {"not that day, beside a name",
         {propertyRestriction("Name", spotdir::IS_EQ, com::Variant("駅")),
          propertyRestriction("DateField1", spotdir::IS_NE, day(2000, 3, 5))},
         "SELECT count(*) FROM spot WHERE name = '駅' AND ( date_time1 < #03/05/2000 0:0:0# OR date_time1 > "
         "#03/05/2000 23:59:59# )"},
        {"after a day as a real", {propertyRestriction("DateField2", spotdir::IS_GT, com::Variant(36590.75))},
         "SELECT count(*) FROM spot WHERE date_time2 > #03/05/2000 23:59:59#"},
        {"before a day", {propertyRestriction("UpdateTime", spotdir::IS_LT, day(2000, 3, 5, 9))},
         "SELECT count(*) FROM spot WHERE update_date < #03/05/2000 0:0:0#"},
        {"short and long numbers",
         {propertyRestriction("NumericField10", spotdir::IS_GE, com::Variant(int16_t(-3))),
          propertyRestriction("PrefCode", spotdir::IS_EQ, com::Variant(int32_t(13)), 1)},
         "SELECT count(*) FROM spot WHERE num10 >= -3 OR pref_code = 13"},
        {"currency", {propertyRestriction("CurrencyField1", spotdir::IS_LE, com::Variant(com::CY{125000}))},
         "SELECT count(*) FROM spot WHERE currency1 <= 12.5"},
        {"an empty text still searches", {propertyRestriction("Tel", spotdir::IS_EQ, com::Variant(""))},
         "SELECT count(*) FROM spot WHERE tel = ''"},
        {"contains, with wildcards matching themselves",
         {propertyRestriction("Keyword", spotdir::IS_CONTAIN, com::Variant("10%_"))},
         "SELECT count(*) FROM spot WHERE keyword LIKE '%10[%][_]%'"},
        {"quotes stay values", {propertyRestriction("Name", spotdir::IS_MATCH, com::Variant("a' OR 1=1 --"))},
         "SELECT count(*) FROM spot WHERE name = 'a' OR 1=1 --'"},
        {"SpotType, empty and null add nothing",
         {propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot")),
          propertyRestriction("Name", spotdir::IS_EQ, com::Variant()),
          propertyRestriction("Tel", spotdir::IS_EQ, com::Variant::null(), 1),
          propertyRestriction("Fax", spotdir::IS_NE, com::Variant("1"), 1)},
         "SELECT count(*) FROM spot WHERE fax != '1'"},
        {"a column of the table by its own name",
         {propertyRestriction("lock_flag", spotdir::IS_EQ, com::Variant(int32_t(0)))},
         "SELECT count(*) FROM spot WHERE lock_flag = 0"},
        {"a nested set", {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("a")),
                          nestedRestriction({propertyRestriction("Tel", spotdir::IS_EQ, com::Variant("1")),
                                             propertyRestriction("Fax", spotdir::IS_EQ, com::Variant("2"), 1)},
                                            1)},
         "SELECT count(*) FROM spot WHERE name LIKE 'a%' OR ( tel = '1' OR fax = '2' )"},
    };
    for (const auto& c : cases) {
        // The description is attached to the failure message, since all the cases share one
        // expectation.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rendered(c.items), std::optional<std::string>(c.expected));
    }
}

// Checks the form that reaches the database, where the other tests look at the rendered text. A
// quote in a value must leave the SQL unchanged, and equality on a date must bind two values, the
// first and last second of the day.
TEST(RecordQuery, ValuesAreBoundNeverWritten) {
    RestrictionList list{0, {propertyRestriction("Name", spotdir::IS_MATCH, com::Variant("x' OR '1'='1")),
                             propertyRestriction("DateField1", spotdir::IS_EQ, day(2000, 3, 5))}};
    auto where = recordWhere(list, spotColumn);
    // Stops the test here on a refusal, because the lines below dereference `where`; the size
    // check guards the indexing in the same way.
    ASSERT_TRUE(where);
    EXPECT_EQ(where->query.sql, " name = ? AND date_time1 >= ? AND date_time1 <= ?");
    ASSERT_EQ(where->query.parameters.size(), 3u);
    EXPECT_EQ(where->query.parameters[0], dao::Value::text("x' OR '1'='1"));
    // Dates are bound as day-number reals: midnight is 36590.0 and 23:59:59 is 36590 +
    // 86399/86400. Parameters must stand in the order of their question marks.
    EXPECT_EQ(where->query.parameters[1], dao::Value::real(*com::makeDate(2000, 3, 5)));
    EXPECT_EQ(where->query.parameters[2], dao::Value::real(*com::makeDate(2000, 3, 5, 23, 59, 59)));
}

// A restriction's name ends up in the SQL as a column and cannot be bound like a value, so a name
// that neither the map nor the table knows must refuse the whole list instead of being dropped.
TEST(RecordQuery, NamesOutsideTheMapAndTheTableNeverBecomeSql) {
    for (const char* name : {"MemoField11", "TextField0", "name; DROP TABLE spot", "Bogus", "textfield1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rendered({propertyRestriction(name, spotdir::IS_EQ, com::Variant("1"))}));
    }
    // Mapped names of columns a table lacks stay conditions: the query then finds nothing.
    EXPECT_EQ(rendered({propertyRestriction("MemoField6", spotdir::IS_EQ, com::Variant("1"))}),
              "SELECT count(*) FROM spot WHERE memo6 = '1'");
}

TEST(RecordQuery, AroundUsesTheBoundsOfTheRadius) {
    auto text = rendered({aroundRestriction(35773440, 9143040, 1000)});
    ASSERT_TRUE(text);
    // Each coordinate is tested between an upper and a lower bound, both exclusive. The bounds
    // themselves are computed, so only the shape around them is compared.
    EXPECT_NE(text->find("> longitude AND longitude >"), std::string::npos) << *text;
    EXPECT_NE(text->find("> latitude AND latitude >"), std::string::npos) << *text;
    // A radius of 0 adds no condition at all, and the query then counts the whole table.
    EXPECT_EQ(rendered({aroundRestriction(35773440, 9143040, 0)}), "SELECT count(*) FROM spot");
}

// Only an equality with Spot or Object narrows the search to one table. An empty list, another
// value, another comparison, or a SpotType that comes after a different restriction leaves both
// tables in.
TEST(RecordQuery, SpotTypeChoosesTheTables) {
    const struct {
        std::vector<Restriction> items;
        bool spots, objects;
    } cases[] = {
        {{}, true, true},
        {{propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot"))}, true, false},
        {{propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Object"))}, false, true},
        {{propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Other"))}, true, true},
        {{propertyRestriction("SpotType", spotdir::IS_NE, com::Variant("Spot"))}, true, true},
        {{propertyRestriction("Name", spotdir::IS_EQ, com::Variant("a")),
          propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot"))},
         true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // These cases carry no description, so the index identifies the failing one.
        SCOPED_TRACE(i);
        SearchTables t = searchTables(RestrictionList{0, cases[i].items});
        EXPECT_EQ(t.spots, cases[i].spots);
        EXPECT_EQ(t.objects, cases[i].objects);
    }
}

}  // namespace
