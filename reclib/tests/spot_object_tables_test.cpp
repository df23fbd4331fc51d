/*
 * Exercises the storing of map spots and drawing objects in database rows, and the reading back of
 * those rows as new COM spot objects. A test typically fills a CMwdbSpotObject, turns it into a
 * spot object, hands that to CSpotTable or CObjectTable with a detail level, and then checks the
 * columns, the link rows or the object read back. The fixture gives both tables one shared link
 * table and link query over a new database, under a fixed time zone and clock, so the stored dates
 * are exact. The detail level given to the table call decides how much of the user data and links
 * is written, whatever the spot object carries. Prefecture lookups go through a map control served
 * by the tests from a process-wide table of positions, and that state outlives a single test.
 */
#include "reclib/link_record_query.h"
#include "reclib/link_table.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/object_table.h"
#include "reclib/spot_table.h"
#include "reclib/tests/table_fixture.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/members.h"
#include "platform/com/safearray.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace {

using namespace reclib;
namespace spot = chartview::spot;

// The result of makeDate is dereferenced unchecked, so pass only dates and times that exist. The
// tests use it for local times: with the fixture's zone, 03:04:05 UTC is written here as 12, 4, 5.
com::DATE date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return *com::makeDate(y, m, d, h, mi, s); }

// Builds a zero-based array whose elements are variants, so one array can mix texts with nested
// integer arrays. This is the form in which the tests give hyperlinks and record links together.
com::Variant variantArray(std::vector<com::Variant> elements) {
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(elements.size()), 0);
    for (std::size_t i = 0; i < elements.size(); ++i) array.set(static_cast<int32_t>(i), elements[i]);
    return com::Variant(std::move(array));
}

// Wraps plain 32-bit integers in an array variant. The tests use it in two ways: as a flat list of
// coordinates for the drawing calls, and as a {table, record} pair inside a hyperlink array, where
// {2, 7} means record 7 of table 2.
com::Variant int32s(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Anything other than an array of variants gives an empty vector, an array of texts included. A
// property of the wrong form therefore shows up as a wrong element count or a failed comparison.
std::vector<com::Variant> elementsOf(const com::Variant& v) {
    std::vector<com::Variant> out;
    if (v.vt != (com::VT_ARRAY | com::VT_VARIANT)) return out;
    const com::SafeArray array = com::SafeArray::copyOf(v.parray);
    // Indexes start at the array's own lower bound, which a COM array need not have at 0.
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)));
    return out;
}

// link_table_id, link_record_id, linked_table_id, linked_record_id, link_string ("" for Null)
using LinkRow = std::tuple<int32_t, int32_t, int32_t, int32_t, std::string>;

// The map control's stand-in: GetPrefCode answers from a table of positions, 0 for others.
std::map<std::pair<int32_t, int32_t>, int32_t>& areaCodes() {
    // One map for the whole process. Tests assign it as a whole, so entries left by an earlier
    // test do not leak in, and a control created earlier answers from the new contents.
    static std::map<std::pair<int32_t, int32_t>, int32_t> codes;
    return codes;
}
class FakeMapControl : public com::Object<FakeMapControl, com::IDispatch> {
public:
    // Both coordinates must match an entry exactly; there is no nearest position. With {10, 20} as
    // the only entry, (10, 20) gives its code and (10, 21) gives 0.
    int32_t getPrefCode(int32_t longitude, int32_t latitude) {
        const auto it = areaCodes().find({longitude, latitude});
        return it == areaCodes().end() ? 0 : it->second;
    }
    // Ties the method to the dispatch id GetPrefCode, so that callers holding only an IDispatch
    // can reach it.
    static constexpr auto members =
        com::members(com::method(chartview::lumvix::GetPrefCode, "GetPrefCode", &FakeMapControl::getPrefCode));
};

// Serves a class object under the map control's class id while it lives.
class ServedMapControl {
public:
    // Registration lasts for the life of this object, and the cookie it yields is what the
    // destructor needs to revoke it. Keep the object in scope for as long as the code under test
    // may create the control.
    explicit ServedMapControl(com::IUnknown* factory) {
        EXPECT_EQ(com::CoRegisterClassObject(chartview::CLSID_Lumvix, factory, com::CLSCTX_INPROC_SERVER, 0, &cookie_),
                  com::S_OK);
    }
    ~ServedMapControl() { com::CoRevokeClassObject(cookie_); }

private:
    uint32_t cookie_ = 0;
};

// Sets up the tables on a new database for each test and offers raw SQL views of them. The helpers
// read through their own recordsets, so a check on a column does not depend on the table class
// that wrote it. Table names passed to them must follow the scheme in which the key column is the
// table name plus "_id".
class SpotTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        com::CLSID clsid;
        // The tests create real spot objects by this program id. Stopping here gives one clear
        // message in place of a failure in each later step that needs an object.
        ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid)))
            << "the map display module is not registered in the test's data root";
        db = reclib_test::newDatabase();
        // The icon table belongs to the attribute table, which in turn belongs to the spot table.
        // All three are bound to the same database separately; creating the spot table's schema is
        // not relied on to create the other two.
        CIconTable& icons = spots.GetAttribTable().GetIconTable();
        icons.Create(db.get());
        ASSERT_EQ(icons.CreateTable(), kOk);
        spots.GetAttribTable().Create(db.get());
        ASSERT_EQ(spots.GetAttribTable().CreateTable(), kOk);
        links.Create(db.get());
        ASSERT_EQ(links.CreateTable(), kOk);
        query.Create(db.get());
        ASSERT_EQ(query.CreateQuery(), kOk);
        spots.Create(db.get());
        ASSERT_EQ(spots.CreateTable(), kOk);
        // Both record tables are given the same link table and query, because a delete in one must
        // also remove links owned by records of the other. Without a link table, a full-detail
        // create that carries hyperlinks fails.
        spots.SetLinkTable(&links);
        spots.SetLinkRecordQuery(&query);
        objects.Create(db.get());
        ASSERT_EQ(objects.CreateTable(), kOk);
        objects.SetLinkTable(&links);
        objects.SetLinkRecordQuery(&query);
    }

    std::vector<LinkRow> linkRows() {
        std::vector<LinkRow> out;
        // SELECT * is read by position, so the order of the link table's first five columns has to
        // stay the one named at LinkRow.
        auto rs = db->openRecordset("SELECT * FROM link", dao::kOpenSnapshot);
        for (; !rs->eof(); rs->moveNext())
            out.emplace_back(rs->value(0).toInt32(), rs->value(1).toInt32(), rs->value(2).toInt32(),
                             rs->value(3).toInt32(), rs->value(4).isNull() ? "" : rs->value(4).toString());
        // Sorting makes comparisons independent of the order in which rows were written. Expected
        // lists must be in tuple order too: {1, 1, 0, 0, text} comes before {1, 1, 2, 7, ""},
        // since the linked table id is compared before the text.
        std::sort(out.begin(), out.end());
        return out;
    }
    com::Variant column(const std::string& table, const std::string& field, int32_t id) {
        // Table and field names are joined into the SQL, as a parameter can carry only a value;
        // the id goes in as a parameter. If the row is missing, a default variant comes back and
        // the test does not stop here.
        auto rs = db->openRecordset("SELECT " + field + " FROM " + table + " WHERE " + table + "_id = ?",
                                    dao::kOpenSnapshot, 0, {dao::Value::integer(id)});
        return rs->eof() ? com::Variant() : rs->value(0);
    }
    int64_t rowCount(const std::string& table) {
        auto rs = db->openRecordset("SELECT COUNT(*) FROM " + table, dao::kOpenSnapshot);
        return rs->value(0).toInt64();
    }

    // JST-9 is the POSIX form for nine hours ahead of UTC, so the clock's 03:04:05 UTC is 12:04:05
    // on the same day in stored dates. The scoped value is put in place before the members below
    // it are built.
    torvek_testing::ScopedEnv tz{"TZ", "JST-9"};
    framework::TestClock clock{framework::timeFromUtc({2024, 5, 6, 3, 4, 5})};
    // Declared before the tables, so it is destroyed after them; they were bound to its raw
    // pointer.
    std::unique_ptr<dao::Database> db;
    CSpotTable spots;
    CObjectTable objects;
    CLinkTable links;
    CLinkRecordQuery query;
};

