// The map-file source: units loaded per second from a built map folder, straight through Load
// and through a set cache list, first empty (every unit is loaded) and then filled (every unit
// is found in the cache).
#include "bench/bench_temp.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace torvek_testing;
using geostore::tagBE;

// The start point is written as whole degrees plus an offset in multiples of 256, all in the units
// that kUnitsPerDegree counts.
constexpr int32_t kDegree = geostore::kUnitsPerDegree;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
constexpr uint32_t kLevel9 = 0x08000000;
constexpr int kSide = 8;  // units per side

// A point inside each of the kSide x kSide units.
std::vector<CTKPoint256> unitPoints() {
    // The grid starts at the unit holding kTokyo and yields 8 x 8 = 64 points, j running fastest.
    // The fixture and the benchmarks both take their points from here, so each point asked for
    // lies in a unit that was built.
    std::vector<CTKPoint256> out;
    const CTKUnitCode first(kTokyo, kLevel9);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            const CTKUnitCode u = first.opGetMovedCode(i, j);
            // The unit's own corner and that of its diagonal neighbour are opposite corners of the
            // unit, so their average is its middle, well away from edges shared with other units.
            const CTKPoint256 a = u.opGetCorner(), b = u.opGetMovedCode(1, 1).opGetCorner();
            out.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
        }
    return out;
}

// Built on the first call and kept in a static, so the benchmarks share one folder and pay for it
// outside their timed loops.
const std::filesystem::path& mapFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir = torvek_bench::makeTempDir("geofetch-bench");
        setenv("TORVEK_HOME", dir.c_str(), 1);
        MapFolderBuilder b;
        b.bmlMask = 0x0A000000;
        for (const CTKPoint256& p : unitPoints()) {
            MapSubUnit& u = b.unit(CTKUnitCode(p, kLevel9));
            std::vector<AreaPolygon> polygons;
            for (int k = 0; k < 40; ++k) {
                // Strips 10 wide start every 20, so they never overlap: k = 0 covers x 0 to 10, k
                // = 39 covers 780 to 790.
                const int16_t x = static_cast<int16_t>(k * 20);
                polygons.push_back({uint16_t(k), {{x, 0}, {int16_t(x + 10), 0}, {int16_t(x + 10), 500}, {x, 500}}});
            }
            u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, polygons)});
            Note text;
            text.name = "\x93\x8c\x8b\x9e";
            text.positions = {{100, 50}, {130, 50}};
            u.objects.push_back({tagBE("DFNM"), noteBlock(640, 480, {{text, text, text}, {}, {}})});
        }
        b.write(dir / "map");
        return dir / "map";
    }();
    return folder;
}

void BM_LoadDirect(benchmark::State& state) {
    CTK2MomIO io;
    if (!io.Init(mapFolder().c_str())) {
        state.SkipWithError("map folder did not open");
        return;
    }
    const auto points = unitPoints();
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps after 64 loads, so the 65th iteration asks for the first point again.
        const CTKPoint256& p = points[i++ % points.size()];
        CMomSet* set = io.Load(CMomIO::AllData, CMomIO::NoRaster, p.x, p.y, GetMomScale(kLevel9));
        benchmark::DoNotOptimize(set);
        // The loaded set is this caller's to release, and Load may return null.
        if (set) set->Release();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadDirect);

// Looks the unit up in the cache and loads it only when missing.
CMomSet* cachedLoad(CTK2MomIO& io, CMomSetCacheList& cache, const CTKPoint256& p) {
    const CMomPoint256 point(p.x, p.y);
    const int32_t scale = GetMomScale(kLevel9);
    // The lookup uses the same point and scale as the load below, and a hit returns without
    // touching the map files.
    if (CMomSet* hit = cache.FindPoint(scale, &point, 0)) return hit;
    CMomSet* set = io.Load(CMomIO::AllData, CMomIO::NoRaster, p.x, p.y, scale);
    if (set && !cache.AddHead(set)) set->Release();
    return set;
}

void BM_LoadThroughEmptyCache(benchmark::State& state) {
    CTK2MomIO io;
    if (!io.Init(mapFolder().c_str())) {
        state.SkipWithError("map folder did not open");
        return;
    }
    const auto points = unitPoints();
    for (auto _ : state) {
        // Constructed inside the loop so that each pass starts empty; its construction and
        // destruction are therefore timed too.
        CMomSetCacheList cache;
        for (const CTKPoint256& p : points) benchmark::DoNotOptimize(cachedLoad(io, cache, p));
    }
    // One iteration is a whole pass of 64 units, so the count is multiplied to stay comparable
    // with the benchmarks that handle one unit per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(BM_LoadThroughEmptyCache);

void BM_LoadThroughFilledCache(benchmark::State& state) {
    CTK2MomIO io;
    if (!io.Init(mapFolder().c_str())) {
        state.SkipWithError("map folder did not open");
        return;
    }
    const auto points = unitPoints();
    // 64 << 20 is 67,108,864 bytes, or 1 MiB for each of the 64 units. A unit that did not stay in
    // the cache would be loaded again inside the timed loop.
    CMomSetCacheList::SetCacheBytes(64 << 20);
    CMomSetCacheList cache;
    for (const CTKPoint256& p : points) cachedLoad(io, cache, p);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cachedLoad(io, cache, points[i++ % points.size()]));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadThroughFilledCache);

}  // namespace
