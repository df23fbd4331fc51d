// The level search: checked against a reference search over the builder's model on grids with
// one-way roads and forbidden turns, and the search's own edge cases on small drawn maps.
#include "pathcore/part_route.h"
#include "pathcore/route_head.h"
#include "road_fixture.h"

#include "geostore/byte_order.h"
#include "geostore/path_cond.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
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
    // The backward side of a search from both ends, with a work buffer of its own.
    std::vector<uint8_t> backBuffer;
    SRouteHead back;
    int result = 0;

    LevelRun(const RoadLevelModel& level, TKCtlCore& core, const TKPathCond& cond, std::vector<STransLink> s,
             std::vector<STransLink> g, int mode = 0, int openPool = 2000, size_t bufferBytes = 4 << 20,
             int64_t memoryLimit = 0, std::vector<SRouteHead::Ban> bans = {}, bool bothWays = false)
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
        head.memoryLimit = memoryLimit;
        head.fnSetArea(CTKUnitCode(x0, y0, level.mask), (x1 - x0) / cells + 1, (y1 - y0) / cells + 1);
        head.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        head.pool.opSetHandleCount(256);
        head.startSeeds = starts;
        head.goalSeeds = goals;
        head.bans = std::move(bans);
        if (!bothWays) {
            result = head.fnSearchLevel(mode);
            return;
        }
        backBuffer.resize(bufferBytes);
        back.controller = &core;
        back.conditions = &cond;
        back.openPoolSize = openPool;
        back.memoryLimit = memoryLimit;
        back.fnSetArea(head.origin, head.columns, head.rows);
        back.pool.opAttachBuffer(static_cast<int32_t>(backBuffer.size()), backBuffer.data());
        back.pool.opSetHandleCount(256);
        back.startSeeds = goals;
        result = head.fnSearchBothWays(back);
    }
};

// What a path costs in the reference's terms: the reference searching only the path's own
// directed links (-1 when they do not make a way from a start to a goal).
int64_t costAlong(const RoadLevelModel& level, const TKPathCond& cond, const SRouteHead& head, const SPartPath& path,
                  const std::vector<STransLink>& starts, const std::vector<STransLink>& goals) {
    std::vector<std::tuple<int, int, int>> on;
    for (const SPathStep& step : path.steps) {
        const CTKUnitCode code = head.origin.opGetMovedCode(step.column, step.row);
        for (size_t u = 0; u < level.units.size(); ++u) {
            if (!(level.units[u].code == code)) continue;
            const auto& l = level.units[u].links[step.link];
            on.emplace_back(static_cast<int>(u), step.fromFirst ? l.first : l.second, step.fromFirst ? l.firstEntry : l.secondEntry);
        }
    }
    ReferenceSearch reference(level, cond);
    reference.linkFilter = [&](int unit, int node, int entry) {
        return std::find(on.begin(), on.end(), std::make_tuple(unit, node, entry)) != on.end();
    };
    return reference.cost(starts, goals);
}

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
            // From both ends: the same cost, along a path that costs it.
            const bool oneLink = su == gu && sl == gl;
            std::unique_ptr<LevelRun> both;
            if (!oneLink) {
                both = std::make_unique<LevelRun>(level, *map.core, cond, starts, goals, 0, 2000, 4 << 20, 0,
                                                  std::vector<SRouteHead::Ban>{}, true);
            }
            if (expected < 0) {
                EXPECT_EQ(run.result, PNOROUTE);
                if (both) {
                    EXPECT_EQ(both->result, PNOROUTE);
                }
                ++none;
                continue;
            }
            ASSERT_EQ(run.result, PNOERROR);
            EXPECT_EQ(run.head.bestCost, expected);
            ASSERT_EQ(run.head.paths.size(), 1u);
            if (both) {
                ASSERT_EQ(both->result, PNOERROR);
                EXPECT_EQ(both->head.bestCost, expected);
                ASSERT_EQ(both->head.paths.size(), 1u);
                const SPartPath& path = both->head.paths[0];
                EXPECT_EQ(costAlong(level, cond, both->head, path, starts, goals), expected);
                ASSERT_FALSE(path.steps.empty());
                // The path leaves from the start and ends at the goal it was costed to.
                EXPECT_EQ(path.steps.front().link, path.start.words[STransLink::kLink]);
                EXPECT_EQ(path.steps.back().link, path.end.words[STransLink::kLink]);
            }
            ++found;
        }
        EXPECT_GT(found, 30);
    }
}


