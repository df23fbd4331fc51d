// Writes the route-search fuzz seed corpus into the folder named on the command line: road
// networks written by the test road-network writer as the route-search tests describe them
// (crossing roads on one level, a highway on a coarser level above local roads, one-way roads with
// a forbidden turn and a named facility node, roads across unit borders), each with a route block
// across it, a highway with named interchanges and the map's highway name and toll tables (also
// a toll table cut inside its fares), roads over a block of six units on two levels,
// and damaged copies (network and road blocks overwritten, the control file cut).
// Each seed is a packed folder.
//   build: cmake --build build --target route_fuzz_corpus
//   run:   build/pathcore/tests/route_fuzz_corpus pathcore/tests/fuzz/corpus
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "pathcore/route_point.h"
#include "pathcore/tables/testing/table_images.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace torvek_testing;

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;
constexpr uint32_t kCoarse = 0x02000000;
const CTKPoint256 kOrigin =
    CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
constexpr int32_t W = 14400;  // a fine unit's width and height
constexpr int32_t H = 9600;

CTKPoint256 at(int32_t x, int32_t y) { return CTKPoint256(kOrigin.x + x, kOrigin.y + y); }

RoadDescription road(std::vector<CTKPoint256> points, int topLevel = 0, int oneWay = 0, int roadClass = 6) {
    RoadDescription r;
    r.points = std::move(points);
    r.topLevel = topLevel;
    r.oneWay = oneWay;
    r.roadClass = roadClass;
    return r;
}

std::string routeBlock(const std::vector<CTKPoint256>& points) {
    std::string block(4 + TKRoutePoint::kRecordBytes * points.size(), '\0');
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    for (size_t i = 0; i < points.size(); ++i) {
        TKRoutePoint p;
        p.x = points[i].x;
        p.y = points[i].y;
        p.node = p.fixed = true;
        p.modified = true;
        p.calculateToNext = i + 1 < points.size();
        p.opEncode(b + 4 + TKRoutePoint::kRecordBytes * i);
    }
    geostore::writeU16BE(b, static_cast<uint16_t>(points.size()));
    geostore::writeU16BE(b + 2, static_cast<uint16_t>(points.size()));
    return block;
}

RoadNetworkDescription crossing() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 4000), at(5000, 4000), at(9000, 4000)}));
    d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}));
    return d;
}

RoadNetworkDescription twoLevels() {
    RoadNetworkDescription d;
    d.levels = {kFine, kCoarse};
    d.roads.push_back(road({at(1000, 4000), at(2 * W + 3000, 4000), at(3 * W + 5000, H + 2000)}, 1, 0, 9));
    d.roads.push_back(road({at(1000, 1000), at(1000, 4000), at(1000, 8000)}));
    d.roads.push_back(road({at(3 * W + 5000, H + 100), at(3 * W + 5000, H + 2000), at(3 * W + 5000, H + 5000)}));
    return d;
}

RoadNetworkDescription oneWayAndTurns() {
    RoadNetworkDescription d = crossing();
    d.roads[0].oneWay = 1;
    d.roads.push_back(road({at(9000, 4000), at(9000, 8000), at(5000, 7000)}, 0, 2));
    d.forbiddenTurns.push_back({at(5000, 4000), at(1000, 4000), at(5000, 7000)});
    d.nodes.push_back({at(5000, 4000), 0x1234, "\x8c\xf0\x8d\xb7\x93\x5f"});  // 交差点
    return d;
}

RoadNetworkDescription acrossBorders() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(W - 2000, 3000), at(W + 2000, 3000), at(2 * W + 500, 3000)}));
    d.roads.push_back(road({at(W + 2000, 3000), at(W + 2000, H + 3000)}));
    d.chainEntryWidth = 4;
    d.halvedOffsets = true;
    return d;
}

// West to east: road A to the interchange at x 3000 (named, highway code 5001), the highway
// (class 9) to x 9000 (code 5002, named only in the map's name table), then road B.
RoadNetworkDescription highway() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    RoadDescription a = road({at(1000, 4000), at(3000, 4000)}, 0, 0, 3);
    a.linkKind = 1;
    RoadDescription h = road({at(3000, 4000), at(6000, 4000), at(9000, 4000)}, 0, 0, 9);
    h.linkKind = 2;
    h.widthClass = 2;
    RoadDescription b = road({at(9000, 4000), at(11000, 4000)}, 0, 0, 3);
    b.linkKind = 1;
    d.roads = {a, h, b};
    d.nodes.push_back({at(3000, 4000), 5001, "IC-A"});
    d.nodes.push_back({at(9000, 4000), 5002, ""});
    return d;
}

