// The map view's spots bound to the user database, against the registered map control and engine
// control: DatabaseRefresh of the view with 10,000 database spots on the map (the list reloaded, then
// hints 2, 1, 3 and 6: the control emptied, redrawn, refilled and every label laid out), and
// MakeUniqueSpotLabel among 10,000 labels that take every candidate but the last.
//
// The controls are made from the registered servers: run with TORVEK_SEED naming the build's seed
// folder (build/seed), which is copied into a temporary data root.
#include "bench/bench_temp.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/recgrid_ids.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/mapview/torvek_map_view.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace G = recgrid::engine;
constexpr int kSpots = 10000;

struct Setup {
    std::unique_ptr<torvek_bench::DataRoot> root;
    std::unique_ptr<QApplication> app;
    com::Ptr<com::IDispatch> engine;
    com::Variant band;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<torvek::CTorvekMapDoc> document;
    std::unique_ptr<torvek::CTorvekMapView> view;
    std::string error;
};

Setup& setup() {
    static Setup* s = [] {
        auto* made = new Setup;
        made->root = std::make_unique<torvek_bench::DataRoot>("torvek-spot-bench");
        static int argc = 1;
        static char name[] = "bench_torvek_spot_refresh";
        static char* argv[] = {name, nullptr};
        made->app = std::make_unique<QApplication>(argc, argv);
        if (!made->root->seeded) {
            made->error = "TORVEK_SEED names no seed folder";
            return made;
        }
        ui::setMessageBoxHook([](const ui::MessageBoxRequest&) { return ui::IDOK; });
        // Labels "新しいスポット", "新しいスポット(2)" ... "新しいスポット(10000)".
        torvek_testing::SpotDbSpec spec;
        spec.spotCount = kSpots;
        spec.figures = false;
        for (int i = 0; i < kSpots; ++i)
            spec.names.push_back(i == 0 ? std::string("新しいスポット") : "新しいスポット(" + std::to_string(i + 1) + ")");
        const std::string path = (made->root->dir / "spots.dbm").string();
        torvek_testing::makeSpotDb(path, spec);
        made->engine = com::tryCreateInstance<com::IDispatch>(recgrid::kDBMEngineProgId);
        if (!made->engine || com::call(made->engine.get(), G::OpenDB, path).toInt32() != 0) {
            made->error = "the engine cannot open the database";
            return made;
        }
        com::SafeArray spots(com::VT_DISPATCH, kSpots);
        for (int32_t id = 1, i = 0; i < kSpots; ++id) {
            const com::Variant spot = com::call(made->engine.get(), G::GetCardSpotObject, int16_t{1}, id);
            if (spot.toDispatch()) spots.set(i++, spot);
            if (id > 4 * kSpots) {
                made->error = "the database holds fewer spots than made";
                return made;
            }
        }
        made->band = com::Variant(std::move(spots));
        made->parent = std::make_unique<QWidget>();
        made->document = std::make_unique<torvek::CTorvekMapDoc>();
        made->view = std::make_unique<torvek::CTorvekMapView>();
        made->view->SetSpotDatabase({[made] { return made->engine; }, [made] { return made->band; }});
        docview::CreateContext context;
        context.document = made->document.get();
        if (!made->view->Create(made->parent.get(), docview::kFirstPaneId, context) || !made->view->GetControl())
            made->error = "the map view cannot be created";
        return made;
    }();
    return *s;
}

void BM_DatabaseRefresh(benchmark::State& state) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    com::IDispatch* map = s.view->GetControl().get();
    // The reload as the event loop runs it, at once.
    for (auto _ : state) {
        s.view->DatabaseRefresh();
        s.view->FinishSpotReload();
    }
    if (com::call(map, chartview::lumvix::GetSpotObjectCount).toInt32() != kSpots)
        state.SkipWithError("not every spot on the map");
    state.SetItemsProcessed(state.iterations() * kSpots);
}
BENCHMARK(BM_DatabaseRefresh)->Unit(benchmark::kMillisecond);

void BM_MakeUniqueSpotLabel(benchmark::State& state) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.view->DatabaseRefresh();
    s.view->FinishSpotReload();
    const auto spot = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    std::string label;
    for (auto _ : state) {
        label = s.view->MakeUniqueSpotLabel(spot.get());
        benchmark::DoNotOptimize(label);
    }
    if (label != "新しいスポット(10000)")
        state.SkipWithError(("unexpected label " + label).c_str());
}
BENCHMARK(BM_MakeUniqueSpotLabel)->Unit(benchmark::kMillisecond);

}  // namespace