int linkBetween(const RoadLevelModel::Unit& u, const CTKPoint256& a, const CTKPoint256& b) {
    for (size_t k = 0; k < u.links.size(); ++k) {
        const auto& n0 = u.nodes[static_cast<size_t>(u.links[k].first)].at;
        const auto& n1 = u.nodes[static_cast<size_t>(u.links[k].second)].at;
        if ((n0.x == a.x && n0.y == a.y && n1.x == b.x && n1.y == b.y) || (n0.x == b.x && n0.y == b.y && n1.x == a.x && n1.y == a.y)) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// West to east: S - X, two equal branches X - up - Y and X - down - Y, then Y - G; a spur
// south from S ends in a dead end.
RoadNetworkDescription diamond() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 4000), at(5000, 4000)}));
    d.roads.push_back(road({at(5000, 4000), at(6000, 5000), at(7000, 4000)}));
    d.roads.push_back(road({at(5000, 4000), at(6000, 3000), at(7000, 4000)}));
    d.roads.push_back(road({at(7000, 4000), at(11000, 4000)}));
    d.roads.push_back(road({at(1000, 4000), at(1000, 1000)}));
    return d;
}

TEST(LevelSearch, ATieReplacesThePredecessor) {
    BuiltMap map = buildMap(diamond(), "diamond");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    TKPathCond cond = standardConditions();
    cond.turnCostMode = 1;  // no turn costs: the branches cost the same
    const int first = linkBetween(u, at(1000, 4000), at(5000, 4000));
    const int last = linkBetween(u, at(7000, 4000), at(11000, 4000));
    auto starts = onLink(level, 0, first, false);
    auto goals = onLink(level, 0, last, true);
    starts[1].active = 0;
    LevelRun run(level, *map.core, cond, starts, goals);
    ASSERT_EQ(run.result, PNOERROR);
    EXPECT_EQ(run.head.bestCost, ReferenceSearch(level, cond).cost(starts, goals));
    ASSERT_EQ(run.head.paths.size(), 1u);
    const auto& steps = run.head.paths[0].steps;
    ASSERT_EQ(steps.size(), 3u);
    // Both branches reach Y's link at one cost; the one expanded last keeps it. Equal keys come
    // out newest first, so the branch entered first at X (the northern one) is expanded last.
    const auto& branch = u.links[steps[1].link];
    EXPECT_EQ(branch.road, 1);
    EXPECT_EQ(run.head.paths[0].start.index, 0);
    EXPECT_EQ(steps[0].arrivingHeading, 255);
    EXPECT_EQ(steps[0].leavingClass, 6);
}

// A banned directed link is not gone on to; its other direction still is.
TEST(LevelSearch, BannedLinksAreNotTaken) {
    BuiltMap map = buildMap(diamond(), "bans");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    TKPathCond cond = standardConditions();
    cond.turnCostMode = 1;  // the branches cost the same; unbanned, the northern one is taken
    const int first = linkBetween(u, at(1000, 4000), at(5000, 4000));
    const int last = linkBetween(u, at(7000, 4000), at(11000, 4000));
    const int north = linkBetween(u, at(5000, 4000), at(7000, 4000));
    ASSERT_EQ(u.links[static_cast<size_t>(north)].road, 1);
    int south = -1;
    for (size_t k = 0; k < u.links.size(); ++k) {
        if (u.links[k].road == 2) south = static_cast<int>(k);
    }
    ASSERT_GE(south, 0);
    auto starts = onLink(level, 0, first, false);
    auto goals = onLink(level, 0, last, true);
    starts[1].active = 0;
    auto ban = [&](int link, bool fromFirst) { return SRouteHead::Ban{u.code, static_cast<uint16_t>(link), fromFirst}; };
    struct Case {
        const char* what;
        std::vector<SRouteHead::Ban> bans;
        int code;
        int road;  // of the branch taken
    };
    const std::vector<Case> cases = {
        {"no ban", {}, PNOERROR, 1},
        {"the northern branch banned eastward", {ban(north, true)}, PNOERROR, 2},
        {"the northern branch banned westward only", {ban(north, false)}, PNOERROR, 1},
        {"both branches banned eastward", {ban(north, true), ban(south, true)}, PNOROUTE, 0},
        {"the goal's own link banned eastward", {ban(last, true)}, PNOROUTE, 0},
    };
    for (const bool bothWays : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (bothWays ? ", from both ends" : ""));
            LevelRun run(level, *map.core, cond, starts, goals, 0, 2000, 4 << 20, 0, c.bans, bothWays);
            ASSERT_EQ(run.result, c.code);
            if (c.code != PNOERROR) continue;
            ASSERT_EQ(run.head.paths.size(), 1u);
            ASSERT_EQ(run.head.paths[0].steps.size(), 3u);
            EXPECT_EQ(u.links[run.head.paths[0].steps[1].link].road, c.road);
            // The reference without the banned directed links costs the same.
            ReferenceSearch reference(level, cond);
            reference.linkFilter = [&](int, int node, int entry) {
                for (const SRouteHead::Ban& b : c.bans) {
                    const auto& l = u.links[b.link];
                    if (node == (b.fromFirst ? l.first : l.second) && entry == (b.fromFirst ? l.firstEntry : l.secondEntry)) return false;
                }
                return true;
            };
            EXPECT_EQ(run.head.bestCost, reference.cost(starts, goals));
        }
    }
}

