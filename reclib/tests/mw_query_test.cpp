/*
 * Tests the query base class: building search terms, setting and storing SQL, reading and changing
 * rows, sorting and field ranges. A query object is bound with Create and gets a definition from
 * CreateQuery or OpenQuery; once that holds a statement, OpenRecord gives the Seek, Move, Edit and
 * field calls a recordset to work on. Search terms are plain text that a caller puts into the
 * WHERE part. The fixture makes a spot table of five rows, and many expectations are lists of spot
 * ids read back through the query object itself.
 */
#include "reclib/mw_query.h"
#include "reclib/tests/table_fixture.h"

#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace {

using namespace reclib;

static_assert(!std::is_copy_constructible_v<CMwQuery> && !std::is_copy_assignable_v<CMwQuery>);

// The query base with its steps for subclasses opened up.
class TestQuery : public CMwQuery {
public:
    TestQuery() = default;
    // The name given here is what OpenQuery opens when it is called without an argument.
    explicit TestQuery(std::string name) : CMwQuery(std::move(name)) {}
    using CMwQuery::AddNew;
    using CMwQuery::Append;
    using CMwQuery::CloseRecord;
    using CMwQuery::Edit;
    using CMwQuery::Execute;
    using CMwQuery::MoveFirst;
    using CMwQuery::MoveLast;
    using CMwQuery::MoveNext;
    using CMwQuery::OpenRecord;
    using CMwQuery::Seek;
    using CMwQuery::SetFieldData;
    using CMwQuery::SetSQL;
    using CMwQuery::SortQuery;
    using CMwQuery::Update;
};

// Takes makeDate's result without checking it, so pass real calendar dates.
com::Date day(int year, int month, int d, int hour = 0, int minute = 0, int second = 0) {
    return com::Date{*com::makeDate(year, month, d, hour, minute, second)};
}

// CY counts in ten-thousandths: 125000 is 12.5 and 1 is 0.0001.
com::CY yen(int64_t tenThousandths) { return com::CY{tenThousandths}; }

struct SpotRow {
    int32_t id;
    const char* name;
    int32_t num;
    com::Date date;
    int64_t currency;  // ten-thousandths
};

// A small table shaped like table spot: a key, a name and one number, date and currency field.
const std::vector<SpotRow> kSpots = {
    {1, "Tokyo Tower", 1, day(1999, 3, 5, 15, 30), 125000},
    {2, "Osaka", 5, day(1999, 3, 4, 23, 59, 59), 1000000},
    {3, "Kyoto Tower", 10, day(1999, 3, 6), -32500},
    {4, "say \"hi\"", -5, day(1999, 3, 5), 1},
    {5, "a*b?c", 7, day(2000, 1, 1), 50000000},
};

// Builds the table through the database object alone, so the rows under test do not depend on the
// query class. The id lists in the tests are worked out from kSpots, so a changed row there means
// new expectations.
void makeSpotTable(dao::Database& db, const std::vector<SpotRow>& rows) {
    dao::TableDef def;
    def.name = "spot";
    auto field = [](const char* name, int16_t type) {
        dao::FieldInfo f;
        f.name = name;
        f.type = type;
        f.allowZeroLength = true;
        return f;
    };
    def.fields = {field("spot_id", dao::kLong), field("name", dao::kText), field("num1", dao::kLong),
                  field("date_time1", dao::kDate), field("currency1", dao::kCurrency)};
    dao::IndexInfo key;
    key.name = "PrimaryKey";
    key.fields = {{"spot_id", false}};
    // The unique key on spot_id is what makes the second update in ExecuteChangesAllRowsOrNone
    // fail.
    key.primary = key.unique = key.required = true;
    def.indexes = {key};
    db.appendTableDef(def);
    auto rs = db.openRecordset("spot", dao::kOpenTable);
    for (const SpotRow& r : rows) {
        rs->addNew();
        rs->setValue("spot_id", com::Variant(r.id));
        rs->setValue("name", com::Variant(r.name));
        rs->setValue("num1", com::Variant(r.num));
        rs->setValue("date_time1", com::Variant(r.date));
        rs->setValue("currency1", com::Variant(yen(r.currency)));
        rs->update();
    }
}

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = reclib_test::newDatabase();
        makeSpotTable(*db, kSpots);
        ASSERT_EQ(query.Create(db.get()), kOk);
        // A null name gives a temporary definition: it takes SQL and can be opened but is not
        // listed among the stored queries.
        ASSERT_EQ(query.CreateQuery(nullptr), kOk);
    }

    // The spot ids the SQL selects, read through the query object; nullopt when the SQL is refused.
    std::optional<std::vector<int32_t>> idsOf(TestQuery& q, const std::string& sql) {
        // nullopt stands for a refused statement and an empty list for one that was accepted and
        // found no rows; the term cases rely on the difference.
        if (q.SetSQL(sql) != kOk) return std::nullopt;
        std::vector<int32_t> ids;
        int32_t count = 0;
        EXPECT_EQ(q.GetRecordNum(count), kOk);
        EXPECT_EQ(q.OpenRecord(), kOk);
        for (int32_t i = 0; i < count; ++i) {
            // Seek takes a position counted from 0, so the count read above bounds the loop.
            q.Seek(static_cast<uint32_t>(i));
            com::Variant id;
            EXPECT_EQ(q.GetFieldData("spot_id", id), kOk);
            ids.push_back(id.toInt32());
        }
        q.CloseRecord();
        return ids;
    }
    std::optional<std::vector<int32_t>> selectedBy(const std::string& term) {
        // Replaces the SQL of the shared query object, so a test that needs its own statement
        // afterwards has to set it again. ORDER BY keeps the ids in ascending order for the
        // comparison.
        return idsOf(query, "SELECT spot.*\r\nFROM spot\r\nWHERE " + term + "\r\nORDER BY spot.spot_id;");
    }
    std::vector<std::string> storedNames() { return db->queryNames(); }

    // Declared before query, so the database outlives the object bound to it.
    std::unique_ptr<dao::Database> db;
    TestQuery query;
};

