// The spot, object and user queries: the SQL each operation writes, and the same operations run on a
// small database of spots of three kinds and of drawing objects, checked by the rows they return.
#include "reclib/attrib_table.h"
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/object_query.h"
#include "reclib/object_table.h"
#include "reclib/spot_query.h"
#include "reclib/spot_table.h"
#include "reclib/tests/table_fixture.h"
#include "reclib/user_query.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace reclib;
namespace spot = chartview::spot;

// The four constants are the fixed head of the SQL that the expectations below are built from, so
// a change of wording or line break in the library's head is made here once. The CR LF at each end
// counts in the length tests: S is 15 bytes and F is 66, OS is 17 and OF is 13.
const std::string S = "SELECT spot.*\r\n";
const std::string F = "FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id\r\n";
const std::string OS = "SELECT object.*\r\n";
const std::string OF = "FROM object\r\n";

// The result of makeDate is dereferenced without a check, so pass only dates that exist. The value
// has midnight as its time, which lets the tests compare dates with exact equality.
com::DATE queryDate(int y, int m, int d) { return *com::makeDate(y, m, d, 0, 0, 0); }

// Wraps the values in an array of 32-bit integers, the element type the area, kind list and
// drawing calls accept. An empty vector is a meaningful argument too: for the conversion query it
// stands for no kinds at all, not for no limit.
com::Variant queryInt32s(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Makes an array whose element type is deliberately not the 32-bit one. The tests use it to show
// that the type is checked as well as the number of elements: an area of this type is ignored by
// the spot search, and a kind list of this type is refused by the conversion query.
com::Variant int16s(const std::vector<int16_t>& values) {
    com::SafeArray a(com::VT_I2, static_cast<uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) a.set(static_cast<int32_t>(i), com::Variant(values[i]));
    return com::Variant(std::move(a));
}

// An array of booleans holding the raw 16-bit values given (the record controls write 1, a
// VARIANT_TRUE is -1).
com::Variant bools(const std::vector<int16_t>& raw) {
    // The raw values are copied straight into the array's storage, so a 1 stays a 1 and isn't
    // turned into the usual -1. A VT_BOOL element is 16 bits wide, which is why an int16_t vector
    // of the same length fits exactly. An empty vector skips the copy, as there is nothing to
    // write.
    com::SafeArray a(com::VT_BOOL, static_cast<uint32_t>(raw.size()));
    com::Variant v(std::move(a));
    if (!raw.empty()) std::memcpy(v.parray->pvData, raw.data(), raw.size() * sizeof(int16_t));
    return v;
}

// 47 prefecture flags with the given codes set to value.
com::Variant prefectures(const std::vector<int>& codes, int16_t value = 1) {
    // Flags are stored by code minus one, so code 13 sets element 12 and code 47 sets element 46.
    // Codes must lie in 1 to 47, because 0 would wrap round to a huge index when cast. The order
    // in which codes are given is lost, which matters for the order of conditions in the SQL.
    std::vector<int16_t> raw(47, 0);
    for (int c : codes) raw[static_cast<std::size_t>(c - 1)] = value;
    return bools(raw);
}

// Gives 47 equal flags. With 0 no prefecture is chosen and with 1 or -1 all are, and the search
// tests expect the same SQL in each case, one without a condition on pref_code.
com::Variant allPrefectures(int16_t value) { return bools(std::vector<int16_t>(47, value)); }

// One row to insert into table spot. Its dates aren't listed, since SetUp derives them from the
// id: spot 4 is created on 4 January 2020 and updated on 4 February 2021. Ids must therefore stay
// valid days of those months.
struct QuerySpotRow {
    int32_t id;
    const char* name;
    int32_t kind;
    int32_t pref;
    int32_t longitude;
    int32_t latitude;
};

// Kinds 1 and 2 are search targets (select_flag set), kind 3 is not.
const std::vector<QuerySpotRow> kQuerySpots = {
    {1, "Asakusa", 1, 13, 100, 200}, {2, "Umeda", 2, 27, 300, 100}, {3, "Tenjin", 3, 40, 500, 50},
    {4, "Akiba", 2, 13, 150, 180},   {5, "Namba", 1, 27, 320, 90},  {6, "Hakata", 3, 13, 120, 190},
};

// Builds a fresh database for each test with three kinds, six spots, no drawing objects and the
// eight stored queries in their first state. Spots and objects share one link table and one link
// query. Tests may change rows and stored queries freely, as googletest constructs a new fixture
// for the next test.
class RecordQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        com::CLSID clsid;
        // Drawing objects are created by this ProgID in addObject, and the queries return such
        // objects as well. A fatal failure in SetUp makes googletest skip the test body, so a
        // missing registration shows up as this one message and not as a series of unrelated
        // failures.
        ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid)))
            << "the map display module is not registered in the test's data root";
        db = reclib_test::newDatabase();
        // This is a reference to the kind table held inside spots, not a separate table. The same
        // object is handed to the spot queries further down, so they and spots work with the same
        // kinds and icons.
        CAttribTable& kinds = spots.GetAttribTable();
        kinds.GetIconTable().Create(db.get());
        ASSERT_EQ(kinds.GetIconTable().CreateTable(), kOk);
        kinds.Create(db.get());
        ASSERT_EQ(kinds.CreateTable(), kOk);
        // Only kinds 2 and 3 are added by hand, because kind 1 is already there once the table has
        // been created. The last call addresses a kind by position, with uint32_t{0} fixing the
        // argument's type, and turns on the select flag of that first kind.
        ASSERT_EQ(kinds.CreateAttrib(2, "Shops", "", 1, 0), kOk);
        ASSERT_EQ(kinds.CreateAttrib(3, "Hidden", "", 0, 0), kOk);
        ASSERT_EQ(kinds.SetAttribSelectFlag(uint32_t{0}, 1), kOk);
        // The link table and link query are attached to the database and created before spots and
        // objects are pointed at them. Both receive plain addresses of fixture members, so they
        // share these objects and don't own them.
        links.Create(db.get());
        ASSERT_EQ(links.CreateTable(), kOk);
        linkQuery.Create(db.get());
        ASSERT_EQ(linkQuery.CreateQuery(), kOk);
        spots.Create(db.get());
        ASSERT_EQ(spots.CreateTable(), kOk);
        spots.SetLinkTable(&links);
        spots.SetLinkRecordQuery(&linkQuery);
        objects.Create(db.get());
        ASSERT_EQ(objects.CreateTable(), kOk);
        objects.SetLinkTable(&links);
        objects.SetLinkRecordQuery(&linkQuery);
        // Rows are inserted by SQL and not through CSpotTable, so ids, kinds and dates are exactly
        // those the tests expect. Columns left out here, such as memo and the optional fields,
        // aren't filled, and both lock_flag and select_flag of the spot start as False.
        for (const QuerySpotRow& s : kQuerySpots)
            db->execute(
                "INSERT INTO spot (spot_id, name, attrib_id, pref_code, longitude, latitude, lock_flag, "
                "select_flag, create_date, update_date) VALUES (?, ?, ?, ?, ?, ?, False, False, ?, ?)",
                dao::kFailOnError,
                {dao::Value::integer(s.id), dao::Value::text(s.name), dao::Value::integer(s.kind),
                 dao::Value::integer(s.pref), dao::Value::integer(s.longitude), dao::Value::integer(s.latitude),
                 dao::Value::real(queryDate(2020, 1, s.id)), dao::Value::real(queryDate(2021, 2, s.id))});

        // Each query needs the database before anything else is asked of it. The kind table and
        // link query serve the calls that build spot objects, with icons and hyperlinks. The user
        // query is set up here too, although it gets no stored text until a test saves it under a
        // name.
        for (CSpotQuery* q : std::initializer_list<CSpotQuery*>{&list, &view, &convert, &search, &userSpots}) {
            ASSERT_EQ(q->Create(db.get()), kOk);
            q->SetAttribTable(&kinds);
            q->SetLinkRecordQuery(&linkQuery);
        }
        // Object queries take the link query but no kind table, since drawing objects are classed
        // by object_type and their SQL reads table object alone, without a join to attrib.
        for (CObjectQuery* q :
             std::initializer_list<CObjectQuery*>{&objectList, &objectView, &objectConvert, &objectSearch, &userObjects}) {
            ASSERT_EQ(q->Create(db.get()), kOk);
            q->SetLinkRecordQuery(&linkQuery);
        }
        // CreateQuery stores the first text under the query's fixed name, such as spot_list. The
        // two user queries are left out because their names come from the caller. These calls
        // follow the creation of the tables that the SQL refers to.
        ASSERT_EQ(list.CreateQuery(), kOk);
        ASSERT_EQ(search.CreateQuery(), kOk);
        ASSERT_EQ(view.CreateQuery(), kOk);
        ASSERT_EQ(convert.CreateQuery(), kOk);
        ASSERT_EQ(objectList.CreateQuery(), kOk);
        ASSERT_EQ(objectSearch.CreateQuery(), kOk);
        ASSERT_EQ(objectView.CreateQuery(), kOk);
        ASSERT_EQ(objectConvert.CreateQuery(), kOk);
    }

    std::string sqlOf(CMwQuery& q) {
        std::string sql;
        EXPECT_EQ(q.GetSQL(sql), kOk);
        return sql;
    }
    // Reads the text from the database's own stored definition and not from the query object, so a
    // test sees what was really written. The name must exist, as the definition is dereferenced
    // without a check.
    std::string storedSql(const std::string& name) { return db->queryDef(name)->sql(); }
    // The spot ids of the query's current result, read through its readers.
    std::vector<int32_t> spotIds(CSpotQuery& q) {
        // The count is taken first and then each position is read, so the ids come in the query's
        // current sort order. If the count can't be read the failure is recorded, and if it stayed
        // 0 the list comes back empty.
        int32_t count = 0;
        EXPECT_EQ(q.GetRecordNum(count), kOk);
        std::vector<int32_t> ids(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) q.GetSpotID(static_cast<uint32_t>(i), ids[static_cast<std::size_t>(i)]);
        return ids;
    }
    // The counterpart of spotIds for table object. It takes no snapshot of its own: the count and
    // each id are asked of the query one after the other, so the rows mustn't change while it
    // runs.
    std::vector<int32_t> objectIds(CObjectQuery& q) {
        int32_t count = 0;
        EXPECT_EQ(q.GetRecordNum(count), kOk);
        std::vector<int32_t> ids(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            q.GetObjectID(static_cast<uint32_t>(i), ids[static_cast<std::size_t>(i)]);
        return ids;
    }
    // A drawing object of the type and name stored in table object; its id.
    int32_t addObject(com::DISPID maker, const std::vector<int32_t>& points, const std::string& name) {
        // The maker is the dispatch id of the drawing method that gives the object its shape. With
        // 0 no method is called, the points are ignored, and the record is stored as type 0, which
        // the tests use for an object without a shape. A polyline is stored as type 4, an ellipse
        // as 2 and polypoints as 16.
        const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
        if (maker) { EXPECT_TRUE(com::call(d.get(), maker, queryInt32s(points)).toBool()); }
        com::putProperty(d.get(), spot::Label, name);
        int32_t id = 0;
        EXPECT_EQ(objects.CreateRecord(id, kFullDetail, d.get()), kOk);
        return id;
    }
    bool lockFlagOf(int32_t spotId) {
        // Goes to table spot with a new snapshot, past the query under test, so it shows whether a
        // flag written through a join has reached the underlying row. The id must exist, because
        // the first row is read without a test for the end.
        auto rs = db->openRecordset("SELECT lock_flag FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                    {dao::Value::integer(spotId)});
        return rs->value(0).toBool();
    }

    // The database is declared first, so it is destroyed last, after the tables and queries that
    // were attached to it. Keep it above them: members are destroyed in the reverse order of
    // declaration.
    std::unique_ptr<dao::Database> db;
    CSpotTable spots;
    CObjectTable objects;
    CLinkTable links;
    CLinkRecordQuery linkQuery;
    CSpotListQuery list;
    CSpotViewQuery view;
    CSpotConvertQuery convert;
    CSpotSearchQuery search;
    CObjectListQuery objectList;
    CObjectViewQuery objectView;
    CObjectConvertQuery objectConvert;
    CObjectSearchQuery objectSearch;
    CUserSpotQuery userSpots;
    CUserObjectQuery userObjects;
};

// Checks the texts that SetUp has just stored. The two searches start with a condition on a zero
// create_date, which no fixture row meets, so they are valid queries with an empty result.
// Position 2 of the list must stay spot_view, because the end of the test refers to it by index.
TEST_F(RecordQueriesTest, NewStoredQueriesHoldTheirFirstTexts) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"spot_list", "SELECT spot.*\r\nFROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id;"},
        {"spot_search", S + F + "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name"},
        {"spot_view", S + F + "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;"},
        {"spot_convert", S + F + "ORDER BY spot.spot_id;"},
        {"object_list", "SELECT object.*\r\nFROM object;"},
        {"object_search", OS + OF + "WHERE ((object.create_date)=0)\r\nORDER BY object.object_id;"},
        {"object_view", "SELECT object.*\r\nFROM object;"},
        {"object_convert", "SELECT object.*\r\nFROM object;"},
    };
    for (const auto& [name, sql] : expected) {
        EXPECT_EQ(storedSql(name), sql) << name;
    }
    EXPECT_TRUE(search.IsEmptyList());
    EXPECT_TRUE(objectSearch.IsEmptyList());
    EXPECT_TRUE(spotIds(search).empty());
    // The first text of spot_list has no WHERE, so the two spots of the hidden kind 3 appear here.
    // Once SortList has been called, the list is limited to one kind and to kinds whose select
    // flag is set.
    EXPECT_EQ(spotIds(list), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // Making one again replaces it.
    ASSERT_EQ(view.SortList(1, "spot.name"), kOk);
    ASSERT_EQ(view.CreateQuery(), kOk);
    EXPECT_EQ(storedSql("spot_view"), expected[2].second);
}

