// Like with a literal start is answered through the column's index: the rows must be exactly
// those Jet's matching gives on every row, whatever case, width or kana the texts are written in.
#include "platform/dao/jet_sql.h"
#include "platform/dao/like_match.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

using namespace dao;
using namespace dao_test;

namespace {

const char* const kNames[] = {
    "abc",   "ABC",   "ａｂｃ", "ＡＢＣ", "Ａbc",  "abd",   "ab",     "xabc",   "aBcdef", "abc ", "カフェ", "かふぇ",
    "ｶﾌｪ",   "ｶﾌｪｵﾚ", "ガイド", "ｶﾞｲﾄﾞ", "がいど", "カイト", "ｶｲﾄ",    "東京",   "東京タワー", "とうきょう", "トウキョウ",
    "123",   "１２３", "1abc",  "a*c",   "a[c",   "[x",     "50%",    "50x",    "a_b",  "",       "　space", " space",
    "space", "ﾊﾟﾝ",   "パン",  "ばん",  "ハン",  "z",      "{",      "Z9",     "@at",  "`q",     "ｚ",
};

struct Fixture {
    std::unique_ptr<Database> db;
    std::vector<std::string> names;  // by id - 1
};

Fixture makeFixture() {
    Fixture f;
    f.db = Database::create(dbPath("like.dbm"));
    TableDef t;
    t.name = "place";
    t.fields = {field("id", kLong, 17), field("name", kText, 34, false, true), field("num", kLong, 33)};
    IndexInfo byName;
    byName.name = "name";
    byName.fields = {{"name", false}};
    t.indexes = {primaryKey("id"), byName};
    f.db->appendTableDef(t);
    int num = 0;
    for (const char* n : kNames) {
        f.db->execute("INSERT INTO place (name, num) VALUES (?, ?)", kFailOnError,
                      {Value::text(n), Value::integer(++num * 7)});
        f.names.push_back(n);
    }
    f.db->execute("INSERT INTO place (name, num) VALUES (Null, Null)", kFailOnError);
    f.names.push_back({});
    return f;
}

std::vector<int> idsOf(Database& db, const std::string& sql, const std::vector<Value>& parameters = {}) {
    std::vector<int> ids;
    for (auto rs = db.openRecordset(sql, kOpenSnapshot, 0, parameters); !rs->eof(); rs->moveNext())
        ids.push_back(rs->value(0).lVal);
    std::sort(ids.begin(), ids.end());
    return ids;
}

const std::pair<const char*, Dialect> kPatterns[] = {
    {"abc*", Dialect::Dao},    {"ab?", Dialect::Dao},     {"ＡＢ*", Dialect::Dao},  {"abc", Dialect::Dao},
    {"カフェ*", Dialect::Dao}, {"かふ*", Dialect::Dao},   {"ｶﾞｲ*", Dialect::Dao},   {"ガ*", Dialect::Dao},
    {"カ*", Dialect::Dao},     {"東京*", Dialect::Dao},   {"とう*", Dialect::Dao},  {"1*", Dialect::Dao},
    {"１*", Dialect::Dao},     {"a[*]c", Dialect::Dao},   {"a[[]c", Dialect::Dao},  {"[a-c]*", Dialect::Dao},
    {"*bc", Dialect::Dao},     {"ab#", Dialect::Dao},     {"　*", Dialect::Dao},    {" s*", Dialect::Dao},
    {"", Dialect::Dao},        {"ﾊﾟ*", Dialect::Dao},     {"ぱん", Dialect::Dao},   {"z*", Dialect::Dao},
    {"Z*", Dialect::Dao},      {"@*", Dialect::Dao},      {"abc%", Dialect::Ado},   {"ab_", Dialect::Ado},
    {"カフェ%", Dialect::Ado}, {"50[%]%", Dialect::Ado},  {"a[_]b", Dialect::Ado},  {"ｶﾞｲ%", Dialect::Ado},
    {"[^a]%", Dialect::Ado},   {"ＡＢＣ", Dialect::Ado},
};

}  // namespace

TEST(LikeThroughIndex, SameRowsAsMatchingEveryRow) {
    Fixture f = makeFixture();
    for (const auto& [pattern, dialect] : kPatterns) {
        f.db->setDialect(dialect);
        std::vector<int> expected;
        for (size_t i = 0; i < f.names.size(); ++i)
            if (i + 1 < f.names.size() && jetLike(f.names[i], pattern, dialect)) expected.push_back(static_cast<int>(i) + 1);
        const std::string literal = jetTextLiteral(pattern, dialect);
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like " + literal), expected) << pattern;
        // Qualified, inside other terms, and as Find criteria on a copy.
        EXPECT_EQ(idsOf(*f.db, "SELECT place.id FROM place WHERE id > 0 AND (place.name Like " + literal + ")"),
                  expected)
            << pattern;
        std::vector<int> complement;
        for (size_t i = 0; i + 1 < f.names.size(); ++i)
            if (!std::binary_search(expected.begin(), expected.end(), static_cast<int>(i) + 1))
                complement.push_back(static_cast<int>(i) + 1);
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Not Like " + literal), complement) << pattern;
        auto rs = f.db->openRecordset("SELECT id, name FROM place ORDER BY id", kOpenSnapshot);
        rs->findFirst("name Like " + literal);
        EXPECT_EQ(rs->noMatch() ? 0 : rs->value(0).lVal, expected.empty() ? 0 : expected.front()) << pattern;
    }
}

