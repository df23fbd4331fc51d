// A change of the database band's list as the user makes it, through to the map: the kind tree
// and the list control made from the registered servers and hooked up as the band does (the list's
// Reflection tells the map view that the database changed), the program's map view beside them,
// over a user database of 10^4 or 10^5 spots of one kind. Three keys in the kind tree (Home, Down,
// Home: three changes of the list in a row) end on every spot; timed is the wait until
// - the list has painted its first rows (what the user waits for before the list is usable),
// - the map view holds every spot of the list, its labels laid out, and
// - the map has completed the drawing that shows them.
// The yardstick reads the same rows in the list's order with plain SQLite statements on the same
// file: the first page of them, and all of them.
//
// The controls are made from the registered servers: run with TORVEK_SEED naming the build's seed
// folder (build/seed), which is copied into a temporary data root.
#include "bench/bench_lateness.h"
#include "bench/bench_temp.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/dao/database.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/recgrid_ids.h"
#include "reclib/mwdb_interface.h"
#include "torvek/app/mapview/torvek_map_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace G = recgrid::engine;
constexpr int kFirstPage = 256;
constexpr com::DISPID kListViewPattern = 4, kListHwnd = 7, kListReflection = 3, kListGetSpotObject = 27;
constexpr com::DISPID kTreeAttachList = 3, kTreeHwnd = 4;

using Clock = std::chrono::steady_clock;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::string makeDatabase(const std::filesystem::path& dir, int count) {
    const std::string path = (dir / ("spots-" + std::to_string(count) + ".dbm")).string();
    if (std::filesystem::exists(path))
        return path;
    reclib::CMWDBInterface maker;
    if (maker.CreateDB(path) != reclib::kOk)
        throw std::runtime_error("cannot create " + path);
    dao::Database* db = nullptr;
    maker.GetDaoDatabase(db);
    db->beginTrans();
    for (int i = 0; i < count; ++i) {
        const std::string name = "駅" + std::to_string(100000 + (int64_t{i} * 7919) % count);
        db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                    "create_date, update_date) VALUES (?, 1, 13, ?, ?, False, True, 45000, 45000)",
                    dao::kFailOnError,
                    {dao::Value::text(name), dao::Value::integer(503000000 + i * 16),
                     dao::Value::integer(128000000 + i * 16)});
    }
    db->commitTrans();
    maker.CloseDB();
    return path;
}

// The program's map view, counting the map's completed drawings.
class CountingView : public torvek::CTorvekMapView {
public:
    int drawn = 0;

protected:
    void OnMapDrawComplete() override {
        CTorvekMapView::OnMapDrawComplete();
        ++drawn;
    }
};

struct Chain {
    std::string path;
    int count = 0;
    com::Ptr<com::IDispatch> engine;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<control::ControlSite> tree;
    std::unique_ptr<control::ControlSite> list;
    QWidget* treeWidget = nullptr;
    QAbstractItemView* listView = nullptr;
    PaintCounter listPaints;
    // When the map view first asked for the list's spots after the list's paint `paintsBefore`.
    int paintsBefore = 0;
    std::optional<Clock::time_point> readAfterPaint;
    std::unique_ptr<torvek::CTorvekMapDoc> document;
    std::unique_ptr<CountingView> view;
    std::string error;

    com::IDispatch* map() const { return view->GetControl().get(); }
    int spotsOnMap() const { return com::call(map(), chartview::lumvix::GetSpotObjectCount).toInt32(); }
    bool mapDone() const { return !view->IsReloadingSpots() && spotsOnMap() == count; }
    void key(QWidget* to, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
    }
    void processUntil(const std::function<bool()>& done) {
        while (!done()) QApplication::processEvents(QEventLoop::AllEvents);
    }
    // The tree's caret to a branch without rows, and everything that follows handled.
    void chooseNothing() {
        key(treeWidget, Qt::Key_End);
        processUntil([this] { return !view->IsReloadingSpots() && spotsOnMap() == 0; });
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    // The tree's caret to the spots' root: the list shows every spot.
    void chooseEverySpot() {
        key(treeWidget, Qt::Key_Home);
        key(treeWidget, Qt::Key_Down);
        key(treeWidget, Qt::Key_Home);
    }
    // The same keys as typed: each comes as an event of its own, and the event loop turns between
    // them (input never comes as one burst handled within one event).
    void typeEverySpot() {
        for (const int k : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Home}) {
            QCoreApplication::postEvent(treeWidget, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
            QCoreApplication::postEvent(treeWidget, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier));
            QApplication::processEvents(QEventLoop::AllEvents);
        }
    }
};

