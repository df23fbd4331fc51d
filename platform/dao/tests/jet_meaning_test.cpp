// What a Jet text means: operators with Jet's rules, the functions the translator knows, and a
// refusal (3075) for every name and operator it does not translate, wherever a text is taken.
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dao;
using namespace dao_test;

namespace {

// one: a single row (x = 1). nums: n 1..4 with t 'a'..'d' and flag, and a row of Nulls.
std::unique_ptr<Database> fixture() {
    auto db = Database::create(dbPath("meaning.dbm"));
    TableDef one;
    one.name = "one";
    one.fields = {field("x", kLong, 33)};
    db->appendTableDef(one);
    TableDef nums;
    nums.name = "nums";
    nums.fields = {field("n", kLong, 33), field("t", kText, 34, false, true), field("flag", kBoolean, 33),
                   field("d", kDate, 33)};
    db->appendTableDef(nums);
    db->execute("INSERT INTO one (x) VALUES (1)", kFailOnError);
    // Rows 1 and 2 hold the first and last second of 5 March 1999, and row 3 the midnight after,
    // so a Between from 0:0:0 to 23:59:59 counts two rows. Its negation also counts two, rows 3
    // and 4, because the Null date satisfies neither.
    db->execute("INSERT INTO nums (n, t, flag, d) VALUES (1, 'a', True, #3/5/1999 0:0:0#)", kFailOnError);
    db->execute("INSERT INTO nums (n, t, flag, d) VALUES (2, 'b', False, #3/5/1999 23:59:59#)", kFailOnError);
    // Yes and No stand in for True and False here, so both spellings must store the same flag: the
    // count for flag = True is 2, rows 1 and 3.
    db->execute("INSERT INTO nums (n, t, flag, d) VALUES (3, 'c', Yes, #3/6/1999 0:0:0#)", kFailOnError);
    db->execute("INSERT INTO nums (n, t, flag, d) VALUES (4, 'd', No, #1/1/2000#)", kFailOnError);
    // The Null row separates the aggregates: Count(*) gives 5 but Count(n) gives 4, and Avg(n) is
    // 10 / 4 = 2.5, not 10 / 5. Another row in nums would shift these expected numbers.
    db->execute("INSERT INTO nums (n, t, flag, d) VALUES (Null, Null, False, Null)", kFailOnError);
    return db;
}

// The outcome a case must have. kind selects the one member that is compared: text for Text,
// number for Number, error for Refused, and none for Null. The others keep their defaults.
struct Expected {
    enum Kind { Text, Number, Null, Refused } kind;
    std::string text;
    double number = 0;
    int error = 0;
};
Expected text(std::string s) { return {Expected::Text, std::move(s)}; }
Expected number(double d) { return {Expected::Number, {}, d}; }
Expected null() { return {Expected::Null}; }
Expected error(int e) { return {Expected::Refused, {}, 0, e}; }

// A text starting with SELECT runs as it stands; any other is an expression over the row of one.
std::string statementFor(const std::string& jet) {
    // The test is for a prefix in capitals, so a text starting with "select" would be wrapped as
    // an expression. "1 + 2" becomes "SELECT 1 + 2 AS v FROM one", which yields exactly one row
    // because the table has one, and lets an expression use x as 1.
    return jet.rfind("SELECT", 0) == 0 ? jet : "SELECT " + jet + " AS v FROM one";
}

constexpr Dialect Dao = Dialect::Dao;
constexpr Dialect Ado = Dialect::Ado;

// One text, the dialect set before it is opened, and its outcome. The dialect matters for Like:
// the wildcard is * under Dao and % under Ado.
struct Case {
    const char* jet;
    Dialect dialect;
    Expected expected;
};

const Case kCases[] = {
    // Texts that SQLite answered wrongly without a word.
    {"'x' + 'y'", Dao, text("xy")},
    {"'p' & Null", Dao, text("p")},
    {"Date()", Dao, error(kSyntaxError)},
    {"Format(7,'000')", Dao, error(kSyntaxError)},
    {"Round(2.5,0)", Dao, error(kSyntaxError)},
    {"7 \\ 2.5", Dao, number(3)},
    // + adds numbers, joins texts, adds a numeric text to a number, and gives Null for Null.
    {"1 + 2", Dao, number(3)},
    {"1.5 + 2", Ado, number(3.5)},
    {"\"to\" + \"kyo\"", Dao, text("tokyo")},
    {"'to' + 'kyo'", Ado, text("tokyo")},
    {"SELECT t + t AS v FROM nums WHERE n = 2", Dao, text("bb")},
    {"SELECT n + t AS v FROM nums WHERE n = 2", Dao, error(kTypeMismatch)},
    {"Null + 1", Dao, null()},
    {"'x' + Null", Ado, null()},
    {"'5' + 1", Dao, number(6)},
    {"1 + ' 2.5 '", Ado, number(3.5)},
    {"'abc' + 1", Dao, error(kTypeMismatch)},
    {"1 + 'abc'", Ado, error(kTypeMismatch)},
    {"'' + 1", Dao, error(kTypeMismatch)},
    {"7 / 2", Dao, number(3.5)},
    {"'7' * 2", Dao, number(14)},
    {"'x' - 1", Ado, error(kTypeMismatch)},
    {"-'3'", Dao, number(-3)},
    {"1 / 0", Dao, error(kDivisionByZero)},
    // & joins text forms; Null counts as an empty text unless both sides are Null.
    {"Null & 'p'", Dao, text("p")},
    {"Null & Null", Dao, null()},
    {"1 & 2", Ado, text("12")},
    {"'a' & 2.5", Dao, text("a2.5")},
    {"'x' & 2.0", Dao, text("x2")},
    // \ and Mod round both sides half to even first.
    {"7 \\ 2", Dao, number(3)},
    {"2.5 \\ 1", Dao, number(2)},
    {"3.5 \\ 1", Dao, number(4)},
    {"-2.5 \\ 1", Dao, number(-2)},
    {"-7 \\ 2", Ado, number(-3)},
    {"7 Mod 2.5", Dao, number(1)},
    {"2.5 Mod 2", Dao, number(0)},
    {"3.5 Mod 3", Dao, number(1)},
    {"-2.5 Mod 3", Ado, number(-2)},
    {"-7 Mod 2", Dao, number(-1)},
    {"Null Mod 2", Dao, null()},
    {"5 \\ 0.4", Dao, error(kDivisionByZero)},
    // Jet's precedence, not the order of the words.
    {"1 + 2 * 3", Dao, number(7)},
    {"9 Mod 6 \\ 2", Dao, number(0)},
    {"'a' & 1 + 2", Dao, text("a3")},
    {"-2 * -3", Ado, number(6)},
    {"1 + 2 = 3", Dao, number(-1)},
    {"(1 = 1) + 1", Dao, number(0)},
    {"Not 1 = 2", Ado, number(-1)},
    {"1 = 1 And 2 = 3 Or 4 = 4", Dao, number(-1)},
    // Functions of the translator's table.
    {"Len('東京タワー')", Dao, number(5)},
    {"Len(Null)", Dao, null()},
    {"UCase('abc')", Dao, text("ABC")},
    {"LCase(\"ABC\")", Dao, text("abc")},
    {"Mid('abcdef', 2, 3)", Dao, text("bcd")},
    {"Mid('abcdef', 4)", Ado, text("def")},
    {"IIf(1 = 1, 'y', 'n')", Dao, text("y")},
    {"IIf(Null, 'y', 'n')", Dao, text("n")},
    {"IIf(x, x + 1, 0)", Ado, number(2)},
    {"Len('a', 'b')", Dao, error(kSyntaxError)},
    {"IIf(1, 2)", Dao, error(kSyntaxError)},
    {"SELECT Count(*) AS v FROM nums", Dao, number(5)},
    {"SELECT count(n) AS v FROM nums", Dao, number(4)},
    {"SELECT Sum(n) AS v FROM nums", Dao, number(10)},
    {"SELECT Avg(n) AS v FROM nums", Ado, number(2.5)},
    {"SELECT Min(n) AS v FROM nums", Dao, number(1)},
    {"SELECT Max(t) AS v FROM nums", Ado, text("d")},
    {"SELECT Max(n, 9) AS v FROM nums", Dao, error(kSyntaxError)},
    {"SELECT Min(n, 0) AS v FROM nums", Ado, error(kSyntaxError)},
    {"SELECT Count(n, t) AS v FROM nums", Dao, error(kSyntaxError)},
    // Names Jet has and the translator does not, and SQLite's own: all refused.
    {"Now()", Dao, error(kSyntaxError)},
    {"Nz(Null, 0)", Dao, error(kSyntaxError)},
    {"InStr('abc', 'b')", Ado, error(kSyntaxError)},
    {"Left('abc', 1)", Dao, error(kSyntaxError)},
    {"Trim(' a ')", Dao, error(kSyntaxError)},
    {"printf('%d', 1)", Dao, error(kSyntaxError)},
    {"substr('abc', 1, 1)", Ado, error(kSyntaxError)},
    {"length('abc')", Dao, error(kSyntaxError)},
    {"typeof(1)", Ado, error(kSyntaxError)},
    {"random()", Dao, error(kSyntaxError)},
    {"load_extension('/tmp/x.so')", Dao, error(kSyntaxError)},
    {"load_extension('/tmp/x.so')", Ado, error(kSyntaxError)},
    {"jet_add(1, 2)", Dao, error(kSyntaxError)},
    {"'a' || 'b'", Dao, error(kSyntaxError)},
    {"'a' || 'b'", Ado, error(kSyntaxError)},
    {"1 Xor 0", Dao, error(kSyntaxError)},
    {"CAST(1 AS TEXT)", Dao, error(kSyntaxError)},
    {"x COLLATE BINARY", Dao, error(kSyntaxError)},
    {"SELECT CASE WHEN 1 THEN 2 END AS v FROM one", Dao, error(kSyntaxError)},
    // What the stored queries and search terms use.
    {"'Tokyo Station' Like 'to*'", Dao, number(-1)},
    {"'Tokyo Station' Like 'to%'", Ado, number(-1)},
    {"'Tokyo' Not Like '*y*'", Dao, number(0)},
    {"5 Between 1 And 10", Dao, number(-1)},
    {"5 Not Between 1 And 4", Ado, number(-1)},
    {"#3/5/1999 0:0:0#", Dao, number(36224)},
    {"#3/5/1999 12:00:00# + 1", Ado, number(36225.5)},
    {"True", Dao, number(-1)},
    {"x != 1", Dao, number(0)},
    {"SELECT Count(*) AS v FROM nums WHERE ((flag)=True)", Dao, number(2)},
    {"SELECT Count(*) AS v FROM nums WHERE flag = Yes AND n != 1", Dao, number(1)},
    {"SELECT Count(*) AS v FROM nums WHERE ((d) Between #3/5/1999 0:0:0# And #3/5/1999 23:59:59#)", Dao, number(2)},
    {"SELECT Count(*) AS v FROM nums WHERE (NOT ((d) Between #3/5/1999 0:0:0# And #3/5/1999 23:59:59#))", Dao,
     number(2)},
    {"SELECT Count(*) AS v FROM nums WHERE ((t) Like \"[a-b]*\") AND n Is Not Null", Dao, number(2)},
    {"SELECT Count(*) AS v FROM nums WHERE n In (1, 3, 7)", Ado, number(2)},
    {"SELECT Count(*) AS v FROM (SELECT DISTINCTROW one.x FROM one INNER JOIN nums ON nums.n >= one.x)", Dao,
     number(1)},
    {"SELECT TOP 1 n + 10 AS v FROM nums WHERE n Is Not Null ORDER BY n DESC", Dao, number(14)},
};

// The dialect is part of the message because some texts, such as 'a' || 'b', are listed once for
// each dialect.
std::string describe(const Case& c) {
    return std::string(c.jet) + (c.dialect == Dialect::Dao ? " (DAO)" : " (ADO)");
}

}  // namespace

