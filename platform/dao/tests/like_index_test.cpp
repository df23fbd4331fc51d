// Like with a literal start is answered through the column's index: the rows must be exactly
// those Jet's matching gives on every row, whatever case, width or kana the texts are written in.
#include "platform/dao/jet_sql.h"
#include "platform/dao/like_match.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"
#include "platform/text/utf.h"
#include "platform/text/width.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

using namespace dao;
using namespace dao_test;

namespace {

const char* const kNames[] = {
    "abc",   "ABC",   "ａｂｃ", "ＡＢＣ", "Ａbc",  "abd",   "ab",     "xabc",   "aBcdef", "abc ", "カフェ", "かふぇ",
    "ｶﾌｪ",   "ｶﾌｪｵﾚ", "ガイド", "ｶﾞｲﾄﾞ", "がいど", "カイト", "ｶｲﾄ",    "東京",   "東京タワー", "とうきょう", "トウキョウ",
    "123",   "１２３", "1abc",  "a*c",   "a[c",   "[x",     "50%",    "50x",    "a_b",  "",       "　space", " space",
    "space", "ﾊﾟﾝ",   "パン",  "ばん",  "ハン",  "z",      "{",      "Z9",     "@at",  "`q",     "ｚ",
    "ｶﾞx",   "カ゛y",  "ｶﾞ",    "9:",    "９a",   "8",     "東京 9", "東京　９1",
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
    {"[^a]%", Dialect::Ado},   {"ＡＢＣ", Dialect::Ado},  {"カ゛*", Dialect::Dao},   {"9*", Dialect::Dao},
    {"８*", Dialect::Dao},     {"東京 9*", Dialect::Dao}, {"東京 9**", Dialect::Dao}, {"ｶ*", Dialect::Dao},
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
    for (const auto& [name, args] : {std::pair{"jet_concat", 2}, std::pair{"jet_add", 2}, std::pair{"jet_like_low", 5},
                                     std::pair{"jet_like_high", 5}, std::pair{"jet_like_exact", 5}})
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
    // A range needs no matching only where the whole start is spelled, a closing run follows and
    // no character of it or at its edges folds with a neighbour.
    auto exactLows = [](const char* pattern, Dialect dialect) {
        std::vector<std::string> out;
        for (const auto& r : likePrefixRanges(pattern, dialect))
            if (r.exact) out.push_back(r.low);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(exactLows("カフ*", Dialect::Dao), (std::vector<std::string>{"かふ", "かフ", "カふ", "カフ"}));
    EXPECT_EQ(exactLows("東京 1%", Dialect::Ado), (std::vector<std::string>{"東京 1", "東京 １", "東京　1", "東京　１"}));
    EXPECT_TRUE(exactLows("abc*", Dialect::Dao).empty());   // only "ab" is spelled
    EXPECT_TRUE(exactLows("カフ", Dialect::Dao).empty());    // no closing run
    EXPECT_TRUE(exactLows("カフ*x", Dialect::Dao).empty());
    EXPECT_EQ(exactLows("ｶ*", Dialect::Dao), (std::vector<std::string>{"か", "カ"}));  // ｶ may take a sound mark
    // A small letter's range takes its capital, which matches too; "@" ends before "A", which
    // NOCASE reads as "a", so its range takes "[" to "`" as well.
    EXPECT_EQ(exactLows("Z*", Dialect::Dao), (std::vector<std::string>{"z", "Ｚ", "ｚ"}));
    EXPECT_EQ(exactLows("9*", Dialect::Dao), (std::vector<std::string>{"9", "９"}));
    EXPECT_EQ(exactLows("@*", Dialect::Dao), (std::vector<std::string>{"＠"}));
    EXPECT_FALSE(likePrefixRanges("*x", Dialect::Ado).empty());  // * is a character in ADO's LIKE
}

// Matching folds each row in one pass; it must give what the text library's width and kana rules
// give one after the other, for every character of the planes the rules touch and every pair a
// half-width kana makes with a sound mark.
TEST(LikeFolding, EqualsTheTextRulesAppliedInTurn) {
    auto byRules = [](const std::string& s) {
        std::string f = text::hiraganaToKatakana(s);
        f = text::toFullWidth(f, text::kWidthKatakana);
        f = text::toHalfWidth(f, text::kWidthDigits | text::kWidthLetters | text::kWidthSymbols);
        std::u32string out;
        for (size_t pos = 0; pos < f.size();) {
            char32_t c = text::nextCodePoint(f, pos);
            out += (c >= U'A' && c <= U'Z') ? c + 32 : c;
        }
        return out;
    };
    std::vector<std::string> texts;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) texts.push_back(text::toUtf8(c));
    for (char32_t c = 0xFF61; c <= 0xFF9F; ++c)
        for (char32_t mark : {U'\uFF9E', U'\uFF9F', U'\u309B', U'a'}) texts.push_back(text::toUtf8(c) + text::toUtf8(mark));
    for (const char* s : {"ｶﾞｲﾄﾞ ﾌﾞｯｸ", "ﾜﾞｦﾞｳﾞ", "ＡＢＣ abc ａｂｃ", "\xF0\x9F\x98\x80 絵文字", "\xC3", "a\xE3\x81", "\xFF\xFE x",
                          "ﾊﾟﾝﾟ", "かﾞ", "ｶ\xFF"})
        texts.push_back(s);
    for (const auto& s : texts) ASSERT_EQ(foldForMatching(s), byRules(s)) << s;
}

namespace {

const std::pair<const char*, Dialect> kContainsPatterns[] = {
    {"*abc*", Dialect::Dao},     {"*ＡＢＣ*", Dialect::Dao},  {"*カフェ*", Dialect::Dao},  {"*ｶﾞｲﾄﾞ*", Dialect::Dao},
    {"*がいど*", Dialect::Dao},   {"*京タワ*", Dialect::Dao},  {"*a?c*", Dialect::Dao},    {"*12#*", Dialect::Dao},
    {"*[ab]bc*", Dialect::Dao},  {"*a[*]c*", Dialect::Dao},   {"*pac*", Dialect::Dao},    {"*ab*", Dialect::Dao},
    {"*ﾊﾟﾝ*", Dialect::Dao},     {"*xyz*", Dialect::Dao},     {"**", Dialect::Dao},       {"", Dialect::Dao},
    {"*bcd*f*", Dialect::Dao},   {"*\"q\"*", Dialect::Dao},   {"%abc%", Dialect::Ado},    {"%50[%]%", Dialect::Ado},
    {"%a[_]b%", Dialect::Ado},   {"%ｶﾌｪｵ%", Dialect::Ado},    {"%ﾄｳｷｮｳ%", Dialect::Ado},  {"%ace%", Dialect::Ado},
};

// The fixture's names, then n more made of the same pieces in every width and kana.
Fixture substringFixture(size_t more) {
    Fixture f = makeFixture();
    const char* pieces[] = {"abc", "ＡＢＣ", "カフェ", "ｶﾞｲﾄﾞ", "がいど", "東京タワー", "12", "50%", "a_b", "\"q\"", "space", "ﾊﾟﾝ"};
    f.db->beginTrans();
    for (size_t i = 0; i < more; ++i) {
        const std::string name = std::string(pieces[i % 12]) + std::to_string(i) + pieces[(i / 12) % 12];
        f.db->execute("INSERT INTO place (name, num) VALUES (?, ?)", kFailOnError,
                      {Value::text(name), Value::integer(static_cast<int64_t>(i))});
        f.names.push_back(name);
    }
    f.db->commitTrans();
    return f;
}

// The name of a row deleted by a test.
const std::string kGone = "\x01 deleted";

std::vector<int> expectedIds(const Fixture& f, const char* pattern, Dialect dialect) {
    std::vector<int> ids;
    const int nullRow = static_cast<int>(std::size(kNames)) + 1;
    for (size_t i = 0; i < f.names.size(); ++i)
        if (static_cast<int>(i) + 1 != nullRow && f.names[i] != kGone && jetLike(f.names[i], pattern, dialect)) ids.push_back(static_cast<int>(i) + 1);
    return ids;
}

void expectRowsOfEveryPattern(const Fixture& f, const std::string& when) {
    for (const auto& [pattern, dialect] : kContainsPatterns) {
        f.db->setDialect(dialect);
        const std::string literal = jetTextLiteral(pattern, dialect);
        const auto expected = expectedIds(f, pattern, dialect);
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like " + literal), expected) << when << " " << pattern;
        EXPECT_EQ(idsOf(*f.db, "SELECT p.id FROM place AS p WHERE p.num >= 0 AND p.name Like " + literal + " OR p.num IS NULL"),
                  idsOf(*f.db, "SELECT id FROM place WHERE num >= 0 AND name Like " + literal + " OR num IS NULL"))
            << when << " " << pattern;
    }
}

}  // namespace

// Like "*x*" through a trigram index gives the rows of matching every row, whatever the spelling,
// on a small table and a larger one, after this layer's writes and after another program's.
TEST(LikeThroughSubstringIndex, SameRowsAsMatchingEveryRow) {
    for (size_t more : {size_t{0}, size_t{2000}}) {
        Fixture f = substringFixture(more);
        expectRowsOfEveryPattern(f, "no index");
        ASSERT_TRUE(f.db->ensureSubstringIndex("Place", "Name"));
        expectRowsOfEveryPattern(f, "indexed");

        // The layer's own writes keep it in step.
        f.db->execute("UPDATE place SET name = 'zzｶﾌｪzz' WHERE id = 1");
        f.db->execute("DELETE FROM place WHERE id = 2");
        f.db->execute("INSERT INTO place (name) VALUES ('ＸＹＺabc')");
        f.names[0] = "zzｶﾌｪzz";
        f.names[1] = kGone;
        f.names.push_back("ＸＹＺabc");
        expectRowsOfEveryPattern(f, "after the layer's writes");

        // Another program writes the table: its triggers need nothing of the layer's.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath("like.dbm").c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "UPDATE place SET name = 'カフェxyz' WHERE id = 3; INSERT INTO place (name) VALUES ('がいどabc')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
        f.names[2] = "カフェxyz";
        f.names.push_back("がいどabc");
        {
            // A reader that cannot bring the index in step reads every row.
            Fixture reader{Database::open(dbPath("like.dbm"), false, true), f.names};
            expectRowsOfEveryPattern(reader, "read-only after another program's writes");
        }
        expectRowsOfEveryPattern(f, "after another program's writes");
        f.db->close();
        std::filesystem::remove(dbPath("like.dbm"));
    }
}

TEST(LikeThroughSubstringIndex, TheIndexIsReadAndShownNowhere) {
    Fixture f = substringFixture(0);
    ASSERT_TRUE(f.db->ensureSubstringIndex("place", "name"));
    EXPECT_EQ(f.db->tableNames(), std::vector<std::string>{"place"});
    EXPECT_EQ(f.db->tableDef("place").indexes.size(), 2u);
    const SubstringIndexLookup lookup = [](const std::string& t, const std::string& c) {
        return t == "place" && c == "name" ? std::string("_dao_trigram.place.name") : std::string();
    };
    // A table of the statement's FROM, alone or joined, named or the only one with such a column.
    for (const char* jet : {"SELECT id FROM place WHERE name Like \"*カフェ*\"",
                            "SELECT a.id FROM place AS a INNER JOIN place AS b ON a.id = b.id WHERE a.name Like \"*abc*\"",
                            "SELECT other.id FROM other INNER JOIN place ON other.id = place.id WHERE (name Like \"*abc*\")",
                            "SELECT id FROM place WHERE id > 0 AND ((place.name Like \"*abc*\") OR id < 0)"})
        EXPECT_NE(translateJetSql(jet, Dialect::Dao, lookup).sql.find(" MATCH "), std::string::npos) << jet;
    // Too short, a literal start (the column's own index), another column, a column two tables
    // have, a sub query, brackets, and a Like whose value is used rather than its truth: no index.
    for (const char* jet : {"SELECT id FROM place WHERE name Like \"*ab*\"", "SELECT id FROM place WHERE name Like \"abc*x*\"",
                            "SELECT id FROM place WHERE CStr(num) Like \"*123*\"",
                            "SELECT a.id FROM place AS a INNER JOIN place AS b ON a.id = b.id WHERE name Like \"*abc*\"",
                            "SELECT id FROM (SELECT id, name FROM place) WHERE name Like \"*abc*\"",
                            "SELECT id FROM (place) WHERE name Like \"*abc*\"",
                            "SELECT id FROM place WHERE NOT (name Like \"*abc*\")",
                            "SELECT id FROM place WHERE (name Like \"*abc*\") = 0",
                            "SELECT id FROM place WHERE name Like \"*abc*\" IS NULL",
                            "SELECT id FROM place WHERE Len(name Like \"*abc*\") > 0",
                            "SELECT id FROM place WHERE id = 1 + (name Like \"*abc*\")",
                            "SELECT id FROM place WHERE id IN (name Like \"*abc*\", 2)",
                            "SELECT name Like \"*abc*\" FROM place",
                            "SELECT id FROM place ORDER BY name Like \"*abc*\""}) {
        try {
            EXPECT_EQ(translateJetSql(jet, Dialect::Dao, lookup).sql.find(" MATCH "), std::string::npos) << jet;
        } catch (const Error&) {
        }
    }
    EXPECT_FALSE(f.db->ensureSubstringIndex("place", "nothing"));
    f.db->setDialect(Dialect::Dao);
    EXPECT_EQ(idsOf(*f.db, "SELECT id FROM (SELECT id, name FROM place) WHERE name Like \"*カフェ*\""),
              expectedIds(f, "*カフェ*", Dialect::Dao));
    // Emptied behind the layer's back (its counts untouched), the index finds nothing: it is what
    // the layer reads.
    f.db->setDialect(Dialect::Dao);
    const std::string contains = "SELECT id FROM place WHERE name Like \"*カフェ*\"";
    EXPECT_FALSE(idsOf(*f.db, contains).empty());
    f.db->close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath("like.dbm").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO \"_dao_trigram.place.name\"(\"_dao_trigram.place.name\") VALUES ('delete-all')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    EXPECT_TRUE(idsOf(*Database::open(dbPath("like.dbm")), contains).empty());
    // The file is an SQLite file as before: another program reads and writes the table.
    ASSERT_EQ(sqlite3_open(dbPath("like.dbm").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO place (name) VALUES ('x'); SELECT count(*) FROM place", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
}

namespace {

// The contains patterns, and some with a literal start (the column's index ranges), bound.
std::vector<std::pair<std::string, Dialect>> boundContainsPatterns() {
    std::vector<std::pair<std::string, Dialect>> out;
    for (const auto& [p, d] : kContainsPatterns) out.emplace_back(p, d);
    for (const char* p : {"abc*", "カフェ*", "ｶﾞｲﾄﾞ*x*", "*"}) out.emplace_back(p, Dialect::Dao);
    out.emplace_back("ｶﾌｪ%", Dialect::Ado);
    return out;
}

void expectRowsOfEveryBoundPattern(const Fixture& f, const std::string& when) {
    for (const auto& [pattern, dialect] : boundContainsPatterns()) {
        f.db->setDialect(dialect);
        const auto expected = expectedIds(f, pattern.c_str(), dialect);
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like ?", {Value::text(pattern)}), expected)
            << when << " " << pattern;
        // Between other parameters, whose places must not move.
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE id > ? AND place.name Like ? AND id <> ?",
                        {Value::integer(0), Value::text(pattern), Value::integer(-1)}),
                  expected)
            << when << " " << pattern;
        // Parts of the pattern joined in the statement.
        const char any = dialect == Dialect::Dao ? '*' : '%';
        if (pattern.size() < 3 || pattern.front() != any || pattern.back() != any) continue;
        const std::string inner = pattern.substr(1, pattern.size() - 2);
        const std::string around = dialect == Dialect::Dao ? "\"*\"" : "'%'";
        const std::string join = dialect == Dialect::Dao ? " & " : " + ";
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE id <> ? AND name Like " + around + join + "?" + join + around,
                        {Value::integer(-1), Value::text(inner)}),
                  expected)
            << when << " " << pattern;
        EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name Like ?" + join + "?" + join + "? AND id <> ?",
                        {Value::text(std::string(1, any)), Value::text(inner), Value::text(std::string(1, any)),
                         Value::integer(-1)}),
                  expected)
            << when << " " << pattern;
    }
}

}  // namespace