// The searches bind their patterns: Like ? and Like ? & "*", between other parameters whose places
// must not move.
TEST(LikeThroughIndex, BoundPatternsGiveTheRowsOfMatchingEveryRow) {
    Fixture f = makeFixture();
    for (const auto& [pattern, dialect] : kPatterns) {
        f.db->setDialect(dialect);
        std::vector<int> expected;
        for (size_t i = 0; i + 1 < f.names.size(); ++i)
            if (jetLike(f.names[i], pattern, dialect)) expected.push_back(static_cast<int>(i) + 1);
        const std::string p = pattern;
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like ?", {Value::text(p)}), expected) << p;
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE id > ? AND place.name Like ? AND id <> ?",
                        {Value::integer(0), Value::text(p), Value::integer(-1)}),
                  expected)
            << p;
        const char any = dialect == Dialect::Dao ? '*' : '%';
        if (p.empty() || p.back() != any) continue;
        const std::string head = p.substr(0, p.size() - 1);
        const std::string tail = dialect == Dialect::Dao ? "\"*\"" : "'%'";
        const std::string join = dialect == Dialect::Dao ? " & " : " + ";
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like ?" + join + tail + " AND id <> ?",
                        {Value::text(head), Value::integer(-1)}),
                  expected)
            << p;
    }
    // Null matches nothing, a number pattern matches the numbers' text.
    EXPECT_TRUE(idsOf(*f.db, "SELECT id FROM place WHERE name Like ?", {Value{}}).empty());
    f.db->setDialect(Dialect::Dao);
    std::vector<int> sevens;
    for (int id = 1; id <= static_cast<int>(std::size(kNames)); ++id)
        if (std::to_string(id * 7).front() == '1') sevens.push_back(id);
    EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE num Like ? & \"*\"", {Value::integer(1)}), sevens);
}

// A number column holds numbers, which sort before every text: they are matched as their text.
TEST(LikeThroughIndex, NumbersInAColumnStillMatch) {
    Fixture f = makeFixture();
    std::vector<int> expected;
    for (int id = 1; id <= static_cast<int>(std::size(kNames)); ++id)
        if (std::to_string(id * 7).front() == '1') expected.push_back(id);
    EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE num Like \"1*\""), expected);
    f.db->setDialect(Dialect::Ado);
    EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE num LIKE '1%'"), expected);
}

TEST(LikeThroughIndex, TheIndexAnswersALiteralStart) {
    { Fixture f = makeFixture(); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath("like.dbm").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The layer's functions, present only for the plans to be read.
    for (const auto& [name, args] : {std::pair{"jet_concat", 2}, std::pair{"jet_add", 2}, std::pair{"jet_like_low", 3},
                                     std::pair{"jet_like_high", 3}})
        sqlite3_create_function(db, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_null(c); }, nullptr, nullptr);
    auto plan = [&](const std::string& jet, Dialect dialect) {
        const std::string sql = "EXPLAIN QUERY PLAN " + translateJetSql(jet, dialect).sql;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out;
        while (st && sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
        sqlite3_finalize(st);
        return out;
    };
    for (const auto& [jet, dialect] : {std::pair{"SELECT id FROM place WHERE name Like \"abc*\"", Dialect::Dao},
                                       std::pair{"SELECT id FROM place WHERE name Like \"カフェ*\"", Dialect::Dao},
                                       std::pair{"SELECT id FROM place WHERE name LIKE 'ｶﾞｲ%'", Dialect::Ado}}) {
        const std::string p = plan(jet, dialect);
        EXPECT_NE(p.find("INDEX"), std::string::npos) << jet << "\n" << p;
        EXPECT_EQ(p.find("SCAN"), std::string::npos) << jet << "\n" << p;
    }
    // A bound pattern gets the ranges too.
    for (const auto& [jet, dialect] : {std::pair{"SELECT id FROM place WHERE name Like ? & \"*\"", Dialect::Dao},
                                       std::pair{"SELECT id FROM place WHERE name LIKE ?", Dialect::Ado}}) {
        const std::string p = plan(jet, dialect);
        EXPECT_NE(p.find("INDEX"), std::string::npos) << jet << "\n" << p;
        EXPECT_EQ(p.find("SCAN"), std::string::npos) << jet << "\n" << p;
    }
    // A pattern that starts with a wildcard reads every row.
    EXPECT_NE(plan("SELECT id FROM place WHERE name Like \"*abc\"", Dialect::Dao).find("SCAN"), std::string::npos);
    sqlite3_close(db);
}

TEST(LikeThroughIndex, RangesCoverEverySpellingOfTheStart) {
    // ガ is written ガ, が or ｶﾞ: the half-width form's range starts at ｶ and the pattern sorts it out.
    const auto ranges = likePrefixRanges("ガ*", Dialect::Dao);
    std::vector<std::string> lows;
    for (const auto& r : ranges) lows.push_back(r.low);
    std::sort(lows.begin(), lows.end());
    EXPECT_EQ(lows, (std::vector<std::string>{"が", "ガ", "ｶ"}));
    // Each letter also has two full-width forms; three letters would make too many ranges, two do.
    const auto abc = likePrefixRanges("abc*", Dialect::Dao);
    EXPECT_EQ(abc.size(), 9u);
    EXPECT_TRUE(std::any_of(abc.begin(), abc.end(), [](const TextRange& r) { return r.low == "ab" && r.high == "ac"; }));
    EXPECT_TRUE(std::any_of(abc.begin(), abc.end(), [](const TextRange& r) { return r.low == "Ａｂ" && r.high == "Ａｃ"; }));
    EXPECT_TRUE(likePrefixRanges("*x", Dialect::Dao).empty());
    EXPECT_TRUE(likePrefixRanges("%x", Dialect::Ado).empty());
    EXPECT_FALSE(likePrefixRanges("*x", Dialect::Ado).empty());  // * is a character in ADO's LIKE
}
