// A bound Like prefix is answered through the column's index from the spellings its texts hold,
// however many ways each letter of the start can be written: the rows, and their order, must be
// those Jet's matching gives on every row, before and after writes from this layer and from other
// programs.
#include "platform/dao/jet_sql.h"
#include "platform/dao/like_match.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tests/test_schema.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>

using namespace dao;
using namespace dao_test;

// Named: the suite is built in one batch with others that have helpers of the same names.
namespace bound_prefix_test {
namespace {

// Each way a character of a name may be written that Like folds to the same: ASCII letters in
// both cases and full width, digits and the space in full width, katakana as hiragana.
std::vector<std::string> spellingsOf(char32_t c) {
    std::vector<std::string> out{text::toUtf8(c)};
    if (c >= U'a' && c <= U'z') {
        out.push_back(text::toUtf8(c - 32));
        out.push_back(text::toUtf8(c + 0xFEE0));
        out.push_back(text::toUtf8(c - 32 + 0xFEE0));
    } else if (c >= U'0' && c <= U'9') {
        out.push_back(text::toUtf8(c + 0xFEE0));
    } else if (c == U' ') {
        out.push_back(text::toUtf8(U'\u3000'));
    } else if (c >= 0x30A1 && c <= 0x30F6) {
        out.push_back(text::toUtf8(c - 0x60));
    }
    return out;
}

// A name written with each character spelled at random among its spellings (ways of them: 1
// keeps the name as it is).
std::string spelled(const std::u32string& name, std::mt19937& random, size_t ways) {
    std::string out;
    for (char32_t c : name) {
        const auto options = spellingsOf(c);
        out += options[std::uniform_int_distribution<size_t>(0, std::min(ways, options.size()) - 1)(random)];
    }
    return out;
}

// Names that begin alike and part at every place, in every spelling, and some that fold in pairs
// (half-width kana with sound marks) or sort next to the capitals.
std::vector<std::string> makeNames(size_t count, unsigned seed, size_t mixEvery = 5) {
    const std::u32string words[] = {U"tower 大阪 9",  U"tower 大阪 90", U"tower 東京 9", U"towel 大阪 9", U"tower",
                                    U"tow",           U"station 1",    U"カフェ 9",     U"かふぇおれ",   U"abc",
                                    U"ab[c]",         U"a*c",          U"50% off",      U"a_b",          U"@at",
                                    U"[x] 9",         U"東京 9",       U"ガイド",        U"tower 大阪 99"};
    std::vector<std::string> out = {"ｶﾌｪ 9",    "ｶﾞｲﾄﾞ",     "ｶﾞｲﾄﾞﾌﾞｯｸ", "ｶ゛",        "TOWER 大阪 9",   "Ｔｏｗｅｒ　大阪　９",
                                    "ｔＯwＥr 大阪 ９1", "tower大阪9", "`q",       "{",          "",              "9",
                                    "１２３",    "a?c",       "a#c",       "a1c",        "ａ［ｃ］",        "東京\xE3\x80\x80" "9"};
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) {
        const std::u32string& w = words[i % std::size(words)];
        // Most names keep one spelling, as a user's data does; some mix them.
        out.push_back(spelled(w, random, i % mixEvery == 0 ? 4 : 1) + (i % 3 == 0 ? "" : " " + std::to_string(i)));
    }
    return out;
}

// The patterns: prefixes in every spelling, ?, #, sets, escaped wildcards, the empty pattern and
// patterns with no literal start.
const std::pair<const char*, Dialect> kPatterns[] = {
    {"Tower 大阪 9*", Dialect::Dao},    {"tower 大阪 9*", Dialect::Dao},   {"ＴＯＷＥＲ　大阪　９*", Dialect::Dao},
    {"tower 大阪 90*", Dialect::Dao},   {"tower*", Dialect::Dao},         {"tow*", Dialect::Dao},
    {"Tower 大阪 #*", Dialect::Dao},    {"Tower ?阪*", Dialect::Dao},      {"tow[e]r*", Dialect::Dao},
    {"to[!x]er 大*", Dialect::Dao},     {"カフェ*", Dialect::Dao},         {"かふぇ 9*", Dialect::Dao},
    {"ｶﾌｪ*", Dialect::Dao},            {"ｶﾞｲﾄﾞ*", Dialect::Dao},          {"が*", Dialect::Dao},
    {"ab[[]c]*", Dialect::Dao},        {"a[*]c*", Dialect::Dao},          {"a[?]c", Dialect::Dao},
    {"a[#]c*", Dialect::Dao},          {"@*", Dialect::Dao},              {"`*", Dialect::Dao},
    {"", Dialect::Dao},                {"*", Dialect::Dao},               {"*9", Dialect::Dao},
    {"tower 大阪 9", Dialect::Dao},     {"東京 9*", Dialect::Dao},         {"東京　９*", Dialect::Dao},
    {"１*", Dialect::Dao},             {"Station 1*", Dialect::Dao},     {"xyz*", Dialect::Dao},
    {"Tower 大阪 9%", Dialect::Ado},    {"ＴＯＷＥＲ 大阪 9%", Dialect::Ado}, {"tower_大阪%", Dialect::Ado},
    {"50[%]%", Dialect::Ado},          {"a[_]b%", Dialect::Ado},          {"[^t]ower%", Dialect::Ado},
    {"%", Dialect::Ado},               {"", Dialect::Ado},                {"ｶﾞ%", Dialect::Ado},
};

// ---- the walk over a column's texts, on texts held in memory ------------------------------------

// SQLite's NOCASE order: bytes compared with ASCII capitals read as small letters.
bool nocaseLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool inRange(const std::string& text, const TextRange& r) {
    return !nocaseLess(text, r.low) && (r.high.empty() || nocaseLess(text, r.high));
}

struct Column {
    std::vector<std::string> texts;  // in NOCASE order
    size_t seeks = 0;
    explicit Column(std::vector<std::string> t) : texts(std::move(t)) { std::sort(texts.begin(), texts.end(), nocaseLess); }
    TextSeek seek() {
        return [this](const std::string& low, std::string& found) {
            ++seeks;
            auto it = std::lower_bound(texts.begin(), texts.end(), low, nocaseLess);
            if (it == texts.end()) return false;
            found = *it;
            return true;
        };
    }
};

// Every text the pattern matches lies in a range, and every text of an exact range matches.
void expectRangesHold(const std::vector<TextRange>& ranges, const std::vector<std::string>& texts, const std::string& pattern,
                      Dialect dialect) {
    for (const auto& t : texts) {
        const bool matches = jetLike(t, pattern, dialect);
        bool covered = false;
        for (const auto& r : ranges) {
            if (!inRange(t, r)) continue;
            covered = true;
            if (r.exact) {
                EXPECT_TRUE(matches) << pattern << " exact range " << r.low << " holds " << t;
            }
        }
        if (matches) {
            EXPECT_TRUE(covered) << pattern << " no range holds " << t;
        }
    }
}

}  // namespace