TollDescription tolls() {
    TollDescription toll;
    toll.codeMap = {{5001, 5001}, {5002, 5002}};
    toll.boundaries = {{5001, 5002}};
    toll.fareTables.push_back({{5001, 5002}, {{{5001, 5002}, 120}, {{5002, 5001}, 130}}});
    return toll;
}

// Roads across a block of three by two units, a coarser road over them.
RoadNetworkDescription sixUnits() {
    RoadNetworkDescription d;
    d.levels = {kFine, kCoarse};
    d.roads.push_back(road({at(1000, 2000), at(W + 1000, 2500), at(2 * W + 3000, H + 3000)}, 1, 0, 9));
    d.roads.push_back(road({at(1000, 2000), at(1500, H + 5000)}));
    d.roads.push_back(road({at(W + 1000, 2500), at(W + 4000, H + 4000), at(2 * W + 3000, H + 3000)}));
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    const fs::path work = torvek_fuzz::scratchFolder();
    using Patch = std::function<void(MapFolderBuilder&, const RoadNetworkModel&)>;
    auto seed = [&](const std::string& name, const RoadNetworkDescription& d, const std::vector<CTKPoint256>& route,
                    const Patch& patch, const std::function<void(const fs::path&)>& damage) {
        const fs::path folder = work / name;
        MapFolderBuilder b;
        const RoadNetworkModel model = writeRoadNetwork(b, d);
        if (patch) patch(b, model);
        const fs::path control = b.write(folder);
        if (damage) damage(control);
        const std::string block = routeBlock(route);
        torvek_fuzz::writeFile(folder / "route.bin", block.data(), block.size());
        torvek_fuzz::writePackedSeed(corpus, name, folder);
    };
    const std::vector<CTKPoint256> across = {at(2000, 4100), at(8000, 4100)};
    seed("crossing", crossing(), across, {}, {});
    seed("two-levels", twoLevels(), {at(1000, 7000), at(3 * W + 5000, H + 4000)}, {}, {});
    seed("one-way-and-turns", oneWayAndTurns(), {at(2000, 4000), at(5000, 6500), at(8500, 4000)}, {}, {});
    seed("across-borders", acrossBorders(), {at(W - 1500, 3000), at(W + 2000, H + 2500)}, {}, {});
    const auto highwayTables = [](MapFolderBuilder& b, const RoadNetworkModel&) {
        addHighwayNameTable(b, {{5001, "Alpha"}, {5002, "\x8d\x82\x91\xac"}});  // 高速
        addTollTable(b, tolls());
    };
    seed("highway-and-tolls", highway(), {at(2000, 4000), at(10000, 4000)}, highwayTables, {});
    seed("toll-table-cut", highway(), {at(2000, 4000), at(10000, 4000)},
         [](MapFolderBuilder& b, const RoadNetworkModel&) {
             std::vector<uint8_t> table = tollTable(tolls());
             table.resize(table.size() - 6);
             b.addTable(kTollTag, table);
         }, {});
    seed("six-units", sixUnits(), {at(1000, 2000), at(2 * W + 3000, H + 3000), at(1500, H + 5000)}, {}, {});
    auto scribble = [](std::vector<uint8_t>& block, uint8_t value) {
        for (size_t i = 8; i < block.size(); i += 7) block[i] = value;
    };
    seed("network-overwritten", crossing(), across, [&](MapFolderBuilder& b, const RoadNetworkModel& m) {
        for (const auto& level : m.levels)
            for (const auto& u : level.units) scribble(b.unit(u.code).network, 0xFF);
    }, {});
    seed("roads-overwritten", crossing(), across, [&](MapFolderBuilder& b, const RoadNetworkModel& m) {
        for (const auto& level : m.levels)
            for (const auto& u : level.units) scribble(b.unit(u.code).road, 0x7F);
    }, {});
    seed("control-cut", twoLevels(), across, {}, [](const fs::path& c) { fs::resize_file(c, fs::file_size(c) * 3 / 4); });
    return 0;
}
