// Statements are kept prepared between runs of the same text: each run binds its own values, a
// kept statement follows the file's schema however it changes, and holds no lock between runs.
#include "platform/dao/querydef.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"

#include <gtest/gtest.h>

using namespace dao;
using namespace dao_test;

namespace {

std::unique_ptr<Database> wordsFixture() {
    auto db = Database::create(dbPath("kept.dbm"));
    db->appendTableDef(keywordTable());
    for (const char* w : {"計画", "個人用", "重要"})
        db->execute("INSERT INTO keyword (keyword) VALUES (?)", kFailOnError, {Value::text(w)});
    return db;
}

std::vector<std::string> words(Database& db, const std::string& sql, const std::vector<Value>& params = {},
                               int32_t type = kOpenSnapshot) {
    std::vector<std::string> out;
    for (auto rs = db.openRecordset(sql, type, 0, params); !rs->eof(); rs->moveNext())
        out.push_back(rs->value(0).toString());
    return out;
}

using Words = std::vector<std::string>;

}  // namespace

TEST(KeptStatements, EachRunBindsItsOwnValues) {
    auto db = wordsFixture();
    const std::string byWord = "SELECT keyword FROM keyword WHERE keyword = ?";
    for (int32_t type : {kOpenSnapshot, kOpenDynaset, kOpenForwardOnly}) {
        EXPECT_EQ(words(*db, byWord, {Value::text("重要")}, type), Words{"重要"}) << type;
        EXPECT_EQ(words(*db, byWord, {Value::text("計画")}, type), Words{"計画"}) << type;
        EXPECT_EQ(words(*db, byWord, {Value::text("none")}, type), Words{}) << type;
        // A run without its value is refused and leaves nothing bound for the next.
        EXPECT_EQ(errorOf([&] { words(*db, byWord, {}, type); }), kTooFewParameters) << type;
        EXPECT_EQ(words(*db, byWord, {Value::text("個人用")}, type), Words{"個人用"}) << type;
    }
    // The same action text with and without fail-on-error keeps its own meaning.
    const std::string insert = "INSERT INTO keyword (keyword) VALUES (?)";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(db->execute(insert, 0, {Value::text("重要")}), 0);
    EXPECT_EQ(errorOf([&] { db->execute(insert, kFailOnError, {Value::text("重要")}); }), kDuplicateKey);
    EXPECT_EQ(db->execute(insert, kFailOnError, {Value::text("新規")}), 1);
    EXPECT_EQ(db->execute(insert, 0, {Value::text("追加")}), 1);
    EXPECT_EQ(db->recordsAffected(), 1);
    // More texts than are kept: the first ones are prepared again when they come back.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(words(*db, "SELECT keyword FROM keyword WHERE keyword = '" + std::to_string(i) + "'"), Words{});
    EXPECT_EQ(words(*db, byWord, {Value::text("新規")}), Words{"新規"});
}

// Texts that differ only in the literals written into them share one prepared statement: each
// run still reads its own literals, a literal of the select list keeps naming its column, and a
// dynaset of such a text stays keyed and editable.
TEST(KeptStatements, TextsDifferingInTheirLiteralsReadTheirOwn) {
    auto db = wordsFixture();
    db->execute("INSERT INTO keyword (keyword) VALUES ('it''s')", kFailOnError);
    const std::vector<std::pair<std::string, Words>> cases = {
        {"SELECT keyword FROM keyword WHERE keyword = \"重要\"", {"重要"}},
        {"SELECT keyword FROM keyword WHERE keyword = \"計画\"", {"計画"}},
        {"SELECT keyword FROM keyword WHERE keyword = 'it''s'", {"it's"}},
        {"SELECT keyword FROM keyword WHERE keyword = \"none\"", {}},
        {"SELECT keyword FROM keyword WHERE keyword Like \"個*\"", {"個人用"}},
        {"SELECT keyword FROM keyword WHERE keyword Like \"計*\"", {"計画"}},
        {"SELECT keyword FROM keyword WHERE keyword Like \"I*\"", {"it's"}},
        {"SELECT keyword FROM keyword WHERE keyword Like \"重*\" OR keyword = \"計画\" ORDER BY keyword",
         {"計画", "重要"}},
        {"SELECT keyword FROM keyword WHERE keyword Like \"計*\" OR keyword = \"重要\" ORDER BY keyword",
         {"計画", "重要"}},
        // A parameter of the caller's beside a literal.
        {"SELECT keyword FROM keyword WHERE keyword = \"重要\" OR keyword = ?", {"重要"}},
    };
    for (int round = 0; round < 2; ++round)
        for (int32_t type : {kOpenSnapshot, kOpenDynaset, kOpenForwardOnly})
            for (const auto& [sql, expected] : cases)
                EXPECT_EQ(words(*db, sql, {Value::text("none")}, type), expected) << sql << " " << type;

    // The select list's literal names its column as written, and gives each text its own value.
    for (const char* word : {"甲", "乙"}) {
        auto rs = db->openRecordset(std::string("SELECT \"") + word + "\", keyword FROM keyword WHERE keyword = \"重要\"",
                                    kOpenSnapshot);
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->field(0).name, std::string("'") + word + "'");
        EXPECT_EQ(rs->value(0).toString(), word);
    }

    // An edit through a dynaset of one such text changes that text's row only.
    auto rs = db->openRecordset("SELECT keyword FROM keyword WHERE keyword = \"計画\"", kOpenDynaset);
    ASSERT_FALSE(rs->eof());
    rs->edit();
    rs->setValue(0, com::Variant(std::string("計画書")));
    rs->update();
    EXPECT_EQ(words(*db, "SELECT keyword FROM keyword WHERE keyword = \"計画書\""), Words{"計画書"});
    EXPECT_EQ(words(*db, "SELECT keyword FROM keyword WHERE keyword = \"重要\""), Words{"重要"});
}

