// What a trigram index costs the writes to its table: 10^5 spots (another count in
// $DAO_BENCH_ROWS) inserted, their names updated, another column updated and the rows deleted, each
// in one transaction through SQLite directly (as any program writes the file), on a table without
// a trigram index (the yardstick), with one on the names, two (and keywords) and three (and
// readings, as the user database directory keeps). The
// inserts are measured again together with the first contained search after them, which brings
// the index in step: the part of the cost the triggers leave to the reader. Every run starts from
// a fresh copy of the file, made outside the timing.
#include "bench/bench_dao.h"
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

const int kRows = [] {
    const char* n = std::getenv("DAO_BENCH_ROWS");
    return n && *n ? std::atoi(n) : 100000;
}();

using torvek_bench::check;

// The fixture's folder, removed when the program ends.
torvek_bench::TempDir& folder() {
    static torvek_bench::TempDir f("dao-trigram-writes-bench");
    return f;
}

using torvek_bench::field;

// An empty spot table (described through the layer, with an index on the names) and the given
// number of trigram indexes: 0, 1 (names), 2 (names and keywords) or 3 (and readings).
std::filesystem::path emptyTable(int trigramIndexes) {
    const auto p = folder().dir / ("template-" + std::to_string(trigramIndexes) + ".dbm");
    if (std::filesystem::exists(p)) return p;
    auto db = dao::Database::create(p);
    dao::TableDef t;
    t.name = "spot";
    t.fields = {field("spot_id", dao::kLong), field("name", dao::kText, 80), field("reading", dao::kText, 80),
                field("keyword", dao::kText, 40), field("longitude", dao::kLong), field("latitude", dao::kLong)};
    t.fields[0].attributes = dao::kFixedField | dao::kAutoIncrField;
    dao::IndexInfo byName;
    byName.name = "name";
    byName.fields = {{"name", false}};
    t.indexes = {byName};
    db->appendTableDef(t);
    const char* columns[] = {"name", "keyword", "reading"};
    for (int i = 0; i < trigramIndexes; ++i)
        if (!db->ensureSubstringIndex("spot", columns[i])) throw std::runtime_error("no trigram index");
    return p;
}

std::filesystem::path freshCopy(int trigramIndexes) {
    const auto p = folder().dir / "work.dbm";
    std::filesystem::copy_file(emptyTable(trigramIndexes), p, std::filesystem::copy_options::overwrite_existing);
    return p;
}

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::filesystem::path& p) { check(sqlite3_open(p.c_str(), &db), db); }
    ~Raw() { sqlite3_close(db); }
    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
};

void insertRows(Raw& raw) {
    raw.exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(raw.db, "INSERT INTO spot (name, reading, keyword, longitude, latitude) VALUES (?, ?, ?, ?, ?)", -1, &st,
                             nullptr),
          raw.db);
    for (int i = 0; i < kRows; ++i) {
        const std::string n = "スポット" + std::to_string(i) + " 駅前", r = "すぽっと" + std::to_string(i),
                          k = "kw" + std::to_string(i % 1000);
        sqlite3_bind_text(st, 1, n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, i);
        sqlite3_bind_int(st, 5, i * 7);
        check(sqlite3_step(st), raw.db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    raw.exec("COMMIT");
}

// The first contained search after the writes, through the layer: it brings the index in step.
void searchOnce(const std::filesystem::path& p) {
    auto db = dao::Database::open(p);
    auto rs = db->openRecordset("SELECT spot_id FROM spot WHERE name Like \"*ト12345 *\"", dao::kOpenSnapshot);
    benchmark::DoNotOptimize(rs->eof());
}

void BM_Insert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = freshCopy(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        Raw raw(p);
        insertRows(raw);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertThenSearch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = freshCopy(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        {
            Raw raw(p);
            insertRows(raw);
        }
        searchOnce(p);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The rows in place and the index in step before the timing starts; then one statement over all.
void runStatement(benchmark::State& state, const char* sql) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto p = freshCopy(static_cast<int>(state.range(0)));
        {
            Raw raw(p);
            insertRows(raw);
        }
        if (state.range(0) > 0) searchOnce(p);
        state.ResumeTiming();
        Raw raw(p);
        raw.exec("BEGIN");
        raw.exec(sql);
        raw.exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_UpdateName(benchmark::State& s) { runStatement(s, "UPDATE spot SET name = name || 'x'"); }
void BM_UpdateOtherColumn(benchmark::State& s) { runStatement(s, "UPDATE spot SET longitude = longitude + 1"); }
void BM_Delete(benchmark::State& s) { runStatement(s, "DELETE FROM spot WHERE spot_id % 2 = 0"); }

}  // namespace

// The argument: how many trigram indexes the table has (0 is the yardstick).
BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertThenSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOtherColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