// A record with every field a spot row stores set to a value of its own (kind 1, the default).
void fillSpot(CMwdbSpotObject& r) {
    // The values differ from field to field, so a column written from or read into the wrong field
    // shows up in a comparison.
    r.SetLongitude(503884800);
    r.SetLatitude(128534400);
    r.SetAttribID(1);
    r.SetPrefCode(13);
    r.SetLockFlag(1);
    r.SetName("東京タワー");
    r.SetReading("とうきょうたわー");
    r.SetZipCode("105-0011");
    r.SetAddress("港区芝公園4-2-8");
    r.SetTel("03-0000-0000");
    r.SetFax("03-0000-0001");
    r.SetNetworkID("http://tower.example/");
    // SetKeyword adds to the list and ends each word with a comma: these two calls leave "計画,重要,".
    r.SetKeyword("計画");
    r.SetKeyword("重要");
    r.SetMemo("memo\r\nline 2");
    for (int i = 0; i < 10; ++i) r.SetOptText(i, "text" + std::to_string(i + 1));
    for (int i = 0; i < 5; ++i) {
        r.SetOptMemo(i, "memo" + std::to_string(i + 1));
        // The numbers run from -100 to -500, so a lost sign would be noticed. The currency values
        // are in ten-thousandths, as COM's CY type counts them: 125000 is 12.5, and the fifth,
        // 625000, is 62.5.
        r.SetOptNum(i, -100 * (i + 1));
        r.SetOptDateTime(i, date(1999, 3, 5 + i, 15, 30));
        r.SetOptCurrency(i, com::CY{125000 * (i + 1)});
    }
    for (int i = 0; i < 10; ++i) {
        // The first byte tells the ten columns apart. The 0x00 in the middle would expose code
        // that treats the bytes as text and stops at a zero, and 0xFF would expose a signed
        // conversion.
        const uint8_t bytes[] = {static_cast<uint8_t>(i), 0xFF, 0x00, 0x7F};
        r.SetOptOleObject(i, com::Variant(com::SafeArray::fromBytes(bytes)));
    }
}

// Loads a spot object into a record for comparison. Pass the same detail and kind that the object
// was read with. The load is checked with EXPECT because gtest's ASSERT macros work only in
// functions returning void, so after a failure the caller still gets a record, just not a properly
// loaded one.
std::unique_ptr<CMwdbSpotObject> recordOf(com::IDispatch* spotObject, int detail, int32_t kind = kSpotRecord) {
    auto r = std::make_unique<CMwdbSpotObject>();
    r->SetSpotObjType(kind);
    EXPECT_TRUE(r->SetSpotObject(detail, spotObject));
    return r;
}

// Checks the count of fields and a sample of them, then the single index of each table. Adding,
// removing or moving a column changes the count or the positions used here.
TEST_F(SpotTablesTest, Schemas) {
    const auto spotFields = reclib_test::fieldsOf(*db, "spot");
    ASSERT_EQ(spotFields.size(), 58u);
    const reclib_test::FieldRow expectedSpot[] = {
        {"spot_id", dao::kLong, 4, 17, false, false, "ｽﾎﾟｯﾄID"},
        {"lock_flag", dao::kBoolean, 1, 33, true, false, "ﾚｺｰﾄﾞﾛｯｸﾌﾗｸﾞ"},
        {"address", dao::kMemo, 0, 34, false, true, "住所"},
        {"text10", dao::kText, 255, 34, false, true, "ﾃｷｽﾄ10"},
        {"currency5", dao::kCurrency, 8, 33, false, false, "通貨5"},
        {"ole_object10", dao::kLongBinary, 0, 34, false, false, "OLEｵﾌﾞｼﾞｪｸﾄ10"},
    };
    // Zero-based field positions, paired by index with expectedSpot: the entry 47 belongs to
    // currency5, the fifth row above. Both arrays must keep the same length and order.
    const std::size_t spotAt[] = {0, 7, 12, 27, 47, 57};
    for (std::size_t i = 0; i < std::size(spotAt); ++i) {
        EXPECT_EQ(spotFields[spotAt[i]], expectedSpot[i]);
    }
    const auto objectFields = reclib_test::fieldsOf(*db, "object");
    ASSERT_EQ(objectFields.size(), 11u);
    EXPECT_EQ(objectFields[7], (reclib_test::FieldRow{"object_data", dao::kLongBinary, 0, 34, false, false,
                                                      "ｵﾌﾞｼﾞｪｸﾄﾃﾞｰﾀ"}));
    EXPECT_EQ(objectFields[10], (reclib_test::FieldRow{"memo", dao::kMemo, 0, 34, false, true, "ﾒﾓ"}));
    for (const char* table : {"spot", "object"}) {
        const auto indexes = reclib_test::indexesOf(*db, table);
        ASSERT_EQ(indexes.size(), 1u);
        EXPECT_EQ(indexes[0], (reclib_test::IndexRow{"PrimaryKey", std::string(table) + "_id", true, true, true,
                                                     false}));
    }
}

