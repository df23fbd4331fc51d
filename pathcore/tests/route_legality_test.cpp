// Whole routes over the hierarchy, walked link by link on the finest level with every rule:
// no route takes a turn the finest level forbids or a one-way road against its direction, even
// where a coarser level passes the forbidding crossing as a mere shape point; and the routes
// stay close to the finest level's optimum.
#include "pathcore/path_find2.h"
#include "pathcore/route_head.h"
#include "road_fixture.h"
#include "route_test_support.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/path_cond.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace pathcore_testing;

// A path finder whose leg candidates the test may read.
struct LegalityFinder : TKPathFind2 {
    using TKPathFind2::TKPathFind2;
    std::vector<STransLink> starts() const { return {startCandidates_, startCandidates_ + startCount_}; }
    std::vector<STransLink> goals() const { return {goalCandidates_, goalCandidates_ + goalCount_}; }
};

struct LegalityRoute {
    int code = -99;
    int hierarchyLevel = -1;  // the top level the leg's hierarchy search reached
    std::vector<CTKPoint256> polyline;
    std::vector<STransLink> starts, goals;
};

// One leg from s to g through the route-object path finder, as a program computes it.
LegalityRoute routeOneLeg(TKCtlCore& core, const TKPathCond& conditions, const CTKPoint256& s, const CTKPoint256& g) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    for (const CTKPoint256& p : {s, g}) {
        auto* node = new CMomRouteNode(p.x, p.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        node->SetIsNode(1);
        node->SetIsFixed(1);
        node->SetToBeCalcToNextNode(points->GetSize() == 0);
        points->Add(node);
    }
    auto route = com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
    route->GetPathCond() = conditions;
    std::vector<uint8_t> buffer(4 << 20);
    LegalityFinder finder(core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    LegalityRoute out;
    finder.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        out.hierarchyLevel = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
    };
    const TKPathError e = finder.opComputePath(route.get());
    out.code = e.opGetCount() == 1 ? e[0] : PUNKNOWN;
    auto result = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    if (result) {
        for (int i = 0; i < result->GetPointCount(); ++i) {
            if (const auto* p = dynamic_cast<CMomLongPoint*>((*result)[i])) out.polyline.emplace_back(p->GetX(), p->GetY());
        }
    }
    out.starts = finder.starts();
    out.goals = finder.goals();
    return out;
}

// ---- a trunk road through restricted crossings ------------------------------------------------
//
// A trunk road of the coarse level runs west to east through 24 fine units. Two minor roads
// (fine level only) cross it at X and Y and are joined north and south of it, a block on either
// side of the trunk:
//
//        X        Y
//        +--------+   ty + 4000   (north road)
//        |        |
//   =====X========Y=====  trunk (coarse level; X and Y are mere shape points there)
//        |        |
//        +--------+   ty - 4000   (south road)
//
// Start and goal lie 20 fine units apart on the trunk, so the leg is searched over the coarse
// level, whose link runs straight through X and Y.
constexpr int32_t kTrunkY = 4 * H + 4800;
constexpr int32_t kX = 10 * W + 7000;
constexpr int32_t kY = kX + 6000;

struct TrunkCase {
    const char* what;
    std::vector<ForbiddenTurn> forbidden;
    int northOneWay = 0;  // of the north road, drawn west to east
    bool eastbound = true;
    bool roundTheBlock = false;  // the route has to leave the trunk
    int code = PNOERROR;
};

RoadNetworkDescription trunkNetwork(const TrunkCase& c) {
    RoadNetworkDescription d;
    d.levels = {kFine, kCoarse};
    std::set<int32_t> xs = {kX - 3000, kX, kX + 3000, kY, kY + 3000};
    for (int32_t x = W / 2; x < 24 * W; x += 2 * W) {
        if (x < kX - 4000 || x > kY + 4000) xs.insert(x);
    }
    std::vector<CTKPoint256> trunk;
    for (int32_t x : xs) trunk.push_back(at(x, kTrunkY));
    d.roads.push_back(road(trunk, 1, 0, 2));
    for (int32_t x : {kX, kY}) d.roads.push_back(road({at(x, kTrunkY - 4000), at(x, kTrunkY), at(x, kTrunkY + 4000)}));
    d.roads.push_back(road({at(kX, kTrunkY + 4000), at(kY, kTrunkY + 4000)}, 0, c.northOneWay));
    d.roads.push_back(road({at(kX, kTrunkY - 4000), at(kY, kTrunkY - 4000)}));
    d.forbiddenTurns = c.forbidden;
    return d;
}

ForbiddenTurn straightOn(int32_t x, bool eastward) {
    const CTKPoint256 west = at(x - 3000, kTrunkY), east = at(x + 3000, kTrunkY);
    return {at(x, kTrunkY), eastward ? west : east, eastward ? east : west};
}