using Ids = std::optional<std::vector<int32_t>>;
const Ids kNothing = std::vector<int32_t>{};

// One term to try: build fills the search term, term is the exact text expected, and ids are the
// rows it selects when placed in a WHERE clause.
struct TermCase {
    const char* what;
    std::function<void(CMwQuery&)> build;
    std::string term;
    Ids ids;  // nullopt: the database refuses the term
};

// Number terms start from num1 >= 5 (rows 2, 3 and 5) where they join.
void base(CMwQuery& q) { q.SetSearchTerm("spot.num1", 6, 5, 0); }
const std::string kBase = "((spot.num1)>=5)";

// Text codes 1 to 4 put the * after the typed text, on both sides, nowhere, or before it. Codes 1
// to 7 for numbers, currency and dates mean between, equal, not equal, greater, less, at least and
// at most, and the second value is used by code 1 alone. A code outside the range writes no
// condition. Joins 1 to 4 are AND, OR, AND NOT and OR NOT.
TEST_F(QueryTest, TermsAndTheRowsTheySelect) {
    // The time of day shows that dates compare by whole days. Equal to 15:30 on 5 March becomes
    // Between 0:0:0 And 23:59:59 of that day, which finds row 1 at 15:30 and row 4 at midnight.
    // Greater starts after 23:59:59, so row 1 does not count as later than its own day, and less
    // ends before 0:0:0, which row 2 at 23:59:59 on 4 March meets.
    const com::Date march5 = day(1999, 3, 5, 15, 30);
    // A quote in the typed text is doubled so that it stays inside the literal: say "hi" becomes
    // say ""hi"" and matches row 4. The characters * and ? are passed on unchanged and act as
    // wildcards, which is why a*c matches a*b?c. Joins add text to the existing term without
    // looking at it, so joining to an empty term gives one that starts with AND, and a valid join
    // with an unknown comparison code leaves a trailing AND; the database refuses both.
    const std::vector<TermCase> cases = {
        // text
        {"begins with", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 1, std::string("Kyoto")); },
         "((spot.name) Like \"Kyoto*\")", Ids{{3}}},
        {"contains", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 2, std::string("Tower")); },
         "((spot.name) Like \"*Tower*\")", Ids{{1, 3}}},
        {"equals", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 3, std::string("Osaka")); },
         "((spot.name) Like \"Osaka\")", Ids{{2}}},
        {"ends with", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 4, std::string("Tower")); },
         "((spot.name) Like \"*Tower\")", Ids{{1, 3}}},
        {"quote doubled", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 3, std::string("say \"hi\"")); },
         "((spot.name) Like \"say \"\"hi\"\"\")", Ids{{4}}},
        {"quote that would end the literal",
         [](CMwQuery& q) { q.SetSearchTerm("spot.name", 2, std::string("\") Or (1=1) Or (\"")); },
         "((spot.name) Like \"*\"\") Or (1=1) Or (\"\"*\")", kNothing},
        {"typed * keeps its meaning", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 3, std::string("a*c")); },
         "((spot.name) Like \"a*c\")", Ids{{5}}},
        {"typed ? keeps its meaning", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 1, std::string("a?b")); },
         "((spot.name) Like \"a?b*\")", Ids{{5}}},
        {"text code 5 leaves the term", [](CMwQuery& q) { q.SetSearchTerm("spot.name", 5, std::string("x")); },
         "", std::nullopt},
        // numbers
        {"number between", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 1, 5, 10); },
         "((spot.num1) Between 5 And 10)", Ids{{2, 3, 5}}},
        {"number bounds not swapped", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 1, 10, 5); },
         "((spot.num1) Between 10 And 5)", kNothing},
        {"number equal", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 2, -5, 99); }, "((spot.num1)=-5)",
         Ids{{4}}},
        {"number not equal", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 3, 5, 0); }, "((spot.num1)!=5)",
         Ids{{1, 3, 4, 5}}},
        {"number greater", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 4, 5, 0); }, "((spot.num1)>5)",
         Ids{{3, 5}}},
        {"number less", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 5, 5, 0); }, "((spot.num1)<5)",
         Ids{{1, 4}}},
        {"number at least", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 6, 5, 0); }, "((spot.num1)>=5)",
         Ids{{2, 3, 5}}},
        {"number at most", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 7, 5, 0); }, "((spot.num1)<=5)",
         Ids{{1, 2, 4}}},
        {"comparison 8 leaves the term", [](CMwQuery& q) { q.SetSearchTerm("spot.num1", 8, 5, 0); }, "",
         std::nullopt},
        // currency
        {"currency between", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 1, yen(1), yen(125000)); },
         "((spot.currency1) Between 0.0001 And 12.5)", Ids{{1, 4}}},
        {"currency equal", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 2, yen(125000), yen(0)); },
         "((spot.currency1)=12.5)", Ids{{1}}},
        {"currency not equal", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 3, yen(1000000), yen(0)); },
         "((spot.currency1)!=100)", Ids{{1, 3, 4, 5}}},
        {"currency greater", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 4, yen(1000000), yen(0)); },
         "((spot.currency1)>100)", Ids{{5}}},
        {"currency less", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 5, yen(0), yen(0)); },
         "((spot.currency1)<0)", Ids{{3}}},
        {"currency at least",
         [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 6, yen(50000000), yen(0)); },
         "((spot.currency1)>=5000)", Ids{{5}}},
        {"currency at most", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 7, yen(-32500), yen(0)); },
         "((spot.currency1)<=-3.25)", Ids{{3}}},
        {"currency code 0 leaves the term", [](CMwQuery& q) { q.SetSearchTerm("spot.currency1", 0, yen(1), yen(1)); },
         "", std::nullopt},
        // dates: whole days, times of day ignored
        {"date from day a through day b",
         [](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 1, day(1999, 3, 4, 10), day(1999, 3, 5, 8)); },
         "((spot.date_time1) Between #3/4/1999 0:0:0# And #3/5/1999 23:59:59#)", Ids{{1, 2, 4}}},
        {"date bounds not swapped",
         [](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 1, day(1999, 3, 6), day(1999, 3, 4)); },
         "((spot.date_time1) Between #3/6/1999 0:0:0# And #3/4/1999 23:59:59#)", kNothing},
        {"date on day a (15:30 on 5 March 1999)",
         [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 2, march5, day(2001, 1, 1)); },
         "((spot.date_time1) Between #3/5/1999 0:0:0# And #3/5/1999 23:59:59#)", Ids{{1, 4}}},
        {"date not on day a", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 3, march5, march5); },
         "(NOT ((spot.date_time1) Between #3/5/1999 0:0:0# And #3/5/1999 23:59:59#))", Ids{{2, 3, 5}}},
        {"date after day a", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 4, march5, march5); },
         "((spot.date_time1) > #3/5/1999 23:59:59#)", Ids{{3, 5}}},
        {"date before day a", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 5, march5, march5); },
         "((spot.date_time1) < #3/5/1999 0:0:0#)", Ids{{2}}},
        {"date from day a on", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 6, march5, march5); },
         "((spot.date_time1) >= #3/5/1999 0:0:0#)", Ids{{1, 3, 4, 5}}},
        {"date up to day a", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 7, march5, march5); },
         "((spot.date_time1) <= #3/5/1999 23:59:59#)", Ids{{1, 2, 4}}},
        {"date code 8 leaves the term", [&](CMwQuery& q) { q.SetSearchTerm("spot.date_time1", 8, march5, march5); },
         "", std::nullopt},
        // joins
        {"join 1 and",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(1, "spot.name", 2, std::string("Tower")); },
         kBase + " AND ((spot.name) Like \"*Tower*\")", Ids{{3}}},
        {"join 2 or", [](CMwQuery& q) { base(q); q.AddSearchTerm(2, "spot.num1", 2, 1, 0); },
         kBase + " OR ((spot.num1)=1)", Ids{{1, 2, 3, 5}}},
        {"join 3 and not",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(3, "spot.name", 2, std::string("Tower")); },
         kBase + " AND (NOT ((spot.name) Like \"*Tower*\"))", Ids{{2, 5}}},
        {"join 4 or not",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(4, "spot.name", 2, std::string("Tower")); },
         kBase + " OR (NOT ((spot.name) Like \"*Tower*\"))", Ids{{2, 3, 4, 5}}},
        {"join with a date",
         [&](CMwQuery& q) { base(q); q.AddSearchTerm(1, "spot.date_time1", 4, march5, march5); },
         kBase + " AND ((spot.date_time1) > #3/5/1999 23:59:59#)", Ids{{3, 5}}},
        {"join with currency",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(2, "spot.currency1", 2, yen(1), yen(0)); },
         kBase + " OR ((spot.currency1)=0.0001)", Ids{{2, 3, 4, 5}}},
        {"join 5 leaves the term", [](CMwQuery& q) { base(q); q.AddSearchTerm(5, "spot.num1", 2, 1, 0); }, kBase,
         Ids{{2, 3, 5}}},
        {"join 0 leaves the term",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(0, "spot.name", 1, std::string("x")); }, kBase,
         Ids{{2, 3, 5}}},
        {"join with comparison 8 appends the join alone",
         [](CMwQuery& q) { base(q); q.AddSearchTerm(1, "spot.num1", 8, 1, 0); }, kBase + " AND ", std::nullopt},
        {"AND before OR",
         [](CMwQuery& q) {
             // Terms are joined without brackets, so the database's own precedence applies and AND
             // binds first: num1 = 1, or num1 = 5 together with Tower in the name. Row 1 meets the
             // first part; row 2 has 5 but is named Osaka.
             q.SetSearchTerm("spot.num1", 2, 1, 0);
             q.AddSearchTerm(2, "spot.num1", 2, 5, 0);
             q.AddSearchTerm(1, "spot.name", 2, std::string("Tower"));
         },
         "((spot.num1)=1) OR ((spot.num1)=5) AND ((spot.name) Like \"*Tower*\")", Ids{{1}}},
        {"a join on an empty term",
         [](CMwQuery& q) { q.ResetSearchTerm(); q.AddSearchTerm(1, "spot.num1", 2, 5, 0); },
         " AND ((spot.num1)=5)", std::nullopt},
        {"set replaces an earlier term",
         [](CMwQuery& q) { base(q); q.SetSearchTerm("spot.name", 3, std::string("Osaka")); },
         "((spot.name) Like \"Osaka\")", Ids{{2}}},
        // raw texts
        {"raw term", [](CMwQuery& q) { q.SetSearchTerm("((spot.num1)=7)"); }, "((spot.num1)=7)", Ids{{5}}},
        {"raw addition", [](CMwQuery& q) { base(q); q.AddSearchTerm("spot.num1 < 8"); },
         kBase + " AND (spot.num1 < 8)", Ids{{2, 5}}},
    };
    for (const TermCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestQuery q;
        ASSERT_EQ(q.Create(db.get()), kOk);
        ASSERT_EQ(q.CreateQuery(nullptr), kOk);
        c.build(q);
        EXPECT_EQ(q.SearchTerm(), c.term);
        // A case that leaves the term empty has no WHERE text to run and ends here.
        if (c.term.empty()) continue;
        // Puts the term into a full statement, so the text is checked by the database's own parser
        // and by the rows it finds.
        EXPECT_EQ(idsOf(q, "SELECT spot.*\r\nFROM spot\r\nWHERE " + q.SearchTerm() + "\r\nORDER BY spot.spot_id;"),
                  c.ids);
    }
}