TEST(KeptStatements, SchemaChangesAreSeenByTheSameText) {
    auto db = wordsFixture();
    const std::string all = "SELECT * FROM keyword ORDER BY keyword";
    for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
        ASSERT_EQ(db->openRecordset(all, type)->fieldCount(), 1) << type;
    }
    // A field added through this connection.
    db->appendField("keyword", field("note", kText, 34, false, true, "備考"));
    db->execute("UPDATE keyword SET note = 'n1'", kFailOnError);
    for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
        auto rs = db->openRecordset(all, type);
        ASSERT_EQ(rs->fieldCount(), 2) << type;
        EXPECT_EQ(rs->field(1).name, "note") << type;
        EXPECT_EQ(rs->field(1).property("Caption")->asText(), "備考") << type;
        EXPECT_EQ(rs->value("note").toString(), "n1") << type;
    }
    // A property changed: the next run describes the field with it.
    db->setFieldProperty("keyword", "note", {"Caption", kText, Value::text("メモ")});
    EXPECT_EQ(db->openRecordset(all, kOpenSnapshot)->field(1).property("Caption")->asText(), "メモ");
    // A field added and a table replaced by another connection.
    {
        auto other = Database::open(dbPath("kept.dbm"));
        other->appendField("keyword", field("rank", kLong, 33));
        other->execute("UPDATE keyword SET rank = 3 WHERE keyword = '重要'", kFailOnError);
    }
    for (int32_t type : {kOpenSnapshot, kOpenDynaset}) {
        auto rs = db->openRecordset(all, type);
        ASSERT_EQ(rs->fieldCount(), 3) << type;
        EXPECT_EQ(rs->field(2).type, kLong) << type;
        rs->moveLast();
        EXPECT_EQ(rs->value("rank").lVal, 3) << type;
    }
    {
        auto other = Database::open(dbPath("kept.dbm"));
        other->deleteTableDef("keyword");
        TableDef t;
        t.name = "keyword";
        t.fields = {field("code", kLong, 33), field("keyword", kMemo, 34, false, true)};
        other->appendTableDef(t);
        other->execute("INSERT INTO keyword (code, keyword) VALUES (7, 'seven')", kFailOnError);
    }
    for (int32_t type : {kOpenDynaset, kOpenSnapshot}) {
        auto rs = db->openRecordset(all, type);
        ASSERT_EQ(rs->fieldCount(), 2) << type;
        EXPECT_EQ(rs->field(0).name, "code") << type;
        EXPECT_EQ(rs->field(1).type, kMemo) << type;
        EXPECT_EQ(rs->value(1).toString(), "seven") << type;
    }
    // Jet DDL run through execute is a schema change too.
    db->execute("DROP TABLE keyword", kFailOnError);
    EXPECT_EQ(errorOf([&] { db->openRecordset(all, kOpenSnapshot); }), kNoSuchTable);
    db->execute("CREATE TABLE keyword (keyword TEXT(20), weight DOUBLE)", kFailOnError);
    db->execute("INSERT INTO keyword (keyword, weight) VALUES ('w', 1.5)", kFailOnError);
    auto rs = db->openRecordset(all, kOpenSnapshot);
    ASSERT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->field(1).type, kDouble);
    EXPECT_EQ(rs->value(1).dblVal, 1.5);
}

// A kept statement is reset after each run: another connection writes at once, never waiting
// for a lock that a finished read would still hold.
TEST(KeptStatements, AFinishedRunHoldsNoLock) {
    auto db = wordsFixture();
    auto other = Database::open(dbPath("kept.dbm"));
    const std::string read = "SELECT keyword FROM keyword WHERE keyword > ?";
    for (int i = 0; i < 3; ++i) {
        auto rs = db->openRecordset(read, kOpenForwardOnly, 0, {Value::text("")});
        EXPECT_FALSE(rs->eof());
        other->beginTrans();
        other->execute("INSERT INTO keyword (keyword) VALUES (?)", kFailOnError, {Value::text("w" + std::to_string(i))});
        other->commitTrans();
        EXPECT_EQ(db->execute("UPDATE keyword SET keyword = keyword WHERE keyword = ?", kFailOnError,
                              {Value::text("w" + std::to_string(i))}),
                  1);
    }
    EXPECT_EQ(words(*other, "SELECT keyword FROM keyword WHERE keyword Like \"w*\" ORDER BY keyword"),
              (Words{"w0", "w1", "w2"}));
}

