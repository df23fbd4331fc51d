// The import of 1,000 and 10,000 delimited spot lines, and of a spot database of as many spots,
// into a fresh database. Spot objects are the map control's: run with $TORVEK_SEED naming the
// build's registered store (build/seed), as the tests are.
#include "bench/bench_app.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/import/import_engine.h"
#include "reclib/mwdb_interface.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

torvek_bench::DataRoot& folder() {
    static torvek_bench::DataRoot root("recgrid-import-bench");
    return root;
}

QApplication& app() { return torvek_bench::application(folder(), "bench_recgrid_import"); }

// count comma-separated lines: an ASCII name, latitude and longitude in 1/256 arc second, spread
// over Japan (an import refuses a place beyond the map).
std::string textFile(int count) {
    const std::string path = (folder().dir / ("spots" + std::to_string(count) + ".csv")).string();
    if (fs::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        out << "spot " << i << "," << 27648000 + (i * 104729) % 13824000 << "," << 117964800 + (i * 7919) % 16588800
            << ",memo\r\n";
    }
    return path;
}

// A database of count spots in the default kind, written straight into the file.
std::string sourceDatabase(int count) {
    const std::string path = (folder().dir / ("source" + std::to_string(count) + ".dbm")).string();
    if (fs::exists(path)) return path;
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
                     dao::Value::integer(110000000 + (i * 104729) % 35000000), dao::Value::text("メモ")});
    }
    db->commitTrans();
    maker.CloseDB();
    return path;
}

void BM_Import(benchmark::State& state) {
    app();
    const int count = static_cast<int>(state.range(0));
    const bool fromDatabase = state.range(1) != 0;
    recgrid::ImportRequest request;
    if (fromDatabase) {
        request.sourceKind = recgrid::kImportSourceSpotDatabase;
        request.sourcePath = sourceDatabase(count);
        request.chosenItems = {0};
    } else {
        request.sourceKind = recgrid::kImportSourceText;
        request.textFormat = recgrid::kTextCommaSeparated;
        request.sourcePath = textFile(count);
        request.unit256 = true;
        for (int i = 0; i < count; ++i) request.chosenItems.push_back(i);
        request.columnMap.assign(44, 0);
        request.columnMap[0] = 1;   // name
        request.columnMap[2] = 2;   // latitude
        request.columnMap[3] = 3;   // longitude
        request.columnMap[12] = 4;  // memo
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = (folder().dir / ("target" + std::to_string(run++) + ".dbm")).string();
        recgrid::CDBMEngine engine;
        if (!engine.CreateDB(target)) {
            state.SkipWithError("cannot create the target");
            break;
        }
        engine.connection().GetAttribTable().GetAttrib(0u, request.targetKindId);
        state.ResumeTiming();
        recgrid::CImportEngine job(engine, nullptr);
        job.RunImport(request);
        state.PauseTiming();
        if (job.spotsNotImported() != 0 || job.sourceUnreadable()) {
            state.SkipWithError("import failed (store not seeded?)");
            break;
        }
        engine.CloseDB();
        state.ResumeTiming();
    }
    state.counters["spots"] = count;
}
BENCHMARK(BM_Import)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