TEST(LevelSearch, OnlyTheFirstSeedOfADirectedLinkCounts) {
    BuiltMap map = buildMap(diamond(), "seeds");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    const TKPathCond cond = standardConditions();
    const int first = linkBetween(u, at(1000, 4000), at(5000, 4000));
    const int last = linkBetween(u, at(7000, 4000), at(11000, 4000));
    auto far = onLink(level, 0, first, false, 10);   // most of the link still ahead
    auto near = onLink(level, 0, first, false, 90);  // cheaper, on the same directed link
    std::vector<STransLink> starts = {far[0], near[0]};
    starts[1].index = 1;
    auto goals = onLink(level, 0, last, true);
    LevelRun run(level, *map.core, cond, starts, goals);
    ASSERT_EQ(run.result, PNOERROR);
    EXPECT_EQ(run.head.bestCost, ReferenceSearch(level, cond).cost({far[0]}, goals));
    EXPECT_EQ(run.head.paths[0].start.index, 0);
}

TEST(LevelSearch, ModeZeroSettlesEveryGoalAndKeepsTheCheapest) {
    BuiltMap map = buildMap(diamond(), "goals");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    const TKPathCond cond = standardConditions();
    const int first = linkBetween(u, at(1000, 4000), at(5000, 4000));
    const int last = linkBetween(u, at(7000, 4000), at(11000, 4000));
    auto starts = onLink(level, 0, first, false);
    starts[1].active = 0;
    // A goal reached early that costs much more to finish, and a later, cheaper one.
    const int branch = linkBetween(u, at(5000, 4000), at(7000, 4000));
    ASSERT_GE(branch, 0);
    auto nearGoal = onLink(level, 0, branch, true);
    auto farGoal = onLink(level, 0, last, true);
    nearGoal[0].measure = nearGoal[1].measure = 60000;
    std::vector<STransLink> goals = {nearGoal[0], nearGoal[1], farGoal[0], farGoal[1]};
    for (size_t i = 0; i < goals.size(); ++i) goals[i].index = static_cast<uint8_t>(i);
    LevelRun run(level, *map.core, cond, starts, goals);
    ASSERT_EQ(run.result, PNOERROR);
    EXPECT_EQ(run.head.bestCost, ReferenceSearch(level, cond).cost(starts, goals));
    EXPECT_EQ(run.head.paths[0].end.words[STransLink::kLink], last);
    EXPECT_GE(run.head.goalsSettled, 2);
}

TEST(LevelSearch, ADeadEndExpandsNothing) {
    BuiltMap map = buildMap(diamond(), "dead");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    const TKPathCond cond = standardConditions();
    const int spur = linkBetween(u, at(1000, 4000), at(1000, 1000));
    const int last = linkBetween(u, at(7000, 4000), at(11000, 4000));
    auto starts = onLink(level, 0, spur, false);  // toward the dead end only
    starts[1].active = 0;
    auto goals = onLink(level, 0, last, true);
    LevelRun run(level, *map.core, cond, starts, goals);
    EXPECT_EQ(run.result, PNOROUTE);
    EXPECT_EQ(ReferenceSearch(level, cond).cost(starts, goals), -1);
}