// Stores one fully filled spot and compares what comes back with what went in, field by field. It
// reads through a new object, so the values have to have passed through the database.
TEST_F(SpotTablesTest, FullSpotWrittenAndReadBackFieldByField) {
    CMwdbSpotObject in;
    fillSpot(in);
    in.SetHyperTextArray(variantArray({com::Variant("http://a.example/"), com::Variant("リンク")}));
    const com::Ptr<com::IDispatch> s = in.GetSpotObject(kFullDetail);
    ASSERT_TRUE(s);
    // Starts at a value no row gets here, so the later check for 1 proves that CreateRecord filled
    // it in.
    int32_t id = -1;
    ASSERT_EQ(spots.CreateRecord(id, kFullDetail, s.get()), kOk);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(spots.IsExist(id));
    EXPECT_FALSE(spots.IsExist(id + 1));
    int32_t byPosition = 0;
    // The unsigned argument selects the lookup by zero-based position, while a signed one would
    // mean a record id. Keep the type when editing: position 0 holds record 1 here.
    EXPECT_EQ(spots.GetSpotID(uint32_t{0}, byPosition), kOk);
    EXPECT_EQ(byPosition, id);
    EXPECT_EQ(spots.GetSpotID(uint32_t{1}, byPosition), kDataAccessError);

    com::Ptr<com::IDispatch> out;
    ASSERT_EQ(spots.GetRecordInfo(id, kFullDetail, out), kOk);
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), s.get());
    // The text is made from the kind and the row id. It cannot come from the object passed in,
    // which was built before the row had an id.
    EXPECT_EQ(com::getProperty(out.get(), spot::ID).toString(), "Type=1&Record=1");
    const auto back = recordOf(out.get(), kFullDetail);
    // The clock's 03:04:05 UTC plus nine hours. Both dates come from the clock at creation, and
    // neither is set on the input record.
    const com::DATE now = date(2024, 5, 6, 12, 4, 5);
    EXPECT_EQ(back->GetSpotID(), id);
    EXPECT_EQ(back->GetCreateDate(), now);
    EXPECT_EQ(back->GetUpdateDate(), now);
    EXPECT_EQ(back->GetLockFlag(), 1);
    EXPECT_EQ(back->GetPrefCode(), 13);
    EXPECT_EQ(back->GetLongitude(), in.GetLongitude());
    EXPECT_EQ(back->GetLatitude(), in.GetLatitude());
    EXPECT_EQ(back->GetAttribID(), 1);
    // The default kind's built-in icon is 32 pixels high: mulDivOrMinusOne(21, 2540, 96).
    EXPECT_TRUE(back->GetPictDisp());
    EXPECT_EQ(back->GetOffsetX(), 0);
    EXPECT_EQ(back->GetOffsetY(), 556);
    // Compares the text getters through member pointers; the parentheses around *back and in.* are
    // needed because a call binds tighter than .* does.
    for (auto get : {&CMwdbSpotObject::GetName, &CMwdbSpotObject::GetMemo, &CMwdbSpotObject::GetReading,
                     &CMwdbSpotObject::GetZipCode, &CMwdbSpotObject::GetAddress, &CMwdbSpotObject::GetTel,
                     &CMwdbSpotObject::GetFax, &CMwdbSpotObject::GetNetworkID, &CMwdbSpotObject::GetKeyword})
        EXPECT_EQ(((*back).*get)(), (in.*get)());
    EXPECT_EQ(back->GetKeyword(), "計画,重要,");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back->GetOptText(i), in.GetOptText(i));
        EXPECT_EQ(back->GetOptOleObject(i), in.GetOptOleObject(i)) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back->GetOptMemo(i), in.GetOptMemo(i));
        EXPECT_EQ(back->GetOptNum(i), in.GetOptNum(i));
        EXPECT_EQ(back->GetOptDateTime(i), in.GetOptDateTime(i));
        EXPECT_EQ(back->GetOptCurrency(i), in.GetOptCurrency(i));
    }
    EXPECT_EQ(back->GetHyperTextArray(), in.GetHyperTextArray());
    EXPECT_EQ(linkRows(), (std::vector<LinkRow>{{1, 1, 0, 0, "http://a.example/"}, {1, 1, 0, 0, "リンク"}}));

    // By position, brief: no user data beyond the kind.
    ASSERT_EQ(spots.GetRecordInfo(uint32_t{0}, 0, out), kOk);
    EXPECT_EQ(elementsOf(com::getProperty(out.get(), spot::UserData)).size(), 1u);
    // There is one row, so position 1 is past the end. The variable still holds the object from
    // the read before, which means the failing call has to clear it.
    EXPECT_EQ(spots.GetRecordInfo(uint32_t{1}, 0, out), kDataAccessError);
    EXPECT_FALSE(out);
}

TEST_F(SpotTablesTest, BriefCreateLeavesTheFreeColumnsNull) {
    CMwdbSpotObject in;
    fillSpot(in);
    in.SetHyperTextArray(variantArray({com::Variant("http://a.example/")}));
    // Built at full detail on purpose: the object carries everything, so whatever stays Null below
    // was left out by the table's brief create.
    const com::Ptr<com::IDispatch> s = in.GetSpotObject(kFullDetail);
    int32_t id = 0;
    // Brief: only the kind is taken from the user data; the texts the spot object carries as
    // properties of its own (what its property sheet edits) are taken as well.
    ASSERT_EQ(spots.CreateRecord(id, 0, s.get()), kOk);
    EXPECT_EQ(column("spot", "name", id).toString(), "東京タワー");
    EXPECT_EQ(column("spot", "memo", id).toString(), in.GetMemo());
    EXPECT_EQ(column("spot", "pref_code", id).toInt32(), 13);
    EXPECT_EQ(column("spot", "attrib_id", id).toInt32(), 1);
    EXPECT_TRUE(column("spot", "lock_flag", id).toBool());
    EXPECT_EQ(column("spot", "create_date", id).toDate(), date(2024, 5, 6, 12, 4, 5));
    EXPECT_EQ(column("spot", "update_date", id).toDate(), date(2024, 5, 6, 12, 4, 5));
    EXPECT_EQ(column("spot", "reading", id).toString(), in.GetReading());
    EXPECT_EQ(column("spot", "zip_code", id).toString(), in.GetZipCode());
    EXPECT_EQ(column("spot", "address", id).toString(), in.GetAddress());
    // A sample from each group of free columns, plus the keyword. The input sets all of them, so
    // Null shows that they were skipped and not merely blank.
    for (const char* field : {"keyword", "text1", "memo5", "num1", "date_time3", "currency5", "ole_object10"})
        EXPECT_TRUE(column("spot", field, id).isNull()) << field;
    // The input has a hyperlink, yet a brief create writes no link rows.
    EXPECT_TRUE(linkRows().empty());
}