// One search and what it must produce. Kind mode 0 limits the result to kinds with the select
// flag, mode 1 takes every kind, and for other values the search drops the remaining conditions
// too. The where text includes its closing CR LF, so it can be put between the fixed head and the
// ORDER BY as it is.
struct SearchCase {
    const char* what;
    int kindMode;
    com::Variant prefectures;
    com::Variant area;
    std::string term;
    std::string where;           // the WHERE line of the SQL ("" for none)
    std::vector<int32_t> spots;  // by name
};

// Runs each search twice over, in effect: once as text, where the nesting of parentheses is
// compared exactly, and once as rows. The order of conditions is fixed as kind, term, prefecture,
// area, whatever is left out. By name the six spots sort as 4, 1, 6, 5, 3, 2.
TEST_F(RecordQueriesTest, SpotSearchTextsAndRows) {
    const std::string K = "((attrib.select_flag)=True)";
    const std::string P13 = "(((spot.pref_code)=13))";
    // The area {100, 200, 300, 100} is read as lowest longitude, highest latitude, highest
    // longitude, lowest latitude. Its edges belong to it: Asakusa at (100, 200) and Umeda at (300,
    // 100) both match, while Namba at longitude 320 and Tenjin at 500 fall outside.
    const std::string R = "(((spot.longitude)>=100) AND ((spot.latitude)<=200) AND ((spot.longitude)<=300) AND "
                          "((spot.latitude)>=100))";
    // The term holds an OR without parentheses round the whole. The query has to add them when it
    // joins the term to other conditions, since AND binds more tightly than OR in SQL and would
    // otherwise take hold of one half only.
    const std::string A = "((spot.name) Like \"A*\") OR ((spot.name) Like \"T*\")";
    const com::Variant area = queryInt32s({100, 200, 300, 100});
    // An Empty variant stands for an argument that was not given, both for the prefectures and for
    // the area. An area of the wrong length or element type is treated in the same way, as no
    // limit, and the search still reports success.
    const com::Variant none;
    // Conditions on prefectures are written in ascending order of code because the flags are
    // scanned from the start: codes given as 27 and 13 come out as 13 OR 27. An outer pair of
    // parentheses goes round the whole condition, except that the kind condition alone is written
    // without it.
    const std::vector<SearchCase> cases = {
        {"all kinds, nothing else", 1, allPrefectures(0), none, "", "", {4, 1, 6, 5, 3, 2}},
        {"search-target kinds only", 0, none, none, "", "WHERE " + K + "\r\n", {4, 1, 5, 2}},
        {"47 ones are no limit", 1, allPrefectures(1), none, "", "", {4, 1, 6, 5, 3, 2}},
        {"47 -1s are no limit", 0, allPrefectures(-1), none, "", "WHERE " + K + "\r\n", {4, 1, 5, 2}},
        {"one prefecture", 1, prefectures({13}), none, "", "WHERE (" + P13 + ")\r\n", {4, 1, 6}},
        {"a VT_BOOL true selects too", 1, prefectures({13}, -1), none, "", "WHERE (" + P13 + ")\r\n", {4, 1, 6}},
        {"two prefectures, search-target kinds",
         0,
         prefectures({27, 13}),
         none,
         "",
         "WHERE (" + K + " AND (((spot.pref_code)=13) OR ((spot.pref_code)=27)))\r\n",
         {4, 1, 5, 2}},
        {"48 elements: the 48th is no prefecture",
         1,
         bools([] {
             // Element 39 is prefecture code 40 and element 47 would be code 48. Only the first 47
             // elements count, so the text names code 40 alone and the result is Tenjin, the one
             // spot with that code.
             std::vector<int16_t> raw(48, 0);
             raw[39] = raw[47] = 1;
             return raw;
         }()),
         none,
         "",
         "WHERE ((((spot.pref_code)=40)))\r\n",
         {3}},
        {"area", 1, none, area, "", "WHERE (" + R + ")\r\n", {4, 1, 6, 2}},
        {"area of 3 elements", 1, none, queryInt32s({100, 200, 300}), "", "", {4, 1, 6, 5, 3, 2}},
        {"area of 5 elements", 1, none, queryInt32s({100, 200, 300, 100, 0}), "", "", {4, 1, 6, 5, 3, 2}},
        {"area of 16-bit integers", 1, none, int16s({100, 200, 300, 100}), "", "", {4, 1, 6, 5, 3, 2}},
        {"area and prefecture, search-target kinds",
         0,
         prefectures({13}),
         area,
         "",
         "WHERE (" + K + " AND " + P13 + " AND " + R + ")\r\n",
         {4, 1}},
        {"a term alone goes in as it is", 1, none, none, A, "WHERE (" + A + ")\r\n", {4, 1, 3}},
        {"a term's OR stays inside its parentheses",
         0,
         prefectures({13}),
         none,
         A,
         "WHERE (" + K + " AND (" + A + ") AND " + P13 + ")\r\n",
         {4, 1}},
        {"term, prefecture and area, all kinds",
         1,
         prefectures({13}),
         area,
         A,
         "WHERE ((" + A + ") AND " + P13 + " AND " + R + ")\r\n",
         {4, 1}},
        {"kind mode 2 ignores everything", 2, prefectures({13}), area, A, "", {4, 1, 6, 5, 3, 2}},
        {"kind mode -1 ignores everything", -1, none, none, A, "", {4, 1, 6, 5, 3, 2}},
    };
    // The same search object is used for all cases, so the term is set each time, also when it is
    // empty; otherwise the term of the case before would still apply. The prefectures and area
    // need no such reset, being passed to each call.
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        search.SetSearchTerm(c.term);
        ASSERT_EQ(search.Search(c.kindMode, c.prefectures, c.area), kOk);
        EXPECT_FALSE(search.IsEmptyList());
        EXPECT_EQ(storedSql("spot_search"), S + F + c.where + "ORDER BY spot.name;");
        EXPECT_EQ(spotIds(search), c.spots);
    }
}

