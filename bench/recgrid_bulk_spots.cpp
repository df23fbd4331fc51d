// Commands over every spot of a kind as the user gives them in the kind tree, over a user database
// whose kind "多数" holds 10^4 or 10^5 spots (beside a kind "行き先" and the default kind): deleting the
// kind, moving its spots into "行き先" (cut, then paste), and undoing a deletion. Each is timed from
// the command to its return; meanwhile an event is posted to the user-interface thread every 10 ms,
// and "longest_wait_ms" is the longest any of them waited (what input waits).
// The yardsticks do the same rows with plain SQLite on the same file in one transaction each:
// the rows deleted by key (the kind's own row left out), copied into the other kind and deleted, or
// put back.
//
// Cut and paste carry spot objects, the map control's: run with $TORVEK_SEED naming the build's
// registered store (build/seed), as the tests are.
#include "bench/bench_app.h"
#include "bench/bench_dao.h"
#include "bench/bench_lateness.h"
#include "platform/dao/database.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/views/dbm_tree_ctrl.h"
#include "reclib/mwdb_interface.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kMany = "多数";
constexpr const char* kTarget = "行き先";

torvek_bench::DataRoot& folder() {
    static torvek_bench::DataRoot root("recgrid-bulk-spots-bench");
    return root;
}

QApplication& app() { return torvek_bench::application(folder(), "bench_recgrid_bulk_spots"); }

recgrid::CDBMEngine& engine() { return recgrid::CDBMEngine::instance(); }

// A new database of the default kind, "多数" with `count` spots and an empty "行き先".
std::string database(int count) {
    const std::string path = (folder().dir / ("bulk" + std::to_string(count) + ".dbm")).string();
    reclib::CMWDBInterface maker;
    if (maker.CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
    reclib::CAttribTable& kinds = maker.GetAttribTable();
    int32_t icon = 0, many = 0, target = 0;
    kinds.GetIconTable().GetIconID(0, icon);
    if (kinds.CreateAttrib(icon, kMany, "", 1, 0, many) != reclib::kOk ||
        kinds.CreateAttrib(icon, kTarget, "", 1, 0, target) != reclib::kOk)
        throw std::runtime_error("cannot make the kinds");
    dao::Database* db = nullptr;
    maker.GetDaoDatabase(db);
    db->beginTrans();
    for (int i = 0; i < count; ++i)
        db->execute(
            "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
            "create_date, update_date) VALUES (?, ?, 13, ?, ?, False, True, 45000, 45000)",
            dao::kFailOnError,
            {dao::Value::text("駅" + std::to_string((int64_t{i} * 7919) % count)), dao::Value::integer(many),
             dao::Value::integer(503000000 + i * 16), dao::Value::integer(128000000 + i * 16)});
    db->commitTrans();
    maker.CloseDB();
    return path;
}

// The kind tree sited in a window over the database, as the database band shows it.
struct Tree {
    std::string path;
    int count = 0;
    std::unique_ptr<QWidget> host;
    com::Ptr<recgrid::DBMTreeCtrl> ctrl;
    com::Ptr<com::IUnknown> unknown;
    std::string error;

    // The kind's item, null when the tree does not show it.
    QTreeWidgetItem* kind(const char* name) const {
        for (size_t i = 1; i < ctrl->kindItems().size(); ++i)
            if (ctrl->kindItems()[i]->text(0).toStdString() == name) return ctrl->kindItems()[i];
        return nullptr;
    }
    // The kind alone chosen, as a click chooses it.
    bool choose(const char* name) {
        ctrl->refreshTree();
        QTreeWidgetItem* item = kind(name);
        if (!item) return false;
        for (QTreeWidgetItem* other : ctrl->kindItems()) recgrid::DBMTreeCtrl::setSelected(other, false);
        for (QTreeWidgetItem* other : ctrl->objectItems()) recgrid::DBMTreeCtrl::setSelected(other, false);
        recgrid::DBMTreeCtrl::setSelected(item, true);
        ctrl->treeView()->setCurrentItem(item);
        return true;
    }
    int32_t spots() {
        int32_t n = 0;
        engine().connection().GetSpotTable().GetRecordNum(n);
        return n;
    }
};

Tree& tree(int count) {
    // Left to the end of the process: the controls' modules are gone by the time statics would
    // close them.
    static auto* made = new std::map<int, std::unique_ptr<Tree>>;
    auto& t = (*made)[count];
    if (t) return *t;
    t = std::make_unique<Tree>();
    app();
    t->count = count;
    ui::setMessageBoxHook([](const ui::MessageBoxRequest&) { return ui::IDOK; });
    engine().CloseDB();
    t->path = database(count);
    if (engine().OpenDB(t->path) != 0) {
        t->error = "the engine cannot open the database";
        return *t;
    }
    t->host = std::make_unique<QWidget>();
    t->host->resize(300, 400);
    t->host->show();
    t->ctrl = com::make<recgrid::DBMTreeCtrl>();
    t->unknown = com::Ptr<com::IUnknown>(t->ctrl->controlUnknown());
    if (t->unknown.query<control::IOleObject>()->DoVerb(control::OLEIVERB_INPLACEACTIVATE, nullptr, t->host.get(),
                                                        QRect(0, 0, 300, 400)) != com::S_OK)
        t->error = "the tree cannot be sited";
    return *t;
}

// The database the tree shows, opened again by the engine when another count's tree had it.
Tree* ready(benchmark::State& state) {
    Tree& t = tree(static_cast<int>(state.range(0)));
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return nullptr;
    }
    std::string open;
    engine().connection().GetDBFileName(open);
    if (open != t.path && (engine().CloseDB(), engine().OpenDB(t.path) != 0)) {
        state.SkipWithError("the engine cannot open the database again");
        return nullptr;
    }
    return &t;
}