// A ring of four roads, counter-clockwise: A - B one-way eastward (in its point order), then
// B - C, C - D (two-way, drawn westward) and D - A.
RoadNetworkDescription ring() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(2000, 2000), at(8000, 2000)}, 0, 1));
    d.roads.push_back(road({at(8000, 2000), at(8000, 6000)}));
    d.roads.push_back(road({at(8000, 6000), at(2000, 6000)}));
    d.roads.push_back(road({at(2000, 6000), at(2000, 2000)}));
    return d;
}

TEST(LevelSearch, StartAndGoalOnOneLink) {
    BuiltMap map = buildMap(ring(), "ring");
    const RoadLevelModel& level = map.model.levels[0];
    const auto& u = level.units[0];
    const int oneWay = linkBetween(u, at(2000, 2000), at(8000, 2000));
    const int twoWay = linkBetween(u, at(8000, 6000), at(2000, 6000));
    ASSERT_GE(oneWay, 0);
    ASSERT_GE(twoWay, 0);
    ASSERT_EQ(u.links[static_cast<size_t>(oneWay)].oneWay, 1);
    const TKPathCond cond = standardConditions();
    const ReferenceSearch reference(level, cond);
    enum Travel { kAlong, kAgainst, kEither };
    struct Case {
        const char* what;
        int link;
        Travel travel;
        int startFraction, goalFraction;
        int steps;  // path steps; 0: no route
    };
    // Fractions are along the link's point order; "ahead" and "behind" are in the direction of travel.
    const Case cases[] = {
        {"one-way, along, goal ahead", oneWay, kAlong, 20, 70, 1},
        {"one-way, along, goal behind: round the ring", oneWay, kAlong, 70, 20, 5},
        {"one-way, against: not allowed", oneWay, kAgainst, 70, 20, 0},
        {"one-way, either way, goal behind", oneWay, kEither, 70, 20, 5},
        {"two-way, along, goal ahead", twoWay, kAlong, 20, 70, 1},
        {"two-way, along, goal behind: round the ring", twoWay, kAlong, 70, 20, 5},
        {"two-way, against, goal ahead", twoWay, kAgainst, 70, 20, 1},
        // Clockwise round the ring would drive A - B against its one way.
        {"two-way, against, goal behind: no way round", twoWay, kAgainst, 20, 70, 0},
        {"two-way, either way, goal behind in point order", twoWay, kEither, 70, 20, 1},
        {"two-way, either way, goal ahead in point order", twoWay, kEither, 20, 70, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int point = u.links[static_cast<size_t>(c.link)].firstPoint;
        auto starts = candidatesOnLink(level, 0, c.link, point, c.startFraction, false, 0);
        auto goals = candidatesOnLink(level, 0, c.link, point, c.goalFraction, true, 0);
        if (c.travel == kAlong) starts[1].active = 0;
        if (c.travel == kAgainst) starts[0].active = 0;
        const int64_t expected = reference.cost(starts, goals);
        LevelRun run(level, *map.core, cond, starts, goals);
        if (c.steps == 0) {
            EXPECT_EQ(expected, -1);
            EXPECT_EQ(run.result, PNOROUTE);
            continue;
        }
        ASSERT_EQ(run.result, PNOERROR);
        EXPECT_GT(run.head.bestCost, 0);
        EXPECT_EQ(run.head.bestCost, expected);
        ASSERT_EQ(run.head.paths.size(), 1u);
        const auto& steps = run.head.paths[0].steps;
        ASSERT_EQ(steps.size(), static_cast<size_t>(c.steps));
        EXPECT_EQ(steps.front().link, c.link);
        EXPECT_EQ(steps.back().link, c.link);
        EXPECT_EQ(steps.front().direction, steps.back().direction);
        // The path starts from the start record and ends at the goal record on the same link.
        EXPECT_EQ(run.head.paths[0].start.words[STransLink::kFraction], c.startFraction);
        EXPECT_EQ(run.head.paths[0].end.words[STransLink::kFraction], c.goalFraction);
        // Round the ring the cost covers the three other roads as well, and the part's polyline
        // runs from the start round the four corners to the goal.
        if (c.steps == 5) {
            const int64_t others = reference.linkCost(u.links[static_cast<size_t>(c.link == oneWay ? twoWay : oneWay)], 0);
            EXPECT_GT(run.head.bestCost, others);
            std::vector<uint8_t> work(1 << 20);
            TKPartRouteMaker maker(*map.core);
            maker.start = run.head.paths[0].start;
            maker.goal = run.head.paths[0].end;
            maker.origin = run.head.origin;
            maker.columns = run.head.columns;
            maker.rows = run.head.rows;
            maker.elements = steps.data();
            maker.elementCount = static_cast<uint16_t>(steps.size());
            maker.buffer = work.data();
            maker.bufferSize = static_cast<int32_t>(work.size());
            TKIntList codes;
            ASSERT_EQ(maker.fnCreatePoints(true, codes), PNOERROR);
            ASSERT_EQ(maker.pointCount, 6);
            const auto& link = u.links[static_cast<size_t>(c.link)];
            const CTKPoint256 p0 = u.nodes[static_cast<size_t>(link.first)].at, p1 = u.nodes[static_cast<size_t>(link.second)].at;
            auto along = [&](int f) { return std::make_pair(p0.x + (p1.x - p0.x) * f / 100, p0.y + (p1.y - p0.y) * f / 100); };
            auto placeOf = [&](int i) { return std::make_pair(maker.points[i].x, maker.points[i].y); };
            const auto s0 = along(c.startFraction), g0 = along(c.goalFraction);
            EXPECT_NEAR(placeOf(0).first, s0.first, 2);
            EXPECT_NEAR(placeOf(0).second, s0.second, 2);
            EXPECT_NEAR(placeOf(5).first, g0.first, 2);
            EXPECT_NEAR(placeOf(5).second, g0.second, 2);
            EXPECT_EQ(placeOf(1), std::make_pair(p1.x, p1.y));
            EXPECT_EQ(placeOf(4), std::make_pair(p0.x, p0.y));
        }
    }
}

// West to east across a unit border to E = (W + 2000, 4000) and on east. The direct way's last
// link is one-way westward; a detour from the north arrives at E with a forbidden turn east; a
// long detour from the south crosses the border again and turns east freely.
RoadNetworkDescription restricted() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(2000, 4000), at(6000, 4000), at(W + 1000, 4000)}));
    d.roads.push_back(road({at(W + 1000, 4000), at(W + 2000, 4000)}, 0, 2));
    d.roads.push_back(road({at(W + 2000, 4000), at(W + 6000, 4000)}));
    // Split at (W + 1000, 6000): two links between one pair of nodes could not be told apart by
    // the search, which finds a link's arrival entry by the node it comes from.
    d.roads.push_back(road({at(W + 1000, 4000), at(W + 1000, 6000)}));
    d.roads.push_back(road({at(W + 1000, 6000), at(W + 2000, 6000), at(W + 2000, 4000)}));
    d.roads.push_back(road({at(6000, 4000), at(6000, 1000), at(W + 2000, 1000), at(W + 2000, 4000)}));
    d.forbiddenTurns.push_back({at(W + 2000, 4000), at(W + 2000, 6000), at(W + 6000, 4000)});
    return d;
}

