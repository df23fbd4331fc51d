// One refresh of NavPilot's map pane, the work it repeats after every fix: the three track
// overlays (raw, driven, filtered) with full logs of 30, 3,000 and 30 points, all three shown, and
// the guided route overlay (a route of 40 sections of 10 nodes), against the recording map control,
// at 1:3,125 and 1:25,000. The route is rebuilt at every refresh (route/1: a new route at every
// fix, as while rerouting) or left as it is (route/0, the usual case).
//
// Spot and route objects are made from the registered servers: run with TORVEK_SEED naming the
// build's seed folder (build/seed), which is copied into a temporary data root.
#include "bench/bench_temp.h"
#include "chartview/chartview_ids.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/overlay_config.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/route/route_builder.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using navpilot::CMapPaneControl;
using torvek_testing::MapControlDouble;

constexpr int32_t kStartX = 35000000, kStartY = 9000000;
constexpr int32_t kStep = 300;  // between fixes, 1/256 arc-second (about 2.5 m)

// The data root with the registered servers; false when TORVEK_SEED names no folder.
bool prepareRoot() {
    static torvek_bench::DataRoot root("navpilot-bench");
    return root.seeded;
}

QApplication& app() {
    static QApplication* a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_navpilot";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A winding drive of n fixes.
void fillTrack(navpilot::CTrackLog& log, int n) {
    for (int i = 0; i < n; ++i) {
        navpilot::CTrackPoint p;
        p.x = kStartX + i * kStep;
        p.y = kStartY + static_cast<int32_t>(std::lround(2000 * std::sin(i / 50.0)));
        log.AddPoint(p);
    }
}

std::string routeText(int sections, int nodes) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += s == 0 ? "1 - - S :" : (s + 1 == sections ? "1 - - G :" : "0 0 8 - :");
        for (int k = 0; k < nodes; ++k) {
            const int i = s * nodes + k;
            text += " " + std::to_string(kStartX + i * 700) + "," + std::to_string(kStartY + (i % 7) * 400);
        }
        text += "\n";
    }
    return text;
}

void BM_OverlayRefresh(benchmark::State& state) {
    if (!prepareRoot()) {
        state.SkipWithError("TORVEK_SEED names no seed folder");
        return;
    }
    app();
    const int32_t scale = static_cast<int32_t>(state.range(0));
    const bool rebuildRoute = state.range(1) != 0;

    com::Ptr<MapControlDouble> map = MapControlDouble::create();
    map->centerLongitude = kStartX;
    map->centerLatitude = kStartY;
    map->realScale = scale;
    torvek_testing::ServedMapControl served(map);

    QWidget parent;
    CMapPaneControl pane;
    if (!pane.Create(&parent)) {
        state.SkipWithError("the map pane cannot be created");
        return;
    }
    navpilot::CTrackLog logs[3];
    navpilot::CTrackOverlay tracks[3];
    for (int i = 0; i < 3; ++i) {
        const navpilot::OverlayConfig& row = navpilot::kNavPilotOverlays[static_cast<size_t>(i)];
        fillTrack(logs[i], row.maxPoints);
        navpilot::ConfigureTrackOverlay(tracks[i], row, &logs[i]);
        tracks[i].visible = true;
        pane.AddOverlay(&tracks[i]);
    }
    navpilot::CGuideRoute guided;
    guided.SetRoute(torvek_testing::BuildRoute(routeText(40, 10)).get());
    navpilot::CRouteOverlay route;
    route.SetRoute(&guided);
    pane.AddOverlay(&route);
    pane.Refresh();  // the spots the first refresh places

    for (auto _ : state) {
        if (rebuildRoute) route.redrawMode = navpilot::kRedrawOnce;
        pane.Refresh();
        map->calls.clear();
    }
    state.counters["spots"] = static_cast<double>(map->spots.size());
    pane.ReleaseOverlays();
    pane.Destroy();
}
BENCHMARK(BM_OverlayRefresh)
    ->ArgNames({"scale", "route"})
    ->Args({3125, 0})
    ->Args({3125, 1})
    ->Args({25000, 0})
    ->Args({25000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
