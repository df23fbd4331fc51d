// The export of 1,000 and 10,000 spots of one kind to each text format and to a new spot
// database, beside the yardstick for the text formats: a plain SQLite connection on the same file
// reading the same rows, every column, and writing the bytes the export wrote. Spot objects are the
// map control's: run with $TORVEK_SEED naming the build's registered store (build/seed), as the
// tests are.
#include "bench/bench_app.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/export/export_engine.h"
#include "reclib/mwdb_interface.h"
#include "platform/com/safearray.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

torvek_bench::DataRoot& folder() {
    static torvek_bench::DataRoot root("recgrid-export-bench");
    return root;
}

QApplication& app() { return torvek_bench::application(folder(), "bench_recgrid_export"); }

// A database of count spots in the default kind, written straight into the file.
std::string database(int count) {
    static std::map<int, std::string> made;
    if (auto hit = made.find(count); hit != made.end()) return hit->second;
    const std::string path = (folder().dir / ("spots" + std::to_string(count) + ".dbm")).string();
    reclib::CMWDBInterface maker;
    if (maker.CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
    dao::Database* db = nullptr;
    maker.GetDaoDatabase(db);
    db->beginTrans();
    for (int i = 0; i < count; ++i) {
        db->execute("INSERT INTO spot (name, reading, attrib_id, pref_code, longitude, latitude, lock_flag, "
                    "select_flag, create_date, update_date, memo) VALUES (?, ?, 1, ?, ?, ?, False, True, 45000, "
                    "45000, ?)",
                    dao::kFailOnError,
                    {dao::Value::text("スポット " + std::to_string(i)), dao::Value::text("すぽっと"),
                     dao::Value::integer(1 + i % 47), dao::Value::integer(470000000 + (i * 7919) % 50000000),
                     dao::Value::integer(110000000 + (i * 104729) % 35000000), dao::Value::text("メモ\r\n二行目")});
    }
    db->commitTrans();
    maker.CloseDB();
    made.emplace(count, path);
    return path;
}

void BM_Export(benchmark::State& state) {
    app();
    const int count = static_cast<int>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    recgrid::CDBMEngine engine;
    if (engine.OpenDB(database(count)) != 0) {
        state.SkipWithError("cannot open the database");
        return;
    }
    com::SafeArray positions(com::VT_I4, 1);
    positions.set(0, com::Variant(int32_t{0}));
    const com::Variant selection(std::move(positions));
    const std::string target = (folder().dir / ("out" + std::to_string(format))).string();
    for (auto _ : state) {
        recgrid::CExportEngine run(engine, nullptr);
        if (!run.RunExport(format, 1, target, selection) || run.spotsNotExported() != 0) {
            state.SkipWithError("export failed (store not seeded?)");
            break;
        }
    }
    state.counters["spots"] = count;
    engine.CloseDB();
}
BENCHMARK(BM_Export)
    ->ArgsProduct({{1000, 10000},
                   {recgrid::kTextVersion10, recgrid::kTextVersion20, recgrid::kTextTabSeparated,
                    recgrid::kTextCommaSeparated}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)
    ->ArgsProduct({{1000, 10000}, {recgrid::kExportDatabase}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The bytes an export of the count and format writes, made once by the engine.
std::string exportedBytes(int count, int format) {
    static std::map<std::pair<int, int>, std::string> made;
    if (auto hit = made.find({count, format}); hit != made.end()) return hit->second;
    app();
    recgrid::CDBMEngine engine;
    if (engine.OpenDB(database(count)) != 0) return {};
    com::SafeArray positions(com::VT_I4, 1);
    positions.set(0, com::Variant(int32_t{0}));
    const std::string target = (folder().dir / ("golden" + std::to_string(count) + "_" + std::to_string(format))).string();
    recgrid::CExportEngine run(engine, nullptr);
    const bool done = run.RunExport(format, 1, target, com::Variant(std::move(positions)));
    engine.CloseDB();
    if (!done) return {};
    std::ifstream in(target, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return made.emplace(std::make_pair(count, format), bytes.str()).first->second;
}

// The yardstick: the same rows through a plain connection, every column read, and the export's
// bytes written in chunks of the same size to a new file, synced to disk as the export's target is.
void BM_SqliteReadAndWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string bytes = exportedBytes(count, static_cast<int>(state.range(1)));
    if (bytes.empty()) {
        state.SkipWithError("no export to compare with (store not seeded?)");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(database(count).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT spot.* FROM attrib INNER JOIN spot ON attrib.attrib_id = spot.attrib_id "
                       "WHERE spot.attrib_id = 1 ORDER BY spot.spot_id",
                       -1, &st, nullptr);
    const std::string target = (folder().dir / "yardstick").string();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        size_t read = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    read += static_cast<size_t>(sqlite3_column_bytes(st, c));
                } else {
                    read += static_cast<size_t>(sqlite3_column_int64(st, c) & 1);
                }
            }
        }
        sqlite3_reset(st);
        std::FILE* out = std::fopen(target.c_str(), "wb");
        for (size_t at = 0; at < bytes.size(); at += 64 * 1024)
            std::fwrite(bytes.data() + at, 1, std::min<size_t>(64 * 1024, bytes.size() - at), out);
        // Made durable as the export's own target is.
        std::fflush(out);
        ::fsync(fileno(out));
        std::fclose(out);
        benchmark::DoNotOptimize(read);
    }
    if (rows != count) state.SkipWithError("not every spot read");
    state.counters["spots"] = rows;
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteReadAndWrite)
    ->ArgsProduct({{1000, 10000},
                   {recgrid::kTextVersion10, recgrid::kTextVersion20, recgrid::kTextTabSeparated,
                    recgrid::kTextCommaSeparated}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
