// Part routes into route points: the single-link walk both ways (and the goal at a fraction of
// 100), a full buffer, and end to end: matched points searched on one level and turned into a
// polyline that follows the roads from the start position to the goal position.
#include "pathcore/part_route.h"
#include "pathcore/road_finder.h"
#include "road_fixture.h"

#include "geostore/path_cond.h"
#include "testing/roadnet/route_reference.h"

#include <vector>

namespace {

using namespace pathcore_testing;

// Road 0 west to east through nodes at points 0, 2 and 4; road 1 south to north through its
// middle; road 2 from road 0's east end north, then north-east.
RoadNetworkDescription map() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 4000), at(3000, 4100), at(5000, 4000), at(7000, 3900), at(9000, 4000)}));
    d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}));
    d.roads.push_back(road({at(9000, 4000), at(9000, 6000), at(11000, 8000)}));
    return d;
}

struct Maker {
    std::vector<uint8_t> buffer;
    std::vector<SPathStep> steps;
    TKPartRouteMaker maker;
    TKIntList highways;
    Maker(TKCtlCore& core, const RoadLevelModel::Unit& unit, size_t bytes = 1 << 20) : buffer(bytes), maker(core) {
        maker.origin = unit.code;
        maker.columns = maker.rows = 1;
        maker.buffer = buffer.data();
        maker.bufferSize = static_cast<int32_t>(bytes);
    }
};

STransLink record(const RoadLevelModel::Unit& unit, int link, int point, int fraction, bool fromFirst) {
    const auto& l = unit.links[static_cast<size_t>(link)];
    STransLink r;
    r.unit = unit.code;
    r.words[STransLink::kLink] = static_cast<uint16_t>(link);
    r.words[STransLink::kTailNode] = static_cast<uint16_t>(fromFirst ? l.first : l.second);
    r.words[STransLink::kChain] = static_cast<uint16_t>(l.chain);
    r.words[STransLink::kPoint] = static_cast<uint16_t>(point);
    r.words[STransLink::kFraction] = static_cast<uint16_t>(fraction);
    return r;
}

std::vector<std::pair<int32_t, int32_t>> pointsOf(const TKPartRouteMaker& m) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < m.pointCount; ++i) out.push_back({m.points[i].x - kOrigin.x, m.points[i].y - kOrigin.y});
    return out;
}

using Points = std::vector<std::pair<int32_t, int32_t>>;

