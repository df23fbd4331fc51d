// The level search: checked against a reference search over the builder's model on grids with
// one-way roads and forbidden turns, and the search's own edge cases on small drawn maps.
#include "pathcore/route_head.h"
#include "road_fixture.h"

#include "geostore/byte_order.h"
#include "geostore/path_cond.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace pathcore_testing;

TKPathCond standardConditions() {
    TKPathCond c;
    c.opCreateCost();
    return c;
}

// One level search over the bounding box of a level's units.
struct LevelRun {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4 << 20);
    std::vector<STransLink> starts, goals;
    SRouteHead head;
    int result = 0;

    LevelRun(const RoadLevelModel& level, TKCtlCore& core, const TKPathCond& cond, std::vector<STransLink> s,
             std::vector<STransLink> g, int mode = 0, int openPool = 2000, size_t bufferBytes = 4 << 20)
        : starts(std::move(s)), goals(std::move(g)) {
        buffer.resize(bufferBytes);
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const auto& u : level.units) {
            x0 = std::min(x0, u.code.x);
            y0 = std::min(y0, u.code.y);
            x1 = std::max(x1, u.code.x);
            y1 = std::max(y1, u.code.y);
        }
        const int32_t cells = level.units[0].code.UnitCells();
        head.controller = &core;
        head.conditions = &cond;
        head.openPoolSize = openPool;
        head.fnSetArea(CTKUnitCode(x0, y0, level.mask), (x1 - x0) / cells + 1, (y1 - y0) / cells + 1);
        head.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        head.pool.opSetHandleCount(256);
        head.startSeeds = starts.data();
        head.startCount = static_cast<uint16_t>(starts.size());
        head.goalSeeds = goals.empty() ? nullptr : goals.data();
        head.goalCount = static_cast<uint16_t>(goals.size());
        result = head.fnSearchLevel(mode);
    }
};

// The middle of a link's first segment.
std::vector<STransLink> onLink(const RoadLevelModel& level, int unit, int link, bool goal, int fraction = 50) {
    const auto& l = level.units[static_cast<size_t>(unit)].links[static_cast<size_t>(link)];
    return candidatesOnLink(level, unit, link, l.firstPoint, fraction, goal, 0);
}

TEST(LevelSearch, FindsTheReferenceCostOnGridsWithOneWaysAndForbiddenTurns) {
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        GridNetworkOptions o = gridOptionsForLinks(2500, seed);
        o.linesPerUnit = 12;
        o.levels = {0x08000000};
        o.oneWayShare = 0.25;
        o.forbiddenTurnShare = 0.2;
        const GridNetwork g = makeGridNetwork(o);
        BuiltMap map = buildMap(g.description, "grid" + std::to_string(seed));
        const RoadLevelModel& level = map.model.levels[0];
        ASSERT_GT(level.units.size(), 4u);
        const TKPathCond cond = standardConditions();
        const ReferenceSearch reference(level, cond);
        std::mt19937 random(seed);
        int found = 0, none = 0;
        for (int pair = 0; pair < 40; ++pair) {
            const int su = static_cast<int>(random() % level.units.size());
            const int gu = static_cast<int>(random() % level.units.size());
            const int sl = static_cast<int>(random() % level.units[static_cast<size_t>(su)].links.size());
            const int gl = static_cast<int>(random() % level.units[static_cast<size_t>(gu)].links.size());
            const int fraction = 10 + static_cast<int>(random() % 80);
            auto starts = onLink(level, su, sl, false, fraction);
            auto goals = onLink(level, gu, gl, true, 100 - fraction);
            const int64_t expected = reference.cost(starts, goals);
            LevelRun run(level, *map.core, cond, starts, goals);
            SCOPED_TRACE(testing::Message() << "pair " << pair << " from " << su << "/" << sl << " to " << gu << "/" << gl);
            if (expected < 0) {
                EXPECT_EQ(run.result, PNOROUTE);
                ++none;
                continue;
            }
            ASSERT_EQ(run.result, PNOERROR);
            EXPECT_EQ(run.head.bestCost, expected);
            ASSERT_EQ(run.head.paths.size(), 1u);
            ++found;
        }
        EXPECT_GT(found, 30);
    }
}

}  // namespace