TEST(BoundPrefixWalk, RangesHoldEveryMatchingText) {
    for (size_t count : {0u, 40u, 2000u}) {
        Column column(makeNames(count, 7));
        for (const auto& [pattern, dialect] : kPatterns) {
            // A pattern with no literal start has no ranges, and every row is matched.
            if (likePrefixRanges(pattern, dialect, kLikeRangeSlots).empty()) continue;
            const auto ranges = likePrefixRangesIn(pattern, dialect, kLikeRangeSlots, column.seek());
            EXPECT_LE(ranges.size(), kLikeRangeSlots) << pattern;
            expectRangesHold(ranges, column.texts, pattern, dialect);
        }
    }
}

// The ranges are the spellings of the start that occur, each as one range that needs no matching
// where the pattern is the start and a closing run; a start that occurs in no text gets none.
TEST(BoundPrefixWalk, RangesAreTheSpellingsTheTextsHold) {
    Column column(makeNames(3000, 11, 60));
    for (const char* pattern : {"Tower 大阪 9*", "tower 大阪 90*", "東京 9*", "カフェ 9*", "Station 1*"}) {
        const std::u32string start = foldForMatching(std::string(pattern).substr(0, std::string(pattern).size() - 1));
        // The texts' own spellings of the start, in NOCASE terms (ASCII capitals as small letters).
        std::set<std::string> held;
        for (const auto& t : column.texts) {
            std::u32string chars;
            for (size_t pos = 0; pos < t.size() && chars.size() < start.size();) {
                char32_t c = text::nextCodePoint(t, pos);
                chars += (c >= U'A' && c <= U'Z') ? c + 32 : c;
            }
            std::string s;
            for (char32_t c : chars) s += text::toUtf8(c);
            if (chars.size() == start.size() && foldForMatching(s) == start) held.insert(s);
        }
        ASSERT_FALSE(held.empty()) << pattern;
        column.seeks = 0;
        const auto ranges = likePrefixRangesIn(pattern, Dialect::Dao, kLikeRangeSlots, column.seek());
        std::set<std::string> lows;
        for (const auto& r : ranges) {
            lows.insert(r.low);
            // A half-width kana may fold with what follows it: its rows are matched.
            bool halfKana = false;
            for (size_t pos = 0; pos < r.low.size();) {
                const char32_t c = text::nextCodePoint(r.low, pos);
                halfKana = halfKana || (c >= 0xFF61 && c <= 0xFF9F);
            }
            EXPECT_EQ(r.exact, !halfKana) << pattern << " " << r.low;
        }
        EXPECT_EQ(lows, held) << pattern;
        // A seek per spelling found and per gap before the next: not one per spelling possible
        // (3^5 * 2^3 for the first).
        EXPECT_LE(column.seeks, 4 * (held.size() + start.size())) << pattern;
    }
    EXPECT_TRUE(likePrefixRangesIn("Tower 大阪 8*", Dialect::Dao, kLikeRangeSlots, column.seek()).empty());
    EXPECT_TRUE(likePrefixRangesIn("Tower 大阪 9*", Dialect::Dao, kLikeRangeSlots, Column({}).seek()).empty());
}