// Re-sorting takes the kind mode, prefectures and area again, as arguments of SortList. Spots 5
// and 2 lie at longitudes 320 and 300, so descending gives 5, 2, the same as by name, and
// ascending turns it round to 2, 5.
TEST_F(RecordQueriesTest, SpotSearchResortsAndEmpties) {
    const com::Variant none;
    ASSERT_EQ(search.Search(1, prefectures({27}), none), kOk);
    EXPECT_EQ(spotIds(search), (std::vector<int32_t>{5, 2}));
    ASSERT_EQ(search.SortList(1, prefectures({27}), none, 1, "spot.longitude"), kOk);
    EXPECT_EQ(storedSql("spot_search"),
              S + F + "WHERE ((((spot.pref_code)=27)))\r\nORDER BY spot.longitude DESC;");
    EXPECT_EQ(spotIds(search), (std::vector<int32_t>{5, 2}));
    ASSERT_EQ(search.SortList(1, prefectures({27}), none, 0, "spot.longitude"), kOk);
    EXPECT_EQ(spotIds(search), (std::vector<int32_t>{2, 5}));

    ASSERT_EQ(search.EmptyList(), kOk);
    const std::string empty = S + F + "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name";
    EXPECT_EQ(storedSql("spot_search"), empty);
    // Sorting an emptied search succeeds but writes nothing, even though these arguments would
    // match all six spots. That is how a click on a column heading can't fill a list that was
    // emptied: only a new search brings rows back.
    EXPECT_EQ(search.SortList(1, none, none, 1, "spot.name"), kOk);
    EXPECT_EQ(storedSql("spot_search"), empty);
    EXPECT_TRUE(spotIds(search).empty());
}

// When the database refuses the new SQL, the search stores its empty text before it returns the
// error. Whoever ignores the result then sees no rows, and not those of the earlier search under a
// new term. The first search here makes sure there are six rows to lose.
TEST_F(RecordQueriesTest, RefusedSearchLeavesAnEmptyResultNotThePreviousOne) {
    const com::Variant none;
    ASSERT_EQ(search.Search(1, none, none), kOk);
    ASSERT_EQ(spotIds(search).size(), 6u);
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"unknown column", "((spot.nosuch)=1)"},
        {"broken text", "((spot.name) Like \"A*\""},
    };
    for (const auto& [what, term] : refused) {
        SCOPED_TRACE(what);
        search.SetSearchTerm(term);
        EXPECT_EQ(search.Search(1, none, none), kDataAccessError);
        EXPECT_TRUE(search.IsEmptyList());
        EXPECT_TRUE(spotIds(search).empty());
        EXPECT_EQ(storedSql("spot_search"), S + F + "WHERE ((spot.create_date)=0)\r\nORDER BY spot.name");
        // The refused term stays in the object, so the same search fails again until the term is
        // replaced or reset. Falling back to the empty result doesn't clear it.
        ASSERT_EQ(search.Search(1, none, none), kDataAccessError) << "the term is still refused";
    }
    search.ResetSearchTerm();
    ASSERT_EQ(search.Search(1, none, none), kOk);
    // A sort field that is no column of the join is refused the same way.
    EXPECT_EQ(search.SortList(1, none, none, 0, "spot.name; DELETE * FROM spot"), kDataAccessError);
    EXPECT_TRUE(spotIds(search).empty());
    // The sort field above carried a second statement. Counting the table shows that the refusal
    // came before anything of it was run: all six spots are still there.
    int32_t left = 0;
    spots.GetRecordNum(left);
    EXPECT_EQ(left, 6);
}

// The three queries filter differently. The list takes one kind and needs its select flag, so kind
// 3 gives nothing; the view takes all kinds with the flag; the conversion ignores the flag, so
// kind 3 can be converted although it is hidden from the other two.
TEST_F(RecordQueriesTest, ListViewAndConvertTextsAndRows) {
    // The calls are kept as functions and run one by one in the loop below, because several cases
    // write to the same stored query and each text must be read before the next case replaces it.
    // For the direction, 1 is descending and other values, such as the 2 tried here, are
    // ascending.
    const struct {
        const char* what;
        std::function<Result()> run;
        CSpotQuery* query;
        const char* name;
        std::string sql;
        std::vector<int32_t> spots;
    } cases[] = {
        {"list of kind 2, descending",
         [&] { return list.SortList(2, 1, "spot.name"); },
         &list,
         "spot_list",
         S + F + "WHERE (((spot.attrib_id)=2) AND ((attrib.select_flag)=True))\r\nORDER BY spot.name DESC;",
         {2, 4}},
        {"list of a kind that is no search target",
         [&] { return list.SortList(3, 0, "spot.name"); },
         &list,
         "spot_list",
         S + F + "WHERE (((spot.attrib_id)=3) AND ((attrib.select_flag)=True))\r\nORDER BY spot.name;",
         {}},
        {"view",
         [&] { return view.SetList(); },
         &view,
         "spot_view",
         S + F + "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.spot_id;",
         {1, 2, 4, 5}},
        {"view by longitude, descending",
         [&] { return view.SortList(1, "spot.longitude"); },
         &view,
         "spot_view",
         S + F + "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.longitude DESC;",
         {5, 2, 4, 1}},
        {"view, descending only for 1",
         [&] { return view.SortList(2, "spot.longitude"); },
         &view,
         "spot_view",
         S + F + "WHERE ((attrib.select_flag)=True)\r\nORDER BY spot.longitude;",
         {1, 4, 2, 5}},
        {"convert one kind",
         [&] { return convert.SetList(3); },
         &convert,
         "spot_convert",
         S + F + "WHERE ((spot.attrib_id=3))\r\nORDER BY spot.spot_id;",
         {3, 6}},
        {"convert kinds 3 and 1",
         [&] {
             // Kinds are joined by OR in the order given, 3 before 1, unlike the prefecture flags,
             // which come out sorted. The rows are still ordered by spot_id. An empty array is
             // written as the condition that matches nothing, not as a text without WHERE, which
             // would convert every spot.
             return convert.SetList(queryInt32s({3, 1}));
         },
         &convert,
         "spot_convert",
         S + F + "WHERE ((spot.attrib_id=3) OR (spot.attrib_id=1))\r\nORDER BY spot.spot_id;",
         {1, 3, 5, 6}},
        {"convert no kinds",
         [&] { return convert.SetList(queryInt32s({})); },
         &convert,
         "spot_convert",
         S + F + "WHERE ((spot.create_date)=0)\r\nORDER BY spot.spot_id;",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run(), kOk);
        EXPECT_EQ(storedSql(c.name), c.sql);
        EXPECT_EQ(spotIds(*c.query), c.spots);
    }
}

