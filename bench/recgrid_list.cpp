// The list control's loading and its header sort over a user database of 10^5 spots of one kind
// (another count in $RECGRID_BENCH_SPOTS): Refresh of an unsited list showing that kind (the view
// query sorted by name and the five row lists filled), and the sort of those rows by name.
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/list_rows.h"
#include "reclib/mwdb_interface.h"
#include "platform/com/safearray.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

int spotCount() {
    const char* n = std::getenv("RECGRID_BENCH_SPOTS");
    return n && *n ? std::atoi(n) : 100000;
}

// The engine with the fixture database open: every spot of the default kind, names in no order.
recgrid::CDBMEngine& engine() {
    static torvek_bench::DataRoot folder("recgrid-list-bench");
    static int argc = 1;
    static char name[] = "bench_recgrid_list";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static recgrid::CDBMEngine& e = []() -> recgrid::CDBMEngine& {
        const std::string path = (folder.dir / "spots.dbm").string();
        {
            reclib::CMWDBInterface maker;
            if (maker.CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
            dao::Database* db = nullptr;
            maker.GetDaoDatabase(db);
            const char* words[] = {"東京タワー", "駅", "公園", "寺", "橋", "ﾐｭｰｼﾞｱﾑ", "市場", "庭園"};
            db->beginTrans();
            for (int i = 0, n = spotCount(); i < n; ++i) {
                const std::string spotName = std::string(words[(i * 7) % 8]) + std::to_string((i * 7919) % n);
                db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, "
                            "select_flag, create_date, update_date) VALUES (?, 1, 13, ?, ?, ?, True, 45000, 45000)",
                            dao::kFailOnError,
                            {dao::Value::text(spotName), dao::Value::integer(470000000 + i),
                             dao::Value::integer(110000000 + i), dao::Value::integer(i % 5 == 0 ? -1 : 0)});
            }
            db->commitTrans();
            maker.CloseDB();
        }
        recgrid::CDBMEngine& made = recgrid::CDBMEngine::instance();
        if (made.OpenDB(path) != 0) throw std::runtime_error("cannot open " + path);
        return made;
    }();
    return e;
}

com::Variant firstKindOnly() {
    com::SafeArray a(com::VT_BOOL, 1);
    com::Variant one(true);
    one.boolVal = 1;
    a.set(0, one);
    return com::Variant(std::move(a));
}

void BM_LoadOneKind(benchmark::State& state) {
    engine();
    com::Ptr<recgrid::DBMListCtrl> list = com::make<recgrid::DBMListCtrl>();
    list->setViewPattern(4);
    list->setSelectAttrib(firstKindOnly());
    for (auto _ : state) {
        list->refreshList();
        if (list->listNum() != spotCount()) state.SkipWithError("not every spot loaded");
    }
    state.counters["rows"] = list->listNum();
}
BENCHMARK(BM_LoadOneKind)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
    engine();
    com::Ptr<recgrid::DBMListCtrl> list = com::make<recgrid::DBMListCtrl>();
    list->setViewPattern(4);
    list->setSelectAttrib(firstKindOnly());
    list->refreshList();
    bool ascending = false;
    recgrid::ListRows rows = list->rows();
    for (auto _ : state) {
        // Each header click flips the order, as the user's clicks do.
        ascending = !ascending;
        recgrid::sortRows(rows, 1, ascending);
        benchmark::DoNotOptimize(rows.id.data());
    }
    state.counters["rows"] = rows.size();
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

}  // namespace