TEST(RouteLegality, TurnsForbiddenOnlyOnTheFinestLevelAreKeptOverTheCoarseLevel) {
    const std::vector<TrunkCase> cases = {
        {"straight on eastbound forbidden at X: round the block", {straightOn(kX, true)}, 0, true, true},
        {"only westbound forbidden at X: eastbound stays on the trunk", {straightOn(kX, false)}, 0, true, false},
        {"westbound forbidden at X, travelling west: round the block", {straightOn(kX, false)}, 0, false, true},
        {"both ways forbidden at X and at Y", {straightOn(kX, true), straightOn(kX, false), straightOn(kY, true), straightOn(kY, false)},
         0, true, true},
        {"the north road one-way westward: round by the south", {straightOn(kX, true)}, 2, true, true},
        {"no legal way on: the leg fails rather than go straight on",
         {straightOn(kX, true), {at(kX, kTrunkY), at(kX - 3000, kTrunkY), at(kX, kTrunkY - 4000)}}, 2, true, false, PNOROUTE},
    };
    TKPathCond cond;
    cond.opCreateCost();
    int n = 0;
    for (const TrunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RoadNetworkDescription d = trunkNetwork(c);
        BuiltMap map = buildMap(d, "trunk" + std::to_string(n++));
        // The coarse level has no node at X: the restriction lives on the finest level only.
        for (const auto& unit : map.model.levels[1].units) {
            for (const auto& node : unit.nodes) EXPECT_FALSE(node.at.x == at(kX, 0).x && node.at.y == at(0, kTrunkY).y);
        }
        CTKPoint256 s = at(W + 8200, kTrunkY), g = at(21 * W + 8200, kTrunkY);
        if (!c.eastbound) std::swap(s, g);
        const LegalityRoute r = routeOneLeg(*map.core, cond, s, g);
        ASSERT_EQ(r.code, c.code);
        if (c.code != PNOERROR) continue;
        EXPECT_EQ(r.hierarchyLevel, 1);
        const RoadLevelModel& finest = map.model.levels[0];
        EXPECT_EQ(routeLegalityOnLevel(finest, cond, r.polyline, r.starts, r.goals), RouteLegality::Legal);
        const bool left = std::any_of(r.polyline.begin(), r.polyline.end(), [](const CTKPoint256& p) { return std::abs(p.y - at(0, kTrunkY).y) > 1000; });
        EXPECT_EQ(left, c.roundTheBlock);
        const int64_t cost = routeCostOnLevel(finest, cond, r.polyline, r.starts, r.goals);
        const int64_t optimum = ReferenceSearch(finest, cond).cost(r.starts, r.goals);
        ASSERT_GT(optimum, 0);
        EXPECT_GE(cost, optimum);
        EXPECT_LE(cost, optimum * 103 / 100);
    }
}

// ---- many pairs over grids ------------------------------------------------------------------

struct PairsOutcome {
    int routes = 0, failed = 0, illegal = 0, offNetwork = 0, upper = 0;
    double meanRatio = 0, worstRatio = 0;
};

// Routes between `pairs` random pairs of the grid's crossings (fixed seed), each walked on the
// finest level and costed against the optimum between the same candidates.
PairsOutcome routePairs(const GridNetwork& grid, BuiltMap& map, const TKPathCond& cond, int pairs) {
    PairsOutcome o;
    std::mt19937 random(7);
    const RoadLevelModel& finest = map.model.levels[0];
    double sum = 0;
    int judged = 0;
    for (int p = 0; p < pairs; ++p) {
        auto point = [&] {
            const int i = static_cast<int>(random() % static_cast<uint32_t>(grid.columns - 1));
            const int j = static_cast<int>(random() % static_cast<uint32_t>(grid.rows));
            const CTKPoint256 a = grid.at(i, j), b = grid.at(i + 1, j);
            return CTKPoint256((a.x + b.x) / 2, (a.y + b.y) / 2);
        };
        const CTKPoint256 s = point(), g = point();
        const LegalityRoute r = routeOneLeg(*map.core, cond, s, g);
        ++o.routes;
        if (r.code != PNOERROR) {
            ++o.failed;
            continue;
        }
        o.upper += r.hierarchyLevel > 0 ? 1 : 0;
        const RouteLegality legality = routeLegalityOnLevel(finest, cond, r.polyline, r.starts, r.goals);
        if (legality == RouteLegality::OffNetwork) ++o.offNetwork;
        if (legality != RouteLegality::Legal) {
            ++o.illegal;
            continue;
        }
        const int64_t cost = routeCostOnLevel(finest, cond, r.polyline, r.starts, r.goals);
        const int64_t optimum = ReferenceSearch(finest, cond).cost(r.starts, r.goals);
        if (optimum <= 0) continue;
        const double ratio = static_cast<double>(cost) / static_cast<double>(optimum);
        sum += ratio;
        ++judged;
        o.worstRatio = std::max(o.worstRatio, ratio);
    }
    o.meanRatio = judged ? sum / judged : 0;
    return o;
}