TEST(PartRoute, SingleLinkWalkBothWays) {
    BuiltMap built = buildMap(map(), "single");
    const auto& unit = built.model.levels[0].units[0];
    const int east = unit.chains[0].links[1];  // points 2 to 4
    struct Case {
        const char* what;
        int startPoint, startFraction, goalPoint, goalFraction, direction;
        Points expected;
    };
    const std::vector<Case> cases = {
        {"along", 2, 25, 3, 50, 0, {{5500, 3975}, {7000, 3900}, {8000, 3950}}},
        {"against", 3, 50, 2, 25, 1, {{8000, 3950}, {7000, 3900}, {5500, 3975}}},
        // A goal at fraction 100 lies at the point after the goal record's point, ahead of the start.
        {"goal at 100 along", 2, 10, 2, 100, 0, {{5200, 3990}, {7000, 3900}}},
        {"goal at 100 against", 3, 60, 3, 100, 1, {{8200, 3960}, {9000, 4000}}},
        {"from a node", 2, 0, 3, 50, 0, {{5000, 4000}, {7000, 3900}, {8000, 3950}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Maker m(*built.core, unit);
        m.steps = {SPathStep{}};
        m.steps[0].link = static_cast<uint16_t>(east);
        m.steps[0].chain = 0;
        m.steps[0].direction = static_cast<uint16_t>(c.direction);
        m.maker.elements = m.steps.data();
        m.maker.elementCount = 1;
        m.maker.start = record(unit, east, c.startPoint, c.startFraction, c.direction == 0);
        m.maker.goal = record(unit, east, c.goalPoint, c.goalFraction, c.direction == 0);
        ASSERT_EQ(m.maker.fnCreatePoints(true, m.highways), PNOERROR);
        EXPECT_EQ(pointsOf(m.maker), c.expected);
        EXPECT_EQ(m.maker.nodeCount, 2);
        EXPECT_TRUE(m.maker.points[0].node);
        EXPECT_TRUE(m.maker.points[m.maker.pointCount - 1].node);
        EXPECT_FALSE(m.maker.points[m.maker.pointCount - 1].calculateToNext);
    }
}

TEST(PartRoute, ALinkNotInItsChainAndAFullBuffer) {
    BuiltMap built = buildMap(map(), "faults");
    const auto& unit = built.model.levels[0].units[0];
    const int east = unit.chains[0].links[1];
    {
        Maker m(*built.core, unit);
        m.steps = {SPathStep{}, SPathStep{}};
        m.steps[0].link = static_cast<uint16_t>(east);
        m.steps[1].link = 999;
        m.maker.elements = m.steps.data();
        m.maker.elementCount = 2;
        m.maker.start = record(unit, east, 2, 10, true);
        m.maker.goal = record(unit, east, 3, 10, true);
        EXPECT_EQ(m.maker.fnCreatePoints(true, m.highways), CILLEGAL);
    }
    {
        // Room for the road block and the handle, not for a single route point.
        const int32_t block = TKRoadBlock().opGetBlockSize(unit.code);
        (void)block;
        TKRoadBlockReader probe(*built.core);
        const int32_t size = probe.opGetBlockSize(unit.code);
        Maker m(*built.core, unit, static_cast<size_t>(16 + size + sizeof(TKRoutePoint) - 1));
        m.steps = {SPathStep{}};
        m.steps[0].link = static_cast<uint16_t>(east);
        m.maker.elements = m.steps.data();
        m.maker.elementCount = 1;
        m.maker.start = record(unit, east, 2, 10, true);
        m.maker.goal = record(unit, east, 3, 10, true);
        EXPECT_EQ(m.maker.fnCreatePoints(true, m.highways), CSHORTTEMP);
        EXPECT_EQ(m.maker.pointCount, 0);
    }
}

// Road A from (1000, 4000) east to the joint J = (5000, 4000); road B from J on, east or north,
// through a shape point at 2000 from J. Searched from A to B on one level, then walked.
TEST(PartRoute, GeneralWalkJoints) {
    struct Case {
        const char* what;
        int kindA, classA, kindB, classB;
        bool north;         // B turns north at J (eight sectors), else goes straight on
        int startFraction;  // on A's only segment; 0 puts the start on A's first node
        int goalFraction;   // on B's first segment; 0 puts the goal on B's shape point
        bool jointNode;
        std::vector<int> highways;
    };
    const std::vector<Case> cases = {
        {"same kind and class, straight on: no node", 1, 6, 1, 6, false, 50, 50, false, {-1}},
        {"same kind and class, a turn: node", 1, 6, 1, 6, true, 50, 50, true, {-1}},
        {"another road class, straight on: node", 1, 6, 1, 5, false, 50, 50, true, {-1}},
        {"another link kind, straight on: node", 1, 6, 3, 6, false, 50, 50, true, {-1}},
        {"start on a node: no start point, the first shape point is the node", 1, 6, 1, 6, false, 0, 50, false, {-1}},
        {"goal at fraction 0: the last shape point is the end", 1, 6, 1, 6, false, 50, 0, false, {-1}},
        {"onto a highway: the joint's facility code", 1, 6, 1, 9, false, 50, 50, true, {-1, 2001001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadNetworkDescription d;
        d.levels = {kFine};
        RoadDescription a = road({at(1000, 4000), at(5000, 4000)}, 0, 0, c.classA);
        a.linkKind = c.kindA;
        const std::vector<CTKPoint256> bPoints = c.north ? std::vector<CTKPoint256>{at(5000, 4000), at(5000, 6000), at(5000, 8000)}
                                                         : std::vector<CTKPoint256>{at(5000, 4000), at(7000, 4000), at(9000, 4000)};
        RoadDescription b = road(bPoints, 0, 0, c.classB);
        b.linkKind = c.kindB;
        d.roads = {a, b};
        d.nodes.push_back({at(5000, 4000), 2001001, ""});
        BuiltMap built = buildMap(d, "joint");
        const RoadLevelModel& level = built.model.levels[0];
        const auto& unit = level.units[0];
        const int la = unit.chains[0].links[0], lb = unit.chains[1].links[0];
        auto starts = candidatesOnLink(level, 0, la, 0, c.startFraction, false, 0);
        auto goals = candidatesOnLink(level, 0, lb, c.goalFraction == 0 ? 1 : 0, c.goalFraction, true, 0);
        starts[1].active = 0;
        TKPathCond cond;
        cond.opCreateCost();
        std::vector<uint8_t> work(4 << 20);
        SRouteHead head;
        head.controller = built.core.get();
        head.conditions = &cond;
        head.fnSetArea(unit.code, 1, 1);
        head.pool.opAttachBuffer(static_cast<int32_t>(work.size()), work.data());
        head.pool.opSetHandleCount(256);
        head.startSeeds = starts;
        head.goalSeeds = goals;
        ASSERT_EQ(head.fnSearchLevel(0), PNOERROR);
        const SPartPath& path = head.paths[0];
        ASSERT_EQ(path.steps.size(), 2u);

        Maker m(*built.core, unit);
        m.maker.start = path.start;
        m.maker.goal = path.end;
        m.maker.elements = path.steps.data();
        m.maker.elementCount = 2;
        ASSERT_EQ(m.maker.fnCreatePoints(true, m.highways), PNOERROR);
        Points expected;
        if (c.startFraction != 0) expected.push_back({1000 + 4000 * c.startFraction / 100, 4000});
        else expected.push_back({1000, 4000});
        expected.push_back({5000, 4000});
        const std::pair<int32_t, int32_t> shape = c.north ? std::make_pair(5000, 6000) : std::make_pair(7000, 4000);
        if (c.goalFraction == 0) {
            expected.push_back(shape);
        } else {
            expected.push_back(c.north ? std::make_pair(5000, 4000 + 2000 * c.goalFraction / 100)
                                       : std::make_pair(5000 + 2000 * c.goalFraction / 100, 4000));
        }
        ASSERT_EQ(pointsOf(m.maker), expected);
        const TKRoutePoint* p = m.maker.points;
        EXPECT_TRUE(p[0].node);  // the start point, or the first shape point on its node
        EXPECT_EQ(p[0].leavingClass, c.classA);
        EXPECT_EQ(p[1].node, c.jointNode);
        EXPECT_EQ(p[1].arrivingClass, c.classA);
        EXPECT_EQ(p[1].leavingClass, c.classB);
        EXPECT_TRUE(p[1].calculateToNext);
        EXPECT_TRUE(p[2].node);
        EXPECT_EQ(p[2].leavingClass, 0);
        EXPECT_FALSE(p[2].calculateToNext);
        EXPECT_EQ(m.maker.nodeCount, 2 + (c.jointNode ? 1 : 0));
        std::vector<int> codes;
        for (int i = 0; i < m.highways.getCount(); ++i) codes.push_back(m.highways.getCode(i));
        EXPECT_EQ(codes, c.highways);
    }
}

TEST(PartRoute, EndToEndOnOneLevel) {
    BuiltMap built = buildMap(map(), "e2e");
    const RoadLevelModel& level = built.model.levels[0];
    const auto& unit = level.units[0];
    std::vector<uint8_t> buffer(4 << 20);
    TKRoadFinder startFinder(*built.core), goalFinder(*built.core);
    for (TKRoadFinder* f : {&startFinder, &goalFinder}) {
        f->buffer = buffer.data();
        f->bufferSize = static_cast<int32_t>(buffer.size());
    }
    goalFinder.directionMode = -1;
    ASSERT_TRUE(startFinder.opFind(at(2000, 3800), kFine));   // on road 0's first link
    ASSERT_TRUE(goalFinder.opFind(at(10200, 7000), kFine));   // on road 2's second segment
    std::vector<STransLink> starts(16), goals(16);
    starts.resize(static_cast<size_t>(startFinder.opCopyCandidates(starts.data())));
    goals.resize(static_cast<size_t>(goalFinder.opCopyCandidates(goals.data())));
    for (size_t i = 0; i < starts.size(); ++i) starts[i].index = static_cast<uint8_t>(i);
    for (size_t i = 0; i < goals.size(); ++i) goals[i].index = static_cast<uint8_t>(i);
    TKPathCond cond;
    cond.opCreateCost();
    std::vector<uint8_t> work(4 << 20);
    SRouteHead head;
    head.controller = built.core.get();
    head.conditions = &cond;
    head.fnSetArea(unit.code, 1, 1);
    head.pool.opAttachBuffer(static_cast<int32_t>(work.size()), work.data());
    head.pool.opSetHandleCount(256);
    head.startSeeds = starts;
    head.goalSeeds = goals;
    ASSERT_EQ(head.fnSearchLevel(0), PNOERROR);
    ASSERT_EQ(head.paths.size(), 1u);
    const SPartPath& path = head.paths[0];

    Maker m(*built.core, unit);
    m.maker.origin = head.origin;
    m.maker.columns = head.columns;
    m.maker.rows = head.rows;
    m.maker.start = path.start;
    m.maker.goal = path.end;
    m.maker.elements = path.steps.data();
    m.maker.elementCount = static_cast<uint16_t>(path.steps.size());
    ASSERT_EQ(m.maker.fnCreatePoints(true, m.highways), PNOERROR);
    const Points points = pointsOf(m.maker);
    // Start: the matched position on road 0's first segment (fraction of the way from
    // (1000, 4000) to (3000, 4100)); end: the position on road 2's second segment.
    const int sf = path.start.words[STransLink::kFraction];
    EXPECT_EQ(points.front(), std::make_pair(1000 + 2000 * sf / 100, 4000 + 100 * sf / 100));
    const int gf = path.end.words[STransLink::kFraction];
    EXPECT_EQ(points.back(), std::make_pair(9000 + 2000 * gf / 100, 6000 + 2000 * gf / 100));
    const Points shape = {{3000, 4100}, {5000, 4000}, {7000, 3900}, {9000, 4000}, {9000, 6000}};
    ASSERT_EQ(points.size(), shape.size() + 2);
    for (size_t i = 0; i < shape.size(); ++i) {
        EXPECT_EQ(points[i + 1], shape[i]) << i;
    }
    // The left turn onto road 2 at (9000, 4000) is a node; the straight crossing is not (nor
    // would a turn of 45 degrees be: four sectors still count as straight).
    EXPECT_TRUE(m.maker.points[4].node);
    EXPECT_FALSE(m.maker.points[2].node);
    EXPECT_EQ(m.highways.getCount(), 1);  // ordinary roads: -1, once
    EXPECT_EQ(m.highways.getCode(0), -1);
}

}  // namespace