// The chosen kinds' rows read a part at a time come in key order whatever the view's sort, the view
// keeps its SQL, each part is told with the rows read so far, and a part told false ends the read.
TEST_F(RecordQueriesTest, TheChosenRowsAreReadInKeyOrderAPartAtATime) {
    // One transaction holds the 3600 inserts, so they are committed together instead of one at a
    // time.
    db->beginTrans();
    // Ids run from 100 to 3699. The 1200 divisible by 3 get the hidden kind 3 and the other 2400
    // get kind 1, so with spots 1, 2, 4 and 5 the view has 2404 rows. Names count down as ids go
    // up, which makes the order by name differ from the order by key.
    for (int32_t id = 100; id < 3700; ++id)
        db->execute("INSERT INTO spot (spot_id, name, attrib_id, lock_flag) VALUES (?, ?, ?, ?)", dao::kFailOnError,
                    {dao::Value::integer(id), dao::Value::text("z" + std::to_string(3000 - id)),
                     dao::Value::integer(id % 3 == 0 ? 3 : 1), dao::Value::boolean(id % 7 == 0)});
    db->commitTrans();
    ASSERT_EQ(view.SortList(1, "spot.name"), kOk);
    const std::string sorted = storedSql("spot_view");
    std::vector<int32_t> ids, kinds;
    std::vector<int> locks;
    // The expected rows come straight from the tables, in key order and under the same select flag
    // condition as the view. Lock flags are turned into -1 and 0, the form in which the query's
    // row data holds them.
    for (auto rs =
             db->openRecordset("SELECT spot.spot_id, spot.lock_flag, spot.attrib_id FROM spot INNER JOIN attrib ON "
                               "attrib.attrib_id = spot.attrib_id WHERE attrib.select_flag <> 0 ORDER BY spot.spot_id",
                               dao::kOpenSnapshot, dao::kReadOnlyRecordset);
         !rs->eof(); rs->moveNext()) {
        ids.push_back(rs->value(0).toInt32());
        locks.push_back(rs->value(1).toBool() ? -1 : 0);
        kinds.push_back(rs->value(2).toInt32());
    }
    // More than two parts of 1024 rows are needed for the lists of told counts below to hold. With
    // 2404 rows there are two full parts and a rest of 356, and the rest is read without a further
    // call.
    ASSERT_GT(ids.size(), 2048u);
    struct Case {
        const char* what;
        size_t stopAt;  // the rows read when a part is told false; 0 for never
        std::vector<size_t> told;
    } cases[] = {{"read through", 0, {1024, 2048}}, {"stopped after the first part", 1024, {1024}}};
    // The callback gets the running total and not the size of the part, so it hears 1024 and then
    // 2048. A stopAt of 0 never equals a total and lets the read go through. Stopping is no error:
    // the call still returns kOk and keeps the 1024 rows it has.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordQuery::ListRowData rows;
        std::vector<size_t> told;
        ASSERT_EQ(view.GetChosenRows(rows,
                                     [&](size_t read) {
                                         told.push_back(read);
                                         return read != c.stopAt;
                                     }),
                  kOk);
        EXPECT_EQ(told, c.told);
        const size_t expected = c.stopAt ? c.stopAt : ids.size();
        EXPECT_EQ(rows.ids, std::vector<int32_t>(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(expected)));
        EXPECT_EQ(rows.lockFlags, std::vector<int>(locks.begin(), locks.begin() + static_cast<ptrdiff_t>(expected)));
        EXPECT_EQ(rows.kinds, std::vector<int32_t>(kinds.begin(), kinds.begin() + static_cast<ptrdiff_t>(expected)));
        // The key order must come from a separate read and not from rewriting spot_view, whose
        // text also carries the sort the user chose.
        EXPECT_EQ(storedSql("spot_view"), sorted) << "the view's own sort was changed";
    }
}

// Here a wrong argument is refused before the stored text is touched. That differs from the spot
// search, which empties its result on a refusal. The texts are saved beforehand and compared
// afterwards to show it.
TEST_F(RecordQueriesTest, WrongArgumentsLeaveTheSql) {
    ASSERT_EQ(convert.SetList(2), kOk);
    const std::string before = storedSql("spot_convert");
    // The conversion takes either one kind as a plain integer or an array of 32-bit integers
    // inside a variant. An array of 16-bit integers, a variant with a single number and an Empty
    // variant are all refused, and none of them is taken to mean no kinds.
    EXPECT_EQ(convert.SetList(int16s({1, 2})), kDataAccessError);
    EXPECT_EQ(convert.SetList(com::Variant(int32_t{1})), kDataAccessError);
    EXPECT_EQ(convert.SetList(com::Variant()), kDataAccessError);
    EXPECT_EQ(storedSql("spot_convert"), before);
    ASSERT_EQ(view.SetList(), kOk);
    const std::string viewBefore = storedSql("spot_view");
    // The field must be one known column with its table name in front. A column that doesn't
    // exist, a list with its own direction, a name followed by another statement and an empty text
    // all fail, for spots and objects alike.
    for (const char* field : {"spot.nosuch", "spot.name DESC, spot.spot_id", "name; DELETE * FROM spot", ""}) {
        EXPECT_EQ(view.SortList(0, field), kDataAccessError) << field;
        EXPECT_EQ(list.SortList(1, 0, field), kDataAccessError) << field;
        EXPECT_EQ(objectView.SortList(kAllObjectTypes, 0, field), kDataAccessError) << field;
    }
    // A column that exists is still refused when its table isn't in the query's FROM: the view
    // joins attrib and spot, and the object view reads object alone.
    EXPECT_EQ(view.SortList(0, "object.name"), kDataAccessError);
    EXPECT_EQ(objectView.SortList(kAllObjectTypes, 0, "spot.name"), kDataAccessError);
    EXPECT_EQ(storedSql("spot_view"), viewBefore);
    // A column of attrib sorts too.
    EXPECT_EQ(view.SortList(0, "attrib.attrib_name"), kOk);
}

