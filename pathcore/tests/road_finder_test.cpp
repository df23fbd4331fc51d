// Road matching on builder maps: link and node candidates, the move onto a node past a chain's
// end, one-way rules per direction mode, ties, neighbour units and a buffer too small.
#include "pathcore/road_finder.h"
#include "road_fixture.h"

#include <cmath>
#include <vector>

namespace {

using namespace pathcore_testing;

RoadNetworkDescription crossing(int oneWay = 0) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 4000), at(3000, 4100), at(5000, 4000), at(7000, 3900), at(9000, 4000)}, 0, oneWay));
    d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}, 0, 0, 3));
    return d;
}

struct Finder {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
    TKRoadFinder finder;
    explicit Finder(TKCtlCore& core, int mode = 1, size_t bytes = 1 << 20) : finder(core) {
        buffer.resize(bytes);
        finder.buffer = buffer.data();
        finder.bufferSize = static_cast<int32_t>(bytes);
        finder.directionMode = mode;
    }
};

TEST(RoadFinder, ALinkMatchGivesOneRecordPerDirection) {
    BuiltMap map = buildMap(crossing(), "link");
    const auto& unit = map.model.levels[0].units[0];
    Finder f(*map.core);
    ASSERT_TRUE(f.finder.opFind(at(2000, 4300), kFine));
    EXPECT_EQ(f.finder.opGetBestCell(), 4);
    ASSERT_EQ(f.finder.opGetCandidateCount(), 2);
    const STransLink& fw = f.finder.opGetCandidate(0);
    const STransLink& bw = f.finder.opGetCandidate(1);
    const auto& link = unit.links[static_cast<size_t>(unit.chains[0].links[0])];
    EXPECT_EQ(fw.words[STransLink::kLink], unit.chains[0].links[0]);
    EXPECT_EQ(fw.words[STransLink::kTailNode], link.first);
    EXPECT_EQ(bw.words[STransLink::kTailNode], link.second);
    EXPECT_EQ(fw.words[STransLink::kChain], 0);
    EXPECT_EQ(fw.words[STransLink::kPoint], 0);
    EXPECT_NEAR(fw.words[STransLink::kFraction], 52, 3);
    EXPECT_NEAR(static_cast<double>(fw.measure + bw.measure), link.length, 1.0);
    const int forward = headingSector(TKRelPoint(1000, 4000).opGetAngle(TKRelPoint(3000, 4100)));
    EXPECT_EQ(fw.heading, forward);
    EXPECT_EQ(bw.heading, (forward + 16) % 32);
    EXPECT_TRUE(fw.active && bw.active);
    EXPECT_EQ(fw.unit, unit.code);
    STransLink copied[16];
    EXPECT_EQ(f.finder.opCopyCandidates(copied), 2);
    EXPECT_EQ(copied[1].measure, bw.measure);
}

TEST(RoadFinder, APointOnANodeGivesTheNodesCandidates) {
    BuiltMap map = buildMap(crossing(), "node");
    Finder f(*map.core);
    ASSERT_TRUE(f.finder.opFind(at(5000, 4000), kFine));
    EXPECT_TRUE(f.finder.opGetMatch().onNode);
    // Two chains pass through the crossing: two links each, a pair per link.
    ASSERT_EQ(f.finder.opGetCandidateCount(), 8);
    const auto& unit = map.model.levels[0].units[0];
    const int crossing = unit.chains[0].nodes[1];
    for (int i = 0; i < 8; ++i) {
        const STransLink& c = f.finder.opGetCandidate(i);
        EXPECT_EQ(c.words[STransLink::kFraction], 0);
        EXPECT_EQ(c.measure, 0u);
        // The second record of every pair carries the matched node, the first the far end.
        if (i % 2 == 1) { EXPECT_EQ(c.words[STransLink::kTailNode], crossing); }
        if (i % 2 == 0) { EXPECT_NE(c.words[STransLink::kTailNode], crossing); }
    }
}

// The builder puts at most eight links at a node, so a node record that lists more occurrences
// than sixteen candidates hold is written by hand: the crossing's record is copied to the end
// of the road block with five occurrences (four candidates each) and the chain points to it.
TEST(RoadFinder, ANodeWithMoreThanSixteenCandidatesStopsAtSixteen) {
    BuiltMap map = buildMap(crossing(), "crowded", [](MapFolderBuilder& b, const RoadNetworkModel& m) {
        const auto& unit = m.levels[0].units[0];
        std::vector<uint8_t>& road = b.unit(unit.code).road;
        auto u16 = [&](size_t at) { return static_cast<int>(road[at] << 8 | road[at + 1]); };
        auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) << 16 | static_cast<size_t>(u16(at + 2)); };
        const int width = u16(2);
        const size_t table = u32(4), nodeArea = u32(8);
        auto chainAt = [&](int i) {
            const size_t e = table + static_cast<size_t>(i * width);
            return width == 1 ? road[e] : width == 2 ? static_cast<size_t>(u16(e)) : u32(e);
        };
        const size_t chain = chainAt(0);
        const int points = u16(chain + 4);
        // Chain 0's node points are 0, 2 and 4: the crossing is its second node point.
        const size_t slot = chain + 8 + 4 * static_cast<size_t>(points) + 2;
        const size_t record = road.size();
        const int crossing = unit.chains[0].nodes[1];
        road.push_back(static_cast<uint8_t>(crossing >> 8));
        road.push_back(static_cast<uint8_t>(crossing));
        road.push_back(0);
        road.push_back(5);
        for (int o = 0; o < 5; ++o) {
            const int c = o % 2, p = c == 0 ? 2 : 1;  // chain 0 point 2, chain 1 point 1
            for (const int b : {0, c, 0, p}) road.push_back(static_cast<uint8_t>(b));
        }
        const size_t offset = record - nodeArea;
        ASSERT_LT(offset, 65536u);
        road[slot] = static_cast<uint8_t>(offset >> 8);
        road[slot + 1] = static_cast<uint8_t>(offset);
    });
    Finder f(*map.core);
    f.finder.matchToNode = true;
    ASSERT_TRUE(f.finder.opFind(at(5000, 4100), kFine));
    EXPECT_TRUE(f.finder.opGetMatch().onNode);
    // Whole pairs of the first four occurrences; the fifth finds no room.
    ASSERT_EQ(f.finder.opGetCandidateCount(), 16);
    STransLink copied[16];
    EXPECT_EQ(f.finder.opCopyCandidates(copied), 16);
    const auto& unit = map.model.levels[0].units[0];
    for (int i = 0; i < 16; ++i) {
        const int occurrence = i / 4;
        EXPECT_EQ(copied[i].words[STransLink::kChain], occurrence % 2) << i;
        if (i % 2 == 1) { EXPECT_EQ(copied[i].words[STransLink::kTailNode], unit.chains[0].nodes[1]) << i; }
    }
}