std::unique_ptr<torvek_bench::DataRoot>& root() {
    static auto made = std::make_unique<torvek_bench::DataRoot>("torvek-list-map-bench");
    return made;
}

QApplication& application() {
    root();
    static int argc = 1;
    static char name[] = "bench_torvek_list_to_map";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process with the last chain's windows.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

Chain& chain(int count) {
    // One chain at a time: they share the engine's one open database. The last is left to the end
    // of the process: its controls' modules are gone by the time statics would close them.
    static Chain* current = nullptr;
    if (current && current->count == count)
        return *current;
    delete current;
    current = new Chain;
    Chain& c = *current;
    c.count = count;
    application();
    if (!root()->seeded) {
        c.error = "TORVEK_SEED names no seed folder";
        return c;
    }
    ui::setMessageBoxHook([](const ui::MessageBoxRequest&) { return ui::IDOK; });
    c.path = makeDatabase(root()->dir, count);
    c.engine = com::tryCreateInstance<com::IDispatch>(recgrid::kDBMEngineProgId);
    if (!c.engine) {
        c.error = "no engine control";
        return c;
    }
    com::call(c.engine.get(), G::CloseDB);
    if (com::call(c.engine.get(), G::OpenDB, c.path).toInt32() != 0) {
        c.error = "the engine cannot open the database";
        return c;
    }
    c.window = std::make_unique<QWidget>();
    c.window->resize(1000, 700);
    c.list = control::ControlSite::create(recgrid::kDBMListProgId, c.window.get(), {.id = 202, .rect = {0, 300, 300, 400}});
    c.tree = control::ControlSite::create(recgrid::kDBMTreeProgId, c.window.get(), {.id = 201, .rect = {0, 0, 300, 300}});
    com::IDispatch* list = c.list->dispatch().get();
    com::putProperty(list, kListViewPattern, int16_t{3});
    com::putProperty(c.tree->dispatch().get(), kTreeAttachList, com::getProperty(list, kListHwnd).toInt32());
    c.treeWidget = control::widgetOfHandle(com::getProperty(c.tree->dispatch().get(), kTreeHwnd).toInt32());
    c.listView = qobject_cast<QAbstractItemView*>(control::widgetOfHandle(com::getProperty(list, kListHwnd).toInt32()));
    if (!c.treeWidget || !c.listView) {
        c.error = "the tree or the list shows no widget";
        return c;
    }
    c.listView->viewport()->installEventFilter(&c.listPaints);

    c.document = std::make_unique<torvek::CTorvekMapDoc>();
    c.view = std::make_unique<CountingView>();
    Chain* at = &c;
    const auto noteRead = [at] {
        if (!at->readAfterPaint && at->listPaints.paints > at->paintsBefore)
            at->readAfterPaint = Clock::now();
    };
    // As the frame reads the database band: a part at a time.
    c.view->SetSpotDatabase({[at] { return at->engine; },
                             [at, noteRead] {
                                 noteRead();
                                 return com::call(at->list->dispatch().get(), kListGetSpotObject);
                             },
                             [at, noteRead](int32_t start, int32_t count) {
                                 noteRead();
                                 return com::call(at->list->dispatch().get(), kListGetSpotObject, start, count);
                             }});
    docview::CreateContext context;
    context.document = c.document.get();
    if (!c.view->Create(c.window.get(), docview::kFirstPaneId, context) || !c.view->GetControl()) {
        c.error = "the map view cannot be created";
        return c;
    }
    c.view->setGeometry(300, 0, 700, 700);
    // As the database band does.
    c.list->onEvent(kListReflection, [at](control::EventArgs&) { at->view->DatabaseRefresh(); });
    c.window->show();
    QApplication::processEvents(QEventLoop::AllEvents);
    c.treeWidget->setFocus();
    c.chooseEverySpot();
    c.processUntil([at] { return at->mapDone(); });
    if (static_cast<int>(c.listView->model()->rowCount()) < std::min(count, kFirstPage))
        c.error = "the list shows too few rows";
    return c;
}

// The user's key in the tree until the list has painted its first rows: until the turn of the
// event loop that painted the list ends, or the map view starts reading the list after the paint
// (it waits for the paint), whichever comes first.
void BM_KindChosenToListPainted(benchmark::State& state) {
    Chain& c = chain(static_cast<int>(state.range(0)));
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    for (auto _ : state) {
        c.chooseNothing();
        c.paintsBefore = c.listPaints.paints;
        c.readAfterPaint.reset();
        const Clock::time_point start = Clock::now();
        c.chooseEverySpot();
        c.processUntil([&] { return c.listPaints.paints > c.paintsBefore; });
        const Clock::time_point end = c.readAfterPaint ? std::min(*c.readAfterPaint, Clock::now()) : Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    c.processUntil([&] { return c.mapDone(); });
    state.counters["rows"] = c.count;
}
BENCHMARK(BM_KindChosenToListPainted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same key until the map view holds every spot of the list.
void BM_KindChosenToMapShowsSpots(benchmark::State& state) {
    Chain& c = chain(static_cast<int>(state.range(0)));
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        c.chooseNothing();
        state.ResumeTiming();
        c.chooseEverySpot();
        c.processUntil([&] { return c.mapDone(); });
    }
    state.counters["rows"] = c.count;
}
BENCHMARK(BM_KindChosenToMapShowsSpots)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same keys, typed, until the map has drawn the spots it holds: every part of the list is on the map,
// the drawing the view asked for when it showed the first part has completed and the spots put on
// since are drawn over it. Meanwhile an event is posted every 10 ms: "longest_wait_ms" is the
// longest any of them waited (what input would wait).
void BM_KindChosenToMapDrawn(benchmark::State& state) {
    Chain& c = chain(static_cast<int>(state.range(0)));
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.chooseNothing();
        c.processUntil([&] { return !c.view->IsDrawing(); });
        const int drawn = c.view->drawn;
        auto probe = std::make_unique<torvek_bench::LatenessProbe>();
        state.ResumeTiming();
        c.typeEverySpot();
        const Clock::time_point bound = Clock::now() + std::chrono::minutes(3);
        c.processUntil([&] {
            return (c.mapDone() && c.view->drawn > drawn && !c.view->IsDrawing()) || Clock::now() > bound;
        });
        // The spots of the last part are drawn over the map at the loop's next turn.
        QApplication::processEvents(QEventLoop::AllEvents);
        state.PauseTiming();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, probe->longestMs());
        probe.reset();
        state.ResumeTiming();
        if (c.view->drawn == drawn || !c.mapDone()) {
            state.SkipWithError("the map did not draw");
            break;
        }
    }
    state.counters["rows"] = c.count;
    state.counters["longest_wait_ms"] = longest;
}
BENCHMARK(BM_KindChosenToMapDrawn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the list's rows read in its order (by name) with plain SQLite statements, the
// first page of them or all of them.
void yardstick(benchmark::State& state, bool firstPageOnly) {
    const int count = static_cast<int>(state.range(0));
    Chain& c = chain(count);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite3 cannot open the file");
        sqlite3_close(db);
        return;
    }
    const std::string sql = std::string("SELECT spot_id, name, attrib_id, pref_code, longitude, latitude, lock_flag "
                                        "FROM spot ORDER BY name") +
                            (firstPageOnly ? " LIMIT " + std::to_string(kFirstPage) : "");
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        rows = 0;
        int64_t sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sum += sqlite3_column_int(statement, 0) + sqlite3_column_bytes(statement, 1) +
                   sqlite3_column_int(statement, 4);
            ++rows;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    if (rows != (firstPageOnly ? std::min(count, kFirstPage) : count))
        state.SkipWithError("the yardstick read the wrong number of rows");
}
void BM_YardstickFirstPage(benchmark::State& state) { yardstick(state, true); }
void BM_YardstickAllRows(benchmark::State& state) { yardstick(state, false); }
BENCHMARK(BM_YardstickFirstPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickAllRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
