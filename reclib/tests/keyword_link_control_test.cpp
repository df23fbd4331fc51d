/*
 * Checks the keyword, link and control tables against a fresh test database: the schema each
 * stores, the rows its methods write and the error code it gives on refusal. A table object is
 * first bound to the database with Create, then CreateTable builds the table or OpenTable opens an
 * existing one. Keywords are read back by position through the table object, while link and
 * control rows are read through a recordset on the database, independent of the class that wrote
 * them. The last test repeats the writes on a read-only connection.
 */
#include "reclib/control_table.h"
#include "reclib/keyword_table.h"
#include "reclib/link_table.h"
#include "reclib/tests/table_fixture.h"

#include "platform/com/safearray.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using namespace reclib;
using reclib_test::FieldRow;
using reclib_test::IndexRow;

// Reads positions 0 to count - 1 in table order. Return codes are dropped here, so a read that
// fails without writing shows up as an empty string in the list, which the callers' comparison
// then reports.
std::vector<std::string> keywordsOf(CKeywordTable& table) {
    std::vector<std::string> out;
    int32_t count = 0;
    table.GetRecordNum(count);
    for (uint32_t p = 0; p < static_cast<uint32_t>(count); ++p) {
        std::string k;
        table.GetKeyword(p, k);
        out.push_back(k);
    }
    return out;
}

// Order matters: the tests compare whole lists, and these six take positions 0 to 5.
const std::vector<std::string> kDefaultKeywords = {"計画", "個人用", "重要", "進行中", "必須", "未決"};

class KeywordTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = reclib_test::newDatabase();
        keywords.Create(db.get());
        ASSERT_EQ(keywords.CreateTable(), kOk);
    }
    // Declared before the table object, so it is destroyed after it; keywords is bound to a raw
    // pointer to this database.
    std::unique_ptr<dao::Database> db;
    CKeywordTable keywords;
};

TEST_F(KeywordTableTest, SchemaAndDefaultKeywords) {
    EXPECT_EQ(reclib_test::fieldsOf(*db, "keyword"),
              (std::vector<FieldRow>{{"keyword", 10, 255, 34, true, false, "ｷｰﾜｰﾄﾞ"}}));
    EXPECT_EQ(reclib_test::indexesOf(*db, "keyword"),
              (std::vector<IndexRow>{{"PrimaryKey", "keyword", true, true, true, false}}));
    EXPECT_EQ(keywordsOf(keywords), kDefaultKeywords);
    std::string kept = "kept";
    // Position 6 is one past the last default keyword. The call fails and must leave the caller's
    // string as it was.
    EXPECT_EQ(keywords.GetKeyword(uint32_t{6}, kept), kDataAccessError);
    EXPECT_EQ(kept, "kept");
}

TEST_F(KeywordTableTest, AddingAppendsOrRefusesAndLeavesTheTable) {
    EXPECT_EQ(keywords.AddKeyword("旅行"), kOk);
    auto expected = kDefaultKeywords;
    expected.push_back("旅行");
    EXPECT_EQ(keywordsOf(keywords), expected);
    // In turn: a default keyword, the one just added, 256 characters against a field size of 255,
    // and the empty string.
    for (const std::string& refused : {std::string("重要"), std::string("旅行"), std::string(256, 'k'), std::string()})
        EXPECT_EQ(keywords.AddKeyword(refused), kDataAccessError) << refused.size();
    EXPECT_EQ(keywordsOf(keywords), expected);
}

struct ControlLinkRow {
    int32_t linkTable, linkRecord, linkedTable, linkedRecord;
    std::string text;  // "(null)" for Null
    bool operator==(const ControlLinkRow&) const = default;
};
void PrintTo(const ControlLinkRow& r, std::ostream* os) {
    *os << r.linkTable << "," << r.linkRecord << " -> " << r.linkedTable << "," << r.linkedRecord << " \"" << r.text
        << "\"";
}

std::vector<ControlLinkRow> linksOf(dao::Database& db) {
    std::vector<ControlLinkRow> out;
    auto rs = db.openRecordset("link");
    for (; !rs->eof(); rs->moveNext()) {
        // A record link holds Null here and a text link may hold an empty string, so Null is
        // tested before the conversion to keep the two apart.
        const com::Variant text = rs->value("link_string");
        out.push_back({rs->value("link_table_id").toInt32(), rs->value("link_record_id").toInt32(),
                       rs->value("linked_table_id").toInt32(), rs->value("linked_record_id").toInt32(),
                       text.isNull() ? "(null)" : text.toString()});
    }
    return out;
}