// Runs the whole table against one database, which works because the cases only read. Each text is
// opened under its own dialect and leaves either a first value or an error number, and the switch
// compares that with the expectation.
TEST(JetMeaning, ValuesAndRefusalsOfJetTexts) {
    auto db = fixture();
    for (const auto& c : kCases) {
        db->setDialect(c.dialect);
        // Both are declared inside the loop so that no value or error of an earlier case can
        // satisfy a later one.
        Value got;
        int error = 0;
        // Opening, the end check and the read all sit inside the try, so an error counts whichever
        // of them raises it.
        try {
            auto rs = db->openRecordset(statementFor(c.jet), kOpenSnapshot);
            // A failed ASSERT returns from the test, so a case without a row also stops the cases
            // after it; the EXPECT checks below let the loop go on.
            ASSERT_FALSE(rs->eof()) << describe(c);
            got = rs->rawValue(0);
        } catch (const Error& e) {
            error = e.number();
        }
        switch (c.expected.kind) {
        // If nothing was thrown, error is still 0 and the comparison fails, so a text that is
        // wrongly accepted shows up here.
        case Expected::Refused: EXPECT_EQ(error, c.expected.error) << describe(c); break;
        case Expected::Null:
            // Without this check a statement that threw would be judged by a value that was never
            // read.
            EXPECT_EQ(error, 0) << describe(c);
            EXPECT_TRUE(got.isNull()) << describe(c) << " gave " << got.asText();
            break;
        case Expected::Text:
            EXPECT_EQ(error, 0) << describe(c);
            // The kind is checked as well as the text, so that 1 & 2 has to give the text "12" and
            // not the number 12.
            EXPECT_EQ(got.kind(), Value::Kind::Text) << describe(c);
            EXPECT_EQ(got.asText(), c.expected.text) << describe(c);
            break;
        case Expected::Number:
            EXPECT_EQ(error, 0) << describe(c);
            // Expected numbers are all kept as doubles, so 3 and 3.5 look alike in the table, and
            // either numeric kind is accepted before the values are compared.
            EXPECT_TRUE(got.kind() == Value::Kind::Integer || got.kind() == Value::Kind::Real)
                << describe(c) << " gave " << got.asText();
            EXPECT_DOUBLE_EQ(got.asReal(), c.expected.number) << describe(c);
            break;
        }
    }
}