TEST(LevelSearch, RestrictionModesAndBorderCrossings) {
    BuiltMap map = buildMap(restricted(), "restricted");
    const RoadLevelModel& level = map.model.levels[0];
    const int west = level.unitIndex(CTKUnitCode(at(100, 100), kFine));
    const int east = level.unitIndex(CTKUnitCode(at(W + 100, 100), kFine));
    const auto& wu = level.units[static_cast<size_t>(west)];
    const auto& eu = level.units[static_cast<size_t>(east)];
    auto starts = onLink(level, west, linkBetween(wu, at(2000, 4000), at(6000, 4000)), false);
    starts[1].active = 0;
    auto goals = onLink(level, east, linkBetween(eu, at(W + 2000, 4000), at(W + 6000, 4000)), true);
    std::vector<int64_t> costs;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TKPathCond cond = standardConditions();
        cond.SetLowValue(mode);
        LevelRun run(level, *map.core, cond, starts, goals);
        ASSERT_EQ(run.result, PNOERROR);
        EXPECT_EQ(run.head.bestCost, ReferenceSearch(level, cond).cost(starts, goals));
        costs.push_back(run.head.bestCost);
        // The path crosses the border: its steps change unit.
        const auto& steps = run.head.paths[0].steps;
        EXPECT_EQ(steps.front().column, 0);
        EXPECT_EQ(steps.back().column, 1);
    }
    EXPECT_LT(costs[1], costs[0]);  // mode 1 ignores the forbidden turn
    EXPECT_LT(costs[2], costs[1]);  // mode 2 also drives against the one-way link
}