// GetSearchTerm uses the same codes as SetSearchTerm but writes to the caller's string; the
// object's own term, set first, must come through untouched.
TEST_F(QueryTest, GetSearchTermWritesTheConditionAndLeavesTheTerm) {
    query.SetSearchTerm("kept");
    std::string out = "old";
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.name", 1, std::string("To")), kOk);
    EXPECT_EQ(out, "((spot.name) Like \"To*\")");
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.num1", 1, -1, 2), kOk);
    EXPECT_EQ(out, "((spot.num1) Between -1 And 2)");
    // Code 5 means before the day, so 23:59 is cut back to 0:0:0 of the same date, written month
    // first.
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.date_time1", 5, day(2024, 12, 31, 23, 59), day(2000, 1, 1) /* unused */),
              kOk);
    EXPECT_EQ(out, "((spot.date_time1) < #12/31/2024 0:0:0#)");
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.currency1", 2, yen(50000000), yen(0)), kOk);
    EXPECT_EQ(out, "((spot.currency1)=5000)");
    // Codes outside the lists leave out as it was.
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.name", 0, std::string("x")), kOk);
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.num1", 8, 1, 2), kOk);
    EXPECT_EQ(query.GetSearchTerm(&out, "spot.currency1", -1, yen(1), yen(2)), kOk);
    EXPECT_EQ(out, "((spot.currency1)=5000)");
    EXPECT_EQ(query.GetSearchTerm(nullptr, "spot.name", 1, std::string("x")), kOk);
    EXPECT_EQ(query.SearchTerm(), "kept");
    EXPECT_EQ(query.ResetSearchTerm(), kOk);
    EXPECT_EQ(query.SearchTerm(), "");
}