// A refused name is refused wherever a text is taken, and nothing of the statement runs.
TEST(JetMeaning, UntranslatedNamesAreRefusedEverywhere) {
    auto db = fixture();
    // The list mixes Jet functions, SQLite functions and the || operator. In "Len(t) || 1" the
    // function is one the translator knows, so a single known name must not let the rest through.
    const char* refused[] = {"Date()",       "Now()",       "Format(n, '000')", "Round(n, 0)",
                             "Nz(n, 0)",     "printf('%d', n)", "substr(t, 1, 1)", "load_extension('x')",
                             "t || 'x'",     "Len(t) || 1"};
    const std::string listText = "SELECT * FROM nums ORDER BY n";
    // Gives setSql a query with a good text, which each refused change has to leave as it was.
    auto stored = db->createQueryDef("listed", listText);
    for (Dialect dialect : {Dialect::Dao, Dialect::Ado}) {
        db->setDialect(dialect);
        for (const std::string expr : refused) {
            // The parentheses keep the comparison outside the expression, so "t || 'x'" is tested
            // as (t || 'x') = 1.
            const std::string where = "(" + expr + ") = 1";
            EXPECT_EQ(errorOf([&] { db->openRecordset("SELECT n FROM nums WHERE " + where); }), kSyntaxError) << expr;
            EXPECT_EQ(errorOf([&] { db->openRecordset("SELECT " + expr + " AS v FROM nums"); }), kSyntaxError) << expr;
            // A query without a name has its text checked on creation, not first when it is
            // opened.
            EXPECT_EQ(errorOf([&] { db->createQueryDef({}, "SELECT n FROM nums WHERE " + where); }), kSyntaxError)
                << expr;
            EXPECT_EQ(errorOf([&] { stored->setSql("SELECT " + expr + " AS v FROM nums"); }), kSyntaxError) << expr;
            EXPECT_EQ(stored->sql(), listText) << expr;
            // These two would change rows if they ran, and the totals at the end of the test would
            // show it.
            EXPECT_EQ(errorOf([&] { db->execute("DELETE * FROM nums WHERE " + where, kFailOnError); }), kSyntaxError)
                << expr;
            EXPECT_EQ(errorOf([&] { db->execute("UPDATE nums SET n = 0 WHERE " + where, kFailOnError); }),
                      kSyntaxError)
                << expr;
            // The recordset itself opens from a valid text, so the error can only come from the
            // criteria given to findFirst.
            for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
                auto rs = db->openRecordset("SELECT n, t FROM nums ORDER BY n", type);
                EXPECT_EQ(errorOf([&] { rs->findFirst(where); }), kSyntaxError) << expr << " " << type;
            }
        }
    }
    // Looks the query up again through the database instead of asking the object that setSql was
    // called on.
    EXPECT_EQ(db->queryDef("listed")->sql(), listText);
    // The rows must be those of the fixture: 1 + 2 + 3 + 4 = 10 over five rows. A delete that ran
    // would lower the count, and an update to 0 would lower the sum.
    auto rs = db->openRecordset("SELECT Sum(n) AS total, Count(*) AS rows FROM nums", kOpenSnapshot);
    EXPECT_EQ(rs->rawValue(0).asInteger(), 10);
    EXPECT_EQ(rs->rawValue(1).asInteger(), 5);
}

