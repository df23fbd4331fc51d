/*
 * Walks routes of several sections node by node and checks that CRouteNodeIterator treats them as
 * one run of nodes with a global index. The two helpers collect the segments between neighbouring
 * nodes, one from each end, so both directions can be compared with the same table. Further tests
 * seek to an index before stepping and try routes that have no nodes.
 */
#include "navpilot/core/route_node_iterator.h"

#include "testing/route/route_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navpilot {
namespace {

using torvek_testing::BuildRoute;

com::Ptr<corebag::IObjectCollection> routeOf(std::string_view text) {
    return BuildRoute(text).query<corebag::IObjectCollection>();
}

struct Segment {
    int32_t ax, ay, bx, by, index;
    bool operator==(const Segment&) const = default;
};

// The first Next only steps onto a node, as there is no earlier one to pair it with. Later calls
// give the node just left as a and the node reached as b.
std::vector<Segment> forward(CRouteNodeIterator& it) {
    std::vector<Segment> out;
    if (!it.Next()) return out;
    CNaviPoint a, b;
    int32_t index = -1;
    while (it.Next(&a, &b, &index)) out.push_back({a.x, a.y, b.x, b.y, index});
    return out;
}

// Starts behind the last node and steps onto it first. Prev gives a and b in route order too, so
// putting each segment in front yields the same list as the forward walk.
std::vector<Segment> backward(CRouteNodeIterator& it) {
    std::vector<Segment> out;
    it.SeekLast();
    if (!it.Prev()) return out;
    CNaviPoint a, b;
    int32_t index = -1;
    while (it.Prev(&a, &b, &index)) out.insert(out.begin(), {a.x, a.y, b.x, b.y, index});
    return out;
}

struct WalkCase {
    const char* what;
    const char* route;
    int32_t nodes;
    std::vector<Segment> segments;  // in route order, with the global index of b
};

TEST(RouteNodeIterator, ForwardAndBackwardWalksGiveTheSameSegments) {
    // In the first case the segment from 20,0 to 30,0 joins the two sections, and its end has
    // index 3: the count runs on across the border and does not start again.
    const WalkCase cases[] = {
        {"two sections of 3 and 2 nodes", "1 - - a : 0,0 10,0 20,0\n1 - - b : 30,0 40,0\n", 5,
         {{0, 0, 10, 0, 1}, {10, 0, 20, 0, 2}, {20, 0, 30, 0, 3}, {30, 0, 40, 0, 4}}},
        {"an empty section in the middle is passed over", "1 - - a : 0,0 10,0\n0 - - empty :\n1 - - b : 20,0 30,0\n", 4,
         {{0, 0, 10, 0, 1}, {10, 0, 20, 0, 2}, {20, 0, 30, 0, 3}}},
        {"an empty first and last section", "0 - - e :\n1 - - a : 5,5 6,6\n0 - - f :\n", 2, {{5, 5, 6, 6, 1}}},
        {"one node: no segment", "1 - - only : 7,7\n", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto route = routeOf(c.route);
        CRouteNodeIterator forwardWalk(route);
        EXPECT_EQ(forwardWalk.CountNodes(), c.nodes);
        EXPECT_EQ(forward(forwardWalk), c.segments);
        EXPECT_FALSE(forwardWalk.Next());  // stays at the end
        CRouteNodeIterator backwardWalk(route);
        EXPECT_EQ(backward(backwardWalk), c.segments);
        EXPECT_FALSE(backwardWalk.Prev());
    }
}

TEST(RouteNodeIterator, SeekPositionsOnAGlobalIndex) {
    // The empty section takes up no index: section a holds nodes 0 to 2 and section b nodes 3 and
    // 4.
    auto route = routeOf("0 - - e :\n1 - - a : 0,0 10,0 20,0\n1 - - b : 30,0 40,0\n");
    {
        CRouteNodeIterator it(route);
        it.Seek(0);  // over the empty first section
        CNaviPoint a{-1, -1}, b{-1, -1};
        int32_t index = -1;
        tripobj::ROUTENODE node;
        ASSERT_TRUE(it.Next(&a, &b, &index, &node));
        EXPECT_EQ(a.x, 0);
        EXPECT_EQ(b.x, -1);  // the first step writes no b
        EXPECT_EQ(index, 0);
        EXPECT_EQ(node.Longitude, 0);
    }
    {
        CRouteNodeIterator it(route);
        // Seek stops in front of node 3, so the first Next reads 30,0 itself and the second gives
        // the segment to node 4.
        it.Seek(3);
        CNaviPoint a, b;
        int32_t index = -1;
        ASSERT_TRUE(it.Next(&a));
        EXPECT_EQ(a.x, 30);
        ASSERT_TRUE(it.Next(&a, &b, &index));
        EXPECT_EQ(a.x, 30);
        EXPECT_EQ(b.x, 40);
        EXPECT_EQ(index, 4);
    }
    {
        CRouteNodeIterator it(route);
        it.Seek(5);  // the total: nothing to read
        EXPECT_FALSE(it.Next());
    }
}

TEST(RouteNodeIterator, NoRouteOrNoSectionsIsAnEmptyIterator) {
    // A null route and a route object without sections must behave alike, including when a seek
    // comes before the step.
    for (auto route : {com::Ptr<corebag::IObjectCollection>(), routeOf("")}) {
        CRouteNodeIterator it(route);
        EXPECT_EQ(it.CountNodes(), 0);
        it.Seek(0);
        it.SeekLast();
        EXPECT_FALSE(it.Next());
        EXPECT_FALSE(it.Prev());
    }
}

}  // namespace
}  // namespace navpilot
