// The route checker on a drawn block: the cost of a route given as a polyline is the sum of its
// links' costs and the turns at its corners, the cheaper way round is the reference's optimum,
// and a polyline that leaves the roads is no route on the level.
#include "geostore/coord_unit.h"
#include "testing/roadnet/route_reference.h"

#include <gtest/gtest.h>

namespace {

using namespace torvek_testing;

constexpr uint32_t kFine = 0x08000000;

// A block of four roads, well inside one unit: south SW-SE, east SE-NE, north NW-NE, west
// SW-NW (each road drawn in that order).
struct Block {
    CTKPoint256 sw, se, ne, nw;
    RoadNetworkModel model;
    TKPathCond cond;
    // forbidSwSeNe: travel from SW through SE to NE is forbidden; eastOneWay: the east road's
    // one-way code (drawn SE to NE).
    explicit Block(bool forbidSwSeNe = false, int eastOneWay = 0) {
        const CTKUnitCode unit(CTKPoint256(139 * geostore::kUnitsPerDegree + 500000, 35 * geostore::kUnitsPerDegree + 600000), kFine);
        const int32_t x = unit.opGetCorner().x + 2000, y = unit.opGetCorner().y + 2000;
        sw = CTKPoint256(x, y);
        se = CTKPoint256(x + 1800, y);
        ne = CTKPoint256(x + 1800, y + 1500);
        nw = CTKPoint256(x, y + 1500);
        RoadNetworkDescription d;
        d.levels = {kFine};
        for (const auto& [a, b] : {std::pair{sw, se}, std::pair{se, ne}, std::pair{nw, ne}, std::pair{sw, nw}}) {
            RoadDescription r;
            r.points = {a, b};
            r.roadClass = 3;
            if (a.x == se.x && a.y == se.y && b.x == ne.x && b.y == ne.y) r.oneWay = eastOneWay;
            d.roads.push_back(r);
        }
        if (forbidSwSeNe) d.forbiddenTurns.push_back({se, sw, ne});
        model = buildRoadModel(d);
        cond.opCreateCost();
    }
    const RoadLevelModel& level() const { return model.levels[0]; }
    const RoadLevelModel::Unit& unit() const { return level().units[0]; }
    int link(const CTKPoint256& a, const CTKPoint256& b) const {
        for (size_t k = 0; k < unit().links.size(); ++k) {
            const auto& p = unit().nodes[static_cast<size_t>(unit().links[k].first)].at;
            const auto& q = unit().nodes[static_cast<size_t>(unit().links[k].second)].at;
            if ((p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y) || (p.x == b.x && p.y == b.y && q.x == a.x && q.y == a.y)) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }
    int node(const CTKPoint256& a) const {
        for (size_t n = 0; n < unit().nodes.size(); ++n) {
            if (unit().nodes[n].at.x == a.x && unit().nodes[n].at.y == a.y) return static_cast<int>(n);
        }
        return -1;
    }
    // The turn cost at corner c, arriving along the road from `from`, leaving toward `to`.
    int turn(const CTKPoint256& from, const CTKPoint256& c, const CTKPoint256& to) const {
        const auto& entries = unit().nodes[static_cast<size_t>(node(c))].entries;
        int back = -1, out = -1;
        for (const auto& e : entries) {
            const CTKPoint256& far = unit().nodes[static_cast<size_t>(e.farNode)].at;
            if (far.x == from.x && far.y == from.y) back = e.heading;
            if (far.x == to.x && far.y == to.y) out = e.heading;
        }
        EXPECT_GE(back, 0);
        EXPECT_GE(out, 0);
        return cond.turnCosts[(out - back + 32) % 32];
    }
    static CTKPoint256 along(const CTKPoint256& a, const CTKPoint256& b, int percent) {
        return CTKPoint256(a.x + (b.x - a.x) * percent / 100, a.y + (b.y - a.y) * percent / 100);
    }
};

TEST(RouteChecker, ReCostsAHandMadeRouteWithItsTurns) {
    const Block b;
    ASSERT_EQ(b.level().units.size(), 1u);
    const int south = b.link(b.sw, b.se), east = b.link(b.se, b.ne), north = b.link(b.nw, b.ne), west = b.link(b.sw, b.nw);
    ASSERT_TRUE(south >= 0 && east >= 0 && north >= 0 && west >= 0);
    // Start a quarter along the south road from SW, goal a quarter along the north road from
    // NW: round by the east road (two left turns, free) or by the west road (two right turns).
    const auto& sl = b.unit().links[static_cast<size_t>(south)];
    const auto& nl = b.unit().links[static_cast<size_t>(north)];
    const std::vector<STransLink> starts = candidatesOnLink(b.level(), 0, south, sl.firstPoint, 25, false, 0);
    const std::vector<STransLink> goals = candidatesOnLink(b.level(), 0, north, nl.firstPoint, 25, true, 0);
    const CTKPoint256 s = Block::along(b.sw, b.se, 25), g = Block::along(b.nw, b.ne, 25);
    const ReferenceSearch reference(b.level(), b.cond);

    // By hand: the rest of the start's road from the start, the side road, the goal's road up
    // to the goal, and the turns at both corners. A start record names the node behind the
    // start, a goal record the node beyond the goal.
    auto record = [&](const std::vector<STransLink>& r, const CTKPoint256& tail) -> const STransLink& {
        return r[r[0].words[STransLink::kTailNode] == b.node(tail) ? 0 : 1];
    };
    auto byHand = [&](const CTKPoint256& behindStart, int side, const CTKPoint256& beyondGoal, int turns) {
        return reference.linkCost(sl, static_cast<int32_t>(record(starts, behindStart).measure)) +
               reference.linkCost(b.unit().links[static_cast<size_t>(side)], 0) +
               reference.linkCost(nl, static_cast<int32_t>(record(goals, beyondGoal).measure)) + turns;
    };
    const int turnsEast = b.turn(b.sw, b.se, b.ne) + b.turn(b.se, b.ne, b.nw);
    const int turnsWest = b.turn(b.se, b.sw, b.nw) + b.turn(b.sw, b.nw, b.ne);
    ASSERT_GT(turnsWest, turnsEast);
    const int64_t eastByHand = byHand(b.sw, east, b.nw, turnsEast);
    const int64_t westByHand = byHand(b.se, west, b.ne, turnsWest);
    const int64_t eastCost = routeCostOnLevel(b.level(), b.cond, {s, b.se, b.ne, g}, starts, goals);
    const int64_t westCost = routeCostOnLevel(b.level(), b.cond, {s, b.sw, b.nw, g}, starts, goals);
    EXPECT_EQ(eastCost, eastByHand);
    EXPECT_EQ(westCost, westByHand);
    EXPECT_NE(eastCost, westCost);
    // The cheaper way round is the optimum the reference search finds.
    EXPECT_EQ(std::min(eastCost, westCost), reference.cost(starts, goals));

    // The route need not carry every node: the shape points of the corners are enough, and
    // points a metre or two off the road (coarser levels' rounding) still follow it.
    const CTKPoint256 offSe(b.se.x + 8, b.se.y - 9);
    EXPECT_EQ(routeCostOnLevel(b.level(), b.cond, {s, offSe, b.ne, g}, starts, goals), eastByHand);

    // Straight across the block, or running the wrong way along the roads: not a route.
    EXPECT_EQ(routeCostOnLevel(b.level(), b.cond, {s, g}, starts, goals), -1);
    EXPECT_EQ(routeCostOnLevel(b.level(), b.cond, {g, b.nw, b.sw, s}, starts, goals), -1);
    EXPECT_EQ(routeCostOnLevel(b.level(), b.cond, {s}, starts, goals), -1);
}

// The legality check names what a route breaks: the east way round through a forbidden turn or
// against a one-way road, the west way round legal all along, straight across no route.
TEST(RouteChecker, NamesTheRuleARouteBreaks) {
    const struct Case {
        const char* what;
        bool forbid;
        int eastOneWay;
        RouteLegality east, west;
    } cases[] = {
        {"no rules", false, 0, RouteLegality::Legal, RouteLegality::Legal},
        {"SW-SE-NE forbidden", true, 0, RouteLegality::ForbiddenTurn, RouteLegality::Legal},
        {"east road one way NE to SE", false, 2, RouteLegality::OneWayAgainst, RouteLegality::Legal},
        {"east road one way SE to NE", false, 1, RouteLegality::Legal, RouteLegality::Legal},
        {"east road closed", false, 3, RouteLegality::OneWayAgainst, RouteLegality::Legal},
        {"both", true, 2, RouteLegality::OneWayAgainst, RouteLegality::Legal},
    };
    for (const Case& c : cases) {
        const Block b(c.forbid, c.eastOneWay);
        const int south = b.link(b.sw, b.se), north = b.link(b.nw, b.ne);
        ASSERT_TRUE(south >= 0 && north >= 0) << c.what;
        const auto& sl = b.unit().links[static_cast<size_t>(south)];
        const auto& nl = b.unit().links[static_cast<size_t>(north)];
        const std::vector<STransLink> starts = candidatesOnLink(b.level(), 0, south, sl.firstPoint, 25, false, 0);
        const std::vector<STransLink> goals = candidatesOnLink(b.level(), 0, north, nl.firstPoint, 25, true, 0);
        const CTKPoint256 s = Block::along(b.sw, b.se, 25), g = Block::along(b.nw, b.ne, 25);
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, b.se, b.ne, g}, starts, goals), c.east) << c.what;
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, b.sw, b.nw, g}, starts, goals), c.west) << c.what;
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, g}, starts, goals), RouteLegality::OffNetwork) << c.what;
        // East to the corner and straight back west along the same road: a U-turn, whatever
        // else the way does (the walk alone would pass it by its start's other direction).
        const CTKPoint256 on = Block::along(b.sw, b.se, 60);
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, on, b.se, b.sw, b.nw, g}, starts, goals), RouteLegality::TurnBack)
            << c.what;
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, on, b.se, b.se, b.sw, b.nw, g}, starts, goals),
                  RouteLegality::TurnBack)
            << c.what;
        // The pieces that join the route's ends to the road may run back a little.
        EXPECT_EQ(routeLegalityOnLevel(b.level(), b.cond, {s, Block::along(b.sw, b.se, 24), b.se, b.ne, g}, starts, goals), c.east)
            << c.what;
    }
}

}  // namespace
