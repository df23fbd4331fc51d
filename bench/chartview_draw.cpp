// The map control's drawing: one picture at 1:25,000 over a dense map folder (area polygons, a
// grid of roads and text notes in every unit), with a cold unit cache (every unit loaded from the
// map files), a warm unit cache (units kept, every tile drawn again), warm with the notes' halos
// (the control's default look) and warm tiles (the picture put together from drawn tiles).
// Pictures of 640 x 480, 1920 x 1080 and 3840 x 2160; objects per unit a quarter of, as many as
// and four times the present density (60 areas, 22 roads, 30 notes), as a percentage; tiles drawn
// on one thread or on as many as the machine has cores. The sample map at home, warm, in both looks,
// at 1920 x 1080 and at 3840 x 2160 (which reaches past its detailed level).
#include "bench/bench_temp.h"
#include "chartview/control/draw/draw_sources.h"
#include "chartview/control/draw/map_renderer.h"
#include "chartview/control/draw/note_images.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "sample/sample_home.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace torvek_testing;
using namespace chartview::draw;
using geostore::tagBE;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kLevel8 = 0x04000000;  // 1:25,000
constexpr int32_t kScale = 25000;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);

void ensureApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_chartview_draw";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
}

MapDrawView screenView(int width = 1920, int height = 1080) {
    MapDrawView v;
    v.longitude = kTokyo.x;
    v.latitude = kTokyo.y;
    v.realScale = kScale;
    v.size = QSize(width, height);
    v.cursor = true;
    return v;
}

// Roads on a 10 x 10 grid of the unit (extent 1000 x 1000), alternating road classes.
std::vector<uint8_t> roadGrid(int count) {
    std::vector<uint8_t> out;
    geostore::appendU16BE(out, count);
    geostore::appendU16BE(out, 2);
    geostore::appendU32BE(out, 0);
    out.resize(24, 0);
    geostore::appendU16BE(out, 1000);
    geostore::appendU16BE(out, 1000);
    std::vector<uint16_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(static_cast<uint16_t>(out.size()));
        const uint16_t at = static_cast<uint16_t>((i % 11) * 100);
        geostore::appendU16BE(out, static_cast<uint16_t>(((i % 4) * 3 + 1) << 12 | (i % 4) << 6));
        geostore::appendU16BE(out, 0);
        geostore::appendU16BE(out, 11);
        geostore::appendU16BE(out, 0);
        for (int k = 0; k <= 10; ++k) {
            const uint16_t along = static_cast<uint16_t>(k * 100);
            if (i < 11) geostore::appendU16BE(out, along), geostore::appendU16BE(out, at);
            else geostore::appendU16BE(out, at), geostore::appendU16BE(out, along);
        }
    }
    const uint32_t table = static_cast<uint32_t>(out.size());
    geostore::writeU32BE(out.data() + 4, table);
    for (uint16_t o : offsets) geostore::appendU16BE(out, o);
    return out;
}