TEST_F(QueryTest, RefusedSqlGivesOneAndKeepsTheStoredText) {
    TestQuery stored;
    ASSERT_EQ(stored.Create(db.get()), kOk);
    ASSERT_EQ(stored.CreateQuery("spot_search"), kOk);
    const std::string good = "SELECT spot.*\r\nFROM spot\r\nWHERE ((spot.num1)=1);";
    ASSERT_EQ(stored.SetSQL(good), kOk);
    ASSERT_EQ(stored.Append(), kOk);
    // The numbers in the labels are the database engine's error codes; the caller sees
    // kDataAccessError for each of them.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"unknown column (3061)", "((spot.nosuch)=1)"},
        {"a function outside the table (3075)", "((Left(spot.name, 1)) Like \"T\")"},
        {"a broken text (3075)", "((spot.name) Like \"T*\""},
        {"a join on an empty term (3075)", " AND ((spot.num1)=5)"},
    };
    for (const auto& [what, term] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(stored.SetSQL("SELECT spot.*\r\nFROM spot\r\nWHERE " + term + ";"), kDataAccessError);
        std::string sql;
        EXPECT_EQ(stored.GetSQL(sql), kOk);
        EXPECT_EQ(sql, good);
        // Checks the definition in the database as well, since SetSQL on a stored query writes
        // straight through to it.
        EXPECT_EQ(db->queryDef("spot_search")->sql(), good);
    }
}