TEST(LinkTableTest, RecordLinksAndTextLinks) {
    auto db = reclib_test::newDatabase();
    CLinkTable links;
    links.Create(db.get());
    ASSERT_EQ(links.CreateTable(), kOk);
    EXPECT_EQ(reclib_test::fieldsOf(*db, "link"),
              (std::vector<FieldRow>{{"link_table_id", 4, 4, 33, false, false, "ﾘﾝｸ元ﾃｰﾌﾞﾙID"},
                                     {"link_record_id", 4, 4, 33, false, false, "ﾘﾝｸ元ﾚｺｰﾄﾞID"},
                                     {"linked_table_id", 4, 4, 33, false, false, "ﾘﾝｸ先ﾃｰﾌﾞﾙID"},
                                     {"linked_record_id", 4, 4, 33, false, false, "ﾘﾝｸ先ﾚｺｰﾄﾞID"},
                                     {"link_string", 10, 255, 34, false, true, "ﾘﾝｸ文字列"}}));
    EXPECT_TRUE(reclib_test::indexesOf(*db, "link").empty());
    EXPECT_TRUE(linksOf(*db).empty());

    EXPECT_EQ(links.AddLink(1, 10, 2, 20), kOk);
    // A text link has no linked record, so its linked ids are stored as 0, 0.
    EXPECT_EQ(links.AddLink(2, 20, com::Variant("https://example.org/地図")), kOk);
    EXPECT_EQ(links.AddLink(1, 10, com::Variant("")), kOk);
    // A text too long for its field, and a value that is not text: nothing is appended.
    EXPECT_EQ(links.AddLink(1, 11, com::Variant(std::string(256, 'u'))), kDataAccessError);
    EXPECT_EQ(links.AddLink(1, 12, com::Variant(com::SafeArray::fromBytes(std::vector<uint8_t>{1, 2}))),
              kDataAccessError);
    EXPECT_EQ(linksOf(*db),
              (std::vector<ControlLinkRow>{
                  {1, 10, 2, 20, "(null)"}, {2, 20, 0, 0, "https://example.org/地図"}, {1, 10, 0, 0, ""}}));
}

TEST(ControlTableTest, TheRowIsStampedByTheSuitesClock) {
    // In a POSIX TZ value the sign counts westward, so JST-9 is nine hours ahead of UTC and
    // 03:04:05 UTC becomes 12:04:05 local, the time expected below.
    torvek_testing::ScopedEnv zone("TZ", "JST-9");
    framework::TestClock clock(framework::timeFromUtc({2024, 5, 6, 3, 4, 5}));
    auto db = reclib_test::newDatabase();
    CControlTable control;
    control.Create(db.get());
    EXPECT_EQ(control.IsTable(), 0);
    ASSERT_EQ(control.CreateTable(), kOk);
    EXPECT_EQ(control.IsTable(), 1);
    EXPECT_EQ(reclib_test::fieldsOf(*db, "control"),
              (std::vector<FieldRow>{{"version", 4, 4, 33, false, false, "ﾊﾞｰｼﾞｮﾝ情報"},
                                     {"create_date", 8, 8, 33, false, false, "作成日付"},
                                     {"update_date", 8, 8, 33, false, false, "更新日付"}}));
    EXPECT_TRUE(reclib_test::indexesOf(*db, "control").empty());

    const double created = *com::makeDate(2024, 5, 6, 12, 4, 5);
    // Opens a new recordset at each call, so that a later call sees what UpdateDate wrote.
    auto row = [&] {
        auto rs = db->openRecordset("control");
        EXPECT_EQ(rs->recordCount(), 1);
        return std::tuple{rs->value("version").toInt32(), rs->value("create_date").toDate(),
                          rs->value("update_date").toDate()};
    };
    EXPECT_EQ(row(), std::tuple(4, created, created));

    // 12:04:05 plus 1:30:07 gives 13:34:12. The version and create_date must not move.
    clock.advance(std::chrono::minutes(90) + std::chrono::seconds(7));
    EXPECT_EQ(control.UpdateDate(), kOk);
    EXPECT_EQ(row(), std::tuple(4, created, *com::makeDate(2024, 5, 6, 13, 34, 12)));

    // Without its row there is nothing to stamp.
    db->execute("DELETE FROM control");
    EXPECT_EQ(control.UpdateDate(), kDataAccessError);
}

TEST(ControlTableTest, IsTableWantsTheExactName) {
    auto db = reclib_test::newDatabase();
    CControlTable control;
    EXPECT_EQ(control.IsTable(), 0) << "unbound";
    control.Create(db.get());
    dao::TableDef other;
    // Differs from the name control in case alone: IsTable compares exactly and answers 0, while
    // CreateTable still collides with it.
    other.name = "Control";
    dao::FieldInfo f;
    f.name = "version";
    f.type = dao::kLong;
    other.fields = {f};
    db->appendTableDef(other);
    EXPECT_EQ(control.IsTable(), 0);
    EXPECT_EQ(control.CreateTable(), kDataAccessError) << "the name is taken whatever its case";
    db->close();
    EXPECT_EQ(control.IsTable(), 0);
    EXPECT_EQ(control.UpdateDate(), kDataAccessError);
}

TEST(SmallTablesTest, AReadOnlyDatabaseRefusesEveryWrite) {
    {
        // The inner scope ends the writable connection before the same database is opened again
        // below.
        auto db = reclib_test::newDatabase();
        CKeywordTable k;
        CLinkTable l;
        CControlTable c;
        for (CMwTable* t : std::initializer_list<CMwTable*>{&k, &l, &c}) t->Create(db.get());
        ASSERT_EQ(k.CreateTable() | l.CreateTable() | c.CreateTable(), kOk);
    }
    auto db = dao::Database::open(reclib_test::databasePath(), false, true);
    CKeywordTable k;
    CLinkTable l;
    CControlTable c;
    for (CMwTable* t : std::initializer_list<CMwTable*>{&k, &l, &c}) {
        t->Create(db.get());
        ASSERT_EQ(t->OpenTable(), kOk);
    }
    EXPECT_EQ(k.AddKeyword("旅行"), kDataAccessError);
    EXPECT_EQ(l.AddLink(1, 1, 2, 2), kDataAccessError);
    EXPECT_EQ(c.UpdateDate(), kDataAccessError);
    // Reading still works on this connection, and the refused writes left no row behind.
    EXPECT_EQ(c.IsTable(), 1);
    EXPECT_EQ(keywordsOf(k), kDefaultKeywords);
    EXPECT_TRUE(linksOf(*db).empty());
}

}  // namespace