// Runs a command and answers how long it took; the probe's longest wait goes into `longest`.
template <class F>
double timed(F command, double& longest) {
    QApplication::processEvents(QEventLoop::AllEvents);
    auto probe = std::make_unique<torvek_bench::LatenessProbe>();
    const Clock::time_point start = Clock::now();
    command();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QApplication::processEvents(QEventLoop::AllEvents);
    longest = std::max(longest, probe->longestMs());
    return seconds;
}

void BM_DeleteKind(benchmark::State& state) {
    Tree* t = ready(state);
    if (!t) return;
    double longest = 0;
    for (auto _ : state) {
        if (!t->choose(kMany)) {
            state.SkipWithError("no kind to delete");
            break;
        }
        state.SetIterationTime(timed([&] { t->ctrl->deleteSelection(); }, longest));
        if (t->kind(kMany) || t->spots() != 0) {
            state.SkipWithError("the kind was not deleted");
            break;
        }
        engine().Undo();
    }
    state.counters["rows"] = t->count;
    state.counters["longest_wait_ms"] = longest;
}
BENCHMARK(BM_DeleteKind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UndoKindDeletion(benchmark::State& state) {
    Tree* t = ready(state);
    if (!t) return;
    double longest = 0;
    for (auto _ : state) {
        if (!t->choose(kMany)) {
            state.SkipWithError("no kind to delete");
            break;
        }
        t->ctrl->deleteSelection();
        state.SetIterationTime(timed([&] { engine().Undo(); }, longest));
        if (t->spots() != t->count) {
            state.SkipWithError("the undo did not bring the spots back");
            break;
        }
    }
    state.counters["rows"] = t->count;
    state.counters["longest_wait_ms"] = longest;
}
BENCHMARK(BM_UndoKindDeletion)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Cut of the kind, then paste onto the other kind: its spots stored there, the kind gone.
void BM_MoveKindsSpotsToAnother(benchmark::State& state) {
    Tree* t = ready(state);
    if (!t) return;
    if (!folder().seeded) {
        state.SkipWithError("TORVEK_SEED names no seed folder");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        if (!t->choose(kMany)) {
            state.SkipWithError("no kind to move from");
            break;
        }
        state.SetIterationTime(timed(
            [&] {
                t->ctrl->cut();
                t->choose(kTarget);
                t->ctrl->paste();
            },
            longest));
        if (t->kind(kMany) || t->spots() != t->count) {
            state.SkipWithError("the spots were not moved");
            break;
        }
        // The cut was an undo step of its own, gone with the paste's: the database is made again.
        engine().CloseDB();
        std::filesystem::remove(t->path);
        t->path = database(t->count);
        engine().OpenDB(t->path);
    }
    state.counters["rows"] = t->count;
    state.counters["longest_wait_ms"] = longest;
}
BENCHMARK(BM_MoveKindsSpotsToAnother)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- the yardsticks: plain SQLite on the same file, the same rows in one transaction

struct Plain {
    sqlite3* db = nullptr;
    explicit Plain(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3 cannot open " + path);
    }
    ~Plain() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        torvek_bench::check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    }
    int32_t kindId(const char* name) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT attrib_id FROM attrib WHERE attrib_name = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        const int32_t id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return id;
    }
    std::vector<int32_t> ids(int32_t kind) {
        std::vector<int32_t> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT spot_id FROM spot WHERE attrib_id = ?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, kind);
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    void deleteByKey(const std::vector<int32_t>& ids) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM spot WHERE spot_id = ?", -1, &st, nullptr);
        for (int32_t id : ids) {
            sqlite3_bind_int(st, 1, id);
            torvek_bench::check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
};

