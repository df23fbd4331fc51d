// One fix through the whole road of a fix under guidance (the replay harness's third stage): raw
// track, position filter, road matching, route matching on the guided route, guidance and the
// handling of its events, on a route of 20,000 nodes.
//
// The map is a serpentine road of 50 rows, each 40,000 map units (about 4 km) long and 2,000 units
// apart, joined at alternate ends, written at the scale road matching reads and installed as the
// only map of a temporary data root. The route follows it with a node every 100 units (one section
// per row); the drive is a generated one along the road at 60 km/h with 2 m of noise. Every road
// unit the drive touches is read before the timing; at the end of the drive the route is set
// afresh outside the timing.
//
// fix/route20000 is the fix under guidance; fix/noroute the same fix with no route set (the route
// step finds nothing at once), so the difference is the route step and guidance.
// Counters: route nodes, fixes of the drive, events handled per fix.
//
// The route objects are made from the registered servers: run with TORVEK_SEED naming the build's
// seed folder (build/seed), which is copied into the temporary data root.
#include "bench/bench_temp.h"
#include "navpilot/core/route_guide.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/road_index.h"
#include "testing/navreplay/route_pipeline.h"
#include "testing/route/route_builder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace torvek_testing;

constexpr int kRows = 50;
constexpr int32_t kNodeSpacing = 100;
constexpr int32_t kNodesPerRow = 400;  // both ends included: 20,000 nodes in all
constexpr int32_t kRowLength = (kNodesPerRow - 1) * kNodeSpacing;
constexpr int32_t kRowSpacing = 2000;

struct Fixture {
    std::unique_ptr<torvek_bench::DataRoot> root;
    std::unique_ptr<QCoreApplication> app;
    RoadNetworkDescription description;
    RoadNetworkModel model;
    com::Ptr<com::IUnknown> route;
    int32_t routeNodes = 0;
    std::vector<navpilot::CTrackPoint> fixes;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture out;
        out.root = std::make_unique<torvek_bench::DataRoot>("navpilot-fix-pipeline");
        static int argc = 1;
        static char name[] = "bench_navreplay_fix_pipeline";
        static char* argv[] = {name, nullptr};
        out.app = std::make_unique<QCoreApplication>(argc, argv);
        if (!out.root->seeded) return out;

        constexpr int32_t kDegree = 3600 * 256;
        const CTKPoint256 origin = CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 500000),
                                               navreplay::kMatchingLevel)
                                       .opGetCorner();
        const auto at = [&](int32_t x, int32_t y) { return CTKPoint256(origin.x + 1000 + x, origin.y + 1000 + y); };
        out.description.levels = {navreplay::kMatchingLevel};
        std::vector<navreplay::DriveLeg> legs;
        std::string routeText;
        for (int row = 0; row < kRows; ++row) {
            const int32_t y = row * kRowSpacing;
            const bool east = row % 2 == 0;
            RoadDescription road;
            road.roadClass = 6;
            for (int32_t x = 0; x < kRowLength; x += 1000) road.points.push_back(at(x, y));
            road.points.push_back(at(kRowLength, y));
            out.description.roads.push_back(road);
            legs.push_back({static_cast<int>(out.description.roads.size()) - 1, !east});
            // The route's section of this row: a node every kNodeSpacing units, in travel order; the
            // last row's last node is the goal's section.
            routeText += (row == 0 ? "1" : "0") + std::string(" - - row") + std::to_string(row) + " :";
            for (int32_t k = 0; k < kNodesPerRow; ++k) {
                const int32_t x = east ? k * kNodeSpacing : kRowLength - k * kNodeSpacing;
                const CTKPoint256 p = at(x, y);
                const std::string node = std::to_string(p.x) + "," + std::to_string(p.y);
                routeText += row + 1 == kRows && k + 1 == kNodesPerRow ? "\n1 - - goal : " + node : " " + node;
                ++out.routeNodes;
            }
            routeText += "\n";
            if (row + 1 < kRows) {
                // The bend up to the next row, at the end this row runs to.
                RoadDescription bend;
                bend.roadClass = 6;
                const int32_t x = east ? kRowLength : 0;
                bend.points = {at(x, y), at(x, y + kRowSpacing)};
                out.description.roads.push_back(bend);
                legs.push_back({static_cast<int>(out.description.roads.size()) - 1, false});
            }
        }

        MapFolderBuilder builder;
        out.model = writeRoadNetwork(builder, out.description);
        const auto folder = out.root->dir / "serpentine";
        builder.write(folder);
        if (const std::string error = writeInstalledMap(0, 1u, folder.string()); !error.empty())
            throw std::runtime_error(error);
        out.route = BuildRoute(routeText);

        navreplay::DriveOptions drive;
        drive.legs = legs;
        drive.speedKmh = 60;
        for (const auto& fix : navreplay::generateDrive(out.description, drive))
            out.fixes.push_back(navreplay::trackPointOf(fix));
        return out;
    }();
    return f;
}

void BM_FixUnderGuidance(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.route) {
        state.SkipWithError("no registered servers: set TORVEK_SEED to the build's seed folder");
        return;
    }
    navreplay::RoutePipeline pipeline{navreplay::RoadIndex(f.model)};
    pipeline.setReporting(false);
    if (!pipeline.openRoadData()) {
        state.SkipWithError("the map data does not open");
        return;
    }
    // Every unit the drive touches read once, then guidance from the start.
    for (const auto& fix : f.fixes) {
        pipeline.matching().matcher.MatchPosition(fix);
        pipeline.matching().matcher.Update();
    }
    const bool guided = state.range(0) != 0;
    if (guided) pipeline.setRoute(f.route.get());
    pipeline.deliverEvents();
    size_t i = 0;
    const size_t eventsBefore = pipeline.events().size();
    for (auto _ : state) {
        pipeline.fix(f.fixes[i]);
        pipeline.deliverEvents();
        if (++i == f.fixes.size()) {
            state.PauseTiming();
            i = 0;
            if (guided) pipeline.setRoute(f.route.get());
            pipeline.deliverEvents();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["route_nodes"] = benchmark::Counter(guided ? f.routeNodes : 0);
    state.counters["fixes"] = benchmark::Counter(static_cast<double>(f.fixes.size()));
    state.counters["events"] = benchmark::Counter(static_cast<double>(pipeline.events().size() - eventsBefore) /
                                                  static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FixUnderGuidance)->Name("fix/route20000")->Arg(1);
BENCHMARK(BM_FixUnderGuidance)->Name("fix/noroute")->Arg(0);

}  // namespace