TEST_F(SpotTablesTest, ChangeRecordWritesUpdateDateOnly) {
    CMwdbSpotObject in;
    fillSpot(in);
    int32_t id = 0;
    ASSERT_EQ(spots.CreateRecord(id, kFullDetail, in.GetSpotObject(kFullDetail).get()), kOk);
    // Moves the clock between create and change so the two dates can be told apart. Midnight UTC
    // on 2 January 2025 is stored as 09:00 local time.
    clock.setTime(framework::timeFromUtc({2025, 1, 2, 0, 0, 0}));
    CMwdbSpotObject changed;
    changed.SetSpotID(id);
    changed.SetName("changed");
    // A creation date carried by the changed record must be ignored; the row keeps the date it was
    // created with.
    changed.SetCreateDate(date(1990, 1, 1));
    ASSERT_EQ(spots.ChangeRecord(id, 0, changed.GetSpotObject(kFullDetail).get()), kOk);
    EXPECT_EQ(column("spot", "create_date", id).toDate(), date(2024, 5, 6, 12, 4, 5));
    EXPECT_EQ(column("spot", "update_date", id).toDate(), date(2025, 1, 2, 9, 0, 0));
    EXPECT_EQ(column("spot", "name", id).toString(), "changed");
    EXPECT_EQ(column("spot", "text3", id).toString(), "text3") << "a brief change leaves the free columns";
}

