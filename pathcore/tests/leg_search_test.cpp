// The leg search over the hierarchy on a grid of three levels: near points at level 0 with the
// reference's cost, far points over the upper levels with each level's paths joining the next.
#include "pathcore/leg_search.h"
#include "road_fixture.h"

#include "geostore/coord_unit.h"
#include "geostore/path_cond.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <vector>

namespace {

using namespace pathcore_testing;

struct Grid {
    GridNetwork grid;
    BuiltMap map;
    TKPathCond cond;
    Grid() {
        GridNetworkOptions o = gridOptionsForLinks(40000, 77);
        o.linesPerUnit = 16;
        o.levels = {0x08000000, 0x02000000, 0x00800000};
        grid = makeGridNetwork(o);
        map = buildMap(grid.description, "legs");
        cond.opCreateCost();
    }
    // Midway between two neighbouring grid points of a row.
    CTKPoint256 between(int i, int j) const {
        const CTKPoint256 a = grid.at(i, j), b = grid.at(i + 1, j);
        return CTKPoint256((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
};

TEST(LegSearch, NearPointsStayOnLevelZeroWithTheReferenceCost) {
    Grid g;
    std::vector<uint8_t> buffer(4 << 20);
    TKLegSearch leg(*g.map.core, g.cond);
    leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    int64_t best = -2;
    int topLevel = -1;
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        best = top.bestCost;
        topLevel = level;
    };
    ASSERT_EQ(leg.fnFindPtoP(g.between(10, 10), g.between(12, 13)), PNOERROR);
    EXPECT_EQ(topLevel, 0);
    const std::vector<STransLink> starts(leg.startCandidates, leg.startCandidates + leg.startCount);
    const std::vector<STransLink> goals(leg.goalCandidates, leg.goalCandidates + leg.goalCount);
    EXPECT_EQ(best, ReferenceSearch(g.map.model.levels[0], g.cond).cost(starts, goals));
}

TEST(LegSearch, FarPointsGoOverTheUpperLevelsAndThePathsJoin) {
    Grid g;
    std::vector<uint8_t> buffer(4 << 20);
    TKLegSearch leg(*g.map.core, g.cond);
    leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    bool called = false;
    int64_t total = -1;
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const* starts, SRouteHead* const* goals, int level) {
        called = true;
        total = top.bestCost;
        EXPECT_GE(level, 1);
        ASSERT_EQ(top.paths.size(), 1u);
        // The top path begins at a hand-over record of the level below, which ends a path there.
        const STransLink& joint = top.paths[0].start;
        const SRouteHead& below = *starts[level - 1];
        bool found = false;
        for (const SPartPath& p : below.paths) {
            if (p.end.unit == joint.unit && p.end.words[STransLink::kLink] == joint.words[STransLink::kLink] &&
                p.end.direction == joint.direction) {
                found = true;
                // The lower path's last link continues on the link the top path starts on.
                const RoadLevelModel& fine = g.map.model.levels[static_cast<size_t>(level - 1)];
                const auto& step = p.steps.back();
                const int u = fine.unitIndex(below.origin.opGetMovedCode(step.column, step.row));
                ASSERT_GE(u, 0);
                EXPECT_EQ(fine.units[static_cast<size_t>(u)].links[step.link].upperLink, joint.words[STransLink::kLink]);
            }
        }
        EXPECT_TRUE(found);
        // Every step of the top path travels its link in an allowed direction.
        const RoadLevelModel& upper = g.map.model.levels[static_cast<size_t>(level)];
        for (const SPathStep& s : top.paths[0].steps) {
            const int u = upper.unitIndex(top.origin.opGetMovedCode(s.column, s.row));
            ASSERT_GE(u, 0);
            const auto& link = upper.units[static_cast<size_t>(u)].links[s.link];
            EXPECT_NE(link.oneWay, 3);
            if (s.direction == 0) { EXPECT_NE(link.oneWay, 2); }
            if (s.direction != 0) { EXPECT_NE(link.oneWay, 1); }
        }
        (void)goals;
    };
    ASSERT_EQ(leg.fnFindPtoP(g.between(3, 3), g.between(135, 138)), PNOERROR);
    EXPECT_TRUE(called);
    // The total over the levels stays close to the optimum over the finest level (a grid's major
    // roads are as direct as its minor ones). It may lie a little below it: turn costs are paid
    // at nodes only, and a jittered major road bends at every minor crossing, a node below but a
    // mere shape point above (without turn costs both agree to within the rounding of links).
    ASSERT_EQ(leg.startLevel, 0);
    ASSERT_EQ(leg.goalLevel, 0);
    const std::vector<STransLink> s(leg.startCandidates, leg.startCandidates + leg.startCount);
    const std::vector<STransLink> gl(leg.goalCandidates, leg.goalCandidates + leg.goalCount);
    const int64_t optimum = ReferenceSearch(g.map.model.levels[0], g.cond).cost(s, gl);
    ASSERT_GT(optimum, 0);
    EXPECT_GT(total, optimum * 97 / 100);
    EXPECT_LT(total, optimum * 3 / 2);
}

TEST(LegSearch, WithoutTurnCostsTheLevelsAddUpToTheOptimum) {
    // Without turn costs the route over the levels costs what the same roads cost on the finest
    // level: never clearly below the optimum (only the rounding of each level's links differs).
    Grid g;
    g.cond.turnCostMode = 1;
    std::vector<uint8_t> buffer(4 << 20);
    TKLegSearch leg(*g.map.core, g.cond);
    leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    int64_t total = -1;
    int topLevel = -1;
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        total = top.bestCost;
        topLevel = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
    };
    ASSERT_EQ(leg.fnFindPtoP(g.between(3, 3), g.between(135, 138)), PNOERROR);
    EXPECT_GE(topLevel, 1);
    const std::vector<STransLink> s(leg.startCandidates, leg.startCandidates + leg.startCount);
    const std::vector<STransLink> gl(leg.goalCandidates, leg.goalCandidates + leg.goalCount);
    const int64_t optimum = ReferenceSearch(g.map.model.levels[0], g.cond).cost(s, gl);
    EXPECT_GE(total, optimum - optimum / 500);
    EXPECT_LT(total, optimum * 3 / 2);
}

// A work buffer too small for a level's network blocks (here a 3 x 3 area of the finest level
// does not fit) no longer fails the leg: each level search takes what its area needs from the
// memory there is. Only when that is held to the buffer's size too does the leg fail, as too far
// for the memory it may take.
TEST(LegSearch, AWorkBufferTooSmallForTheLevelsStillFindsTheRoute) {
    Grid g;
    struct Run {
        int code = -99;
        int64_t total = -1;
        int level = -1;
    };
    auto run = [&](size_t bytes, int64_t memoryLimit) {
        std::vector<uint8_t> buffer(bytes);
        TKLegSearch leg(*g.map.core, g.cond);
        leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        leg.memoryLimit = memoryLimit;
        Run r;
        leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
            r.total = top.bestCost;
            r.level = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
        };
        r.code = leg.fnFindPtoP(g.between(3, 3), g.between(60, 70));
        return r;
    };
    const Run roomy = run(4 << 20, 0);
    ASSERT_EQ(roomy.code, PNOERROR);
    ASSERT_GE(roomy.level, 1);
    const Run small = run(160 << 10, 0);
    ASSERT_EQ(small.code, PNOERROR);
    EXPECT_EQ(small.total, roomy.total);
    EXPECT_EQ(small.level, roomy.level);
    EXPECT_EQ(run(160 << 10, 160 << 10).code, PTOOFAR);
}