// The readers take a position in the current sort, counted from 0, and not a spot id. Position 1
// is Asakusa here because it is second by name; after another sort the same position may be a
// different spot.
TEST_F(RecordQueriesTest, SpotReaders) {
    ASSERT_EQ(view.SortList(0, "spot.name"), kOk);  // 4 Akiba, 1 Asakusa, 5 Namba, 2 Umeda
    int32_t value = -7;
    EXPECT_EQ(view.GetSpotID(1, value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(view.GetLongitude(0, value), kOk);
    EXPECT_EQ(value, 150);
    EXPECT_EQ(view.GetLatitude(3, value), kOk);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(view.GetPrefCode(2, value), kOk);
    EXPECT_EQ(value, 27);
    EXPECT_EQ(view.GetAttribID(0, value), kOk);
    EXPECT_EQ(value, 2);
    std::string name = "kept";
    EXPECT_EQ(view.GetName(2, name), kOk);
    EXPECT_EQ(name, "Namba");
    double when = 0;
    EXPECT_EQ(view.GetCreateDate(0, when), kOk);
    EXPECT_EQ(when, queryDate(2020, 1, 4));
    EXPECT_EQ(view.GetUpdateDate(3, when), kOk);
    EXPECT_EQ(when, queryDate(2021, 2, 2));
    // Past the end: zeros, the name left alone.
    value = -7, when = 5, name = "kept";
    // The view has four rows, so position 4 is the first one past the end. The readers return kOk
    // there, which means the result code doesn't tell a caller that the row is missing. The
    // variables hold other values beforehand so that a stored zero can be told from an untouched
    // one.
    int flag = 9;
    EXPECT_EQ(view.GetSpotID(4, value), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(view.GetCreateDate(4, when), kOk);
    EXPECT_EQ(when, 0);
    EXPECT_EQ(view.GetLockFlag(4, flag), kOk);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(view.GetName(4, name), kOk);
    EXPECT_EQ(name, "kept");
}

TEST_F(RecordQueriesTest, SpotPositions) {
    const com::Variant none;
    ASSERT_EQ(search.Search(1, none, none), kOk);  // 4 1 6 5 3 2
    // An id that isn't in the result gives an error and sets the position to 0xFFFFFFFF. The
    // position is primed with 77 in each round, so a value left over from the case before can't
    // pass for an answer.
    const struct {
        int32_t id;
        Result result;
        uint32_t position;
    } cases[] = {{4, kOk, 0}, {6, kOk, 2}, {2, kOk, 5}, {99, kDataAccessError, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        uint32_t position = 77;
        EXPECT_EQ(search.GetSpotPos(c.id, position), c.result) << c.id;
        EXPECT_EQ(position, c.position) << c.id;
    }
    // With no rows at all the lookup fails in another way: the error is the same but the output
    // isn't written. Callers should go by the result code, as the position may still hold what it
    // held before the call.
    ASSERT_EQ(search.EmptyList(), kOk);
    uint32_t position = 77;
    EXPECT_EQ(search.GetSpotPos(4, position), kDataAccessError);
    EXPECT_EQ(position, 77u) << "an empty result leaves the position alone";
}

TEST_F(RecordQueriesTest, ListRowsStoreZerosPastTheEnd) {
    ASSERT_EQ(list.SortList(2, 0, "spot.name"), kOk);  // 4 Akiba, 2 Umeda
    // Position 1 is Umeda, so the lock lands on the second row and the first stays unlocked. It
    // reads back as -1 below although 1 was written.
    ASSERT_EQ(list.SetLockFlag(1, 1), kOk);
    int32_t ids[3] = {9, 9, 9}, kinds[3] = {9, 9, 9};
    std::string names[3] = {"x", "x", "x"};
    int locks[3] = {9, 9, 9};
    double created[3] = {9, 9, 9}, updated[3] = {9, 9, 9};
    // Three rows are asked for where two exist. The caller's arrays need room for the number asked
    // for, because the third entry is written as well: numbers, flags and dates become 0, while
    // the name keeps its "x".
    EXPECT_EQ(list.GetTKListData(3, ids, names, kinds, locks, created, updated), kOk);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{4, 2, 0}));
    EXPECT_EQ(std::vector<std::string>(names, names + 3), (std::vector<std::string>{"Akiba", "Umeda", "x"}));
    EXPECT_EQ(std::vector<int32_t>(kinds, kinds + 3), (std::vector<int32_t>{2, 2, 0}));
    EXPECT_EQ(std::vector<int>(locks, locks + 3), (std::vector<int>{0, -1, 0}));
    EXPECT_EQ(std::vector<double>(created, created + 3),
              (std::vector<double>{queryDate(2020, 1, 4), queryDate(2020, 1, 2), 0}));
    EXPECT_EQ(std::vector<double>(updated, updated + 3),
              (std::vector<double>{queryDate(2021, 2, 4), queryDate(2021, 2, 2), 0}));
}

// The view reads a join of attrib and spot, and the write has to reach the spot side of it.
// Positions 0 to 3 are spots 1, 2, 4 and 5, so position 2 is spot 4. Writing past the end is an
// error, whereas reading there isn't.
TEST_F(RecordQueriesTest, LockFlagWrittenThroughTheJoinedView) {
    ASSERT_EQ(view.SetList(), kOk);  // 1 2 4 5
    EXPECT_EQ(view.SetLockFlag(2, 1), kOk);
    EXPECT_TRUE(lockFlagOf(4));
    int flag = 0;
    EXPECT_EQ(view.GetLockFlag(2, flag), kOk);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(view.SetLockFlag(2, -5), kOk) << "any flag but 0 is true";
    EXPECT_TRUE(lockFlagOf(4));
    EXPECT_EQ(view.SetLockFlag(2, 0), kOk);
    EXPECT_FALSE(lockFlagOf(4));
    EXPECT_EQ(view.SetLockFlag(4, 1), kDataAccessError) << "no record there";
    // Spot 4 was unlocked again above, so by now no spot may be locked. The loop would show a
    // write that had gone to a wrong row, including the failed one at position 4.
    for (const QuerySpotRow& s : kQuerySpots) { EXPECT_FALSE(lockFlagOf(s.id)) << s.id; }
}

TEST_F(RecordQueriesTest, SpotObjectsOfTheResult) {
    // The variant starts with a number in it to show that the call replaces the old content even
    // when there is nothing to return. Callers must test for Empty before they treat the result as
    // an array.
    com::Variant out(int32_t{5});
    ASSERT_EQ(search.GetRecordInfo(0, 0, out), kOk);
    EXPECT_EQ(out.vt, com::VT_EMPTY) << "an empty result gives Empty, not an empty array";

    // Returns the two spots of kind 1 as an array that starts at 0 and follows the list's order,
    // so element 1 is Namba with id 5.
    ASSERT_EQ(list.SortList(1, 0, "spot.spot_id"), kOk);  // 1 Asakusa, 5 Namba
    ASSERT_EQ(list.GetRecordInfo(kFullDetail, 1, out), kOk);
    ASSERT_EQ(out.vt, com::VT_ARRAY | com::VT_DISPATCH);
    const com::SafeArray array = com::SafeArray::copyOf(out.parray);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array.lowerBound(), 0);
    // The ID property carries the type and the record number in one text. Type 1 stands for a spot
    // record and type 2 for a drawing object, so a spot and an object with the same number keep
    // different IDs.
    const char* ids[] = {"Type=1&Record=1", "Type=1&Record=5"};
    for (int32_t i = 0; i < 2; ++i) {
        const com::Variant e = array.at(i);
        ASSERT_EQ(e.vt, com::VT_DISPATCH);
        EXPECT_EQ(com::getProperty(e.pdispVal, spot::ID).toString(), ids[i]);
        // Turns the display object back into a record, which checks the whole way round. The
        // object type is set before the object is read in. The second argument of GetRecordInfo
        // above was 1, so a picture is expected here.
        CMwdbSpotObject back;
        back.SetSpotObjType(kSpotRecord);
        ASSERT_TRUE(back.SetSpotObject(kFullDetail, e.pdispVal));
        EXPECT_TRUE(back.GetPictDisp()) << "with icons";
        EXPECT_EQ(back.GetCreateDate(), queryDate(2020, 1, i == 0 ? 1 : 5));
    }
    EXPECT_EQ(com::getProperty(array.at(1).pdispVal, spot::Label).toString(), "Namba");
    // The full detail's hyperlinks come through the link query.
    ASSERT_EQ(links.AddLink(1, 5, com::Variant("http://namba.example/")), kOk);
    ASSERT_EQ(list.GetRecordInfo(kFullDetail, 0, out), kOk);
    // The link was added after the list had been opened, and a new call to GetRecordInfo picks it
    // up without another SortList. Spot 5 is element 1 of the array, the same position as before.
    CMwdbSpotObject linked;
    linked.SetSpotObjType(kSpotRecord);
    ASSERT_TRUE(linked.SetSpotObject(kFullDetail, com::SafeArray::copyOf(out.parray).at(1).pdispVal));
    const com::Variant hyperlinks = linked.GetHyperTextArray();
    ASSERT_EQ(hyperlinks.vt, com::VT_ARRAY | com::VT_VARIANT);
    EXPECT_EQ(com::SafeArray::copyOf(hyperlinks.parray).at(0).toString(), "http://namba.example/");

    com::Ptr<com::IDispatch> one;
    // The uint32_t makes the first argument a row position and so picks the overload that returns
    // a single object. With detail 0 and icon 0 the spot still knows its id but has no picture.
    ASSERT_EQ(list.GetRecordInfo(uint32_t{1}, 0, 0, one), kOk);
    ASSERT_TRUE(one);
    CMwdbSpotObject brief;
    brief.SetSpotObjType(kSpotRecord);
    ASSERT_TRUE(brief.SetSpotObject(0, one.get()));
    EXPECT_EQ(brief.GetSpotID(), 5);
    EXPECT_FALSE(brief.GetPictDisp()) << "without icons";
    // Two rows exist, so position 2 is past the end. The call fails and also clears the pointer,
    // which until then held the spot of the call before, so a caller can't go on using the old one
    // by mistake.
    EXPECT_EQ(list.GetRecordInfo(uint32_t{2}, 0, 0, one), kDataAccessError);
    EXPECT_FALSE(one);
}

// Everything a spot object carries, as one line of text, for comparing two ways of making it.
std::string describeSpot(com::IDispatch* d) {
    // A missing object gets a text of its own, so the comparison reports it as a difference
    // between two rows and the test doesn't stop on a null pointer.
    if (!d) return "null";
    std::string out;
    // Each value is written with its variant type in front, so Empty, Null and an empty text
    // differ even though all three show nothing after the colon. Objects are noted only as present
    // or absent, because each way of making a spot creates its own picture object and the pointers
    // can't be compared.
    const auto add = [&](const char* name, const com::Variant& v) {
        out += std::string(name) + "=" + std::to_string(v.vt) + ":";
        if (v.vt == com::VT_DISPATCH) out += v.pdispVal ? "object" : "none";
        else if (v.vt == (com::VT_ARRAY | com::VT_VARIANT)) {
            // An array of variants is walked from its own lower bound, not from 0. Elements that
            // are arrays themselves are opened one level down, and byte arrays are reduced to
            // their size, so two blobs of equal length count as equal here.
            const com::SafeArray a = com::SafeArray::copyOf(v.parray);
            out += "[";
            for (uint32_t i = 0; i < a.size(); ++i) {
                const com::Variant e = a.at(a.lowerBound() + static_cast<int32_t>(i));
                out += std::to_string(e.vt) + ":";
                if (e.vt == (com::VT_ARRAY | com::VT_VARIANT)) {
                    const com::SafeArray inner = com::SafeArray::copyOf(e.parray);
                    for (uint32_t k = 0; k < inner.size(); ++k)
                        out += inner.at(inner.lowerBound() + static_cast<int32_t>(k)).toString() + ";";
                } else if (e.vt == (com::VT_ARRAY | com::VT_UI1)) {
                    out += std::to_string(com::SafeArray::copyOf(e.parray).size()) + " bytes";
                } else if (e.vt != com::VT_EMPTY && e.vt != com::VT_NULL) {
                    out += e.toString();
                }
                out += ",";
            }
            out += "]";
        } else if (v.vt != com::VT_EMPTY && v.vt != com::VT_NULL) {
            out += v.toString();
        }
        out += " ";
    };
    // Only the properties in this table are compared. If a spot object gains one that the record
    // queries fill, add it here, or a difference between the two ways of making a spot goes
    // unnoticed.
    const std::pair<const char*, com::DISPID> properties[] = {
        {"ID", spot::ID},           {"Code", spot::Code},       {"Label", spot::Label},
        {"Text", spot::Text},       {"Longitude", spot::Longitude}, {"Latitude", spot::Latitude},
        {"PrefCode", spot::PrefCode}, {"Lock", spot::Lock},     {"Attribute", spot::Attribute},
        {"OffsetX", spot::OffsetX}, {"OffsetY", spot::OffsetY}, {"Picture", spot::Picture},
        {"Reading", spot::LabelPronounce}, {"Zip", spot::ZipCode}, {"Address", spot::Address},
        {"Tel", spot::Tel},         {"Fax", spot::Fax},         {"URL", spot::URL},
        {"UserData", spot::UserData},
    };
    for (const auto& [name, id] : properties) add(name, com::getProperty(d, id));
    return out;
}

// What a text export writes of a record: every field with its set flag.
std::string recordText(const CMwdbSpotObject& r) {
    // Joins the fields with a bar and writes a dash for the dates and optional values whose flag
    // isn't set, so an unset value can be told from a zero. A currency is taken as its raw 64-bit
    // integer, which avoids rounding; 123456 in that form is 12.3456.
    std::string out = std::to_string(r.GetSpotID()) + "|" + std::to_string(r.GetLongitude()) + "|" +
                      std::to_string(r.GetLatitude()) + "|" + std::to_string(r.GetPrefCode()) + "|" +
                      std::to_string(r.GetLockFlag()) + "|" + std::to_string(r.GetAttribID()) + "|" + r.GetName() +
                      "|" + r.GetMemo() + "|" + r.GetReading() + "|" + r.GetZipCode() + "|" + r.GetAddress() + "|" +
                      r.GetTel() + "|" + r.GetFax() + "|" + r.GetNetworkID() + "|" + r.GetKeyword() + "|" +
                      (r.IsCreateDate() ? std::to_string(r.GetCreateDate()) : "-") + "|" +
                      (r.IsUpdateDate() ? std::to_string(r.GetUpdateDate()) : "-") + "|";
    for (int i = 0; i < 10; ++i) out += (r.IsOptText(i) ? r.GetOptText(i) : "-") + "|";
    for (int i = 0; i < 5; ++i) {
        out += (r.IsOptMemo(i) ? r.GetOptMemo(i) : "-") + "|" + std::to_string(r.GetOptNum(i)) + "|";
        out += (r.IsOptDateTime(i) ? std::to_string(r.GetOptDateTime(i)) : "-") + "|";
        out += (r.IsOptCurrency(i) ? std::to_string(r.GetOptCurrency(i).int64) : "-") + "|";
    }
    // For OLE objects just the variant type is recorded, not the bytes. The hyperlinks further
    // down are read only when their flag is set, because the array pointer is used at once.
    for (int i = 0; i < 10; ++i) {
        const com::Variant v = r.GetOptOleObject(i);
        out += (r.IsOptOleObject(i) ? std::to_string(v.vt) : "-") + "|";
    }
    if (r.IsHyperTextArray()) {
        const com::SafeArray a = com::SafeArray::copyOf(r.GetHyperTextArray().parray);
        for (uint32_t i = 0; i < a.size(); ++i) out += a.at(static_cast<int32_t>(i)).toString() + ";";
    }
    return out;
}

// Compares several ways of reading one result, for four queries of different shape: all objects in
// an array, objects handed to a visitor, one object at a time by position, records with and
// without objects in between, and list rows in one pass or by count. The read by position is the
// measure for the two passes.
TEST_F(RecordQueriesTest, OnePassOverTheResultGivesWhatEachRowGivesAlone) {
    // Spots with every kind of column filled or Null, text and record links interleaved in table
    // link, locked and unlocked, of kinds with and without an icon.
    db->execute("UPDATE spot SET reading = 'あさくさ', zip_code = '111-0032', address = '台東区浅草', tel = '03', "
                "fax = '04', network_id = 'http://a.example/', keyword = 'お寺,', memo = 'メモ\r\n二行', "
                "text1 = 'ｶﾅ', text10 = 'ten', memo5 = '長いメモ', num1 = 7, num5 = -3, date_time2 = 40000.5, "
                "currency3 = 123456, ole_object4 = ?, lock_flag = True WHERE spot_id = 1",
                dao::kFailOnError, {dao::Value::blob({0x00, 0xFF, 0x10})});
    // Spot 4 holds Null in name and memo and an empty text in reading. A pass that mixes the two
    // up, or that keeps a value from the row before when it meets a Null, gives a different text
    // from the single read.
    db->execute("UPDATE spot SET name = NULL, memo = NULL, reading = '', lock_flag = False WHERE spot_id = 4",
                dao::kFailOnError);
    // Spot 5 gets two hyperlinks with links of other records between them, so a pass can't count
    // on a spot's links being neighbours. One of those between has the same number 5 but type 2,
    // an object, and must not be given to the spot.
    ASSERT_EQ(links.AddLink(1, 5, com::Variant("http://namba.example/1")), kOk);
    ASSERT_EQ(links.AddLink(1, 1, com::Variant("http://asakusa.example/")), kOk);
    ASSERT_EQ(links.AddLink(1, 5, 2, 9), kOk);  // a record link: not a hyperlink text
    ASSERT_EQ(links.AddLink(2, 5, com::Variant("an object's link")), kOk);
    ASSERT_EQ(links.AddLink(1, 5, com::Variant("http://namba.example/2")), kOk);
    // A query saved by hand in another shape than the library writes: its passes read every column.
    const std::string saved = "TKSpot/Saved by hand";
    {
        // This text has DISTINCT, no join with attrib and a descending order, so it doesn't fit
        // the head that the library writes. The inner block lets go of the definition before the
        // query is opened by name below.
        auto def = db->createQueryDef(saved, "SELECT DISTINCT spot.* FROM spot WHERE spot.attrib_id < 3 ORDER BY "
                                             "spot.spot_id DESC");
        ASSERT_NE(def, nullptr);
    }
    // This query isn't a fixture member, so it must be given the kind table and link query here.
    // Without them it would lack what the other queries use for icons and hyperlinks, and the runs
    // with those wouldn't be comparable.
    CUserSpotQuery handMade;
    ASSERT_EQ(handMade.Create(db.get()), kOk);
    handMade.SetAttribTable(&spots.GetAttribTable());
    handMade.SetLinkRecordQuery(&linkQuery);

    // Each case sets up its query only when its turn comes. The select functions hold assertions,
    // and a failed ASSERT leaves just the function it is in, so the count is checked again after
    // the call.
    struct Case {
        const char* what;
        CSpotQuery* query;
        std::function<void()> select;
    } cases[] = {
        {"search, every kind, by name", &search,
         [&] {
             search.ResetSearchTerm();
             search.SetSearchTerm("spot.name", 2, "a");
             ASSERT_EQ(search.Search(1, com::Variant(), com::Variant()), kOk);
         }},
        {"conversion of three kinds, by id", &convert, [&] { ASSERT_EQ(convert.SetList(queryInt32s({1, 2, 3})), kOk); }},
        {"list of one kind, by name descending", &list, [&] { ASSERT_EQ(list.SortList(1, 1, "spot.name"), kOk); }},
        {"a saved query of another shape", &handMade, [&] { ASSERT_EQ(handMade.OpenQuery(saved), kOk); }},
    };
    for (const Case& c : cases) {
        c.select();
        int32_t count = 0;
        ASSERT_EQ(c.query->GetRecordNum(count), kOk);
        // With no rows, or just one, the comparisons below would say little about order or about
        // values carried from one row to the next.
        ASSERT_GT(count, 1) << c.what;
        // Full detail and plain detail are each tried with and without icons, four runs per query,
        // since each setting needs different columns and tables and a pass may read only what it
        // needs.
        for (int detail : {0, kFullDetail}) {
            for (int withIcon : {0, 1}) {
                SCOPED_TRACE(std::string(c.what) + ", detail " + std::to_string(detail) + ", icons " +
                             std::to_string(withIcon));
                com::Variant all;
                ASSERT_EQ(c.query->GetRecordInfo(detail, withIcon, all), kOk);
                ASSERT_EQ(all.vt, com::VT_ARRAY | com::VT_DISPATCH);
                const com::SafeArray array = com::SafeArray::copyOf(all.parray);
                ASSERT_EQ(array.size(), static_cast<uint32_t>(count));
                std::vector<std::string> visited;
                // The visitor receives a counted pointer for each row in the query's order and
                // returns true to go on. Describing the object at once means that nothing has to
                // be kept alive after the pass.
                ASSERT_EQ(c.query->VisitRecordInfo(detail, withIcon,
                                                   [&](com::Ptr<com::IDispatch> one) {
                                                       visited.push_back(describeSpot(one.get()));
                                                       return true;
                                                   }),
                          kOk);
                ASSERT_EQ(visited.size(), array.size());
                for (int32_t i = 0; i < count; ++i) {
                    com::Ptr<com::IDispatch> alone;
                    ASSERT_EQ(c.query->GetRecordInfo(static_cast<uint32_t>(i), detail, withIcon, alone), kOk);
                    const std::string expected = describeSpot(alone.get());
                    EXPECT_EQ(describeSpot(array.at(i).pdispVal), expected) << "row " << i;
                    EXPECT_EQ(visited[static_cast<size_t>(i)], expected) << "row " << i;
                }
            }
        }
        // The records handed out without spot objects are those the spot objects give back.
        std::vector<std::string> viaObjects, direct;
        ASSERT_EQ(c.query->VisitRecordInfo(kFullDetail, 0,
                                           [&](com::Ptr<com::IDispatch> one) {
                                               CMwdbSpotObject r;
                                               r.SetSpotObjType(kSpotRecord);
                                               EXPECT_TRUE(r.SetSpotObject(kFullDetail, one.get()));
                                               viaObjects.push_back(recordText(r));
                                               return true;
                                           }),
                  kOk);
        // Starts at -1, a number no count can have. The second function is called with the number
        // of spots before the first record is handed out, which allows a caller to set up its
        // progress display in time.
        int32_t heard = -1;
        ASSERT_EQ(c.query->VisitSpotRecords(
                      [&](CMwdbSpotObject& r) {
                          EXPECT_EQ(heard, count) << "the count is heard before the first spot";
                          direct.push_back(recordText(r));
                          return true;
                      },
                      [&](int32_t spots) { heard = spots; }),
                  kOk);
        EXPECT_EQ(heard, count) << c.what;
        EXPECT_EQ(direct, viaObjects) << c.what;
        // The list's rows read in one pass are the rows read by count.
        CRecordQuery::ListRowData rows;
        ASSERT_EQ(c.query->GetTKListRows(rows), kOk);
        std::vector<int32_t> ids(static_cast<size_t>(count)), kinds(static_cast<size_t>(count));
        std::vector<std::string> names(static_cast<size_t>(count));
        std::vector<int> locks(static_cast<size_t>(count));
        // The two null pointers stand for the create and update dates, which the one-pass rows
        // aren't compared on. An output that isn't wanted can be left out this way; the arrays
        // passed have exactly count elements.
        ASSERT_EQ(c.query->GetTKListData(static_cast<uint32_t>(count), ids.data(), names.data(), kinds.data(),
                                         locks.data(), nullptr, nullptr),
                  kOk);
        EXPECT_EQ(rows.ids, ids) << c.what;
        EXPECT_EQ(rows.names, names) << c.what;
        EXPECT_EQ(rows.kinds, kinds) << c.what;
        EXPECT_EQ(rows.lockFlags, locks) << c.what;
    }
}

// A query that sorts by a column's position in its list is read with all its columns: fewer would
// sort by others.
TEST_F(RecordQueriesTest, APassKeepsTheOrderOfAQuerySortedByPosition) {
    const std::string name = "TKSpot/Sorted by position";
    // The numbers 4 and 2 in ORDER BY name columns by their place in the select list, here the
    // columns of spot.*. Reading fewer columns would move others into those places and change the
    // order without any error.
    const std::string sql = "SELECT spot.* FROM spot WHERE spot.attrib_id < 3 ORDER BY 4 DESC, 2";
    ASSERT_NE(db->createQueryDef(name, sql), nullptr);
    std::vector<std::string> expected;
    // The expected order is taken from the database with the very same text, so the test doesn't
    // depend on which columns stand second and fourth.
    for (auto rs = db->openRecordset(sql, dao::kOpenSnapshot, dao::kReadOnlyRecordset); !rs->eof(); rs->moveNext())
        expected.push_back("Type=1&Record=" + std::to_string(rs->value("spot_id").toInt32()));
    ASSERT_GT(expected.size(), 2u);
    CUserSpotQuery saved;
    ASSERT_EQ(saved.Create(db.get()), kOk);
    // No kind table or link query is set here. The read below asks for neither detail nor icons
    // and only the IDs are compared.
    ASSERT_EQ(saved.OpenQuery(name), kOk);
    com::Variant all;
    ASSERT_EQ(saved.GetRecordInfo(0, 0, all), kOk);
    std::vector<std::string> ids;
    for (const com::Ptr<com::IDispatch>& one : com::dispatchElements(all))
        ids.push_back(com::getProperty(one.get(), spot::ID).toString());
    EXPECT_EQ(ids, expected);
}

// The visitor returns false at the second of six spots. The pass must end there with kOk, without
// handing out a third, and the object for which false was returned counts as visited.
TEST_F(RecordQueriesTest, APassEndsWhereItsVisitorSays) {
    ASSERT_EQ(convert.SetList(queryInt32s({1, 2, 3})), kOk);
    std::vector<std::string> ids;
    ASSERT_EQ(convert.VisitRecordInfo(0, 0,
                                      [&](com::Ptr<com::IDispatch> one) {
                                          ids.push_back(com::getProperty(one.get(), spot::ID).toString());
                                          return ids.size() < 2;
                                      }),
              kOk);
    EXPECT_EQ(ids, (std::vector<std::string>{"Type=1&Record=1", "Type=1&Record=2"}));
}

// --- objects ------------------------------------------------------------------------------------

TEST_F(RecordQueriesTest, ObjectQueryTextsAndRows) {
    // The four objects get types 4, 2, 16 and 0, and rising ids in this order. By name they sort
    // as Mark, Pond, Road, Track, which differs from the order by id, so a wrong sort can't go
    // unseen.
    const int32_t polyline = addObject(spot::CreatePolyline, {0, 0, 10, 10}, "Road");
    const int32_t ellipse = addObject(spot::CreateEllipse, {0, 10, 10, 0}, "Pond");
    const int32_t track = addObject(spot::CreatePolypoints, {1, 1, 2, 2}, "Track");
    const int32_t point = addObject(0, {}, "Mark");
    const std::string in1and4 = "((object.object_type)=1) OR ((object.object_type)=4)";
    // The types argument is a sum of bits: 5 is 1 + 4 and 18 is 2 + 16. Bits above 512 are
    // dropped, so 1024 alone leaves nothing and means type 0. The sum of all ten bits, 1023, lists
    // ten conditions and leaves out type 0, while kAllObjectTypes writes no condition on the type.
    const struct {
        const char* what;
        std::function<Result()> run;
        CObjectQuery* query;
        const char* name;
        std::string sql;
        std::vector<int32_t> objects;
    } cases[] = {
        {"list of polylines", [&] { return objectList.SortList(4, 1, "object.name"); }, &objectList, "object_list",
         OS + OF + "WHERE (((object.object_type)=4))\r\nORDER BY object.name DESC;", {polyline}},
        {"view of types 5", [&] { return objectView.SetList(5); }, &objectView, "object_view",
         OS + OF + "WHERE (" + in1and4 + ")\r\nORDER BY object.object_id;", {polyline}},
        {"view of types 5 and bit 1024", [&] { return objectView.SetList(5 | 1024); }, &objectView, "object_view",
         OS + OF + "WHERE (" + in1and4 + ")\r\nORDER BY object.object_id;", {polyline}},
        {"view of all types by name", [&] { return objectView.SortList(kAllObjectTypes, 0, "object.name"); },
         &objectView, "object_view", OS + OF + "ORDER BY object.name;", {point, ellipse, polyline, track}},
        {"view of type 0", [&] { return objectView.SetList(0); }, &objectView, "object_view",
         OS + OF + "WHERE (((object.object_type)=0))\r\nORDER BY object.object_id;", {point}},
        {"view of only bits above 512", [&] { return objectView.SetList(1024); }, &objectView, "object_view",
         OS + OF + "WHERE (((object.object_type)=0))\r\nORDER BY object.object_id;", {point}},
        {"convert of all ten bits", [&] { return objectConvert.SetList(1023); }, &objectConvert, "object_convert",
         OS + OF +
             "WHERE (((object.object_type)=1) OR ((object.object_type)=2) OR ((object.object_type)=4) OR "
             "((object.object_type)=8) OR ((object.object_type)=16) OR ((object.object_type)=32) OR "
             "((object.object_type)=64) OR ((object.object_type)=128) OR ((object.object_type)=256) OR "
             "((object.object_type)=512))\r\nORDER BY object.object_id;",
         {polyline, ellipse, track}},
        {"search of all types", [&] { return objectSearch.Search(kAllObjectTypes); }, &objectSearch,
         "object_search", OS + OF + "ORDER BY object.name;", {point, ellipse, polyline, track}},
        {"search of type 0", [&] { return objectSearch.Search(0); }, &objectSearch, "object_search",
         OS + OF + "WHERE (((object.object_type)=0))\r\nORDER BY object.name;", {point}},
        {"search of types 2 and 16", [&] { return objectSearch.Search(18); }, &objectSearch, "object_search",
         OS + OF + "WHERE ((((object.object_type)=2) OR ((object.object_type)=16)))\r\nORDER BY object.name;",
         {ellipse, track}},
        {"search with a term, all types",
         [&] {
             // The term set here stays in objectSearch, and the next two cases depend on it. Keep
             // the three together and in this order. The re-sort takes the direction first and the
             // types last, unlike SortList of the list and the view.
             objectSearch.SetSearchTerm("((object.name) Like \"T*\") OR ((object.name) Like \"R*\")");
             return objectSearch.Search(kAllObjectTypes);
         },
         &objectSearch, "object_search",
         OS + OF + "WHERE (((object.name) Like \"T*\") OR ((object.name) Like \"R*\"))\r\nORDER BY object.name;",
         {polyline, track}},
        {"search with a term and types: the term's OR stays inside",
         [&] { return objectSearch.Search(16); }, &objectSearch, "object_search",
         OS + OF +
             "WHERE ((((object.name) Like \"T*\") OR ((object.name) Like \"R*\")) AND "
             "(((object.object_type)=16)))\r\nORDER BY object.name;",
         {track}},
        {"re-sort keeps the search", [&] { return objectSearch.SortList(1, "object.object_id", kAllObjectTypes); },
         &objectSearch, "object_search",
         OS + OF +
             "WHERE (((object.name) Like \"T*\") OR ((object.name) Like \"R*\"))\r\nORDER BY object.object_id DESC;",
         {track, polyline}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run(), kOk);
        EXPECT_EQ(storedSql(c.name), c.sql);
        EXPECT_EQ(objectIds(*c.query), c.objects);
    }

    // The object search follows the same rules as the spot search: re-sorting an emptied result
    // changes nothing, and a refused term ends in the empty text. That text sorts by object_id,
    // whereas a normal search sorts by name.
    ASSERT_EQ(objectSearch.EmptyList(), kOk);
    const std::string empty = OS + OF + "WHERE ((object.create_date)=0)\r\nORDER BY object.object_id;";
    EXPECT_EQ(storedSql("object_search"), empty);
    EXPECT_EQ(objectSearch.SortList(0, "object.name", kAllObjectTypes), kOk);
    EXPECT_EQ(storedSql("object_search"), empty);
    objectSearch.SetSearchTerm("((object.nosuch)=1)");
    EXPECT_EQ(objectSearch.Search(kAllObjectTypes), kDataAccessError);
    EXPECT_TRUE(objectSearch.IsEmptyList());
    EXPECT_EQ(storedSql("object_search"), empty);
}

// The view's SQL is set while table object is still empty, and it isn't set again after two
// objects have been added. The readers find both all the same, with the polyline first because its
// id is lower.
TEST_F(RecordQueriesTest, ObjectReadersPositionsAndSpotObjects) {
    com::Variant out;
    ASSERT_EQ(objectView.SetList(kAllObjectTypes), kOk);
    ASSERT_EQ(objectView.GetRecordInfo(0, out), kOk);
    EXPECT_EQ(out.vt, com::VT_EMPTY);
    const int32_t polyline = addObject(spot::CreatePolyline, {0, 0, 10, 10}, "Road");
    const int32_t ellipse = addObject(spot::CreateEllipse, {0, 10, 10, 0}, "Pond");
    int32_t value = 0;
    EXPECT_EQ(objectView.GetObjectID(1, value), kOk);
    EXPECT_EQ(value, ellipse);
    EXPECT_EQ(objectView.GetObjectType(0, value), kOk);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(objectView.GetViewLevel(1, value), kOk);
    EXPECT_EQ(value, 0);
    uint32_t position = 9;
    EXPECT_EQ(objectView.GetObjectPos(ellipse, position), kOk);
    EXPECT_EQ(position, 1u);
    // As with spots, an id that isn't in the result gives an error and overwrites the position
    // with 0xFFFFFFFF, so the 1 found just before isn't kept.
    EXPECT_EQ(objectView.GetObjectPos(ellipse + 10, position), kDataAccessError);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    EXPECT_EQ(objectView.SetLockFlag(0, 1), kOk);
    int flag = 0;
    EXPECT_EQ(objectView.GetLockFlag(0, flag), kOk);
    EXPECT_EQ(flag, -1);

    int32_t ids[2], types[2];
    std::string names[2];
    // The third array receives the object type, where the spot queries put the kind. Null pointers
    // leave out the lock flags and both dates.
    EXPECT_EQ(objectView.GetTKListData(2, ids, names, types, nullptr, nullptr, nullptr), kOk);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 2), (std::vector<int32_t>{polyline, ellipse}));
    EXPECT_EQ(std::vector<std::string>(names, names + 2), (std::vector<std::string>{"Road", "Pond"}));
    EXPECT_EQ(std::vector<int32_t>(types, types + 2), (std::vector<int32_t>{4, 2}));

    ASSERT_EQ(objectView.GetRecordInfo(kFullDetail, out), kOk);
    ASSERT_EQ(out.vt, com::VT_ARRAY | com::VT_DISPATCH);
    const com::SafeArray array = com::SafeArray::copyOf(out.parray);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(com::getProperty(array.at(0).pdispVal, spot::Type).toInt32(), 4);
    EXPECT_TRUE(com::getProperty(array.at(0).pdispVal, spot::Lock).toBool());
    EXPECT_EQ(com::getProperty(array.at(1).pdispVal, spot::ID).toString(),
              "Type=2&Record=" + std::to_string(ellipse));

    // A record whose drawing object cannot be restored is left out and said so.
    db->execute("UPDATE object SET object_data = Null WHERE object_id = ?", 0, {dao::Value::integer(polyline)});
    // The polyline has lost its stored drawing, so the call reports an error and still returns the
    // array with the ellipse in it. The array is then shorter than the result and its elements no
    // longer match row positions, which a caller must allow for.
    ASSERT_EQ(objectView.GetRecordInfo(0, out), kDataAccessError);
    ASSERT_EQ(out.vt, com::VT_ARRAY | com::VT_DISPATCH);
    EXPECT_EQ(com::SafeArray::copyOf(out.parray).size(), 1u);
    com::Ptr<com::IDispatch> one;
    // Positions still count the damaged record: it is row 0 and gives an error with a null
    // pointer, and the ellipse stays at row 1 and can be read as usual.
    EXPECT_EQ(objectView.GetRecordInfo(uint32_t{0}, 0, one), kDataAccessError);
    EXPECT_FALSE(one);
    EXPECT_EQ(objectView.GetRecordInfo(uint32_t{1}, 0, one), kOk);
    EXPECT_TRUE(one);
}