// The map folder of one density (objects per unit in percent of the present density), made once.
std::shared_ptr<DrawSources> sources(int density = 100) {
    static std::map<int, std::shared_ptr<DrawSources>> made;
    if (auto it = made.find(density); it != made.end()) return it->second;
    const int areas = std::max(1, 60 * density / 100), notesPerUnit = std::max(1, 30 * density / 100);
    const int roads = std::max(2, 22 * density / 100);
    const std::shared_ptr<DrawSources> opened = [&] {
        ensureApplication();
        const std::filesystem::path dir = torvek_bench::makeTempDir("chartview-bench");
        setenv("TORVEK_HOME", dir.c_str(), 1);
        MapFolderBuilder b;
        b.bmlMask = kLevel8;
        // Every unit the screen touches, and a ring around it.
        const PixelFrame frame(screenView());
        std::set<std::pair<int32_t, int32_t>> done;
        const int left = (1920 - 3840) / 2 - 200, top = (1080 - 2160) / 2 - 200;
        for (int y = top; y <= 1080 - top; y += 50) {
            for (int x = left; x <= 1920 - left; x += 50) {
                int32_t lon = 0, lat = 0;
                frame.positionOfPixel(QPoint(x, y), lon, lat);
                const CTKUnitCode code(CTKPoint256(lon, lat), kLevel8);
                const CTKPoint256 corner = code.opGetCorner();
                if (!done.insert({corner.x, corner.y}).second) continue;
                MapSubUnit& u = b.unit(code);
                std::vector<AreaPolygon> polygons;
                for (int k = 0; k < areas; ++k) {
                    const int16_t px = static_cast<int16_t>((k % 10) * 100), py = static_cast<int16_t>((k / 10 % 6) * 160);
                    polygons.push_back({uint16_t(k % 40), {{px, py}, {int16_t(px + 80), py}, {int16_t(px + 80), int16_t(py + 120)},
                                                           {int16_t(px + 40), int16_t(py + 140)}, {px, int16_t(py + 120)}}});
                }
                u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, polygons)});
                u.objects.push_back({tagBE("DRDS"), roadGrid(roads)});
                std::vector<Note> notes;
                for (int k = 0; k < notesPerUnit; ++k) {
                    Note text;
                    text.name = "\x93\x8c\x8b\x9e\x93\x73";
                    text.fontSize = static_cast<uint8_t>(9 + k % 4);
                    const int16_t nx = static_cast<int16_t>(30 + (k % 6) * 100), ny = static_cast<int16_t>(30 + (k / 6 % 5) * 90);
                    text.positions = {{nx, ny}, {int16_t(nx + 14), ny}, {int16_t(nx + 28), ny}};
                    notes.push_back(text);
                }
                u.objects.push_back({tagBE("DFNM"), noteBlock(640, 480, {notes, {}, {}})});
            }
        }
        b.write(dir / "map");
        return openMapFolder((dir / "map").string());
    }();
    made[density] = opened;
    return opened;
}

// Arguments: width, height, density in percent, drawing threads (0: one per core).
void drawSizes(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 0})
        for (int density : {25, 100, 400})
            for (auto [w, h] : {std::pair{640, 480}, {1920, 1080}, {3840, 2160}}) b->Args({w, h, density, threads});
}

void useThreads(MapRenderer& renderer, const benchmark::State& state) {
    if (state.range(3) > 0) renderer.setDrawThreads(static_cast<int>(state.range(3)));
}

void BM_FullScreenColdUnits(benchmark::State& state) {
    const auto map = sources(static_cast<int>(state.range(2)));
    if (!map) return state.SkipWithError("map folder did not open");
    const MapDrawView view = screenView(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        MapRenderer renderer(map);
        useThreads(renderer, state);
        QImage picture;
        benchmark::DoNotOptimize(renderer.drawMap(view, picture));
        state.counters["units"] = static_cast<double>(renderer.counters().unitsLoaded);
    }
}
BENCHMARK(BM_FullScreenColdUnits)->Apply(drawSizes)->Unit(benchmark::kMillisecond);

void BM_FullScreenWarmUnits(benchmark::State& state) {
    const auto map = sources(static_cast<int>(state.range(2)));
    if (!map) return state.SkipWithError("map folder did not open");
    const MapDrawView view = screenView(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MapRenderer renderer(map);
    useThreads(renderer, state);
    QImage picture;
    renderer.drawMap(view, picture);
    const uint64_t loaded = renderer.counters().unitsLoaded;
    for (auto _ : state) {
        renderer.tileCache().clear();
        benchmark::DoNotOptimize(renderer.drawMap(view, picture));
    }
    state.counters["units loaded again"] = static_cast<double>(renderer.counters().unitsLoaded - loaded);
}
BENCHMARK(BM_FullScreenWarmUnits)->Apply(drawSizes)->Unit(benchmark::kMillisecond);

// The control's default look (every note with its white halo, last argument 1) beside the plain
// look (0) in the same run, on the present density, on one thread and on four. Warm: the units, the
// notes' pictures and the units' note layers are kept from the pass before the loop, and only the
// tiles are drawn again (as when a scroll brings new tiles into view).
void lookSizes(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 4})
        for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}})
            for (int edges : {1, 0}) b->Args({w, h, 100, threads, edges});
}