TEST(RoadFinder, PastAChainsEndTheMatchMovesOntoItsNode) {
    BuiltMap map = buildMap(crossing(), "end");
    Finder f(*map.core);
    ASSERT_TRUE(f.finder.opFind(at(9600, 4000), kFine));
    const auto& m = f.finder.opGetMatch();
    EXPECT_TRUE(m.onNode);
    EXPECT_EQ(m.point, 4);
    EXPECT_EQ(m.fraction, 0);
    ASSERT_EQ(f.finder.opGetCandidateCount(), 2);  // a chain end yields one pair
}

TEST(RoadFinder, OneWayRulesByDirectionMode) {
    BuiltMap map = buildMap(crossing(1), "oneway");  // travel in point order only
    struct Case {
        int mode;
        bool forward, backward;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{-1, false, true}}) {
        SCOPED_TRACE(c.mode);
        Finder f(*map.core, c.mode);
        ASSERT_TRUE(f.finder.opFind(at(2000, 4300), kFine));
        EXPECT_EQ(f.finder.opGetCandidate(0).active != 0, c.forward);
        EXPECT_EQ(f.finder.opGetCandidate(1).active != 0, c.backward);
    }
}

TEST(RoadFinder, TiesKeepTheEarlierChainAndTheClassMaskFilters) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 5000), at(9000, 5000)}, 0, 0, 4));
    d.roads.push_back(road({at(1000, 3000), at(9000, 3000)}, 0, 0, 2));
    BuiltMap map = buildMap(d, "ties");
    Finder f(*map.core);
    // West of both roads' first points: the same distance to each (a projection onto the
    // segments would not tie exactly, the rounded pi tipping the balance).
    ASSERT_TRUE(f.finder.opFind(at(500, 4000), kFine));
    EXPECT_EQ(f.finder.opGetMatch().chain, 0);
    Finder masked(*map.core);
    masked.finder.classMask = 1u << 2;
    ASSERT_TRUE(masked.finder.opFind(at(5000, 4000), kFine));
    EXPECT_EQ(masked.finder.opGetMatch().chain, 1);
    Finder none(*map.core);
    none.finder.classMask = 1u << 9;
    EXPECT_FALSE(none.finder.opFind(at(5000, 4000), kFine));
}

TEST(RoadFinder, TheNearestRoadMayLieInANeighbourUnit) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(W - 300, 1000), at(W - 300, 8000)}));  // just west of the border
    d.roads.push_back(road({at(W + 9000, 1000), at(W + 9000, 8000)}));  // far east
    BuiltMap map = buildMap(d, "neighbour");
    Finder f(*map.core);
    ASSERT_TRUE(f.finder.opFind(at(W + 200, 4000), kFine));
    EXPECT_EQ(f.finder.opGetBestCell(), 1);  // one unit west, same row
    EXPECT_EQ(f.finder.opGetCandidate(0).unit, CTKUnitCode(at(100, 100), kFine));
    EXPECT_NEAR(f.finder.opGetBestDistance(), 500, 1);
}

TEST(RoadFinder, ABlockLargerThanTheBufferIsSkipped) {
    BuiltMap map = buildMap(crossing(), "small");
    Finder f(*map.core, 1, 16);
    EXPECT_FALSE(f.finder.opFind(at(2000, 4300), kFine));
    EXPECT_EQ(f.finder.opGetCandidateCount(), 0);
}

TEST(RoadFinder, PointToSegment) {
    struct Case {
        TKRelPoint a, b, p;
        double distance;
        int fraction;
    };
    for (const Case& c : {Case{{0, 0}, {100, 0}, {50, 10}, 10, 50}, Case{{0, 0}, {100, 0}, {-30, 40}, 50, 0},
                          Case{{0, 0}, {100, 0}, {130, 40}, 50, 100}, Case{{5, 5}, {5, 5}, {8, 9}, 5, 0},
                          Case{{0, 0}, {0, 100}, {-7, 25}, 7, 25}}) {
        int fraction = -1;
        EXPECT_NEAR(TKRoadFinder::PointToSegment(c.a, c.b, c.p, &fraction), c.distance, 1e-4);  // pi as 3.1415926
        EXPECT_EQ(fraction, c.fraction);
    }
}

}  // namespace