// The engine lets go of the file while the yardstick writes it.
Plain* plainOf(benchmark::State& state) {
    Tree* t = ready(state);
    if (!t) return nullptr;
    engine().CloseDB();
    static std::unique_ptr<Plain> plain;
    plain = std::make_unique<Plain>(t->path);
    return plain.get();
}

void BM_YardstickDeleteKind(benchmark::State& state) {
    Plain* p = plainOf(state);
    if (!p) return;
    const std::vector<int32_t> ids = p->ids(p->kindId(kMany));
    p->exec("CREATE TEMP TABLE IF NOT EXISTS keep AS SELECT * FROM spot WHERE 0");
    for (auto _ : state) {
        state.PauseTiming();
        p->exec("DELETE FROM temp.keep; INSERT INTO temp.keep SELECT * FROM main.spot");
        state.ResumeTiming();
        p->exec("BEGIN");
        p->deleteByKey(ids);
        p->exec("COMMIT");
        state.PauseTiming();
        p->exec("BEGIN; INSERT INTO main.spot SELECT * FROM temp.keep; COMMIT");
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_YardstickDeleteKind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_YardstickUndoKindDeletion(benchmark::State& state) {
    Plain* p = plainOf(state);
    if (!p) return;
    const std::vector<int32_t> ids = p->ids(p->kindId(kMany));
    p->exec("CREATE TEMP TABLE IF NOT EXISTS keep AS SELECT * FROM spot WHERE 0");
    p->exec("DELETE FROM temp.keep; INSERT INTO temp.keep SELECT * FROM main.spot");
    for (auto _ : state) {
        state.PauseTiming();
        p->exec("BEGIN");
        p->deleteByKey(ids);
        p->exec("COMMIT");
        state.ResumeTiming();
        p->exec("BEGIN; INSERT INTO main.spot SELECT * FROM temp.keep; COMMIT");
    }
    state.counters["rows"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_YardstickUndoKindDeletion)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_YardstickMoveKindsSpotsToAnother(benchmark::State& state) {
    Plain* p = plainOf(state);
    if (!p) return;
    const int32_t many = p->kindId(kMany), target = p->kindId(kTarget);
    const std::vector<int32_t> ids = p->ids(many);
    p->exec("CREATE TEMP TABLE IF NOT EXISTS keep AS SELECT * FROM spot WHERE 0");
    p->exec("DELETE FROM temp.keep; INSERT INTO temp.keep SELECT * FROM main.spot");
    for (auto _ : state) {
        p->exec("BEGIN");
        p->exec(
            "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
            "create_date, update_date) SELECT name, " +
            std::to_string(target) +
            ", pref_code, longitude, latitude, lock_flag, select_flag, create_date, update_date FROM spot "
            "WHERE attrib_id = " +
            std::to_string(many));
        p->deleteByKey(ids);
        p->exec("COMMIT");
        state.PauseTiming();
        p->exec("BEGIN; DELETE FROM main.spot; INSERT INTO main.spot SELECT * FROM temp.keep; COMMIT");
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_YardstickMoveKindsSpotsToAnother)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