// A work buffer or an open list too small for the area is widened from the memory there is;
// only when the memory allowed runs out too does the search fail short of room.
TEST(LevelSearch, SmallBuffersGrowAndOnlyRealExhaustionFails) {
    GridNetworkOptions o = gridOptionsForLinks(2500, 21);
    o.linesPerUnit = 12;
    o.levels = {0x08000000};
    const GridNetwork g = makeGridNetwork(o);
    BuiltMap map = buildMap(g.description, "limits");
    const RoadLevelModel& level = map.model.levels[0];
    const TKPathCond cond = standardConditions();
    auto starts = onLink(level, 0, 0, false);
    auto goals = onLink(level, static_cast<int>(level.units.size()) - 1, 0, true);
    const int64_t expected = ReferenceSearch(level, cond).cost(starts, goals);
    ASSERT_GT(expected, 0);
    struct Limits {
        const char* what;
        size_t bufferBytes;
        int openPool;
        int64_t memoryLimit;
        int result;
    };
    const Limits cases[] = {
        {"a work buffer of a few units' handles", 4096 + 512, 2000, 0, PNOERROR},
        {"an open list of four entries", 4 << 20, 4, 0, PNOERROR},
        {"both", 4096 + 512, 4, 0, PNOERROR},
        {"a work buffer too small, and no more memory", 4096 + 512, 2000, 8192, PSHORTBUFFER},
        {"an open list too small, and no more memory", 4 << 20, 4, 64, PSHORTFRONT},
    };
    for (const Limits& c : cases) {
        SCOPED_TRACE(c.what);
        LevelRun run(level, *map.core, cond, starts, goals, 0, c.openPool, c.bufferBytes, c.memoryLimit);
        EXPECT_EQ(run.result, c.result);
        if (c.result == PNOERROR) { EXPECT_EQ(run.head.bestCost, expected); }
    }
    // The sizing itself: a buffer or open list larger than the area needs is kept as given, a
    // smaller one is replaced by one that holds every network block of the area.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& u : level.units) {
        x0 = std::min(x0, u.code.x);
        y0 = std::min(y0, u.code.y);
        x1 = std::max(x1, u.code.x);
        y1 = std::max(y1, u.code.y);
    }
    const int32_t cells = level.units[0].code.UnitCells();
    std::vector<uint8_t> large(16 << 20), small(4096 + 512);
    for (auto* given : {&large, &small}) {
        SRouteHead head;
        head.controller = map.core.get();
        head.conditions = &cond;
        head.openPoolSize = given == &large ? 1 << 20 : 2000;
        head.fnSetArea(CTKUnitCode(x0, y0, level.mask), (x1 - x0) / cells + 1, (y1 - y0) / cells + 1);
        ASSERT_TRUE(head.fnMakeUnitGrid());
        ASSERT_EQ(head.fnMakeReaders(head.unitCount), 0);
        head.pool.opAttachBuffer(static_cast<int32_t>(given->size()), given->data());
        head.pool.opSetHandleCount(given == &large ? 1000 : 256);
        head.fnSizeWork();
        int64_t blocks = 0;
        for (int i = 0; i < head.unitCount; ++i) blocks += head.reader(i).opGetBlockSize(head.unitCode(i));
        ASSERT_GT(blocks, 0);
        EXPECT_GE(head.pool.opGetHandleCount(), 3 * static_cast<int>(level.units.size()));
        if (given == &large) {
            EXPECT_EQ(head.pool.opGetBuffer(), large.data());
            EXPECT_EQ(head.pool.opGetHandleCount(), 1000);
            EXPECT_EQ(head.openCapacity, static_cast<size_t>(1 << 20));
        } else {
            EXPECT_NE(head.pool.opGetBuffer(), small.data());
            EXPECT_GE(head.pool.opGetDataSize(), 3 * blocks);
            EXPECT_GE(head.openCapacity, static_cast<size_t>(2000));
        }
        for (int i = 0; i < head.unitCount; ++i) ASSERT_EQ(head.fnLoadUnit(i), 0);
    }
    {
        SRouteHead head;
        head.controller = map.core.get();
        head.conditions = &cond;
        // More units than a link id can number: too far for one search. (An area of more than
        // 256 units is searched: see the long legs of the leg search.)
        head.fnSetArea(level.units[0].code, 256, 256);
        EXPECT_EQ(head.fnSearchLevel(0), PTOOFAR);
        SRouteHead alone;
        alone.fnSetArea(level.units[0].code, 2, 2);
        EXPECT_EQ(alone.fnSearchLevel(0), PUNKNOWN);  // no controller
    }
}