// --- user queries -------------------------------------------------------------------------------

TEST_F(RecordQueriesTest, UserQueryTextsAndLengths) {
    // The length is counted in bytes of code page 932, not of UTF-8. Without a term the spot text
    // has 15 + 66 + 18 = 99 bytes; the term x adds "WHERE (x)" and CR LF, 11 bytes, which gives
    // 110. 東京 counts 4 and gives 113. User texts end without a semicolon.
    const struct {
        const char* what;
        std::string term;
        std::string spotSql;
        int32_t spotLength;
        std::string objectSql;
        int32_t objectLength;
    } cases[] = {
        {"no term", "", S + F + "ORDER BY spot.name", 99, OS + OF + "ORDER BY object.name", 50},
        {"one byte", "x", S + F + "WHERE (x)\r\nORDER BY spot.name", 110, OS + OF + "WHERE (x)\r\nORDER BY object.name",
         61},
        // 東京 is two double-byte characters (six bytes of UTF-8): 4 bytes.
        {"double-byte characters", "東京", S + F + "WHERE (東京)\r\nORDER BY spot.name", 113,
         OS + OF + "WHERE (東京)\r\nORDER BY object.name", 64},
        // Half-width katakana are single bytes in code page 932 (three bytes of UTF-8 each).
        {"half-width katakana", "ｶﾅ", S + F + "WHERE (ｶﾅ)\r\nORDER BY spot.name", 111,
         OS + OF + "WHERE (ｶﾅ)\r\nORDER BY object.name", 62},
        // A character without a code counts as a double-byte one.
        {"no code-page-932 code", "\xF0\x9F\x98\x80", S + F + "WHERE (\xF0\x9F\x98\x80)\r\nORDER BY spot.name",
         111, OS + OF + "WHERE (\xF0\x9F\x98\x80)\r\nORDER BY object.name", 62},
    };
    // The term is given to both user queries, so the same condition is measured behind the longer
    // spot head and the shorter object head. Neither query is saved here; the text and its length
    // are worked out from the term alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        userSpots.SetSearchTerm(c.term);
        userObjects.SetSearchTerm(c.term);
        EXPECT_EQ(userSpots.UserSQL(), c.spotSql);
        EXPECT_EQ(userObjects.UserSQL(), c.objectSql);
        int32_t length = -1;
        EXPECT_EQ(userSpots.GetSQLLength(length), kOk);
        EXPECT_EQ(length, c.spotLength);
        EXPECT_EQ(userObjects.GetSQLLength(length), kOk);
        EXPECT_EQ(length, c.objectLength);
    }
}

