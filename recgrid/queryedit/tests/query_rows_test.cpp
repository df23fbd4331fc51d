// The editor's rows against the SQL the user query objects store: the offered fields, the terms
// each row writes (golden texts), and the stored SQL read back into the same rows.
#include "query_test_fixture.h"

#include "reclib/mw_query.h"
#include "reclib/user_query.h"

#include <algorithm>

namespace {

using namespace recgrid;
using namespace queryedit_testing;

// Builds a row as a user would enter it, with the type text left empty for typed() to fill in. The
// braces follow the member order of QueryRow, so join goes in before op although it is the last
// parameter here. A first row has nothing before it to join to, hence the empty default.
QueryRow row(const char* caption, const char* op, const char* value, const char* join = "") {
    QueryRow r{caption, "", join, op, value};
    return r;
}

// The type texts follow from the captions used here.
std::vector<QueryRow> typed(std::vector<QueryRow> rows, const std::vector<QueryField>& fields) {
    for (auto& r : rows) {
        // A caption that is not among the fields gives an empty type text instead of a null
        // dereference.
        const QueryField* f = fieldByCaption(fields, r.caption);
        r.typeText = f ? itemTypeText(f->itemType) : "";
    }
    return rows;
}

class QueryRowsTest : public OpenDatabaseTest {
protected:
    // Works on the connection's own spot query object, taken by reference, so the condition stays
    // in that object after the call. A later call with other rows has to replace it completely,
    // which the table-driven tests rely on when they loop over their cases.
    std::string spotSqlOf(const std::vector<QueryRow>& rows) {
        auto& q = connection().GetUserSpotQuery();
        buildCondition(q, typed(rows, spotFields), spotFields, true);
        return q.UserSQL();
    }
};

TEST_F(QueryRowsTest, OfferedFieldsAreTheSearchableTypesLessKeysAndCoordinates) {
    std::vector<std::string> names;
    for (const auto& f : spotFields) names.push_back(f.name);
    // The vectors are compared whole, so order counts as well as content: these eight names first,
    // then text1 to text10, then five each of num, date_time and currency, 33 names in all.
    std::vector<std::string> expected = {"create_date", "update_date", "name", "reading", "zip_code", "tel", "fax", "keyword"};
    for (const char* base : {"text", "num", "date_time", "currency"}) {
        for (int i = 1; i <= (std::string(base) == "text" ? 10 : 5); ++i) expected.push_back(base + std::to_string(i));
    }
    EXPECT_EQ(names, expected);
    const QueryField* name = fieldByName(spotFields, "name");
    // ASSERT leaves the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->caption, "名称");
    EXPECT_EQ(fieldByName(spotFields, "num2")->itemType, kItemNumber);
    EXPECT_EQ(fieldByName(spotFields, "date_time3")->itemType, kItemDate);
    EXPECT_EQ(std::string(itemTypeText(fieldByName(spotFields, "currency1")->itemType)), "通貨");
    EXPECT_EQ(std::string(itemTypeText(fieldByName(spotFields, "create_date")->itemType)), "日付／時刻");

    // With an empty list the loop below would pass without proving anything, so the list is
    // checked first.
    ASSERT_FALSE(objectFields.empty());
    for (const char* hidden : {"object_id", "view_level", "group_id", "object_type", "object_data", "memo"})
        EXPECT_EQ(fieldByName(objectFields, hidden), nullptr) << hidden;
    EXPECT_NE(fieldByName(objectFields, "name"), nullptr);
    EXPECT_NE(fieldByName(objectFields, "create_date"), nullptr);
}

TEST_F(QueryRowsTest, WorkedExampleGivesTheFourLines) {
    // "Begins with" puts a star after the value and "contains" puts one on both sides. The comma
    // typed after XYZ is part of the value and stays inside the pattern. One more pair of
    // parentheses encloses the whole condition.
    EXPECT_EQ(spotSqlOf({row("名称", "で始まる", "ABC"), row("ｷｰﾜｰﾄﾞ", "を含む", "XYZ,", "AND")}),
              "SELECT spot.*\r\n"
              "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n"
              "WHERE (((spot.name) Like \"ABC*\") AND ((spot.keyword) Like \"*XYZ,*\"))\r\n"
              "ORDER BY spot.name");
}

// One case of the table: rows to write, the bare condition they must give, and the rows expected
// from reading it. readBack is filled only where two different entries share one SQL text, since
// the reader can return just one of them. A range from 3/4/2024 to 3/4/2024, for example, comes
// back as "=" with a single date.
struct TermCase {
    const char* what;
    std::vector<QueryRow> rows;
    const char* condition;
    std::vector<QueryRow> readBack;  // empty: the rows themselves
};

// Built on the first call and shared by two tests. A case added here is also stored and run on the
// database, so its condition must be valid there and not merely match the golden text.
const std::vector<TermCase>& termCases() {
    // A date stands for its whole day, 0:0:0 to 23:59:59. So > and <= compare with the end of the
    // day, < and >= with its start, and = becomes a Between over both. NAND and NOR write AND or
    // OR and wrap the term in NOT; a date != already carries a NOT, so with NOR it gets two.
    // Quotes inside a value are doubled, and the yen sign is dropped from currency values.
    static const std::vector<TermCase> cases = {
        {"text begins", {row("名称", "で始まる", "東京")}, "((spot.name) Like \"東京*\")", {}},
        {"text contains", {row("名称", "を含む", "ABC")}, "((spot.name) Like \"*ABC*\")", {}},
        {"text equals", {row("名称", "と一致する", "ABC")}, "((spot.name) Like \"ABC\")", {}},
        {"keyword with its comma", {row("ｷｰﾜｰﾄﾞ", "を含む", "XYZ,")}, "((spot.keyword) Like \"*XYZ,*\")", {}},
        {"wildcards kept", {row("名称", "で始まる", "A?B*C")}, "((spot.name) Like \"A?B*C*\")", {}},
        {"quote and words in a value",
         {row("名称", "を含む", "say \"hi\" AND x OR NOT y"), row("電話番号", "と一致する", "a) OR (1=1", "OR")},
         "((spot.name) Like \"*say \"\"hi\"\" AND x OR NOT y*\") OR ((spot.tel) Like \"a) OR (1=1\")",
         {}},
        {"number range", {row("数値1", "内", "5～10")}, "((spot.num1) Between 5 And 10)", {}},
        {"number =", {row("数値1", "=", "7")}, "((spot.num1)=7)", {}},
        {"number !=", {row("数値1", "!=", "7")}, "((spot.num1)!=7)", {}},
        {"number >", {row("数値1", ">", "-7")}, "((spot.num1)>-7)", {}},
        {"number <", {row("数値1", "<", "7")}, "((spot.num1)<7)", {}},
        {"number >=", {row("数値1", ">=", "7")}, "((spot.num1)>=7)", {}},
        {"number <=", {row("数値1", "<=", "7")}, "((spot.num1)<=7)", {}},
        {"date range", {row("日付/時刻1", "内", "3/4/2024～12/31/2024")},
         "((spot.date_time1) Between #3/4/2024 0:0:0# And #12/31/2024 23:59:59#)", {}},
        {"date =", {row("日付/時刻1", "=", "3/4/2024")},
         "((spot.date_time1) Between #3/4/2024 0:0:0# And #3/4/2024 23:59:59#)", {}},
        {"date range of one day", {row("日付/時刻1", "内", "3/4/2024～3/4/2024")},
         "((spot.date_time1) Between #3/4/2024 0:0:0# And #3/4/2024 23:59:59#)", {row("日付/時刻1", "=", "3/4/2024")}},
        {"date !=", {row("日付/時刻1", "!=", "3/4/2024")},
         "(NOT ((spot.date_time1) Between #3/4/2024 0:0:0# And #3/4/2024 23:59:59#))", {}},
        {"date >", {row("日付/時刻1", ">", "3/4/2024")}, "((spot.date_time1) > #3/4/2024 23:59:59#)", {}},
        {"date <", {row("日付/時刻1", "<", "3/4/2024")}, "((spot.date_time1) < #3/4/2024 0:0:0#)", {}},
        {"date >=", {row("日付/時刻1", ">=", "3/4/2024")}, "((spot.date_time1) >= #3/4/2024 0:0:0#)", {}},
        {"date <=", {row("日付/時刻1", "<=", "3/4/2024")}, "((spot.date_time1) <= #3/4/2024 23:59:59#)", {}},
        {"currency =", {row("通貨1", "=", "¥5000")}, "((spot.currency1)=5000)", {}},
        {"currency range", {row("通貨1", "内", "¥10～¥-20")}, "((spot.currency1) Between 10 And -20)", {}},
        {"currency <", {row("通貨1", "<", "¥3")}, "((spot.currency1)<3)", {}},
        {"AND", {row("名称", "で始まる", "A"), row("数値1", "=", "1", "AND")},
         "((spot.name) Like \"A*\") AND ((spot.num1)=1)", {}},
        {"OR", {row("名称", "で始まる", "A"), row("数値1", "=", "1", "OR")},
         "((spot.name) Like \"A*\") OR ((spot.num1)=1)", {}},
        {"NAND", {row("名称", "で始まる", "A"), row("数値1", "=", "1", "NAND")},
         "((spot.name) Like \"A*\") AND (NOT ((spot.num1)=1))", {}},
        {"NOR", {row("名称", "で始まる", "A"), row("名称", "と一致する", "B", "NOR")},
         "((spot.name) Like \"A*\") OR (NOT ((spot.name) Like \"B\"))", {}},
        {"NAND of a date =", {row("名称", "で始まる", "A"), row("日付/時刻1", "=", "1/2/2020", "NAND")},
         "((spot.name) Like \"A*\") AND (NOT ((spot.date_time1) Between #1/2/2020 0:0:0# And #1/2/2020 23:59:59#))", {}},
        {"AND of a date != reads as its equal NAND",
         {row("名称", "で始まる", "A"), row("日付/時刻1", "!=", "1/2/2020", "AND")},
         "((spot.name) Like \"A*\") AND (NOT ((spot.date_time1) Between #1/2/2020 0:0:0# And #1/2/2020 23:59:59#))",
         {row("名称", "で始まる", "A"), row("日付/時刻1", "=", "1/2/2020", "NAND")}},
        {"NOR of a date !=", {row("名称", "で始まる", "A"), row("日付/時刻1", "!=", "1/2/2020", "NOR")},
         "((spot.name) Like \"A*\") OR (NOT (NOT ((spot.date_time1) Between #1/2/2020 0:0:0# And #1/2/2020 "
         "23:59:59#)))",
         {}},
        {"three rows", {row("名称", "で始まる", "A"), row("数値1", "内", "1～9", "OR"), row("通貨1", ">", "¥0", "NAND")},
         "((spot.name) Like \"A*\") OR ((spot.num1) Between 1 And 9) AND (NOT ((spot.currency1)>0))", {}},
    };
    return cases;
}

TEST_F(QueryRowsTest, EachRowWritesItsTermAndReadsBack) {
    for (const TermCase& c : termCases()) {
        SCOPED_TRACE(c.what);
        const std::string sql = spotSqlOf(c.rows);
        EXPECT_EQ(sql, spotSql(c.condition));
        const auto expected = typed(c.readBack.empty() ? c.rows : c.readBack, spotFields);
        // Reads the SQL just written, not the golden text, so this checks the round trip itself.
        EXPECT_EQ(readRows(sql, spotFields, true), expected);
    }
}

// Matching text does not show that the database accepts it, so the conditions are stored as a
// query and opened by name through a separate query object. How many records match is not
// important.
TEST_F(QueryRowsTest, StoredConditionsRunOnTheDatabase) {
    auto& q = connection().GetUserSpotQuery();
    for (const TermCase& c : termCases()) {
        SCOPED_TRACE(c.what);
        buildCondition(q, typed(c.rows, spotFields), spotFields, true);
        // The same name serves for all cases, so storing has to succeed again on each pass.
        ASSERT_EQ(q.CreateUserQuery("TKSpot/試し"), reclib::kOk);
        reclib::CMwQuery check;
        ASSERT_EQ(check.Create(&database()), reclib::kOk);
        ASSERT_EQ(check.OpenQuery("TKSpot/試し"), reclib::kOk);
        // Starts below zero, so a call that reports success without setting the count still fails
        // the check.
        int32_t count = -1;
        EXPECT_EQ(check.GetRecordNum(count), reclib::kOk);
        EXPECT_GE(count, 0);
        check.CloseQuery();
        check.Delete();
    }
}

// The false argument selects the object table for writing and reading alike: FROM names object
// alone, without the join to attrib that spot queries need.
TEST_F(QueryRowsTest, ObjectRowsUseTheObjectTable) {
    auto& q = connection().GetUserObjectQuery();
    const auto rows = typed({row("名称", "を含む", "図"), row("作成日付", ">", "5/6/2001", "OR")}, objectFields);
    buildCondition(q, rows, objectFields, false);
    const std::string sql = q.UserSQL();
    EXPECT_EQ(sql,
              "SELECT object.*\r\nFROM object\r\n"
              "WHERE (((object.name) Like \"*図*\") OR ((object.create_date) > #5/6/2001 23:59:59#))\r\n"
              "ORDER BY object.name");
    EXPECT_EQ(readRows(sql, objectFields, false), rows);
    EXPECT_TRUE(readRows(sql, spotFields, true).empty()) << "terms of the other table are skipped";
}

// Reading drops a term it cannot turn into a row and goes on with the others, where the text can
// still be split into terms. If the dropped term came first, the next row becomes the first and
// loses its join: pref_code=13 OR num2=4 leaves one num2 row with an empty join. A NOT is read as
// part of the join, so a first text term has nowhere to keep it.
TEST_F(QueryRowsTest, TermsTheEditorCannotShowAreSkipped) {
    struct Case {
        const char* what;
        std::string sql;
        std::vector<QueryRow> rows;
    };
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"no condition", kHead + "ORDER BY spot.name", {}},
        {"another table's term first",
         spotSql("((attrib.name) Like \"x\") AND ((spot.name) Like \"y*\")"),
         {row("名称", "で始まる", "y")}},
        {"a field not offered", spotSql("((spot.pref_code)=13) OR ((spot.num2)=4)"), {row("数値2", "=", "4")}},
        {"a number that is not one", spotSql("((spot.num1)=abc) AND ((spot.name) Like \"ok\")"),
         {row("名称", "と一致する", "ok")}},
        {"a date without its marks", spotSql("((spot.date_time1) > 3/4/2024)"), {}},
        {"a text that is not a pattern", spotSql("((spot.name)=\"x\")"), {}},
        {"an unclosed string", spotSql("((spot.name) Like \"x)"), {}},
        {"unbalanced parentheses", kHead + "WHERE ((spot.name) Like \"a\")))) AND (((spot.num1)=1)" + kTail, {}},
        {"NOT on a first text term", spotSql("(NOT ((spot.name) Like \"a\"))"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readRows(c.sql, spotFields, true), typed(c.rows, spotFields));
    }
}

TEST_F(QueryRowsTest, LongConditionsAreMeasuredInCodePageBytes) {
    auto& q = connection().GetUserSpotQuery();
    std::vector<QueryRow> rows;
    // One term is 27 characters and a join is 4, so 40 terms with 39 joins make 1236 characters
    // before the SELECT and FROM lines are added. That is enough to pass the bound below.
    for (int i = 0; i < 40; ++i) rows.push_back(row("名称", "を含む", "東京東京", i ? "OR" : ""));
    buildCondition(q, typed(rows, spotFields), spotFields, true);
    int32_t length = 0;
    ASSERT_EQ(q.GetSQLLength(length), reclib::kOk);
    EXPECT_GE(length, 1024);
    // The same object still holds the long condition, so this also shows that empty rows clear it.
    buildCondition(q, {}, spotFields, true);
    EXPECT_EQ(q.UserSQL(), kHead + "ORDER BY spot.name") << "no rows, no WHERE line";
}

}  // namespace