TEST(LegSearch, LevelChoiceByBoxAndThresholds) {
    Grid g;
    TKLegSearch leg(*g.map.core, g.cond);
    const CTKPoint256 a = g.between(5, 5);
    EXPECT_EQ(leg.fnGetMaxLayer(a, a, 0), 0);
    // 3 x 4 units of the finest level: 12, within the rough threshold 12 for size 0 only.
    const CTKPoint256 b(a.x + 2 * 14400, a.y + 3 * 9600);
    TKPathCond rough = g.cond;
    rough.hierarchyMode = 2;
    TKLegSearch roughLeg(*g.map.core, rough);
    EXPECT_EQ(roughLeg.fnGetMaxLayer(a, b, 0), 0);
    EXPECT_EQ(roughLeg.fnGetMaxLayer(a, b, 20000), 1);
    // Far apart: beyond every available scale's threshold, the coarsest level takes the box
    // (and the leg is refused as too far only when its area cannot be searched).
    const CTKPoint256 far(a.x + 200 * geostore::kUnitsPerDegree, a.y);
    EXPECT_EQ(leg.fnGetMaxLayer(a, far, 0), 3);
}

}  // namespace

namespace {

// Corner to corner over a grid whose coarsest level still needs more than 256 units for the
// box of the two points.
TEST(LegSearch, ALegOverMoreThan256UnitsOfItsTopLevelIsSearched) {
    GridNetworkOptions o = gridOptionsForLinks(60000, 5);
    o.linesPerUnit = 2;
    o.levels = {0x08000000, 0x02000000};
    o.forbiddenTurnShare = 0;
    const GridNetwork grid = makeGridNetwork(o);
    BuiltMap map = buildMap(grid.description, "wide");
    TKPathCond cond;
    cond.opCreateCost();
    const CTKPoint256 a = grid.at(1, 1), b = grid.at(2, 1);
    const CTKPoint256 c = grid.at(grid.columns - 3, grid.rows - 2), d = grid.at(grid.columns - 2, grid.rows - 2);
    const CTKPoint256 s((a.x + b.x) / 2, (a.y + b.y) / 2), g((c.x + d.x) / 2, (c.y + d.y) / 2);
    TKLegSearch leg(*map.core, cond);
    std::vector<uint8_t> buffer(4 << 20);
    leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    int topLevel = -1, units = 0;
    int64_t total = -1;
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        topLevel = level;
        units = top.unitCount;
        total = top.bestCost;
    };
    ASSERT_EQ(leg.fnFindPtoP(s, g), PNOERROR);
    EXPECT_EQ(topLevel, 1);
    EXPECT_GT(units, 256);
    const std::vector<STransLink> starts(leg.startCandidates, leg.startCandidates + leg.startCount);
    const std::vector<STransLink> goals(leg.goalCandidates, leg.goalCandidates + leg.goalCount);
    const int64_t optimum = ReferenceSearch(map.model.levels[0], cond).cost(starts, goals);
    ASSERT_GT(optimum, 0);
    EXPECT_GE(total, optimum - optimum / 100);
    EXPECT_LE(total, optimum * 103 / 100);

