// The path finder on route blocks: legs kept as given, searched and failed legs, the per-leg
// codes and their folding, the joined result block, and work buffers too small for the arrays.
#include "pathcore/path_find.h"
#include "pathcore/leg_search.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"
#include "road_fixture.h"
#include "route_test_support.h"

#include "geostore/byte_order.h"
#include "testing/roadnet/route_reference.h"

#include <vector>

namespace {

using namespace pathcore_testing;

struct P {
    int32_t x, y;
    bool node, fixed, calc;
};

// Builds a route block: a big-endian 16-bit point count, a 16-bit node count, then 16 bytes per
// point, so point i starts at 4 + 16 * i and three points take 52 bytes. Both counts are cast to
// 16 bits, so a block can hold at most 65535 points.
std::vector<uint8_t> block(const std::vector<P>& points) {
    std::vector<uint8_t> b(4 + 16 * points.size());
    int nodes = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        TKRoutePoint r;
        r.x = points[i].x;
        r.y = points[i].y;
        r.node = points[i].node;
        r.fixed = points[i].fixed;
        r.calculateToNext = points[i].calc;
        r.modified = true;
        r.arrivingLink = i > 0;
        // A tag counted from 1 that shows in a result which input point a record came from. It is
        // one byte wide and would repeat after 255 points.
        r.carried = static_cast<uint8_t>(i + 1);
        r.opEncode(b.data() + 4 + 16 * i);
        // Counts the points with the node flag, whether fixed or not.
        nodes += r.node;
    }
    geostore::writeU16BE(b.data(), static_cast<uint16_t>(points.size()));
    geostore::writeU16BE(b.data() + 2, static_cast<uint16_t>(nodes));
    return b;
}

// Decodes a block by its own point count and skips the node count at offset 2. There is no length
// to check against, so b must point to a complete block.
std::vector<TKRoutePoint> points(const uint8_t* b) {
    std::vector<TKRoutePoint> out;
    for (int i = 0; i < geostore::readU16BE(b); ++i) out.push_back(TKRoutePoint::opDecode(b + 4 + 16 * i));
    return out;
}

// Makes the candidate arrays and their counts readable, so that a test can check what a search
// started from and aimed at.
class Finder : public TKPathFind {
public:
    using TKPathFind::TKPathFind;
    using TKPathFind::startCandidates_;
    using TKPathFind::startCount_;
    using TKPathFind::goalCandidates_;
    using TKPathFind::goalCount_;
};

TEST(PathFind, LegsKeptAsGivenAreCopiedWithCodeMinus5) {
    // Route nodes (node and fixed) none of which is to be calculated: every point is kept.
    const auto in = block({{0, 0, true, true, false}, {5, 5, false, false, false}, {10, 10, true, true, false}});
    std::vector<uint8_t> buffer(4096);
    TKPathFind finder;
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.data());
    EXPECT_EQ(codes(e), std::vector<int>{PASITIS});
    EXPECT_EQ(e.opGetErrorCode(), 0);
    ASSERT_NE(finder.opGetTripObject(), nullptr);
    // Compares the block byte for byte, so the modified flags set by block() must survive. Here a
    // kept leg is not even normalised.
    EXPECT_EQ(std::vector<uint8_t>(finder.opGetTripObject(), finder.opGetTripObject() + in.size()), in);
}

TEST(PathFind, AFailedLegBecomesAStraightPieceAndTheCodesFold) {
    CrossMap m("road");
    // Leg 1 kept as given; leg 2 searched towards a goal five units east of the only road.
    const CTKPoint256 a = at(2000, 4100), b = at(3000, 4100), c = at(5 * W + 3000, 4000);
    const auto in = block({{a.x, a.y, true, true, false}, {b.x, b.y, true, true, true}, {c.x, c.y, true, true, false}});
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind finder(*m.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.data());
    EXPECT_EQ(codes(e), (std::vector<int>{PASITIS, RNOEND}));
    EXPECT_EQ(e.opGetErrorCode(), PPARTFAIL);
    const auto out = points(finder.opGetTripObject());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(geostore::readU16BE(finder.opGetTripObject() + 2), 3);
    EXPECT_EQ(out[0].carried, 1);
    EXPECT_TRUE(out[0].modified);  // the kept leg's points unchanged
    EXPECT_EQ(out[1].carried, 2);
    // Point 1 starts the failed leg. Its modified and calculate flags were both set on input and
    // are cleared, while point 0 of the kept leg stays as it was.
    EXPECT_FALSE(out[1].modified);
    EXPECT_FALSE(out[1].calculateToNext);
    EXPECT_EQ(out[2].carried, 3);
    EXPECT_EQ(out[2].x, c.x);
    // block() set this flag on the goal; it is cleared because the straight piece does not arrive
    // over a road link.
    EXPECT_FALSE(out[2].arrivingLink);
}

