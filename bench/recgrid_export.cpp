// The export of 1,000 and 10,000 spots of one kind to each text format and to a new spot
// database. Spot objects are the map control's: run with $TORVEK_SEED naming the build's
// registered store (build/seed), as the tests are.
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/export/export_engine.h"
#include "reclib/mwdb_interface.h"
#include "platform/com/safearray.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

torvek_bench::DataRoot& folder() {
    static torvek_bench::DataRoot root("recgrid-export-bench");
    return root;
}

QApplication& app() {
    folder();
    static int argc = 1;
    static char name[] = "bench_recgrid_export";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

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
                    recgrid::kTextCommaSeparated, recgrid::kExportDatabase}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