// Where the walk would take too many seeks or find too many spellings, or a text is not UTF-8
// (its bytes do not sort as its characters), the ranges are those of every spelling of the start.
TEST(BoundPrefixWalk, FallsBackToEverySpelling) {
    auto lowsOf = [](const std::vector<TextRange>& ranges) {
        std::vector<std::string> out;
        for (const auto& r : ranges) out.push_back(r.low + "|" + r.high + (r.exact ? "|exact" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    Column mixed(makeNames(2000, 3));
    const char* pattern = "Tower 大阪 9*";
    EXPECT_EQ(lowsOf(likePrefixRangesIn(pattern, Dialect::Dao, kLikeRangeSlots, mixed.seek(), 3)),
              lowsOf(likePrefixRanges(pattern, Dialect::Dao, kLikeRangeSlots)));
    EXPECT_EQ(lowsOf(likePrefixRangesIn(pattern, Dialect::Dao, 2, mixed.seek())),
              lowsOf(likePrefixRanges(pattern, Dialect::Dao, 2)));
    Column broken({"tower 大阪 9", "tow\xFF" "er", "tower\xE5 9", "ｔower 大阪 9"});
    EXPECT_EQ(lowsOf(likePrefixRangesIn(pattern, Dialect::Dao, kLikeRangeSlots, broken.seek())),
              lowsOf(likePrefixRanges(pattern, Dialect::Dao, kLikeRangeSlots)));
}

// ---- through the database layer -------------------------------------------------------------------

namespace {

struct Place {
    std::unique_ptr<Database> db;
    std::vector<std::string> names;  // by id - 1; a Null name is held as kNull
};

const std::string kNull = "\x01null";

Place makePlace(size_t count, bool indexed = true, const std::string& file = "bound_prefix.dbm") {
    Place p;
    std::filesystem::remove(dbPath(file));
    p.db = Database::create(dbPath(file));
    TableDef t;
    t.name = "place";
    t.fields = {field("id", kLong, 17), field("name", kText, 34, false, true), field("num", kLong, 33)};
    IndexInfo byName;
    byName.name = "name";
    byName.fields = {{"name", false}};
    t.indexes = {primaryKey("id")};
    if (indexed) t.indexes.push_back(byName);
    p.db->appendTableDef(t);
    p.db->beginTrans();
    int id = 0;
    for (const auto& n : makeNames(count, 5)) {
        p.db->execute("INSERT INTO place (name, num) VALUES (?, ?)", kFailOnError, {Value::text(n), Value::integer(++id)});
        p.names.push_back(n);
        if (id % 17 == 0) {
            p.db->execute("INSERT INTO place (name, num) VALUES (Null, ?)", kFailOnError, {Value::integer(++id)});
            p.names.push_back(kNull);
        }
    }
    p.db->commitTrans();
    return p;
}

std::vector<int> idsOf(Database& db, const std::string& sql, const std::vector<Value>& parameters = {},
                       int32_t type = kOpenSnapshot) {
    std::vector<int> ids;
    for (auto rs = db.openRecordset(sql, type, 0, parameters); !rs->eof(); rs->moveNext())
        ids.push_back(rs->value(0).lVal);
    return ids;
}

// The rows matching every row gives, in the order of the names (then ids).
std::vector<int> expectedIds(Place& p, const std::string& pattern, Dialect dialect) {
    std::vector<int> out;
    for (int id : idsOf(*p.db, "SELECT id FROM place ORDER BY name, id")) {
        const std::string& n = p.names[static_cast<size_t>(id) - 1];
        if (n != kNull && jetLike(n, pattern, dialect)) out.push_back(id);
    }
    return out;
}

// The bound forms a search writes: the whole pattern, its head joined to a closing run, with other
// parameters about, qualified by an alias.
void expectRowsOfEveryPattern(Place& p, const std::string& when) {
    for (const auto& [pattern, dialect] : kPatterns) {
        p.db->setDialect(dialect);
        const std::string pat = pattern;
        const auto expected = expectedIds(p, pat, dialect);
        EXPECT_EQ(idsOf(*p.db, "SELECT id FROM place WHERE name Like ? ORDER BY name, id", {Value::text(pat)}), expected)
            << when << " " << pat;
        // Written into the statement, a start with more spellings than its text can list ranges
        // for is read the same way.
        EXPECT_EQ(idsOf(*p.db, "SELECT id FROM place WHERE name Like " + jetTextLiteral(pat, dialect) + " ORDER BY name, id"),
                  expected)
            << when << " " << pat;
        // A dynaset reads its keys with the same ranges.
        EXPECT_EQ(idsOf(*p.db, "SELECT id, name FROM place WHERE name Like ? ORDER BY name, id", {Value::text(pat)},
                        kOpenDynaset),
                  expected)
            << when << " " << pat;
        EXPECT_EQ(idsOf(*p.db, "SELECT p.id FROM place AS p WHERE p.num > ? AND p.name Like ? ORDER BY p.name, p.id",
                        {Value::integer(0), Value::text(pat)}),
                  expected)
            << when << " " << pat;
        const char any = dialect == Dialect::Dao ? '*' : '%';
        if (pat.empty() || pat.back() != any) continue;
        const std::string head = pat.substr(0, pat.size() - 1);
        const std::string sql = dialect == Dialect::Dao ? "SELECT id FROM place WHERE name Like ? & \"*\" ORDER BY name, id"
                                                        : "SELECT id FROM place WHERE name LIKE ? + '%' ORDER BY name, id";
        EXPECT_EQ(idsOf(*p.db, sql, {Value::text(head)}), expected) << when << " " << pat;
    }
    p.db->setDialect(Dialect::Dao);
    EXPECT_TRUE(idsOf(*p.db, "SELECT id FROM place WHERE name Like ?", {Value{}}).empty()) << when;
}

std::vector<std::string> schemaObjects(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT type || ' ' || name FROM sqlite_master ORDER BY 1", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return out;
}

// The name and SQL of the index on place(name).
std::pair<std::string, std::string> nameIndex(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    std::pair<std::string, std::string> out;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT m.name, m.sql FROM sqlite_master AS m, pragma_index_info(m.name) AS i"
                           " WHERE m.type = 'index' AND m.tbl_name = 'place' AND i.name = 'name'",
                           -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW)
            out = {reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), reinterpret_cast<const char*>(sqlite3_column_text(st, 1))};
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return out;
}

// Runs SQL in the file as another program would.
void runElsewhere(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

}  // namespace

TEST(BoundPrefixThroughIndex, SameRowsAsMatchingEveryRow) {
    for (size_t count : {0u, 60u, 3000u}) {
        Place p = makePlace(count);
        expectRowsOfEveryPattern(p, std::to_string(count) + " rows");
    }
    // Without an index on the column the rows are read and matched, with the same answer.
    Place plain = makePlace(300, false, "bound_prefix_plain.dbm");
    expectRowsOfEveryPattern(plain, "no index");
}

// The spellings found are those of the run: a spelling written since, by this layer, by another
// program, or brought back by a rollback, is found by the next run; and the file holds nothing
// new for it.
TEST(BoundPrefixThroughIndex, EachRunReadsTheSpellingsOfItsTime) {
    Place p = makePlace(500);
    const auto before = schemaObjects(dbPath("bound_prefix.dbm"));
    const std::string sql = "SELECT id FROM place WHERE name Like ? & \"*\" ORDER BY name, id";
    const std::vector<Value> head{Value::text("Tower 大阪 9")};
    auto rows = [&] { return idsOf(*p.db, sql, head); };
    ASSERT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));

    // A spelling no row had.
    p.db->execute("INSERT INTO place (name, num) VALUES (?, 0)", kFailOnError, {Value::text("ＴｏＷｅＲ　大阪 ９ new")});
    p.names.push_back("ＴｏＷｅＲ　大阪 ９ new");
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));

    // Gone in a transaction, back after its rollback.
    const int last = static_cast<int>(p.names.size());
    p.db->beginTrans();
    p.db->execute("DELETE FROM place WHERE id = " + std::to_string(last), kFailOnError);
    const auto without = rows();
    EXPECT_EQ(std::count(without.begin(), without.end(), last), 0);
    p.db->rollback();
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));

    // Written by another program while the database is open.
    runElsewhere(dbPath("bound_prefix.dbm"), "INSERT INTO place (name, num) VALUES ('ｔｏｗｅｒ 大阪 9 other', 0)");
    p.names.push_back("ｔｏｗｅｒ 大阪 9 other");
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));
    runElsewhere(dbPath("bound_prefix.dbm"), "UPDATE place SET name = 'TOWER　大阪　9' WHERE num = 1");
    p.names[0] = "TOWER　大阪　9";
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));

    // The index dropped, and made again, under the open database.
    const auto [index, made] = nameIndex(dbPath("bound_prefix.dbm"));
    ASSERT_FALSE(index.empty());
    runElsewhere(dbPath("bound_prefix.dbm"), "DROP INDEX \"" + index + "\"");
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));
    runElsewhere(dbPath("bound_prefix.dbm"), made);
    EXPECT_EQ(rows(), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));

    // Read-only, and from a second connection.
    auto reader = Database::open(dbPath("bound_prefix.dbm"), false, true);
    EXPECT_EQ(idsOf(*reader, sql, head), expectedIds(p, "Tower 大阪 9*", Dialect::Dao));
    reader.reset();
    p.db->close();
    EXPECT_EQ(schemaObjects(dbPath("bound_prefix.dbm")), before);

    // The file stays whole for other programs, and what they write is found on the next open.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath("bound_prefix.dbm").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO place (name, num) VALUES ('ｔＯＷＥＲ 大阪 ９ closed', 0)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    p.names.push_back("ｔＯＷＥＲ 大阪 ９ closed");
    p.db = Database::open(dbPath("bound_prefix.dbm"));
    const auto reopened = rows();
    EXPECT_EQ(reopened, expectedIds(p, "Tower 大阪 9*", Dialect::Dao));
    EXPECT_EQ(std::count(reopened.begin(), reopened.end(), static_cast<int>(p.names.size())), 1);
}

}  // namespace bound_prefix_test

