// The list control's loading and its header sort over a user database of 10^5 spots of one kind
// (another count in $RECGRID_BENCH_SPOTS): Refresh of an unsited list showing that kind (the view
// query sorted by name and the five row lists filled) read whole at once, the same Refresh showing
// its first page and then reading the rest as a scroll to the end does, the time to that first
// page alone, and the sort of the rows by name.
#include "bench/bench_temp.h"
#include "platform/framework/allocator.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/list_rows.h"
#include "reclib/mwdb_interface.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// The allocator as the programs set it at their start, so that the figures are what a program does.
[[maybe_unused]] const bool kAllocatorTuned = framework::tuneAllocator();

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
                const std::string spotName = std::string(words[(i * 7) % 8]) + std::to_string((int64_t{i} * 7919) % n);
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

com::Ptr<recgrid::DBMListCtrl> listOfFirstKind(int firstPage) {
    engine();
    com::Ptr<recgrid::DBMListCtrl> list = com::make<recgrid::DBMListCtrl>();
    list->setFirstPageRows(firstPage);
    list->setViewPattern(4);
    list->setSelectAttrib(firstKindOnly());
    return list;
}

// The whole view read in one statement.
void BM_LoadOneKind(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(0);
    for (auto _ : state) {
        list->refreshList();
        if (list->listNum() != spotCount()) state.SkipWithError("not every spot loaded");
    }
    state.counters["rows"] = list->listNum();
}
BENCHMARK(BM_LoadOneKind)->Unit(benchmark::kMillisecond);

// What a user waits for before the list shows rows: the first page of the view.
void BM_FirstPage(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(recgrid::DBMListCtrl::kFirstPageRows);
    const int page = std::min(spotCount(), recgrid::DBMListCtrl::kFirstPageRows);
    for (auto _ : state) {
        list->refreshList();
        if (list->heldRows().size() != page) state.SkipWithError("not the first page");
    }
    state.counters["rows"] = list->heldRows().size();
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

// The first page and then every further page a scroll to the end reads, page by page.
void BM_FirstPageThenScrollToTheEnd(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(recgrid::DBMListCtrl::kFirstPageRows);
    int pages = 0;
    for (auto _ : state) {
        list->refreshList();
        pages = 1;
        for (; list->hasMoreRows(); ++pages) list->fetchMoreRows();
        if (list->heldRows().size() != spotCount()) state.SkipWithError("not every spot loaded");
    }
    state.counters["rows"] = list->heldRows().size();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_FirstPageThenScrollToTheEnd)->Unit(benchmark::kMillisecond);

// The first page, then the rest in one read, as End or a member asking for every row does.
void BM_FirstPageThenEnd(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(recgrid::DBMListCtrl::kFirstPageRows);
    for (auto _ : state) {
        list->refreshList();
        list->completeRows();
        if (list->heldRows().size() != spotCount()) state.SkipWithError("not every spot loaded");
    }
    state.counters["rows"] = list->heldRows().size();
}
BENCHMARK(BM_FirstPageThenEnd)->Unit(benchmark::kMillisecond);

// Every row as a spot object, as a host asks after each change of the list (Torvek's map view
// does, to show the band's spots). Slow: run it with a smaller $RECGRID_BENCH_SPOTS.
void BM_GetSpotObject(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(recgrid::DBMListCtrl::kFirstPageRows);
    list->refreshList();
    size_t made = 0;
    for (auto _ : state) {
        const com::Variant spots = list->getSpotObject();
        made = com::dispatchElements(spots).size();
        if (made != static_cast<size_t>(spotCount())) state.SkipWithError("not every spot made");
    }
    state.counters["rows"] = static_cast<double>(made);
}
BENCHMARK(BM_GetSpotObject)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
    com::Ptr<recgrid::DBMListCtrl> list = listOfFirstKind(0);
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
