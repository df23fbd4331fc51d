// A trigram index must hold exactly the table's rows whatever wrote them and however a build
// ended: rows appended, put into gaps, moved to another row id, deleted and put back by another
// program are found as by matching every row, and a build that was stopped or killed is never
// trusted afterwards.
#include "platform/dao/like_match.h"
#include "platform/dao/tests/test_schema.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

using namespace dao;
using namespace dao_test;

// Named: the tests of this folder are built as one unit.
namespace substring_test {

const char* const kPieces[] = {"abc", "ＡＢＣ", "カフェ", "ｶﾞｲﾄﾞ", "がいど", "東京タワー", "ﾊﾟﾝ", "xyz"};

// The names by row id, as the test wrote them (another program's writes included).
using Rows = std::map<int64_t, std::string>;

std::string pieceName(size_t i) {
    return std::string(kPieces[i % 8]) + std::to_string(i) + kPieces[(i / 8) % 8];
}

// A table whose row id is no column of its own, so that SQLite reuses row ids at the top.
Rows makeTable(Database& db, size_t count) {
    db.execute("CREATE TABLE place (code LONG, name TEXT(80), num LONG)");
    Rows rows;
    db.beginTrans();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = pieceName(i);
        db.execute("INSERT INTO place (code, name, num) VALUES (?, ?, ?)", kFailOnError,
                   {Value::integer(static_cast<int64_t>(i + 1)), Value::text(name), Value::integer(static_cast<int64_t>(i))});
        rows[static_cast<int64_t>(i + 1)] = name;
    }
    db.commitTrans();
    return rows;
}

const std::pair<const char*, Dialect> kContainedPatterns[] = {
    {"*abc*", Dialect::Dao},  {"*ＡＢＣ*", Dialect::Dao}, {"*カフェ*", Dialect::Dao}, {"*ｶﾞｲﾄﾞ*", Dialect::Dao},
    {"*がいど*", Dialect::Dao}, {"*京タワ*", Dialect::Dao}, {"*a?c*", Dialect::Dao},   {"*12#*", Dialect::Dao},
    {"*ﾊﾟﾝ*", Dialect::Dao},  {"*moved*", Dialect::Dao}, {"*gap*", Dialect::Dao},    {"*xyz7*", Dialect::Dao},
    {"%ｶﾌｪ%", Dialect::Ado},  {"%new%", Dialect::Ado},   {"%again%", Dialect::Ado},
};

std::vector<int64_t> rowIdsOf(Database& db, const std::string& pattern, Dialect dialect) {
    db.setDialect(dialect);
    std::vector<int64_t> ids;
    for (auto rs = db.openRecordset("SELECT code FROM place WHERE name Like ?", kOpenSnapshot, 0, {Value::text(pattern)});
         !rs->eof(); rs->moveNext())
        ids.push_back(rs->value(0).lVal);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The codes of the rows matching the pattern, from the names the test keeps (code = first row id).
std::vector<int64_t> expectedCodes(const Rows& rows, const std::map<int64_t, int64_t>& codeOf, const std::string& pattern,
                                   Dialect dialect) {
    std::vector<int64_t> ids;
    for (const auto& [rowId, name] : rows)
        if (jetLike(name, pattern, dialect)) ids.push_back(codeOf.at(rowId));
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += text::toUtf8(c);
    return out;
}

// What the index holds, read by another program: for trigrams of the rows' folded names, the row
// ids the index gives must be exactly the rows whose folded name holds that trigram. A row it
// lost, one it holds twice or under an old value, shows.
void expectIndexHoldsExactly(const std::filesystem::path& file, const Rows& rows, const std::string& when) {
    std::set<std::string> trigrams;
    std::map<int64_t, std::u32string> folded;
    for (const auto& [rowId, name] : rows) {
        folded[rowId] = foldForMatching(name);
        const std::u32string& f = folded[rowId];
        if (f.size() >= 3 && rowId % 7 == 0) trigrams.insert(utf8(f.substr(f.size() / 2 - 1, 3)));
    }
    for (const char* t : {"abc", "カフェ", "ｶﾞｲﾄﾞ", "タワー", "mov", "gap", "new", "aga"}) {
        const std::u32string f = foldForMatching(t);
        if (f.size() >= 3) trigrams.insert(utf8(f.substr(0, 3)));
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (const std::string& t : trigrams) {
        std::u32string wanted;
        for (size_t pos = 0; pos < t.size();) wanted += text::nextCodePoint(t, pos);
        if (wanted.size() < 3) continue;
        std::vector<int64_t> expected, found;
        for (const auto& [rowId, f] : folded)
            if (f.find(wanted) != std::u32string::npos) expected.push_back(rowId);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT rowid FROM \"_dao_trigram.place.name\" WHERE \"_dao_trigram.place.name\" MATCH ? ORDER BY rowid",
                                     -1, &st, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(raw);
        const std::string query = "\"" + t + "\"";
        sqlite3_bind_text(st, 1, query.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) found.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        EXPECT_EQ(found, expected) << when << ": " << t;
    }
    sqlite3_close(raw);
}

struct Other {
    sqlite3* db = nullptr;
    explicit Other(const std::filesystem::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK); }
    ~Other() { sqlite3_close(db); }
    void exec(const std::string& sql) { EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db); }
};