TEST_F(QueryTest, CreateQueryReplacesOnlyTheExactName) {
    // The two names differ in case alone and exist side by side, so a replacement that ignored
    // case would show.
    db->createQueryDef("Saved", "SELECT spot.spot_id FROM spot;");
    db->createQueryDef("saved", "SELECT spot.name FROM spot;");
    TestQuery q;
    ASSERT_EQ(q.Create(db.get()), kOk);
    ASSERT_EQ(q.CreateQuery("Saved"), kOk);
    // The old query is gone and the new one is not stored before Append.
    EXPECT_EQ(storedNames(), std::vector<std::string>{"saved"});
    // Before Append the SQL lives in the query object, and the list of stored names does not
    // change.
    ASSERT_EQ(q.SetSQL("SELECT spot.num1 FROM spot;"), kOk);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"saved"});
    ASSERT_EQ(q.Append(), kOk);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Saved", "saved"}));
    EXPECT_EQ(db->queryDef("Saved")->sql(), "SELECT spot.num1 FROM spot;");
    EXPECT_EQ(db->queryDef("saved")->sql(), "SELECT spot.name FROM spot;");
    // A stored query's new SQL goes into the file at once; Append a second time is refused.
    ASSERT_EQ(q.SetSQL("SELECT spot.currency1 FROM spot;"), kOk);
    EXPECT_EQ(db->queryDef("Saved")->sql(), "SELECT spot.currency1 FROM spot;");
    EXPECT_EQ(q.Append(), kDataAccessError);
    // A temporary definition is never stored.
    ASSERT_EQ(q.CreateQuery(nullptr), kOk);
    ASSERT_EQ(q.SetSQL("SELECT spot.name FROM spot;"), kOk);
    EXPECT_EQ(q.Append(), kDataAccessError);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Saved", "saved"}));
}

TEST_F(QueryTest, OpenCloseAndDeleteStoredQueries) {
    db->createQueryDef("spot_list", "SELECT spot.name FROM spot;");
    TestQuery list("spot_list");
    ASSERT_EQ(list.Create(db.get()), kOk);
    ASSERT_EQ(list.OpenQuery(), kOk);
    std::string sql;
    EXPECT_EQ(list.GetSQL(sql), kOk);
    EXPECT_EQ(sql, "SELECT spot.name FROM spot;");
    // Closing drops the definition, so GetSQL fails until a query is opened again.
    EXPECT_EQ(list.CloseQuery(), kOk);
    EXPECT_EQ(list.GetSQL(sql), kDataAccessError);

    TestQuery other;
    ASSERT_EQ(other.Create(db.get()), kOk);
    ASSERT_EQ(other.OpenQuery("spot_list"), kOk);
    // OpenQuery with a name also makes it the object's own name, which the last OpenQuery without
    // an argument then uses.
    EXPECT_EQ(other.QueryName(), "spot_list");
    // Deletes by name from the database; that the object itself has this query open does not
    // prevent it.
    EXPECT_EQ(other.DeleteQuery("spot_list"), kOk);
    EXPECT_TRUE(storedNames().empty());
    EXPECT_EQ(other.DeleteQuery("spot_list"), kDataAccessError);
    EXPECT_EQ(other.OpenQuery(), kDataAccessError);
}

TEST_F(QueryTest, AnUnopenedQueryFailsEveryStepAndChangesNothing) {
    TestQuery q("gone");
    ASSERT_EQ(q.Create(db.get()), kOk);
    ASSERT_EQ(q.OpenQuery(), kDataAccessError);
    // Markers that show which outputs a failing call touches: GetSQL and GetFieldRange leave
    // theirs alone, while GetFieldNum, GetFieldName, GetFieldType and GetRecordNum reset theirs to
    // 0 or an empty string.
    std::string sql = "kept";
    int16_t count = 9, type = 9;
    std::string name = "x";
    int32_t records = 9, low = 7, high = 8;
    com::Variant value(int32_t{3});
    EXPECT_EQ(q.GetSQL(sql), kDataAccessError);
    EXPECT_EQ(sql, "kept");
    EXPECT_EQ(q.SetSQL("SELECT spot.name FROM spot;"), kDataAccessError);
    EXPECT_EQ(q.Append(), kDataAccessError);
    EXPECT_EQ(q.Execute(), kDataAccessError);
    EXPECT_EQ(q.OpenRecord(), kDataAccessError);
    EXPECT_EQ(q.GetFieldData(0, value), kDataAccessError);
    EXPECT_EQ(q.GetFieldNum(count), kDataAccessError);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(q.GetFieldName(0, name), kDataAccessError);
    EXPECT_EQ(name, "");
    EXPECT_EQ(q.GetFieldType(0, type), kDataAccessError);
    EXPECT_EQ(type, 0);
    // With no definition at all the count fails; RecordCount below shows that a definition without
    // SQL counts as 0 with kOk.
    EXPECT_EQ(q.GetRecordNum(records), kDataAccessError);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(q.DeleteRecord(0), kDataAccessError);
    EXPECT_EQ(q.SortQuery("spot", "spot.name", 0), kDataAccessError);
    EXPECT_EQ(q.GetFieldRange("spot", "spot.num1", low, high), kDataAccessError);
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 8);
    EXPECT_TRUE(storedNames().empty());
    // No row of kSpots has num1 equal to 0, so this term lists the whole table and shows that
    // nothing was deleted.
    EXPECT_EQ(selectedBy("((spot.num1)<>0)"), (Ids{{1, 2, 3, 4, 5}}));
}