    // The least memory the leg is found within from the start alone is enough from both ends:
    // there each end has half of it, and a search that runs short is done again from one end.
    auto found = [&](int64_t limit, bool bothWays, int64_t* cost) {
        TKLegSearch bounded(*map.core, cond);
        std::vector<uint8_t> room(64 << 10);
        bounded.opSetWorkBuffer(static_cast<int32_t>(room.size()), room.data());
        bounded.memoryLimit = limit;
        bounded.bothWays = bothWays;
        bounded.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int) { *cost = top.bestCost; };
        return bounded.fnFindPtoP(s, g);
    };
    int64_t low = 64 << 10, high = int64_t{1} << 30, cost = -1;
    ASSERT_EQ(found(high, false, &cost), PNOERROR);
    ASSERT_EQ(found(low, false, &cost), PTOOFAR);
    while (high - low > 4096) {
        const int64_t middle = (low + high) / 2;
        (found(middle, false, &cost) == PNOERROR ? high : low) = middle;
    }
    int64_t oneEnd = -1, bothEnds = -1;
    ASSERT_EQ(found(high, false, &oneEnd), PNOERROR);
    ASSERT_EQ(found(high, true, &bothEnds), PNOERROR);
    EXPECT_EQ(bothEnds, oneEnd);

    // The same leg with the memory it may take held below what its area needs: too far.
    TKLegSearch held(*map.core, cond);
    std::vector<uint8_t> small(64 << 10);
    held.opSetWorkBuffer(static_cast<int32_t>(small.size()), small.data());
    held.memoryLimit = 64 << 10;
    EXPECT_EQ(held.fnFindPtoP(s, g), PTOOFAR);
}

}  // namespace