// Find criteria take Jet's operators too, on copies and on live rows alike.
TEST(JetMeaning, FindCriteriaUseJetOperators) {
    auto db = fixture();
    for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
        auto rs = db->openRecordset("SELECT n, t FROM nums ORDER BY n", type);
        // & binds tighter than =, so this compares t & 'x' with 'cx', which fits the row with n =
        // 3. The Null row gives just 'x' and does not match.
        rs->findFirst("t & 'x' = 'cx'");
        ASSERT_FALSE(rs->noMatch()) << type;
        EXPECT_EQ(rs->value("n").lVal, 3) << type;
        // The numeric text is added as a number, so 2 + 1 = 3 picks n = 2. That row lies before
        // the current one, so the search has to start again from the first record.
        rs->findFirst("n + '1' = 3");
        ASSERT_FALSE(rs->noMatch()) << type;
        EXPECT_EQ(rs->value("t").toString(), "b") << type;
        rs->findFirst("n \\ 2 = 1 And n Mod 2 = 1");
        ASSERT_FALSE(rs->noMatch()) << type;
        EXPECT_EQ(rs->value("n").lVal, 3) << type;
        // Every operator here is known, so the text is not refused as syntax; it fails on the
        // data, because a letter such as 'a' cannot be added to 1.
        EXPECT_EQ(errorOf([&] { rs->findFirst("t + 1 = 2"); }), kTypeMismatch) << type;
    }
}
