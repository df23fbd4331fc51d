#include "testing/roadnet/grid_network.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace torvek_testing {

namespace {

// A stable small hash, so a point's jitter does not depend on the order of generation.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ a;
    for (uint32_t v : {b, c}) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<uint32_t>(h);
}

int lineLevel(int line, int spacing, int top) {
    int level = 0;
    int64_t step = spacing;
    while (level < top && line % step == 0) {
        ++level;
        step *= spacing;
    }
    return level;
}

// Road classes by the highest level a road continues on.
constexpr int kClassOfLevel[] = {6, 4, 2, 1, 0, 0, 0, 0};
constexpr int kWidthOfLevel[] = {0, 1, 2, 3, 3, 3, 3, 3};

}  // namespace

GridNetwork makeGridNetwork(const GridNetworkOptions& o) {
    if (o.columns < 1 || o.rows < 1 || o.columns * int64_t{o.rows} < 2) throw std::invalid_argument("grid of fewer than two points");
    if (o.levels.empty() || o.linesPerUnit < 2 || o.levelSpacing < 2) throw std::invalid_argument("bad grid options");
    GridNetwork g;
    g.columns = o.columns;
    g.rows = o.rows;
    g.description.levels = o.levels;
    g.description.chainEntryWidth = 4;  // large units hold more than 64 KB of chains
    g.origin = CTKUnitCode(o.near, o.levels.back()).opGetCorner();
    const CTKPoint256 unit = CTKUnitCode(o.near, o.levels.front()).opGetUnitSize(900, 600);
    const int32_t dx = unit.x / o.linesPerUnit;
    const int32_t dy = unit.y / o.linesPerUnit;
    g.points.resize(static_cast<size_t>(o.columns) * static_cast<size_t>(o.rows));
    for (int i = 0; i < o.columns; ++i) {
        for (int j = 0; j < o.rows; ++j) {
            const uint32_t h = mix(o.seed, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            // Jitter of up to a quarter spacing keeps every point off the unit borders.
            const int32_t jx = static_cast<int32_t>(h % static_cast<uint32_t>(dx / 2 + 1)) - dx / 4;
            const int32_t jy = static_cast<int32_t>((h >> 16) % static_cast<uint32_t>(dy / 2 + 1)) - dy / 4;
            g.points[static_cast<size_t>(i * o.rows + j)] =
                CTKPoint256(g.origin.x + i * dx + dx / 2 + jx, g.origin.y + j * dy + dy / 2 + jy);
        }
    }

    std::mt19937 random(o.seed);
    std::uniform_real_distribution<double> unitRandom(0.0, 1.0);
    const int top = static_cast<int>(o.levels.size()) - 1;
    auto addLine = [&](int count, auto pointOf, int level) {
        if (count < 2) return;
        if (level > 0) {
            RoadDescription road;
            road.topLevel = level;
            road.roadClass = kClassOfLevel[std::min(level, 7)];
            road.widthClass = kWidthOfLevel[std::min(level, 7)];
            for (int k = 0; k < count; ++k) road.points.push_back(pointOf(k));
            g.description.roads.push_back(std::move(road));
            return;
        }
        // Minor lines come in pieces of one to six links, some of them one-way.
        int k = 0;
        while (k + 1 < count) {
            const int links = std::min(count - 1 - k, 1 + static_cast<int>(random() % 6));
            RoadDescription road;
            road.roadClass = kClassOfLevel[0];
            road.linkKind = random() % 8 == 0 ? 5 : 0;
            if (unitRandom(random) < o.oneWayShare) road.oneWay = 1 + static_cast<int>(random() % 2);
            for (int m = 0; m <= links; ++m) road.points.push_back(pointOf(k + m));
            g.description.roads.push_back(std::move(road));
            k += links;
        }
    };
    for (int j = 0; j < o.rows; ++j) {
        addLine(o.columns, [&](int k) { return g.at(k, j); }, lineLevel(j, o.levelSpacing, top));
    }
    for (int i = 0; i < o.columns; ++i) {
        addLine(o.rows, [&](int k) { return g.at(i, k); }, lineLevel(i, o.levelSpacing, top));
    }
    for (int i = 1; i + 1 < o.columns; ++i) {
        for (int j = 1; j + 1 < o.rows; ++j) {
            if (unitRandom(random) >= o.forbiddenTurnShare) continue;
            const CTKPoint256 around[4] = {g.at(i + 1, j), g.at(i, j + 1), g.at(i - 1, j), g.at(i, j - 1)};
            const int from = static_cast<int>(random() % 4);
            const int to = (from + 1 + static_cast<int>(random() % 3)) % 4;
            g.description.forbiddenTurns.push_back({g.at(i, j), around[from], around[to]});
        }
    }
    return g;
}

GridNetworkOptions gridOptionsForLinks(int links, uint32_t seed) {
    GridNetworkOptions o;
    const int side = std::max(2, static_cast<int>(std::lround(std::sqrt(std::max(links, 2) / 2.0))));
    o.columns = side;
    o.rows = side;
    o.seed = seed;
    return o;
}

}  // namespace torvek_testing