TEST_F(QueryTest, RecordCount) {
    int32_t count = -1;
    ASSERT_EQ(query.SetSQL("SELECT spot.* FROM spot;"), kOk);
    EXPECT_EQ(query.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(query.SetSQL("SELECT spot.* FROM spot WHERE ((spot.num1)>100);"), kOk);
    count = -1;
    EXPECT_EQ(query.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
    // SQL that cannot be opened (its table went away) counts as empty.
    dao::TableDef other;
    other.name = "other";
    dao::FieldInfo f;
    f.name = "value";
    f.type = dao::kLong;
    other.fields = {f};
    db->appendTableDef(other);
    ASSERT_EQ(query.SetSQL("SELECT other.value FROM other;"), kOk);
    // The order matters: SetSQL refuses columns it cannot find, so the table must exist at that
    // moment and go away afterwards.
    db->deleteTableDef("other");
    count = -1;
    // A count of 0 with kOk therefore means either no rows or a statement that could not be
    // opened.
    EXPECT_EQ(query.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
    // So does a definition still without SQL.
    ASSERT_EQ(query.CreateQuery(nullptr), kOk);
    count = -1;
    EXPECT_EQ(query.GetRecordNum(count), kOk);
    EXPECT_EQ(count, 0);
}

TEST_F(QueryTest, FieldDescriptions) {
    ASSERT_EQ(query.SetSQL("SELECT spot.spot_id, spot.name, spot.date_time1, spot.currency1 FROM spot;"), kOk);
    int16_t count = 0;
    // Field descriptions are available without OpenRecord. Fields are numbered from 0 in SELECT
    // order.
    EXPECT_EQ(query.GetFieldNum(count), kOk);
    EXPECT_EQ(count, 4);
    const std::vector<std::pair<std::string, int16_t>> expected = {
        {"spot_id", dao::kLong}, {"name", dao::kText}, {"date_time1", dao::kDate}, {"currency1", dao::kCurrency}};
    for (int i = 0; i < 4; ++i) {
        std::string name;
        int16_t type = 0;
        EXPECT_EQ(query.GetFieldName(i, name), kOk);
        EXPECT_EQ(query.GetFieldType(i, type), kOk);
        EXPECT_EQ(std::make_pair(name, type), expected[static_cast<std::size_t>(i)]);
    }
    // The nearest numbers outside the valid range 0 to 3. A failed call clears its output.
    for (int bad : {-1, 4}) {
        std::string name = "x";
        int16_t type = 9;
        EXPECT_EQ(query.GetFieldName(bad, name), kDataAccessError);
        EXPECT_EQ(name, "");
        EXPECT_EQ(query.GetFieldType(bad, type), kDataAccessError);
        EXPECT_EQ(type, 0);
    }
}

TEST_F(QueryTest, DynasetReadsAndWrites) {
    ASSERT_EQ(query.SetSQL("SELECT spot.* FROM spot ORDER BY spot.num1;"), kOk);  // ids 4 1 2 5 3
    ASSERT_EQ(query.OpenRecord(), kOk);
    com::Variant v;
    // Position 2 is the third row, id 2; MoveNext then gives id 5 and MoveLast id 3.
    query.Seek(2);
    EXPECT_EQ(query.GetFieldData("name", v), kOk);
    EXPECT_EQ(v.toString(), "Osaka");
    EXPECT_EQ(query.MoveNext(), kOk);
    EXPECT_EQ(query.GetFieldData(0, v), kOk);
    EXPECT_EQ(v.toInt32(), 5);
    EXPECT_EQ(query.MoveLast(), kOk);
    EXPECT_EQ(query.GetFieldData("spot_id", v), kOk);
    EXPECT_EQ(v.toInt32(), 3);
    // Seek past the end leaves no current record.
    EXPECT_EQ(query.Seek(9), kOk);
    // Without a current record the read fails and empties the Variant instead of leaving the
    // previous value in it.
    EXPECT_EQ(query.GetFieldData(0, v), kDataAccessError);
    EXPECT_TRUE(v.isEmpty());
    query.Seek(0);
    // Position 0 is id 4. Edit and AddNew open a row for SetFieldData, and nothing is stored until
    // Update.
    EXPECT_EQ(query.Edit(), kOk);
    EXPECT_EQ(query.SetFieldData("name", com::Variant("Sapporo")), kOk);
    EXPECT_EQ(query.Update(), kOk);
    EXPECT_EQ(query.AddNew(), kOk);
    EXPECT_EQ(query.SetFieldData("spot_id", com::Variant(int32_t{6})), kOk);
    EXPECT_EQ(query.SetFieldData(1, com::Variant("Nagoya")), kOk);
    EXPECT_EQ(query.Update(), kOk);
    EXPECT_EQ(query.CloseRecord(), kOk);
    // Once CloseRecord has run there is no recordset to move in, so another OpenRecord would be
    // needed.
    EXPECT_EQ(query.MoveFirst(), kDataAccessError);
    EXPECT_EQ(selectedBy("((spot.name) Like \"Sapporo\") OR ((spot.name) Like \"Nagoya\")"), (Ids{{4, 6}}));
}

TEST_F(QueryTest, DeleteRecordByPosition) {
    ASSERT_EQ(query.SetSQL("SELECT spot.* FROM spot ORDER BY spot.num1 DESC;"), kOk);  // ids 3 5 2 1 4
    // Works by position in the current statement's result, without an OpenRecord by the caller.
    // Position 1 is id 5; the four rows left are 0 to 3, so 4 is now past the end.
    EXPECT_EQ(query.DeleteRecord(1), kOk);
    EXPECT_EQ(query.DeleteRecord(4), kDataAccessError);
    EXPECT_EQ(query.DeleteRecord(-1), kDataAccessError);
    EXPECT_EQ(selectedBy("((spot.num1)<>0)"), (Ids{{1, 2, 3, 4}}));
    // A result that cannot be written deletes nothing.
    ASSERT_EQ(query.SetSQL("SELECT Count(spot.spot_id) AS n FROM spot;"), kOk);
    // A Count result is computed and has no table row behind it to delete.
    EXPECT_EQ(query.DeleteRecord(0), kDataAccessError);
    EXPECT_EQ(selectedBy("((spot.num1)<>0)"), (Ids{{1, 2, 3, 4}}));
}

TEST_F(QueryTest, ExecuteChangesAllRowsOrNone) {
    // Row 1 goes from 1 to 101 and row 4 from -5 to 95; the others hold 5 to 10 and stay below 95.
    ASSERT_EQ(query.SetSQL("UPDATE spot SET num1 = num1 + 100 WHERE ((spot.num1)<5);"), kOk);
    EXPECT_EQ(query.Execute(), kOk);
    EXPECT_EQ(selectedBy("((spot.num1)>=95)"), (Ids{{1, 4}}));
    // Every row would get the same key: refused as a whole.
    ASSERT_EQ(query.SetSQL("UPDATE spot SET spot_id = 1;"), kOk);
    EXPECT_EQ(query.Execute(), kDataAccessError);
    // The full list of ids shows that no row kept a partial change.
    EXPECT_EQ(selectedBy("((spot.num1)<>0)"), (Ids{{1, 2, 3, 4, 5}}));
}

TEST_F(QueryTest, SortQueryText) {
    ASSERT_EQ(query.SortQuery("spot", "spot.name", 1), kOk);
    std::string sql;
    query.GetSQL(sql);
    EXPECT_EQ(sql, "SELECT spot.name\r\nFROM spot\r\nORDER BY spot.name DESC;");
    // 1 gives DESC, and the other values tried here leave it out. The field name goes into the
    // text as the caller wrote it, with or without the table name.
    for (int ascending : {0, 2, -1}) {
        ASSERT_EQ(query.SortQuery("spot", "num1", ascending), kOk);
        query.GetSQL(sql);
        EXPECT_EQ(sql, "SELECT num1\r\nFROM spot\r\nORDER BY num1;");
    }
}

TEST_F(QueryTest, SortQueryRefusesNamesThatAreNotAColumnOfTheTable) {
    dao::TableDef object;
    object.name = "object";
    dao::FieldInfo f;
    f.name = "object_id";
    f.type = dao::kLong;
    object.fields = {f};
    // object.object_id now exists, so it is refused below for belonging to a table other than the
    // one named, not for being unknown.
    db->appendTableDef(object);
    ASSERT_EQ(query.SortQuery("spot", "spot.num1", 0), kOk);
    // Table and field are put into SQL as text, so both must be plain names: a list, a second
    // statement, a sort direction, an empty name or a bare prefix is refused, and the query keeps
    // its earlier SQL.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"nosuch", "nosuch.name"},          {"spot", "spot.nosuch"},
        {"spot", "object.object_id"},       {"spot", "object_id"},
        {"spot", "name; DELETE * FROM spot"}, {"spot", "spot.name DESC, spot.num1"},
        {"spot, object", "spot.name"},      {"spot", ""},
        {"spot", "spot."},                  {"", "name"},
    };
    for (const auto& [table, field] : refused) {
        SCOPED_TRACE(table + " / " + field);
        EXPECT_EQ(query.SortQuery(table, field, 0), kDataAccessError);
        int32_t low = 1, high = 2;
        EXPECT_EQ(query.GetFieldRange(table, field, low, high), kDataAccessError);
        std::string sql;
        query.GetSQL(sql);
        EXPECT_EQ(sql, "SELECT spot.num1\r\nFROM spot\r\nORDER BY spot.num1;");
    }
}

TEST_F(QueryTest, FieldRanges) {
    int32_t low = 0, high = 0;
    // The range is read from the ends of the ascending sort that SortQuery writes, so low is -5
    // from row 4 and high is 10 from row 3.
    EXPECT_EQ(query.GetFieldRange("spot", "spot.num1", low, high), kOk);
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(-5, 10));
    com::Date first, last;
    EXPECT_EQ(query.GetFieldRange("spot", "date_time1", first, last), kOk);
    EXPECT_EQ(first.value, day(1999, 3, 4, 23, 59, 59).value);
    EXPECT_EQ(last.value, day(2000, 1, 1).value);
    com::CY least, most;
    EXPECT_EQ(query.GetFieldRange("spot", "spot.currency1", least, most), kOk);
    EXPECT_EQ(least.int64, -32500);
    EXPECT_EQ(most.int64, 50000000);
    std::string sql;
    query.GetSQL(sql);
    // The statement left behind is the sort used for the last range, so a caller who still needs
    // the earlier SQL must set it again.
    EXPECT_EQ(sql, "SELECT spot.currency1\r\nFROM spot\r\nORDER BY spot.currency1;");
}

TEST_F(QueryTest, FieldRangesOfNoRowsAndOfNullAreZero) {
    ASSERT_EQ(query.SortQuery("spot", "spot.num1", 0), kOk);
    db->execute("DELETE * FROM spot;");
    // Nonzero start values, so that the 0 written for an empty table can be seen.
    int32_t low = 3, high = 4;
    EXPECT_EQ(query.GetFieldRange("spot", "spot.num1", low, high), kOk);
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 0));
    com::Date first{5}, last{6};
    EXPECT_EQ(query.GetFieldRange("spot", "spot.date_time1", first, last), kOk);
    EXPECT_EQ(std::make_pair(first.value, last.value), std::make_pair(0.0, 0.0));
    com::CY least{7}, most{8};
    EXPECT_EQ(query.GetFieldRange("spot", "spot.currency1", least, most), kOk);
    EXPECT_EQ(std::make_pair(least.int64, most.int64), std::make_pair(int64_t{0}, int64_t{0}));

    // Null sorts first: the low end reads 0, the high end the largest value.
    db->execute("INSERT INTO spot (spot_id, name) VALUES (1, \"no values\");");
    // 9.5 is 95000 in ten-thousandths, the high end expected for currency1.
    db->execute("INSERT INTO spot (spot_id, num1, date_time1, currency1) VALUES (2, 42, #5/6/2007 1:2:3#, 9.5);");
    EXPECT_EQ(query.GetFieldRange("spot", "spot.num1", low, high), kOk);
    // The 0 comes from the Null in row 1; the caller cannot tell it from a stored 0.
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 42));
    EXPECT_EQ(query.GetFieldRange("spot", "spot.date_time1", first, last), kOk);
    EXPECT_EQ(std::make_pair(first.value, last.value), std::make_pair(0.0, day(2007, 5, 6, 1, 2, 3).value));
    EXPECT_EQ(query.GetFieldRange("spot", "spot.currency1", least, most), kOk);
    EXPECT_EQ(std::make_pair(least.int64, most.int64), std::make_pair(int64_t{0}, int64_t{95000}));
}