TEST(PathFind, ASearchedLegHandsItsSearchObjectsToTheHook) {
    CrossMap m("road");
    // A crossing road makes the junction at x 5000 a node: start and goal lie on two links.
    const CTKPoint256 a = at(2000, 4100), b = at(8000, 4100);
    const auto in = block({{a.x, a.y, true, true, true}, {b.x, b.y, true, true, false}});
    std::vector<uint8_t> buffer(4 << 20);
    Finder finder(*m.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    // Level and cost start at -1, which the expected results cannot equal, so a hook that never
    // ran cannot pass for a result.
    int calls = 0, level = -1;
    int64_t cost = -1;
    finder.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int l) {
        ++calls;
        level = l;
        cost = top.bestCost;
    };
    const TKPathError e = finder.opComputePath(in.data());
    EXPECT_EQ(codes(e), std::vector<int>{PNOERROR});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(level, 0);
    // Read after the computation. With a single leg in the route, the arrays still hold that leg's
    // candidates.
    const std::vector<STransLink> starts(finder.startCandidates_, finder.startCandidates_ + finder.startCount_);
    const std::vector<STransLink> goals(finder.goalCandidates_, finder.goalCandidates_ + finder.goalCount_);
    TKPathCond cond;
    cond.opCreateCost();
    // The reference search gets the same candidates and works out the cheapest cost on its own, so
    // the finder is checked for the best route and not just for some route.
    EXPECT_EQ(cost, ReferenceSearch(m.map.model.levels[0], cond).cost(starts, goals));
    // Rules out that the two costs agree merely because both are 0.
    EXPECT_GT(cost, 0);
    const auto out = points(finder.opGetTripObject());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front().x, a.x);
    EXPECT_EQ(out.back().x, b.x);
}

TEST(PathFind, ALeavingHeadingPenalisesTheOtherDirection) {
    CrossMap m("road");
    std::vector<uint8_t> buffer(4 << 20);
    Finder finder(*m.map.core);
    for (int heading : {0, 16}) {
        const CTKPoint256 a = at(4000, 4100), b = at(8000, 4100);
        auto in = block({{a.x, a.y, true, true, true}, {b.x, b.y, true, true, false}});
        // Byte 15 of the first 16-byte record, after the 4-byte header. The bit 0x20 lies above
        // the heading's range of 0 to 31, so heading 0 still changes the byte.
        in[4 + 15] |= static_cast<uint8_t>(0x20 | heading);
        finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        ASSERT_EQ(codes(finder.opComputePath(in.data())), std::vector<int>{PNOERROR});
        ASSERT_EQ(finder.startCount_, 2);
        const STransLink* c = finder.startCandidates_;
        // Picks the candidate whose heading equals the wanted one, on a circle of 32 steps. For
        // heading 0 and c[0].heading 0 the remainder is 0, the distance from 16 is 16, and along
        // is 0. With c[0].heading 16 the remainder is 16, the distance is 0, and along is 1.
        const int along = std::abs(((heading - c[0].heading + 32) % 32) - 16) == 16 ? 0 : 1;
        EXPECT_GE(c[1 - along].measure, 10000u) << heading;
        EXPECT_LT(c[along].measure, 10000u) << heading;
    }
}

TEST(PathFind, ArraysThatDoNotFitTheBufferAnswerMinus8) {
    const auto in = block({{0, 0, true, true, false}, {5, 5, true, true, false}, {10, 10, true, true, false}});
    struct Case {
        int32_t size;
    };
    // 3 nodes: 24 bytes of tables; the single kept leg needs 4 + 48 more.
    for (Case c : {Case{0}, Case{23}, Case{24}, Case{75}}) {
        std::vector<uint8_t> buffer(256, 0xEE);
        TKPathFind finder;
        finder.opSetWorkBuffer(c.size, buffer.data());
        const TKPathError e = finder.opComputePath(in.data());
        EXPECT_EQ(codes(e), std::vector<int>{PSHORTWORK}) << c.size;
        // Starts at the given size because the finder may already have written inside it; the
        // bytes beyond must stay untouched.
        for (size_t i = static_cast<size_t>(c.size); i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], 0xEE) << c.size;
        }
    }
    std::vector<uint8_t> buffer(76);
    TKPathFind finder;
    finder.opSetWorkBuffer(76, buffer.data());
    EXPECT_EQ(codes(finder.opComputePath(in.data())), std::vector<int>{PASITIS});
}

TEST(PathFind, TheFifthAvailableScaleIsLevel3AndBeyondItTheLegFails) {
    RoadNetworkDescription d;
    d.levels = {0x08000000, 0x04000000, 0x02000000, 0x01000000, 0x00800000, 0x00400000};
    d.roads.push_back(road({at(1000, 4000), at(9000, 4000)}));
    BuiltMap m = buildMap(d, "six");
    TKPathCond cond;
    cond.opCreateCost();
    TKLegSearch leg(*m.core, cond);
    const CTKPoint256 a = at(2000, 4100);
    // The level is not the index of the scale: 80 units need the fifth scale, index 4, and answer
    // 3. A box of 200 units does not fit there either and answers 5, which fnFindPtoP turns into
    // PTOOFAR below.
    struct Case {
        int units;  // the box's width and height in units of the finest scale
        int level;
    };
    // Units double per scale: 80 fine units are about 11 x 11 at the fourth scale (over 88)
    // and 6 x 6 at the fifth; 200 are still 13 x 13 at the fifth.
    for (Case c : {Case{0, 0}, Case{80, 3}, Case{200, 5}}) {
        const CTKPoint256 b(a.x + c.units * W, a.y + c.units * H);
        EXPECT_EQ(leg.fnGetMaxLayer(a, b, 0), c.level) << c.units;
    }
    // The same 200 unit box as in the last row. The leg was given no work buffer, yet the answer
    // is about distance and not about buffer size.
    const CTKPoint256 far(a.x + 200 * W, a.y + 200 * H);
    EXPECT_EQ(leg.fnFindPtoP(a, far), PTOOFAR);
}

TEST(PathFind, ADefaultPathFinderLeavesRoadClass7Out) {
    TKPathFind finder;
    // The finder's own default, read before any computation. It differs from the 0 that a new
    // route object brings along.
    EXPECT_EQ(finder.opGetPathCondition().roadClass7Mode, 3);
}

}  // namespace
