// Jet's Like (folding case, width and kana) against SQLite's built-in LIKE over 10^6 text rows
// (another count in $DAO_BENCH_ROWS):
// Like "*x*" and LIKE 'x%' through the database layer, the same two through a plain connection.
// Then a search's bound prefix (Like ? & "*", LIKE ?), and the same written into the statement, on
// an indexed name column, against the plain connection reading the same index ranges.
#include "bench/bench_dao.h"
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/recordset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRows = [] {
    const char* n = std::getenv("DAO_BENCH_ROWS");
    return n && *n ? std::atoi(n) : 1000000;
}();

// The fixture's folder, removed when the program ends.
torvek_bench::TempDir& folder() {
    static torvek_bench::TempDir f("dao-like-bench");
    return f;
}

std::filesystem::path makeFixture(const char* file, bool indexed) {
    const auto dir = folder().dir;
    const auto p = dir / file;
    auto db = dao::Database::create(p);
    dao::TableDef t;
    t.name = "names";
    t.fields = {torvek_bench::field("name", dao::kText, 255)};
    if (indexed) {
        dao::IndexInfo byName;
        byName.name = "name";
        byName.fields = {{"name", false}};
        t.indexes = {byName};
    }
    db->appendTableDef(t);
    const char* words[] = {"東京", "とうきょう", "ｶﾌｪ", "Station", "Tower", "大阪", "京都", "喫茶店", "x-ray", "ラーメン"};
    // The indexed names write "Station" three ways, as names typed by different hands are.
    const char* stations[] = {"Station", "ＳＴＡＴＩＯＮ", "ｓｔａｔｉｏｎ"};
    db->beginTrans();
    for (int i = 0; i < kRows; ++i) {
        const char* first = indexed && i % 10 == 3 ? stations[(i / 100) % 3] : words[i % 10];
        std::string s = std::string(first) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
        db->execute("INSERT INTO names (name) VALUES (?)", dao::kFailOnError, {dao::Value::text(s)});
    }
    db->commitTrans();
    return p;
}

const std::filesystem::path& fixture() {
    static const std::filesystem::path path = makeFixture("rows.dbm", false);
    return path;
}

const std::filesystem::path& indexedFixture() {
    static const std::filesystem::path path = makeFixture("indexed.dbm", true);
    return path;
}

// 1,111 of 10^6 names (111 of 10^5) start with each: the first with letters of one spelling but
// for its spaces and digit, the second with Latin letters too, each of which could be written
// three ways (a, ａ, Ａ): 972 spellings of the start, of which the names hold one, found by seeking
// through the index. The third matches nothing: what a run costs before its first row. The
// fourth is written three ways in the names, each its own index range.
const char* const kPrefixes[] = {"大阪 東京 9", "Tower 大阪 9", "大阪 東京 Q", "Station 大阪 9"};
// The spellings of each prefix that the names hold.
const std::vector<std::vector<std::string>> kHeld = {
    {"大阪 東京 9"}, {"Tower 大阪 9"}, {}, {"Station 大阪 9", "ＳＴＡＴＩＯＮ 大阪 9", "ｓｔａｔｉｏｎ 大阪 9"}};

void runBoundLayer(benchmark::State& state, dao::Dialect dialect, const char* sql, const std::string& pattern) {
    auto db = dao::Database::open(indexedFixture(), false, true);
    db->setDialect(dialect);
    int32_t hits = 0;
    for (auto _ : state) {
        auto rs = db->openRecordset(sql, dao::kOpenForwardOnly, 0,
                                    pattern.empty() ? std::vector<dao::Value>{} : std::vector{dao::Value::text(pattern)});
        hits = rs->value(0).lVal;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void BM_JetBoundPrefix(benchmark::State& s) {
    runBoundLayer(s, dao::Dialect::Dao, "SELECT count(*) FROM names WHERE name Like ? & \"*\"", kPrefixes[s.range(0)]);
}
void BM_AdoBoundPrefix(benchmark::State& s) {
    runBoundLayer(s, dao::Dialect::Ado, "SELECT count(*) FROM names WHERE name LIKE ?",
                  std::string(kPrefixes[s.range(0)]) + "%");
}
// The same prefix written into the statement's text.
void BM_JetLiteralPrefix(benchmark::State& s) {
    const std::string sql = "SELECT count(*) FROM names WHERE name Like " +
                            dao::jetTextLiteral(std::string(kPrefixes[s.range(0)]) + "*", dao::Dialect::Dao);
    runBoundLayer(s, dao::Dialect::Dao, sql.c_str(), {});
}
// The yardstick: the index range of each spelling the names hold, no folding.
void BM_SqliteIndexRange(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(indexedFixture().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto& held = kHeld[static_cast<size_t>(state.range(0))];
    std::string sql = "SELECT count(*) FROM names WHERE ";
    for (size_t i = 0; i < held.size(); ++i)
        sql += std::string(i ? " OR " : "") + "(name >= ?" + std::to_string(2 * i + 1) + " COLLATE NOCASE AND name < ?" +
               std::to_string(2 * i + 2) + " COLLATE NOCASE)";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < held.size(); ++i) {
            // The last character, a digit of either width, moved one on.
            std::string high = held[i];
            high.back() = static_cast<char>(high.back() + 1);
            sqlite3_bind_text(st, static_cast<int>(2 * i + 1), held[i].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, static_cast<int>(2 * i + 2), high.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        hits = sqlite3_column_int(st, 0);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void runLayer(benchmark::State& state, dao::Dialect dialect, const char* sql) {
    auto db = dao::Database::open(fixture(), false, true);
    db->setDialect(dialect);
    int32_t hits = 0;
    for (auto _ : state) {
        auto rs = db->openRecordset(sql, dao::kOpenForwardOnly);
        hits = rs->value(0).lVal;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void runPlain(benchmark::State& state, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int hits = 0;
    for (auto _ : state) {
        sqlite3_step(st);
        hits = sqlite3_column_int(st, 0);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_JetLikeContains(benchmark::State& s) { runLayer(s, dao::Dialect::Dao, "SELECT count(*) FROM names WHERE name Like \"*x*\""); }
void BM_JetLikePrefix(benchmark::State& s) { runLayer(s, dao::Dialect::Ado, "SELECT count(*) FROM names WHERE name LIKE 'x%'"); }
void BM_SqliteLikeContains(benchmark::State& s) { runPlain(s, "SELECT count(*) FROM names WHERE name LIKE '%x%'"); }
void BM_SqliteLikePrefix(benchmark::State& s) { runPlain(s, "SELECT count(*) FROM names WHERE name LIKE 'x%'"); }

}  // namespace

BENCHMARK(BM_JetLikeContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikeContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetLikePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetBoundPrefix)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdoBoundPrefix)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JetLiteralPrefix)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIndexRange)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