TEST_F(RecordQueriesTest, UserQueriesSavedReplacedAndUpdated) {
    const std::string name = "TKSpot/Shops in Tokyo";
    userSpots.SetSearchTerm("((spot.pref_code)=13)");
    ASSERT_EQ(userSpots.CreateUserQuery(name), kOk);
    EXPECT_EQ(storedSql(name), S + F + "WHERE (((spot.pref_code)=13))\r\nORDER BY spot.name");
    EXPECT_EQ(userSpots.SearchTerm(), "((spot.pref_code)=13)") << "the term stays after saving";

    // The same name again replaces it.
    userSpots.AddSearchTerm(1, "spot.attrib_id", 2, 2, 0);
    // The added condition is joined to the saved term with AND, which works because saving left
    // the term in the object. The result is one longer condition under the old name, not a second
    // query.
    ASSERT_EQ(userSpots.CreateUserQuery(name), kOk);
    const std::string replaced = S + F + "WHERE (((spot.pref_code)=13) AND ((spot.attrib_id)=2))\r\nORDER BY spot.name";
    EXPECT_EQ(storedSql(name), replaced);
    // A separate query object opens the saved text by name, so the rows come from what is stored
    // and not from the state of userSpots. Akiba is the one spot of kind 2 in prefecture 13.
    CUserSpotQuery reader;
    ASSERT_EQ(reader.Create(db.get()), kOk);
    ASSERT_EQ(reader.OpenQuery(name), kOk);
    EXPECT_EQ(spotIds(reader), (std::vector<int32_t>{4}));

    // A refused SQL leaves the saved query.
    userSpots.SetSearchTerm("((spot.nosuch)=1)");
    // Unlike a refused search, a refused save keeps the old text, since it belongs to the user and
    // can't be rebuilt from the program. This holds for creating over an existing name and for
    // updating it.
    EXPECT_EQ(userSpots.CreateUserQuery(name), kDataAccessError);
    EXPECT_EQ(storedSql(name), replaced);
    EXPECT_EQ(userSpots.UpdateUserQuery(name), kDataAccessError);
    EXPECT_EQ(storedSql(name), replaced);

    userSpots.SetSearchTerm("((spot.name) Like \"U*\")");
    // An update needs a query stored under that name, and afterwards the object takes the name as
    // its own. Creating, by contrast, works whether or not the name exists.
    ASSERT_EQ(userSpots.UpdateUserQuery(name), kOk);
    EXPECT_EQ(userSpots.QueryName(), name);
    EXPECT_EQ(storedSql(name), S + F + "WHERE (((spot.name) Like \"U*\"))\r\nORDER BY spot.name");

    // Updating a name that is not stored stores nothing; names are taken whole and exactly.
    const auto namesBefore = db->queryNames();
    EXPECT_EQ(userSpots.UpdateUserQuery("TKSpot/nothing"), kDataAccessError);
    EXPECT_EQ(userSpots.UpdateUserQuery("tkspot/shops in tokyo"), kDataAccessError);
    EXPECT_EQ(userSpots.CreateUserQuery(""), kDataAccessError);
    // Comparing the whole list of names shows that the three refused calls left nothing behind,
    // neither a new entry nor a renamed one.
    EXPECT_EQ(db->queryNames(), namesBefore);

    // The object side goes through the same steps in short: save, compare the text, then delete by
    // name. The check with hasQuery makes sure that the stored definition is gone as well.
    userObjects.SetSearchTerm("((object.object_type)=4)");
    ASSERT_EQ(userObjects.CreateUserQuery("TKObject/Roads"), kOk);
    EXPECT_EQ(storedSql("TKObject/Roads"), OS + OF + "WHERE (((object.object_type)=4))\r\nORDER BY object.name");
    EXPECT_EQ(userObjects.DeleteQuery("TKObject/Roads"), kOk);
    EXPECT_FALSE(db->hasQuery("TKObject/Roads"));
}

}  // namespace