namespace bound_prefix_test {

// On a text column the form of one spelling found is one index range, as plain SQLite would read
// it; on a column that may hold numbers a second range finds them.
TEST(BoundPrefixThroughIndex, OneSpellingIsOneIndexRange) {
    { Place p = makePlace(20); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath("bound_prefix.dbm").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The layer's functions, present only for the plans to be read.
    for (const auto& [name, args] : {std::pair{"jet_concat", 2}, std::pair{"jet_like_low", 5}, std::pair{"jet_like_high", 5},
                                     std::pair{"jet_like_exact", 5}})
        sqlite3_create_function(db, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_null(c); }, nullptr, nullptr);
    auto plan = [&](const char* jet, bool textsOnly) {
        TranslateForm form;
        form.rangeSlots = 1;
        form.textsOnly = textsOnly;
        const std::string sql = "EXPLAIN QUERY PLAN " + translateJetSql(jet, Dialect::Dao, {}, form).sql;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out;
        while (st && sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
        sqlite3_finalize(st);
        return out;
    };
    for (const char* jet : {"SELECT count(*) FROM place WHERE name Like ? & \"*\"", "SELECT id FROM place WHERE name Like ?"}) {
        const std::string one = plan(jet, true);
        EXPECT_NE(one.find("USING COVERING INDEX"), std::string::npos) << jet << "\n" << one;
        EXPECT_EQ(one.find("MULTI-INDEX OR"), std::string::npos) << jet << "\n" << one;
        EXPECT_EQ(one.find("SCAN"), std::string::npos) << jet << "\n" << one;
        EXPECT_NE(plan(jet, false).find("MULTI-INDEX OR"), std::string::npos) << jet;
    }
    sqlite3_close(db);
}

}  // namespace bound_prefix_test