// A network like the route benchmark's (seed 2024, 16 grid lines a side to a finest unit,
// forbidden turns at 5 % of the crossings), of 4 x 10^4 links, and 200 pairs.
TEST(RouteLegality, TwoHundredPairsOverTheBenchmarkGridAreLegalAndNearTheOptimum) {
    GridNetworkOptions o = gridOptionsForLinks(40000, 2024);
    o.linesPerUnit = 16;
    const GridNetwork grid = makeGridNetwork(o);
    BuiltMap map = buildMap(grid.description, "pairs");
    TKPathCond cond;
    cond.opCreateCost();
    const PairsOutcome r = routePairs(grid, map, cond, 200);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.illegal, 0);
    EXPECT_EQ(r.offNetwork, 0);
    EXPECT_GT(r.upper, 50);  // a good share of them go over the coarser levels
    EXPECT_LT(r.meanRatio, 1.0015);
    EXPECT_LE(r.worstRatio, 1.024);
}

// A grid of a different seed with a fifth of its crossings restricted, among them many crossings
// of major roads, whose restrictions the coarser levels carry at their own nodes as well.
TEST(RouteLegality, ADenselyRestrictedGridKeepsEveryRuleOnEveryLevel) {
    GridNetworkOptions o = gridOptionsForLinks(40000, 31);
    o.linesPerUnit = 16;
    o.forbiddenTurnShare = 0.2;
    o.oneWayShare = 0.25;
    const GridNetwork grid = makeGridNetwork(o);
    BuiltMap map = buildMap(grid.description, "restricted");
    // Restrictions reach the coarser levels at their crossings.
    int carried = 0;
    for (size_t l = 1; l < map.model.levels.size(); ++l) {
        for (const auto& unit : map.model.levels[l].units) {
            for (const auto& node : unit.nodes) {
                for (const auto& e : node.entries) carried += e.turnMask != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(carried, 10);
    TKPathCond cond;
    cond.opCreateCost();
    const PairsOutcome r = routePairs(grid, map, cond, 100);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.illegal, 0);
    EXPECT_GT(r.upper, 30);
}

// ---- a turn forbidden at a crossing of two coarse roads -------------------------------------
//
// Two roads of the coarse level cross at C (a node of both levels). The coarse level's only way
// round a forbidden left turn there is a block of its own roads, kilometres long; the finest
// level has two short streets that cut the corner:
//
//        V                 V2
//        |                 |
//        +-----------------+   H2 (coarse)
//        |                 |
//     +--+ (streets)       |
//     |  |                 |
//   ==+==C=================+====  H (coarse)
//        |
// The leg runs from far west on H to far north on V, over the coarse level.
constexpr int32_t kCornerY = 4 * H + 4800;
constexpr int32_t kCornerX = 10 * W + 7000;

RoadNetworkDescription cornerNetwork(bool forbidden) {
    RoadNetworkDescription d;
    d.levels = {kFine, kCoarse};
    const int32_t x = kCornerX, y = kCornerY, x2 = x + 30000, y2 = y + 25000, street = 3000;
    d.roads.push_back(road({at(W / 2, y), at(x - street, y), at(x, y), at(x2, y), at(14 * W + 5000, y)}, 1, 0, 2));
    d.roads.push_back(road({at(x, y - 2 * H), at(x, y), at(x, y + street), at(x, y2), at(x, y + 14 * H)}, 1, 0, 2));
    d.roads.push_back(road({at(x2, y), at(x2, y2)}, 1, 0, 2));
    d.roads.push_back(road({at(x, y2), at(x2, y2)}, 1, 0, 2));
    d.roads.push_back(road({at(x - street, y), at(x - street, y + street), at(x, y + street)}));
    if (forbidden) d.forbiddenTurns.push_back({at(x, y), at(x - street, y), at(x, y + street)});
    return d;
}

TEST(RouteLegality, ATurnForbiddenAtACoarseCrossingIsPassedByTheFinestLevelsShortWayRound) {
    TKPathCond cond;
    cond.opCreateCost();
    for (const bool forbidden : {true, false}) {
        SCOPED_TRACE(forbidden ? "left turn at C forbidden" : "left turn at C allowed");
        BuiltMap map = buildMap(cornerNetwork(forbidden), forbidden ? "corner-forbidden" : "corner-allowed");
        const LegalityRoute r = routeOneLeg(*map.core, cond, at(W + 8200, kCornerY), at(kCornerX, kCornerY + 13 * H + 500));
        ASSERT_EQ(r.code, PNOERROR);
        EXPECT_EQ(r.hierarchyLevel, 1);
        const RoadLevelModel& finest = map.model.levels[0];
        EXPECT_EQ(routeLegalityOnLevel(finest, cond, r.polyline, r.starts, r.goals), RouteLegality::Legal);
        const int64_t cost = routeCostOnLevel(finest, cond, r.polyline, r.starts, r.goals);
        const int64_t optimum = ReferenceSearch(finest, cond).cost(r.starts, r.goals);
        ASSERT_GT(optimum, 0);
        EXPECT_EQ(cost, optimum);
        // The way round the block of streets, not round the coarse block to the east.
        const bool east = std::any_of(r.polyline.begin(), r.polyline.end(), [](const CTKPoint256& p) { return p.x > at(kCornerX + 1000, 0).x; });
        EXPECT_FALSE(east);
    }
}

}  // namespace