// A pattern bound as a parameter is looked up in the trigram index when it has a run of three
// characters and no literal start, with the rows of matching every row; other patterns are
// answered as before.
TEST(LikeThroughSubstringIndex, BoundPatternsGiveTheRowsOfMatchingEveryRow) {
    Fixture f = substringFixture(2000);
    expectRowsOfEveryBoundPattern(f, "no index");
    ASSERT_TRUE(f.db->ensureSubstringIndex("place", "name"));
    expectRowsOfEveryBoundPattern(f, "indexed");
    f.db->execute("UPDATE place SET name = 'zzｶﾌｪzz' WHERE id = 1");
    f.db->execute("INSERT INTO place (name) VALUES ('ＸＹＺabc')");
    f.names[0] = "zzｶﾌｪzz";
    f.names.push_back("ＸＹＺabc");
    expectRowsOfEveryBoundPattern(f, "after writes");

    // Another program writes the table: a reader that cannot bring the index in step reads
    // every row, and the writer's next run brings it in step first.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath("like.dbm").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "UPDATE place SET name = 'ｶﾞｲﾄﾞxyz' WHERE id = 3; INSERT INTO place (name) VALUES ('ＡＢＣがいど')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    f.names[2] = "ｶﾞｲﾄﾞxyz";
    f.names.push_back("ＡＢＣがいど");
    {
        Fixture reader{Database::open(dbPath("like.dbm"), false, true), f.names};
        expectRowsOfEveryBoundPattern(reader, "read-only after another program's writes");
    }
    expectRowsOfEveryBoundPattern(f, "after another program's writes");

    // Emptied behind the layer's back, the index finds nothing for a bound pattern it serves;
    // a pattern too short for it, or with a literal start, still finds its rows.
    f.db->close();
    ASSERT_EQ(sqlite3_open(dbPath("like.dbm").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO \"_dao_trigram.place.name\"(\"_dao_trigram.place.name\") VALUES ('delete-all')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto db = Database::open(dbPath("like.dbm"));
    for (const char* p : {"*カフェ*", "*ab*", "カフェ*"}) {
        const bool served = std::string(p) == "*カフェ*";
        EXPECT_EQ(idsOf(*db, "SELECT id FROM place WHERE name Like ?", {Value::text(p)}).empty(), served) << p;
    }
}

// The trigram index leaves out the rows whose column is Null, where Like gives Null: that reads
// as false only while the Like decides a WHERE condition, so wherever its value is used the rows
// are read as without the index.
TEST(LikeThroughSubstringIndex, NullRowsKeepTheirMeaningWhereTheLikeIsAValue) {
    const std::vector<std::string> conditions = {
        "NOT (name Like P)", "(name Like P) = 0", "name Like P IS NULL", "IIf(name Like P, 0, 1) = 1",
        "Len(name Like P) IS NULL", "(name Like P) OR id > 0", "NOT name Like P AND id > 0",
    };
    auto statement = [](std::string condition, const std::string& pattern) {
        for (size_t at; (at = condition.find(" P")) != std::string::npos;) condition.replace(at + 1, 1, pattern);
        return "SELECT id FROM place WHERE " + condition;
    };
    for (const char* pattern : {"*abc*", "*カフェ*"}) {
        std::vector<std::vector<int>> before;
        {
            Fixture f = substringFixture(50);
            f.db->setDialect(Dialect::Dao);
            for (const auto& c : conditions) {
                before.push_back(idsOf(*f.db, statement(c, jetTextLiteral(pattern))));
                EXPECT_EQ(idsOf(*f.db, statement(c, "?"), {Value::text(pattern)}), before.back()) << c;
            }
            ASSERT_TRUE(f.db->ensureSubstringIndex("place", "name"));
            for (size_t i = 0; i < conditions.size(); ++i) {
                EXPECT_EQ(idsOf(*f.db, statement(conditions[i], jetTextLiteral(pattern))), before[i]) << conditions[i];
                EXPECT_EQ(idsOf(*f.db, statement(conditions[i], "?"), {Value::text(pattern)}), before[i]) << conditions[i];
            }
            f.db->close();
        }
        std::filesystem::remove(dbPath("like.dbm"));
    }
}

// A SELECT of joined tables reads the trigram index of the table a Like's column belongs to, as
// the record library's spot search (kinds joined with spots) does.
TEST(LikeThroughSubstringIndex, JoinedTablesGiveTheRowsOfMatchingEveryRow) {
    Fixture f = substringFixture(300);
    f.db->execute("CREATE TABLE kind (kind_id LONG, title TEXT(20))");
    f.db->execute("INSERT INTO kind (kind_id, title) VALUES (0, 'even')");
    f.db->execute("INSERT INTO kind (kind_id, title) VALUES (1, 'odd')");
    auto rows = [&] {
        std::vector<std::vector<int>> out;
        for (const auto& [pattern, dialect] : kContainsPatterns) {
            if (dialect != Dialect::Dao) continue;
            f.db->setDialect(dialect);
            const std::string literal = jetTextLiteral(pattern);
            out.push_back(idsOf(*f.db, "SELECT place.id FROM kind INNER JOIN place ON kind.kind_id = (place.id Mod 2)"
                                       " WHERE ((kind.title)='odd') AND ((name) Like " + literal + ")"));
            out.push_back(idsOf(*f.db, "SELECT p.id FROM place AS p INNER JOIN kind AS k ON k.kind_id = (p.id Mod 2)"
                                       " WHERE p.name Like ? AND k.title <> ?",
                                {Value::text(pattern), Value::text("odd")}));
        }
        return out;
    };
    const auto before = rows();
    size_t i = 0;
    for (const auto& [pattern, dialect] : kContainsPatterns) {
        if (dialect != Dialect::Dao) continue;
        std::vector<int> odd, even;
        for (int id : expectedIds(f, pattern, dialect)) (id % 2 ? odd : even).push_back(id);
        EXPECT_EQ(before[i++], odd) << pattern;
        EXPECT_EQ(before[i++], even) << pattern;
    }
    ASSERT_TRUE(f.db->ensureSubstringIndex("place", "name"));
    EXPECT_EQ(rows(), before);
}

// A text parameter is bound whole, a Nul inside it included.
TEST(BoundTexts, KeepWhatFollowsANul) {
    Fixture f = makeFixture();
    const std::string withNul("zq\0cd", 5);
    f.db->execute("INSERT INTO place (name) VALUES (?)", kFailOnError, {Value::text(withNul)});
    // Found by the whole text, and not by the part before the Nul.
    EXPECT_EQ(idsOf(*f.db, "SELECT id FROM place WHERE name = ?", {Value::text(withNul)}).size(), 1u);
    EXPECT_TRUE(idsOf(*f.db, "SELECT id FROM place WHERE name = ?", {Value::text("zq")}).empty());
}