void BM_FullScreenWarmUnitsTextEdges(benchmark::State& state) {
    const auto map = sources(static_cast<int>(state.range(2)));
    if (!map) return state.SkipWithError("map folder did not open");
    MapDrawView view = screenView(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    view.textEdges = state.range(4) != 0;
    MapRenderer renderer(map);
    useThreads(renderer, state);
    QImage picture;
    renderer.drawMap(view, picture);
    const MapRenderer::Counters before = renderer.counters();
    for (auto _ : state) {
        renderer.tileCache().clear();
        benchmark::DoNotOptimize(renderer.drawMap(view, picture));
    }
    const MapRenderer::Counters after = renderer.counters();
    state.counters["note layers made again"] = static_cast<double>(after.noteLayersMade - before.noteLayersMade);
    // Plain texts are laid out once per layer and drawing thread: a thread that had no tile of a
    // unit before the loop lays its texts out once in it, none after.
    state.counters["note texts laid out in the loop"] = static_cast<double>(after.noteTextsShaped - before.noteTextsShaped);
}
BENCHMARK(BM_FullScreenWarmUnitsTextEdges)->Apply(lookSizes)->Unit(benchmark::kMillisecond);

// The sample map (the streets round Tokyo Station), made once.
const std::shared_ptr<DrawSources>& sampleMap() {
    static const std::shared_ptr<DrawSources> map = [] {
        ensureApplication();
        const std::filesystem::path dir = torvek_bench::makeTempDir("chartview-bench-sample");
        setenv("TORVEK_HOME", dir.c_str(), 1);
        torvek_sample::writeSampleMap(dir / "map");
        return openMapFolder((dir / "map").string());
    }();
    return map;
}

// The sample map at 1:12,500 at its home position, `width` x `height`, warm as above. Arguments:
// drawing threads, look (1: the default look with halos, 0: plain).
void drawSampleMapWarm(benchmark::State& state, int width, int height) {
    const std::shared_ptr<DrawSources>& map = sampleMap();
    if (!map) return state.SkipWithError("sample map did not open");
    MapDrawView view = screenView(width, height);
    const CTKPoint256 home = torvek_sample::homePosition();
    view.longitude = home.x;
    view.latitude = home.y;
    view.realScale = 12500;
    view.textEdges = state.range(1) != 0;
    MapRenderer renderer(map);
    renderer.setDrawThreads(static_cast<int>(state.range(0)));
    QImage picture;
    renderer.drawMap(view, picture);
    const uint64_t laid = renderer.noteImages().placed();
    const uint64_t loaded = renderer.counters().unitsLoaded;
    for (auto _ : state) {
        renderer.tileCache().clear();
        benchmark::DoNotOptimize(renderer.drawMap(view, picture));
    }
    state.counters["halo texts a pass"] = static_cast<double>(renderer.noteImages().placed() - laid) /
                                          static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["units loaded again"] = static_cast<double>(renderer.counters().unitsLoaded - loaded);
}

// 1920 x 1080: the detailed level fills the picture.
void BM_SampleMapWarmUnits(benchmark::State& state) { drawSampleMapWarm(state, 1920, 1080); }
BENCHMARK(BM_SampleMapWarmUnits)->ArgsProduct({{1, 4}, {1, 0}})->Unit(benchmark::kMillisecond);

// 3840 x 2160: the picture reaches past the detailed level, where the coarser one is drawn.
void BM_SampleMapPastDetailWarmUnits(benchmark::State& state) { drawSampleMapWarm(state, 3840, 2160); }
BENCHMARK(BM_SampleMapPastDetailWarmUnits)->ArgsProduct({{1, 4}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_FullScreenWarmTiles(benchmark::State& state) {
    const auto map = sources(static_cast<int>(state.range(2)));
    if (!map) return state.SkipWithError("map folder did not open");
    const MapDrawView view = screenView(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MapRenderer renderer(map);
    QImage picture;
    renderer.drawMap(view, picture);
    for (auto _ : state) benchmark::DoNotOptimize(renderer.drawMap(view, picture));
}
BENCHMARK(BM_FullScreenWarmTiles)->Args({1920, 1080, 100, 0})->Unit(benchmark::kMillisecond);

}  // namespace
