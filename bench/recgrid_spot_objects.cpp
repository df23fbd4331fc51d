// The engine's search results as spot objects: 12,500 hits of a name search over a user database of
// 10^5 and 10^6 spots (the stored search query run and every hit made a spot object with its kind's
// icon, as GetSpotObject answers them after a search), beside the yardstick: a plain SQLite connection on the same file
// reading the same rows, every column of them, through the same join and order.
//
// Spot objects are the map control's: run with $TORVEK_SEED naming the build's registered store
// (build/seed), as the tests are.
#include "bench/bench_app.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "reclib/mwdb_interface.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr int kHits = 12500;
constexpr const char* kWord = "駅";

torvek_bench::DataRoot& folder() {
    static torvek_bench::DataRoot root("recgrid-spot-objects-bench");
    return root;
}

QApplication& app() { return torvek_bench::application(folder(), "bench_recgrid_spot_objects"); }

// count spots of the default kind; kHits of them, spread through the table, have the word in their
// name, the others not. Every text column a spot object carries is filled.
std::string database(int count) {
    static std::map<int, std::string> made;
    if (auto hit = made.find(count); hit != made.end()) return hit->second;
    const std::string path = (folder().dir / ("spots" + std::to_string(count) + ".dbm")).string();
    reclib::CMWDBInterface maker;
    if (maker.CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
    dao::Database* db = nullptr;
    maker.GetDaoDatabase(db);
    const int every = count / kHits;
    db->beginTrans();
    for (int64_t i = 0; i < count; ++i) {
        const std::string n = std::to_string((i * 7919) % count);
        const std::string name = (i % every == 0 ? std::string("東京") + kWord : std::string("公園")) + n;
        db->execute("INSERT INTO spot (name, reading, zip_code, address, tel, fax, network_id, memo, attrib_id, "
                    "pref_code, longitude, latitude, lock_flag, select_flag, create_date, update_date) VALUES "
                    "(?, ?, '100-0001', ?, '03-1234-5678', '03-1234-5679', 'http://example.jp/', ?, 1, ?, ?, ?, ?, "
                    "True, 45000, 45000)",
                    dao::kFailOnError,
                    {dao::Value::text(name), dao::Value::text("とうきょう" + n), dao::Value::text("東京都千代田区" + n),
                     dao::Value::text("メモ " + n), dao::Value::integer(1 + i % 47),
                     dao::Value::integer(470000000 + (i * 7919) % 50000000),
                     dao::Value::integer(110000000 + (i * 104729) % 35000000), dao::Value::integer(i % 5 == 0 ? -1 : 0)});
    }
    db->commitTrans();
    maker.CloseDB();
    made.emplace(count, path);
    return path;
}

recgrid::CDBMEngine& openEngine(int count) {
    app();
    static int opened = 0;
    recgrid::CDBMEngine& e = recgrid::CDBMEngine::instance();
    if (opened != count) {
        if (opened) e.CloseDB();
        if (e.OpenDB(database(count)) != 0) throw std::runtime_error("cannot open the database");
        opened = count;
    }
    return e;
}

// The search the engine runs for a name that contains the word in every kind, then its spot objects.
void BM_SearchSpotObjects(benchmark::State& state) {
    if (!folder().seeded) {
        state.SkipWithError("TORVEK_SEED names no seed folder");
        return;
    }
    recgrid::CDBMEngine& engine = openEngine(static_cast<int>(state.range(0)));
    reclib::CSpotSearchQuery& search = engine.connection().GetSpotSearchQuery();
    // The search stores its SQL once; what is timed is what GetSpotObject then does each time.
    search.ResetSearchTerm();
    search.SetSearchTerm("name", 2, kWord);
    search.Search(1, com::Variant(), com::Variant());
    size_t found = 0;
    for (auto _ : state) {
        com::Variant spots;
        search.GetRecordInfo(0, 1, spots);
        found = com::dispatchElements(spots).size();
    }
    if (found != kHits) state.SkipWithError(("found " + std::to_string(found)).c_str());
    state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchSpotObjects)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The yardstick: the same rows, every column read, through a plain connection.
void BM_SqliteReadRows(benchmark::State& state) {
    const std::string path = database(static_cast<int>(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT spot.* FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id "
                                        "WHERE spot.name LIKE '%") + kWord + "%' ORDER BY spot.name";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++found;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: bytes += static_cast<size_t>(sqlite3_column_int64(st, c) & 1); break;
                case SQLITE_FLOAT: bytes += sqlite3_column_double(st, c) > 0; break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
                    break;
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_blob(st, c));
                    bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
                    break;
                default: break;
                }
            }
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
    }
    if (found != kHits) state.SkipWithError(("found " + std::to_string(found)).c_str());
    state.counters["hits"] = static_cast<double>(found);
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteReadRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