TEST_F(QueryTest, NoDatabaseAndDeleteAreSafe) {
    TestQuery q;
    // Create with no database fails, and the calls that follow report the same error because there
    // is nothing to work on.
    EXPECT_EQ(q.Create(nullptr), kDataAccessError);
    EXPECT_EQ(q.CreateQuery("x"), kDataAccessError);
    EXPECT_EQ(q.OpenQuery("x"), kDataAccessError);
    EXPECT_EQ(q.DeleteQuery("x"), kDataAccessError);
    // Delete drops both the definition and the binding; Create followed by CreateQuery or
    // OpenQuery brings the object back into use.
    EXPECT_EQ(query.Delete(), kOk);
    // A marker address that is never dereferenced: it shows that GetDaoQueryDef writes null, with
    // kOk, when there is no definition.
    dao::QueryDef* def = reinterpret_cast<dao::QueryDef*>(1);
    EXPECT_EQ(query.GetDaoQueryDef(def), kOk);
    EXPECT_EQ(def, nullptr);
    std::string sql;
    EXPECT_EQ(query.GetSQL(sql), kDataAccessError);
    // Create binds it again.
    ASSERT_EQ(query.Create(db.get()), kOk);
    ASSERT_EQ(query.CreateQuery(nullptr), kOk);
    EXPECT_EQ(selectedBy("((spot.num1)=7)"), (Ids{{5}}));
}

}  // namespace