TEST(LevelSearch, HandOverLinksInDetailAndDefaultModes) {
    GridNetworkOptions o = gridOptionsForLinks(6000, 31);
    o.linesPerUnit = 8;
    o.levels = {0x08000000, 0x02000000};
    o.oneWayShare = 0;
    o.forbiddenTurnShare = 0;
    const GridNetwork g = makeGridNetwork(o);
    BuiltMap map = buildMap(g.description, "handover");
    const RoadLevelModel& level = map.model.levels[0];
    for (int hierarchy : {0, 1}) {
        SCOPED_TRACE(hierarchy);
        TKPathCond cond = standardConditions();
        cond.hierarchyMode = static_cast<uint8_t>(hierarchy);
        // A start in the middle unit of a 3 x 3 area.
        const CTKUnitCode middle = level.units[static_cast<size_t>(level.units.size() / 2)].code;
        const int mu = level.unitIndex(middle);
        auto starts = onLink(level, mu, 0, false);
        std::vector<uint8_t> buffer(4 << 20);
        SRouteHead head;
        head.controller = map.core.get();
        head.conditions = &cond;
        head.fnSetArea(middle.opGetMovedCode(-1, -1), 3, 3);
        head.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        head.pool.opSetHandleCount(256);
        head.startSeeds.assign(starts.begin(), starts.begin() + 2);
        ASSERT_EQ(head.fnSearchLevel(1), PNOERROR);
        ASSERT_GT(head.handOverCount, 0);
        EXPECT_EQ(head.handOverWanted, hierarchy == 1 ? 66 : 36);
        ASSERT_EQ(head.paths.size(), head.handOverCount);
        for (int h = 0; h < head.handOverCount; ++h) {
            const STransLink& r = head.handOverRecords[static_cast<size_t>(h)];
            EXPECT_EQ(r.unit.mask, 0x02000000u);
            EXPECT_EQ(r.index, h);
            EXPECT_TRUE(r.direction == 1 || r.direction == -1);
            // The record names a link of the coarser level whose road is the fine link's road.
            const RoadLevelModel& up = map.model.levels[1];
            const int uu = up.unitIndex(r.unit);
            ASSERT_GE(uu, 0);
            ASSERT_LT(r.words[STransLink::kLink], up.units[static_cast<size_t>(uu)].links.size());
            const auto& path = head.paths[static_cast<size_t>(h)];
            ASSERT_FALSE(path.steps.empty());
            EXPECT_EQ(path.end.words[STransLink::kLink], r.words[STransLink::kLink]);
            const auto& last = path.steps.back();
            const auto& fineUnit = level.units[static_cast<size_t>(level.unitIndex(head.origin.opGetMovedCode(last.column, last.row)))];
            EXPECT_EQ(fineUnit.links[last.link].upperLink, r.words[STransLink::kLink]);
        }
        // Counts per side class stay within the limits of each unit.
        for (int i = 0; i < 9; ++i) {
            for (int k = 0; k < TKNetBlock::kSideClasses; ++k) EXPECT_LE(head.reader(i).counts[k], head.reader(i).limits[k]);
            if (hierarchy == 0) {
                for (int k = 0; k < 4; ++k) EXPECT_EQ(head.reader(i).counts[k], 0);
            }
        }
    }
}

}  // namespace