// On reading, a keyword list that lacks its closing comma gets one, so "a,b" reads as "a,b,". A
// list that has the comma is left alone, and an empty one stays empty, with no lone comma.
TEST_F(SpotTablesTest, StoredKeywords) {
    const struct {
        const char* stored;
        std::string read;
    } cases[] = {{"a,b", "a,b,"}, {"", ""}, {"a,b,", "a,b,"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CMwdbSpotObject in;
        int32_t id = 0;
        ASSERT_EQ(spots.CreateRecord(id, kFullDetail, in.GetSpotObject(kFullDetail).get()), kOk);
        // Written by SQL because SetKeyword adds the comma itself and could not produce the stored
        // form "a,b".
        db->execute("UPDATE spot SET keyword = ? WHERE spot_id = ?", 0,
                    {dao::Value::text(c.stored), dao::Value::integer(id)});
        com::Ptr<com::IDispatch> out;
        ASSERT_EQ(spots.GetRecordInfo(id, kFullDetail, out), kOk);
        const auto data = elementsOf(com::getProperty(out.get(), spot::UserData));
        // The raw user data is examined here, not a record loaded from it, so a comma added while
        // loading cannot hide a missing one. At full detail a spot has 51 elements, and the
        // keyword list is at index 9.
        ASSERT_EQ(data.size(), 51u);
        EXPECT_EQ(data[9].toString(), c.read);
    }
}

TEST_F(SpotTablesTest, HyperlinksAndRecordLinks) {
    CMwdbSpotObject in;
    // A text becomes a row with linked end 0, 0 and the text itself. The pair {2, 7} becomes a
    // link to record 7 of table 2 with no text. No object row 7 exists in this test, so the target
    // is not required to be there.
    in.SetHyperTextArray(variantArray({com::Variant("http://a.example/"), int32s({2, 7})}));
    int32_t id = 0;
    const com::Ptr<com::IDispatch> s = in.GetSpotObject(kFullDetail);
    ASSERT_EQ(spots.CreateRecord(id, kFullDetail, s.get()), kOk);
    const std::vector<LinkRow> expected = {{1, id, 0, 0, "http://a.example/"}, {1, id, 2, 7, ""}};
    EXPECT_EQ(linkRows(), expected);
    // Saving again adds nothing; the spot object names another record, the row's id counts.
    com::putProperty(s.get(), spot::ID, std::string("Type=1&Record=99"));
    ASSERT_EQ(spots.ChangeRecord(id, kFullDetail, s.get()), kOk);
    ASSERT_EQ(spots.ChangeRecord(id, kFullDetail, s.get()), kOk);
    EXPECT_EQ(linkRows(), expected);
    // A changed array makes the hyperlinks exactly its texts; record links stay.
    CMwdbSpotObject other;
    other.SetHyperTextArray(variantArray({com::Variant("http://b.example/")}));
    ASSERT_EQ(spots.ChangeRecord(id, kFullDetail, other.GetSpotObject(kFullDetail).get()), kOk);
    EXPECT_EQ(linkRows(), (std::vector<LinkRow>{{1, id, 0, 0, "http://b.example/"}, {1, id, 2, 7, ""}}));
}

// A record link with a title stores the title in the same column as a hyperlink's text; only the
// linked end (0, 0 for a text) tells them apart, so rewriting the texts must leave titled links be.
TEST_F(SpotTablesTest, SavingHyperlinksKeepsTitledRecordLinks) {
    // A plain spot whose id serves as the target of the titled links below.
    CMwdbSpotObject neighbour;
    int32_t target = 0;
    ASSERT_EQ(spots.CreateRecord(target, kFullDetail, neighbour.GetSpotObject(kFullDetail).get()), kOk);
    const struct {
        const char* what;
        com::Variant hyperlinks;
        std::vector<std::string> texts;
    } cases[] = {
        {"a new text", variantArray({com::Variant("http://new.example/")}), {"http://new.example/"}},
        {"a new text and the titled link's target",
         variantArray({com::Variant("http://new.example/"), int32s({1, target})}),
         {"http://new.example/"}},
        {"no text", variantArray(std::vector<com::Variant>{}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMwdbSpotObject in;
        in.SetHyperTextArray(variantArray({com::Variant("http://old.example/")}));
        int32_t id = 0;
        ASSERT_EQ(spots.CreateRecord(id, kFullDetail, in.GetSpotObject(kFullDetail).get()), kOk);
        // Added through the link table directly, since the pair form in a hyperlink array has no
        // place for a title.
        ASSERT_EQ(links.AddLink(1, id, 1, target, com::Variant("隣")), kOk);

        CMwdbSpotObject changed;
        changed.SetHyperTextArray(c.hyperlinks);
        ASSERT_EQ(spots.ChangeRecord(id, kFullDetail, changed.GetSpotObject(kFullDetail).get()), kOk);

        std::vector<LinkRow> rowsOfRecord;
        // Spots from earlier cases stay in the table with their links, so only the rows of this
        // case's spot are compared.
        for (const LinkRow& row : linkRows())
            if (std::get<0>(row) == 1 && std::get<1>(row) == id) rowsOfRecord.push_back(row);
        std::vector<LinkRow> expected = {{1, id, 1, target, "隣"}};
        for (const std::string& text : c.texts) expected.emplace_back(1, id, 0, 0, text);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rowsOfRecord, expected);

        com::Ptr<com::IDispatch> out;
        ASSERT_EQ(spots.GetRecordInfo(id, kFullDetail, out), kOk);
        std::vector<com::Variant> expectedTexts;
        for (const std::string& text : c.texts) expectedTexts.emplace_back(text);
        // The titled link has a text in its column as well, but it must not come back among the
        // hyperlinks.
        EXPECT_EQ(elementsOf(recordOf(out.get(), kFullDetail)->GetHyperTextArray()), expectedTexts);
    }
}

// Table 1 is the spots and table 2 the objects. Of the four links, two point to spotA, one of them
// owned by a spot and one by an object, and both must go with it. The link from spotB to the
// object lasts until the object is deleted, and the plain text stays throughout.
TEST_F(SpotTablesTest, DeletingRemovesTheLinksOfOthersToIt) {
    CMwdbSpotObject a, b;
    int32_t spotA = 0, spotB = 0, objectId = 0;
    ASSERT_EQ(spots.CreateRecord(spotA, kFullDetail, a.GetSpotObject(kFullDetail).get()), kOk);
    ASSERT_EQ(spots.CreateRecord(spotB, kFullDetail, b.GetSpotObject(kFullDetail).get()), kOk);
    const com::Ptr<com::IDispatch> drawing = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    ASSERT_TRUE(com::call(drawing.get(), spot::CreatePolyline, int32s({0, 0, 100, 100})).toBool());
    ASSERT_EQ(objects.CreateRecord(objectId, kFullDetail, drawing.get()), kOk);
    links.AddLink(1, spotB, 1, spotA);
    links.AddLink(2, objectId, 1, spotA);
    links.AddLink(1, spotB, 2, objectId);
    links.AddLink(1, spotB, com::Variant("keep"));

    EXPECT_EQ(spots.DeleteRecord(spotA), kOk);
    EXPECT_FALSE(spots.IsExist(spotA));
    EXPECT_EQ(linkRows(), (std::vector<LinkRow>{{1, spotB, 0, 0, "keep"}, {1, spotB, 2, objectId, ""}}));
    EXPECT_EQ(objects.DeleteRecord(objectId), kOk);
    EXPECT_FALSE(objects.IsExist(objectId));
    EXPECT_EQ(linkRows(), (std::vector<LinkRow>{{1, spotB, 0, 0, "keep"}}));
}

TEST_F(SpotTablesTest, MissingRowsAndFailingSpotObjects) {
    CMwdbSpotObject in;
    fillSpot(in);
    const com::Ptr<com::IDispatch> s = in.GetSpotObject(kFullDetail);
    int32_t id = 0;
    ASSERT_EQ(spots.CreateRecord(id, kFullDetail, s.get()), kOk);
    const com::Ptr<com::IDispatch> drawing = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    int32_t objectId = 0;
    ASSERT_EQ(objects.CreateRecord(objectId, kFullDetail, drawing.get()), kOk);
    // The spot's update date, read before the clock moves to 2030. If the failing change touched
    // the row, the later comparison would show it.
    const com::Variant nameBefore = column("spot", "update_date", id);

    // A stand-in whose every call fails.
    struct Failing : com::Object<Failing, com::IDispatch> {};
    const com::Ptr<Failing> failing = com::make<Failing>();
    com::IDispatch* bad = static_cast<com::IDispatch*>(failing.get());
    clock.setTime(framework::timeFromUtc({2030, 1, 1, 0, 0, 0}));
    com::Ptr<com::IDispatch> out;
    // A failed create must leave the caller's id alone, so it starts at a recognisable value that
    // is checked after the calls.
    int32_t newId = 55;
    // The calls run here, top to bottom, while the array is being filled; the loop only compares
    // results. The checks on counts, dates and out therefore see the state after all of them.
    const struct {
        const char* what;
        Result result;
    } cases[] = {
        {"spot: change a missing row", spots.ChangeRecord(id + 10, kFullDetail, s.get())},
        {"spot: read a missing row", spots.GetRecordInfo(id + 10, kFullDetail, out)},
        {"spot: delete a missing row", spots.DeleteRecord(id + 10)},
        {"spot: create from a failing object", spots.CreateRecord(newId, kFullDetail, bad)},
        {"spot: change from a failing object", spots.ChangeRecord(id, kFullDetail, bad)},
        {"spot: create from null", spots.CreateRecord(newId, kFullDetail, nullptr)},
        {"object: change a missing row", objects.ChangeRecord(objectId + 10, kFullDetail, drawing.get())},
        {"object: read a missing row", objects.GetRecordInfo(objectId + 10, kFullDetail, out)},
        {"object: delete a missing row", objects.DeleteRecord(objectId + 10)},
        {"object: create from a failing object", objects.CreateRecord(newId, kFullDetail, bad)},
        {"object: change from a failing object", objects.ChangeRecord(objectId, kFullDetail, bad)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, kDataAccessError) << c.what;
    }
    EXPECT_FALSE(out);
    EXPECT_EQ(newId, 55);
    EXPECT_EQ(rowCount("spot"), 1);
    EXPECT_EQ(rowCount("object"), 1);
    EXPECT_EQ(column("spot", "update_date", id), nameBefore);
    // The object row keeps its 2024 date as well, although the clock stood at 2030 during the
    // failing change.
    EXPECT_EQ(column("object", "update_date", objectId).toDate(), date(2024, 5, 6, 12, 4, 5));
}

// Texts come as an array of variants or as an array of texts (DevSync's camera import gives the
// latter); either is stored. A value that holds no links is refused with no row left, never
// answered as stored.
TEST_F(SpotTablesTest, HyperlinksOfEitherArrayFormAreStoredAndOtherValuesRefused) {
    // Elements are plain texts here, not variants, which makes the array's type differ from what
    // variantArray builds.
    com::SafeArray texts(com::VT_BSTR, 2);
    texts.set(0, com::Variant("/home/u/Pictures/p1.jpg"));
    texts.set(1, com::Variant("http://a.example/"));
    const struct {
        const char* what;
        com::Variant hyperlinks;
        Result result;
        std::vector<std::string> stored;
    } cases[] = {
        {"variants",
         variantArray({com::Variant("/home/u/Pictures/p1.jpg"), com::Variant("http://a.example/")}),
         kOk,
         {"/home/u/Pictures/p1.jpg", "http://a.example/"}},
        {"texts", com::Variant(std::move(texts)), kOk, {"/home/u/Pictures/p1.jpg", "http://a.example/"}},
        {"one text, no array", com::Variant("/home/u/Pictures/p1.jpg"), kDataAccessError, {}},
        {"integers", int32s({2, 7}), kDataAccessError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied for each case, so the row count is exactly 1 or 0 and the link
        // rows belong to this case alone.
        db->execute("DELETE FROM spot");
        db->execute("DELETE FROM link");
        CMwdbSpotObject in;
        in.SetHyperTextArray(c.hyperlinks);
        int32_t id = 0;
        EXPECT_EQ(spots.CreateRecord(id, kFullDetail, in.GetSpotObject(kFullDetail).get()), c.result);
        EXPECT_EQ(rowCount("spot"), c.result == kOk ? 1 : 0);
        std::vector<LinkRow> expected;
        // For a refused value there are no stored texts, so the expected list is empty and the
        // unset id plays no part.
        for (const std::string& text : c.stored) expected.emplace_back(1, id, 0, 0, text);
        EXPECT_EQ(linkRows(), expected);
    }
}

// A table on a database opened for reading stores nothing; each store call says so.
TEST_F(SpotTablesTest, ATableThatTakesNoChangeAnswersFailureForWhatItDidNotStore) {
    CMwdbSpotObject in;
    int32_t id = 0;
    // The row is made through the writable table first, so the selecting calls below have
    // something they could change.
    ASSERT_EQ(spots.CreateRecord(id, 0, in.GetSpotObject(0).get()), kOk);
    const auto reading = dao::Database::open(reclib_test::databasePath(), false, true);
    CSpotTable refusing;
    refusing.Create(reading.get());
    // OpenTable, not CreateTable: the schema is already in the file, and this connection could not
    // write it.
    ASSERT_EQ(refusing.OpenTable(), kOk);
    int32_t newId = 55;
    const struct {
        const char* what;
        Result result;
    } cases[] = {
        {"create a spot", refusing.CreateRecord(newId, 0, in.GetSpotObject(0).get())},
        {"select one spot", refusing.SetSelectFlag(id, 1)},
        {"select every spot", refusing.ResetSelectFlag()},
        {"recompute the prefecture codes", refusing.ResetPrefCode()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, kDataAccessError) << c.what;
    EXPECT_EQ(newId, 55);
    EXPECT_EQ(rowCount("spot"), 1);
    // Read through the writable connection. The flag begins as false, so a true here would mean
    // that one of the selecting calls got through.
    EXPECT_FALSE(column("spot", "select_flag", id).toBool());
}

TEST_F(SpotTablesTest, LinksThatCannotBeWrittenLeaveNoRow) {
    // Without a link table the links cannot be written: the row goes with them.
    CSpotTable unlinked;
    unlinked.Create(db.get());
    ASSERT_EQ(unlinked.OpenTable(), kOk);
    CObjectTable unlinkedObjects;
    unlinkedObjects.Create(db.get());
    ASSERT_EQ(unlinkedObjects.OpenTable(), kOk);
    CMwdbSpotObject in;
    in.SetHyperTextArray(variantArray({com::Variant("http://a.example/")}));
    int32_t id = 77;
    EXPECT_EQ(unlinked.CreateRecord(id, kFullDetail, in.GetSpotObject(kFullDetail).get()), kDataAccessError);
    // The row is taken back when its links fail, so the caller must not be left with an id that
    // leads nowhere.
    EXPECT_EQ(id, 77);
    EXPECT_EQ(rowCount("spot"), 0);
    // Brief writes no links, so they need no link table.
    EXPECT_EQ(unlinked.CreateRecord(id, 0, in.GetSpotObject(kFullDetail).get()), kOk);
    EXPECT_EQ(rowCount("spot"), 1);

    const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    CMwdbSpotObject data;
    // The user data of a drawing object has to be built as the object kind, since a record is of
    // the spot kind by default.
    data.SetSpotObjType(kObjectRecord);
    data.SetHyperTextArray(variantArray({com::Variant("http://b.example/")}));
    com::putProperty(d.get(), spot::UserData, data.GetSpotUserData(kFullDetail));
    EXPECT_EQ(unlinkedObjects.CreateRecord(id, kFullDetail, d.get()), kDataAccessError);
    EXPECT_EQ(rowCount("object"), 0);
    EXPECT_TRUE(linkRows().empty());
}

// ResetSelectFlag turns the flag on for the whole table, and SetSelectFlag changes one row. New
// rows start unselected. Resetting an empty table succeeds, whereas setting the flag of a missing
// row is an error.
TEST_F(SpotTablesTest, SelectFlags) {
    EXPECT_EQ(spots.ResetSelectFlag(), kOk);
    EXPECT_EQ(objects.ResetSelectFlag(), kOk);
    CMwdbSpotObject in;
    int32_t a = 0, b = 0;
    ASSERT_EQ(spots.CreateRecord(a, 0, in.GetSpotObject(0).get()), kOk);
    ASSERT_EQ(spots.CreateRecord(b, 0, in.GetSpotObject(0).get()), kOk);
    EXPECT_FALSE(column("spot", "select_flag", a).toBool());
    EXPECT_EQ(spots.ResetSelectFlag(), kOk);
    EXPECT_TRUE(column("spot", "select_flag", a).toBool() && column("spot", "select_flag", b).toBool());
    EXPECT_EQ(spots.SetSelectFlag(b, 0), kOk);
    EXPECT_TRUE(column("spot", "select_flag", a).toBool());
    EXPECT_FALSE(column("spot", "select_flag", b).toBool());
    EXPECT_EQ(spots.SetSelectFlag(b + 5, 1), kDataAccessError);

    const com::Ptr<com::IDispatch> drawing = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    int32_t o = 0;
    ASSERT_EQ(objects.CreateRecord(o, 0, drawing.get()), kOk);
    EXPECT_EQ(objects.ResetSelectFlag(), kOk);
    EXPECT_TRUE(column("object", "select_flag", o).toBool());
    EXPECT_EQ(objects.SetSelectFlag(o, 0), kOk);
    EXPECT_FALSE(column("object", "select_flag", o).toBool());
}

// Runs before the other prefecture tests: the process keeps the first control it makes.
TEST_F(SpotTablesTest, PrefectureCodeOfAPosition) {
    com::CLSID clsid;
    ASSERT_FALSE(com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid)));
    ASSERT_EQ(clsid, chartview::CLSID_Lumvix);
    areaCodes() = {{{1, 1}, 13101}, {{2, 2}, 999}, {{3, 3}, -1001}, {{4, 4}, 47000}};
    {
        // The class object is found, but it yields no instance. The inner block ends this
        // registration before the working control is registered under the same class id.
        const auto refuse = [] { return com::Ptr<com::IUnknown>(); };
        auto factory = com::make<com::FunctionFactory<decltype(refuse)>>(refuse);
        ServedMapControl served(factory->as<com::IClassFactory>());
        int32_t code = 5;
        EXPECT_EQ(spots.GetResetPrefCode(code, 1, 1), kOk);
        EXPECT_EQ(code, 5) << "a control that cannot be made changes nothing";
    }
    // The lookups below succeed in the same process, so the failed attempt above must not have
    // been remembered.
    ServedMapControl served(com::makeClassFactory<FakeMapControl>().get());
    const struct {
        int32_t position;
        int32_t code;
    } cases[] = {{1, 13}, {2, 5}, {3, -1}, {4, 47}, {9, 5}};
    for (const auto& c : cases) {
        int32_t code = 5;
        EXPECT_EQ(spots.GetResetPrefCode(code, c.position, c.position), kOk);
        EXPECT_EQ(code, c.code) << c.position;
    }
}

TEST_F(SpotTablesTest, ResetPrefCode) {
    ServedMapControl served(com::makeClassFactory<FakeMapControl>().get());
    // The control may be one kept from an earlier test. It reads the shared map at each call, so
    // replacing the contents is enough to change its answers.
    areaCodes() = {{{10, 20}, 27100}};
    EXPECT_EQ(spots.ResetPrefCode(), kOk);
    CMwdbSpotObject inside, outside;
    inside.SetLongitude(10), inside.SetLatitude(20), inside.SetPrefCode(1);
    // No entry exists for (-5, -5), so the control answers 0 and the stored 8 is kept. For the
    // other spot, 27100 / 1000 replaces 1 with 27.
    outside.SetLongitude(-5), outside.SetLatitude(-5), outside.SetPrefCode(8);
    int32_t a = 0, b = 0;
    ASSERT_EQ(spots.CreateRecord(a, 0, inside.GetSpotObject(0).get()), kOk);
    ASSERT_EQ(spots.CreateRecord(b, 0, outside.GetSpotObject(0).get()), kOk);
    EXPECT_EQ(spots.ResetPrefCode(), kOk);
    EXPECT_EQ(column("spot", "pref_code", a).toInt32(), 27);
    EXPECT_EQ(column("spot", "pref_code", b).toInt32(), 8) << "outside the map data the code stays";
}

// --- drawing objects ----------------------------------------------------------------------------

std::vector<uint8_t> archiveOf(com::IDispatch* object) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(CObjectTable::ArchiveObject(object, bytes));
    return bytes;
}

// Saves a drawing of each type, checks the row and the head of the stored bytes, and then compares
// the restored object with the original by archiving both. Comparing archives covers state that
// has no check of its own here.
TEST_F(SpotTablesTest, DrawingObjectsOfEachTypeComeBackAsNewObjects) {
    const struct {
        int32_t type;
        // A dispatch id of 0 means that no drawing call is made, which leaves the object without a
        // shape.
        com::DISPID maker;
        std::vector<int32_t> points;
    } cases[] = {
        {chartview::lumvixObjectNone, 0, {}},
        {chartview::lumvixObjectPolyline, spot::CreatePolyline, {0, 0, 100, 50, 200, 0}},
        {chartview::lumvixObjectEllipse, spot::CreateEllipse, {0, 100, 100, 0}},
        {chartview::lumvixObjectPolypoints, spot::CreatePolypoints, {5, 5, 6, 6, 7, 7}},
        {chartview::lumvixObjectRoute, spot::CreateRoute, {0, 0, 2560, 0, 2560, 2560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
        if (c.maker) { ASSERT_TRUE(com::call(d.get(), c.maker, int32s(c.points)).toBool()); }
        com::putProperty(d.get(), spot::Label, std::string("図形"));
        com::putProperty(d.get(), spot::Text, std::string("メモ"));
        CMwdbSpotObject data;
        data.SetSpotObjType(kObjectRecord);
        data.SetViewLevel(3);
        data.SetKeyword("k");
        com::putProperty(d.get(), spot::UserData, data.GetSpotUserData(kFullDetail));
        int32_t id = 0;
        ASSERT_EQ(objects.CreateRecord(id, kFullDetail, d.get()), kOk);
        EXPECT_EQ(column("object", "object_type", id).toInt32(), c.type);
        EXPECT_EQ(column("object", "view_level", id).toInt32(), 3);
        EXPECT_EQ(column("object", "keyword", id).toString(), "k,");

        // The column: variant type 9, the class id, then the object's own stream.
        const com::Variant stored = column("object", "object_data", id);
        const std::vector<uint8_t> bytes = com::SafeArray::copyOf(stored.parray).bytes();
        // Two bytes of type and sixteen of class id fill positions 0 to 17, so a size above 18
        // means that some of the object's stream follows.
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(bytes[0], 9);
        EXPECT_EQ(bytes[1], 0);
        const com::CLSID& clsid = chartview::CLSID_SpotObject;
        // Data1 is stored lowest byte first in bytes 2 to 5. The last byte is widened to unsigned
        // before the shift by 24, which could otherwise run into the sign bit of an int. Byte 17
        // is the last of the class id.
        EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | static_cast<uint32_t>(bytes[5]) << 24, clsid.Data1);
        EXPECT_EQ(bytes[17], clsid.Data4[7]);

        com::Ptr<com::IDispatch> out;
        ASSERT_EQ(objects.GetRecordInfo(id, kFullDetail, out), kOk);
        ASSERT_TRUE(out);
        EXPECT_NE(out.get(), d.get());
        EXPECT_EQ(com::getProperty(out.get(), spot::Type).toInt32(), c.type);
        EXPECT_EQ(com::getProperty(out.get(), spot::Label).toString(), "図形");
        EXPECT_EQ(com::getProperty(out.get(), spot::ID).toString(), "Type=2&Record=" + std::to_string(id));
        const auto back = recordOf(out.get(), kFullDetail, kObjectRecord);
        EXPECT_EQ(back->GetViewLevel(), 3);
        EXPECT_EQ(back->GetKeyword(), "k,");
        EXPECT_EQ(back->GetCreateDate(), date(2024, 5, 6, 12, 4, 5));
        // The same saved state: archiving the returned object gives the stored bytes, the
        // properties set on it from the row aside.
        com::putProperty(d.get(), spot::ID, com::getProperty(out.get(), spot::ID));
        com::putProperty(d.get(), spot::Code, com::getProperty(out.get(), spot::Code));
        com::putProperty(d.get(), spot::Attribute, com::getProperty(out.get(), spot::Attribute));
        com::putProperty(d.get(), spot::UserData, com::getProperty(out.get(), spot::UserData));
        com::putProperty(d.get(), spot::Lock, com::getProperty(out.get(), spot::Lock));
        EXPECT_EQ(archiveOf(out.get()), archiveOf(d.get()));
    }
}

TEST_F(SpotTablesTest, LockedDrawingObject) {
    const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    ASSERT_TRUE(com::call(d.get(), spot::CreateEllipse, int32s({0, 100, 100, 0})).toBool());
    // The lock is a property of the object itself, so even a brief create carries it into
    // lock_flag, and a brief read by position sets it again.
    com::putProperty(d.get(), spot::Lock, true);
    int32_t id = 0;
    ASSERT_EQ(objects.CreateRecord(id, 0, d.get()), kOk);
    EXPECT_TRUE(column("object", "lock_flag", id).toBool());
    com::Ptr<com::IDispatch> out;
    ASSERT_EQ(objects.GetRecordInfo(uint32_t{0}, 0, out), kOk);
    EXPECT_TRUE(com::getProperty(out.get(), spot::Lock).toBool());
    EXPECT_EQ(com::getProperty(out.get(), spot::Attribute).toInt32(), 12);
}

TEST_F(SpotTablesTest, BriefObjectChangeWritesViewLevelOnlyFromUserData) {
    const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    CMwdbSpotObject data;
    data.SetSpotObjType(kObjectRecord);
    data.SetViewLevel(4);
    com::putProperty(d.get(), spot::UserData, data.GetSpotUserData(0));
    int32_t id = 0;
    ASSERT_EQ(objects.CreateRecord(id, 0, d.get()), kOk);
    EXPECT_EQ(column("object", "view_level", id).toInt32(), 4);

    // With no user data there is no view level to take, so the stored 4 must survive. The label is
    // a property of the object and still reaches the name column.
    com::putProperty(d.get(), spot::UserData, com::Variant());
    com::putProperty(d.get(), spot::Label, std::string("renamed"));
    ASSERT_EQ(objects.ChangeRecord(id, 0, d.get()), kOk);
    EXPECT_EQ(column("object", "view_level", id).toInt32(), 4);
    EXPECT_EQ(column("object", "name", id).toString(), "renamed");

    // Once user data is present again, a brief change does write the view level, and 4 becomes 9.
    data.SetViewLevel(9);
    com::putProperty(d.get(), spot::UserData, data.GetSpotUserData(0));
    ASSERT_EQ(objects.ChangeRecord(id, 0, d.get()), kOk);
    EXPECT_EQ(column("object", "view_level", id).toInt32(), 9);
}

// Rows are created from a good object and their bytes are then replaced, so the damaged bytes are
// the reason for the failed read. The read must report an error and give no object, not a partly
// loaded one.
TEST_F(SpotTablesTest, DamagedOrForeignObjectDataGivesNoObject) {
    const com::Ptr<com::IDispatch> d = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    ASSERT_TRUE(com::call(d.get(), spot::CreatePolyline, int32s({0, 0, 100, 50, 200, 0})).toBool());
    const std::vector<uint8_t> good = archiveOf(d.get());
    // Leaves the cases below meaningful: after 8 bytes are cut off, more than 22 remain, so type
    // and class id are whole and only the stream is short.
    ASSERT_GT(good.size(), 30u);
    std::vector<uint8_t> foreign = good;
    foreign[2] ^= 0x5A;  // another class id
    std::vector<uint8_t> cut(good.begin(), good.end() - 8);
    std::vector<uint8_t> otherType = good;
    // 13 is the variant type for a plain IUnknown reference; the column must hold 9, a dispatch
    // reference.
    otherType[0] = 13;
    const struct {
        const char* what;
        std::optional<std::vector<uint8_t>> data;
    } cases[] = {
        {"Null", std::nullopt},
        {"empty", std::vector<uint8_t>{}},
        {"type only", std::vector<uint8_t>{9, 0}},
        {"class id cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"another class", foreign},
        {"stream ends early", cut},
        {"not a dispatch reference", otherType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t id = 0;
        ASSERT_EQ(objects.CreateRecord(id, kFullDetail, d.get()), kOk);
        // A missing optional is written as Null, which is a different case from a blob of length
        // zero.
        db->execute("UPDATE object SET object_data = ? WHERE object_id = ?", 0,
                    {c.data ? dao::Value::blob(*c.data) : dao::Value(), dao::Value::integer(id)});
        com::Ptr<com::IDispatch> out;
        EXPECT_EQ(objects.GetRecordInfo(id, kFullDetail, out), kDataAccessError);
        EXPECT_FALSE(out);
    }
    // The undamaged bytes do restore, so the failures above come from the changes made to them.
    EXPECT_TRUE(CObjectTable::RestoreObject(good));
}

}  // namespace