int64_t logRows(const std::filesystem::path& file) {
    Other o(file);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(o.db, "SELECT count(*) FROM \"_dao_trigram.place.name.log\"", -1, &st, nullptr);
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

}  // namespace substring_test

using namespace substring_test;

// Another program's writes, each kind on its own and then all before one read, are found as by
// matching every row, by the writer's next search and by a reader that cannot write meanwhile.
TEST(SubstringIndexWrites, AnotherProgramsWritesAreFoundAsByMatchingEveryRow) {
    struct Step {
        const char* what;
        std::vector<std::string> sql;  // run by another program, in order
    };
    // Names carry their code so that the test can follow a row that moves to another row id.
    const std::vector<Step> steps = {
        {"appended", {"INSERT INTO place (code, name) VALUES (501, 'new カフェ 501'), (502, 'ｱﾊﾞnew 502')"}},
        {"put into a gap below the last row",
         {"DELETE FROM place WHERE rowid = 40", "INSERT INTO place (rowid, code, name) VALUES (40, 503, 'gap abc 503')",
          "INSERT INTO place (rowid, code, name) VALUES (-5, 504, 'gap negative 504')"}},
        {"the last rows deleted and their row ids used again",
         {"DELETE FROM place WHERE rowid >= (SELECT max(rowid) - 2 FROM place)",
          "INSERT INTO place (code, name) VALUES (505, 'again ｶﾌｪ 505'), (506, 'again 506')"}},
        {"renamed, one of them twice", {"UPDATE place SET name = 'moved 東京タワー' || code WHERE rowid IN (3, 9)",
                                        "UPDATE place SET name = name || ' again' WHERE rowid = 9"}},
        {"moved to another row id",
         {"DELETE FROM place WHERE rowid = 11", "UPDATE place SET rowid = 9000 WHERE rowid = 10",
          "UPDATE place SET rowid = 11 WHERE rowid = 12"}},
        {"only another column changed", {"UPDATE place SET num = num + 1"}},
        {"appended then renamed and moved before any read",
         {"INSERT INTO place (code, name) VALUES (507, 'new xyz 507')",
          "UPDATE place SET name = 'moved abc 507' WHERE code = 507",
          "UPDATE place SET rowid = 20000 WHERE code = 507", "UPDATE place SET rowid = 12 WHERE code = 501"}},
        {"deleted", {"DELETE FROM place WHERE rowid % 5 = 0"}},
    };
    for (const bool oneRead : {false, true}) {
        const auto file = dbPath("substring.dbm");
        std::filesystem::remove(file);
        auto db = Database::create(file);
        Rows rows = makeTable(*db, 300);
        ASSERT_TRUE(db->ensureSubstringIndex("place", "name"));
        expectIndexHoldsExactly(file, rows, "built");
        for (const Step& step : steps) {
            {
                Other other(file);
                for (const std::string& sql : step.sql) other.exec(sql);
            }
            // The test's copy of the table, read back by row id and code.
            rows.clear();
            std::map<int64_t, int64_t> codeOf;
            {
                Other other(file);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(other.db, "SELECT rowid, code, name FROM place", -1, &st, nullptr);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    rows[sqlite3_column_int64(st, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                    codeOf[sqlite3_column_int64(st, 0)] = sqlite3_column_int64(st, 1);
                }
                sqlite3_finalize(st);
            }
            if (oneRead && &step != &steps.back()) continue;
            {
                auto reader = Database::open(file, false, true);
                for (const auto& [pattern, dialect] : kContainedPatterns)
                    EXPECT_EQ(rowIdsOf(*reader, pattern, dialect), expectedCodes(rows, codeOf, pattern, dialect))
                        << "read-only, " << step.what << ": " << pattern;
            }
            for (const auto& [pattern, dialect] : kContainedPatterns)
                EXPECT_EQ(rowIdsOf(*db, pattern, dialect), expectedCodes(rows, codeOf, pattern, dialect))
                    << step.what << ": " << pattern;
            expectIndexHoldsExactly(file, rows, step.what);
        }
        db->close();
    }
}

// Rows added at the end are not logged row by row, and updates of other columns log nothing; a
// rename or a row put into a gap is logged.
TEST(SubstringIndexWrites, AppendingAndOtherColumnsLogNothing) {
    const auto file = dbPath("substring.dbm");
    std::filesystem::remove(file);
    auto db = Database::create(file);
    makeTable(*db, 50);
    ASSERT_TRUE(db->ensureSubstringIndex("place", "name"));
    {
        Other other(file);
        other.exec("INSERT INTO place (code, name) SELECT code + 100, name FROM place");
        other.exec("UPDATE place SET num = 7, code = code + 1");
    }
    EXPECT_EQ(logRows(file), 0);
    {
        Other other(file);
        other.exec("UPDATE place SET name = 'x' WHERE rowid = 3");
        other.exec("DELETE FROM place WHERE rowid = 4");
        other.exec("INSERT INTO place (rowid, code, name) VALUES (4, 1, 'y')");
    }
    EXPECT_EQ(logRows(file), 3);
}

// A build reports its rows as it goes and can be stopped: stopped, or its program killed
// mid-way, it leaves nothing trusted: every search finds its rows, and the next connection that
// asks builds the index whole.
TEST(SubstringIndexBuild, ReportsProgressAndAStoppedOrKilledBuildIsNotTrusted) {
    const auto file = dbPath("substring.dbm");
    const size_t count = 10000;
    auto fresh = [&] {
        std::filesystem::remove(file);
        auto db = Database::create(file);
        Rows rows = makeTable(*db, count);
        return std::make_pair(std::move(db), std::move(rows));
    };
    auto expectRows = [&](Database& db, const Rows& rows, const std::string& when) {
        std::map<int64_t, int64_t> codeOf;
        for (const auto& [rowId, name] : rows) codeOf[rowId] = rowId;
        for (const auto& [pattern, dialect] : kContainedPatterns)
            EXPECT_EQ(rowIdsOf(db, pattern, dialect), expectedCodes(rows, codeOf, pattern, dialect)) << when << ": " << pattern;
    };

    {
        auto [db, rows] = fresh();
        std::vector<std::pair<int64_t, int64_t>> reports;
        // A listener may read the table meanwhile (a window painting its rows): it gets the rows,
        // and the build goes on unharmed.
        ASSERT_TRUE(db->ensureSubstringIndex("place", "name", [&](int64_t done, int64_t total) {
            if (reports.empty()) expectRows(*db, rows, "read by the listener");
            reports.emplace_back(done, total);
            return true;
        }));
        ASSERT_GE(reports.size(), 3u);
        for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
        EXPECT_EQ(reports.back(), std::make_pair(int64_t(count), int64_t(count)));
        expectIndexHoldsExactly(file, rows, "built with progress");
    }

    for (const bool killed : {false, true}) {
        const std::string how = killed ? "killed" : "stopped";
        auto [db, rows] = fresh();
        if (killed) {
            db->close();
            // The program ends in the middle of the build, as a closing program or a crash would.
            EXPECT_EXIT(
                {
                    auto child = Database::open(file);
                    child->ensureSubstringIndex("place", "name", [](int64_t done, int64_t) {
                        if (done >= 4096) ::_exit(3);
                        return true;
                    });
                    ::_exit(0);
                },
                ::testing::ExitedWithCode(3), "");
            db = Database::open(file);
        } else {
            int calls = 0;
            EXPECT_FALSE(db->ensureSubstringIndex("place", "name", [&](int64_t, int64_t) { return ++calls < 2; }));
            EXPECT_EQ(calls, 2);
            // This connection reads rows rather than build behind the back of whoever stopped it.
            expectRows(*db, rows, how + ", same connection");
        }
        {
            auto reader = Database::open(file, false, true);
            expectRows(*reader, rows, how + ", read-only");
        }
        // Another program writes meanwhile: the rebuild takes it in as well.
        {
            Other other(file);
            other.exec("UPDATE place SET name = 'new ' || name WHERE rowid % 97 = 0");
        }
        for (auto& [rowId, name] : rows)
            if (rowId % 97 == 0) name = "new " + name;
        auto next = Database::open(file);
        expectRows(*next, rows, how + ", next connection");
        expectIndexHoldsExactly(file, rows, how + ", rebuilt by the next connection");
        int calls = 0;
        EXPECT_TRUE(next->ensureSubstringIndex("place", "name", [&](int64_t, int64_t) { return ++calls > 0; }));
        EXPECT_EQ(calls, 0) << "built once only";
        next->close();
        db->close();
    }
}

// A file whose index was kept under the earlier layout (every write logged, no mark) is rebuilt
// under the current one on first use, its old triggers gone.
TEST(SubstringIndexBuild, AnIndexOfTheEarlierLayoutIsRebuilt) {
    const auto file = dbPath("substring.dbm");
    std::filesystem::remove(file);
    Rows rows;
    {
        auto db = Database::create(file);
        rows = makeTable(*db, 200);
    }
    {
        Other other(file);
        other.exec("CREATE TABLE _dao_substring_indexes(table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
                   "PRIMARY KEY(table_name, column_name))");
        other.exec("INSERT INTO _dao_substring_indexes VALUES ('place', 'name')");
        other.exec("CREATE VIRTUAL TABLE \"_dao_trigram.place.name\" USING fts5(\"name\", content='', tokenize='trigram', "
                   "detail=none, columnsize=0)");
        other.exec("CREATE TABLE \"_dao_trigram.place.name.log\"(id INTEGER PRIMARY KEY, row INTEGER NOT NULL, "
                   "was_there INTEGER NOT NULL, old)");
        other.exec("CREATE TRIGGER \"_dao_trigram.place.name.insert\" AFTER INSERT ON place BEGIN INSERT INTO "
                   "\"_dao_trigram.place.name.log\"(row, was_there) VALUES (new.rowid, 0); END");
        other.exec("CREATE TRIGGER \"_dao_trigram.place.name.delete\" AFTER DELETE ON place BEGIN INSERT INTO "
                   "\"_dao_trigram.place.name.log\"(row, was_there, old) VALUES (old.rowid, 1, old.name); END");
        other.exec("CREATE TRIGGER \"_dao_trigram.place.name.update\" AFTER UPDATE ON place BEGIN INSERT INTO "
                   "\"_dao_trigram.place.name.log\"(row, was_there, old) VALUES (old.rowid, 1, old.name); END");
    }
    auto db = Database::open(file);
    std::map<int64_t, int64_t> codeOf;
    for (const auto& [rowId, name] : rows) codeOf[rowId] = rowId;
    for (const auto& [pattern, dialect] : kContainedPatterns)
        EXPECT_EQ(rowIdsOf(*db, pattern, dialect), expectedCodes(rows, codeOf, pattern, dialect)) << pattern;
    expectIndexHoldsExactly(file, rows, "rebuilt");
    {
        Other other(file);
        other.exec("INSERT INTO place (code, name) VALUES (1000, 'new')");
    }
    EXPECT_EQ(logRows(file), 0);
}