// Table definitions are kept by the connection between statements: whatever changes them, from
// this connection or another, in or out of a transaction that is then taken back, shows in the
// next definition read.
TEST(KeptStatements, TableDefinitionsFollowEveryChange) {
    auto db = wordsFixture();
    auto caption = [&](const std::string& fieldName) {
        const TableDef def = db->tableDef("keyword");
        const auto* f = def.field(fieldName);
        return f && f->property("Caption") ? f->property("Caption")->asText() : std::string("-");
    };
    ASSERT_EQ(caption("keyword"), "ｷｰﾜｰﾄﾞ");
    // A property written by another connection moves no schema version, only the data version.
    Database::open(dbPath("kept.dbm"))->setFieldProperty("keyword", "keyword", {"Caption", kText, Value::text("語")});
    EXPECT_EQ(caption("keyword"), "語");
    EXPECT_EQ(db->openRecordset("SELECT keyword FROM keyword", kOpenSnapshot)->field(0).property("Caption")->asText(),
              "語");
    // Taken back inside this connection's transaction.
    db->beginTrans();
    db->setFieldProperty("keyword", "keyword", {"Caption", kText, Value::text("仮")});
    EXPECT_EQ(caption("keyword"), "仮");
    db->rollback();
    EXPECT_EQ(caption("keyword"), "語");
    // A change refused halfway (its index cannot be made over the rows there) leaves the
    // definition as it was, and one that succeeds is seen at once.
    IndexInfo unique;
    unique.name = "by_note";
    unique.fields = {{"note", false}};
    unique.unique = true;
    db->appendField("keyword", field("note", kText, 34, false, true, "備考"));
    db->execute("UPDATE keyword SET note = 'same'", kFailOnError);
    EXPECT_EQ(errorOf([&] { db->appendIndex("keyword", unique); }), kDuplicateKey);
    EXPECT_EQ(db->tableDef("keyword").index("by_note"), nullptr);
    EXPECT_EQ(caption("note"), "備考");
    db->execute("UPDATE keyword SET note = keyword", kFailOnError);
    db->appendIndex("keyword", unique);
    EXPECT_NE(db->tableDef("keyword").index("by_note"), nullptr);
    // A table named in another case is the same table.
    EXPECT_EQ(db->tableDef("KEYWORD").fields.size(), 2u);
    {
        auto other = Database::open(dbPath("kept.dbm"));
        other->deleteIndex("keyword", "by_note");
        other->deleteField("keyword", "note");
    }
    EXPECT_EQ(db->tableDef("keyword").fields.size(), 1u);
    EXPECT_EQ(db->tableDef("keyword").index("by_note"), nullptr);
    EXPECT_EQ(db->openRecordset("SELECT * FROM keyword", kOpenSnapshot)->fieldCount(), 1);
}

// A name opened (a stored query's or a table's) reads what the file holds under it now, whoever
// changed it since it was last opened, and however.
TEST(KeptStatements, NamesOpenWhatTheFileHoldsNow) {
    auto db = wordsFixture();
    const auto opened = [&](const std::string& name) {
        Words out;
        const int error = errorOf([&] { out = words(*db, name); });
        return error ? Words{"error " + std::to_string(error)} : out;
    };
    const auto query = [](const char* word) {
        return std::string("SELECT keyword FROM keyword WHERE keyword = '") + word + "'";
    };
    const Words missing{"error " + std::to_string(kNoSuchTable)};
    EXPECT_EQ(opened("important"), missing);
    EXPECT_EQ(opened("keyword"), (Words{"計画", "個人用", "重要"}));

    db->createQueryDef("important", query("重要"));
    EXPECT_EQ(opened("important"), Words{"重要"});
    db->queryDef("important")->setSql(query("計画"));
    EXPECT_EQ(opened("important"), Words{"計画"});
    Database::open(dbPath("kept.dbm"))->deleteQueryDef("important");
    EXPECT_EQ(opened("important"), missing) << "dropped by another connection";
    Database::open(dbPath("kept.dbm"))->createQueryDef("important", query("個人用"));
    EXPECT_EQ(opened("important"), Words{"個人用"}) << "stored by another connection";

    db->beginTrans();
    db->deleteQueryDef("important");
    EXPECT_EQ(opened("important"), missing);
    db->rollback();
    EXPECT_EQ(opened("important"), Words{"個人用"}) << "the drop was taken back";

    Database::open(dbPath("kept.dbm"))->deleteTableDef("keyword");
    EXPECT_EQ(opened("keyword"), missing);
}
