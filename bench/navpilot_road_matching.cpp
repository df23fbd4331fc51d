// Road matching on a dense generated network: the jittered grid of the route-search benchmarks
// (about 20,000 links; the counter line_spacing_m gives the distance between grid lines), its
// roads also written at the scale road matching reads (1:25,000), installed as the only map of a
// temporary data root.
//
// - step/warm: one road-matching step (MatchPosition, candidate 0, Update) per fix of a generated
//   drive along a grid line at 60 km/h with 2 m of noise, every unit the drive touches already in
//   the cache (the drive is matched once before the timing);
// - unit/cold: reading the units the drive touches into an empty cache (GetUnitAt of each unit's
//   middle), the sources opened before and the cache closed after each pass outside the timing.
// Counters: candidates per step, units per pass.
#include "bench/bench_temp.h"
#include "navpilot/core/road_data_cache.h"
#include "navpilot/core/road_matcher.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/road_index.h"
#include "testing/roadnet/grid_network.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using namespace torvek_testing;

struct Network {
    std::unique_ptr<torvek_bench::DataRoot> root;
    GridNetwork grid;
    std::vector<navpilot::CTrackPoint> fixes;
    std::vector<CTKPoint256> unitMiddles;  // of the units the drive touches
    double spacingMetres = 0;              // between neighbouring grid lines
};

const Network& network() {
    static const Network n = [] {
        Network out;
        out.root = std::make_unique<torvek_bench::DataRoot>("navpilot-road-matching");
        GridNetworkOptions options = gridOptionsForLinks(20000);
        options.linesPerUnit = 32;  // a 1:25,000 unit holds at most 8,191 nodes
        out.grid = makeGridNetwork(options);
        RoadNetworkDescription d = out.grid.description;
        d.levels = {navreplay::kMatchingLevel};
        for (auto& road : d.roads) road.topLevel = 0;
        MapFolderBuilder builder;
        writeRoadNetwork(builder, d);
        const auto folder = out.root->dir / "grid";
        builder.write(folder);
        if (const std::string error = writeInstalledMap(0, 1u, folder.string()); !error.empty())
            throw std::runtime_error(error);
        // The longest road: a whole grid line.
        size_t longest = 0;
        for (size_t i = 0; i < d.roads.size(); ++i)
            if (d.roads[i].points.size() > d.roads[longest].points.size()) longest = i;
        navreplay::DriveOptions drive;
        drive.legs = {{static_cast<int>(longest), false}};
        drive.speedKmh = 60;
        for (const auto& fix : navreplay::generateDrive(d, drive)) out.fixes.push_back(navreplay::trackPointOf(fix));
        const CTKPoint256 a = out.grid.at(0, 0), b = out.grid.at(1, 1);
        out.spacingMetres = (b.y - a.y) * navreplay::metresPerUnitY();
        std::set<std::pair<int32_t, int32_t>> seen;
        for (const auto& fix : out.fixes) {
            const CTKUnitCode unit(CTKPoint256(fix.x, fix.y), navreplay::kMatchingLevel);
            if (!seen.insert({unit.x, unit.y}).second) continue;
            const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
            out.unitMiddles.emplace_back(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2);
        }
        return out;
    }();
    return n;
}

void BM_MatchingStepWarm(benchmark::State& state) {
    const Network& n = network();
    navpilot::CRoadMatcher matcher;
    if (!matcher.OpenRoadData()) {
        state.SkipWithError("the map data does not open");
        return;
    }
    for (const auto& fix : n.fixes) {
        matcher.MatchPosition(fix);
        matcher.Update();
    }
    size_t i = 0;
    int64_t candidates = 0;
    for (auto _ : state) {
        matcher.MatchPosition(n.fixes[i]);
        candidates += matcher.GetCandidateCount();
        benchmark::DoNotOptimize(matcher.GetCandidateCount() > 0 ? matcher.GetCandidate(0).matchedPoint.x : 0);
        matcher.Update();
        i = (i + 1) % n.fixes.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["line_spacing_m"] = benchmark::Counter(n.spacingMetres);
    state.counters["fixes"] = benchmark::Counter(static_cast<double>(n.fixes.size()));
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(candidates) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MatchingStepWarm)->Name("step/warm");

void BM_ColdUnitLoads(benchmark::State& state) {
    const Network& n = network();
    int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        navpilot::CRoadDataCache cache;
        if (!cache.Open()) {
            state.SkipWithError("the map data does not open");
            return;
        }
        state.ResumeTiming();
        for (const CTKPoint256& middle : n.unitMiddles) benchmark::DoNotOptimize(cache.GetUnitAt(middle.x, middle.y));
        state.PauseTiming();
        loaded += cache.counters().loads;
        cache.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(loaded);
    state.counters["units"] = benchmark::Counter(static_cast<double>(n.unitMiddles.size()));
}
BENCHMARK(BM_ColdUnitLoads)->Name("unit/cold")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
