/*
 * Checks the 16-byte record of a route point, the choice whether a joint becomes a node, and the
 * dropping of repeated points. The first test goes out and back through one record; the other two
 * work on points in memory. Headings run from 0 to 31, and a difference of 16 means straight on.
 */
#include "pathcore/route_point.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RoutePoint, EncodeDecodeKeepsEveryField) {
    TKRoutePoint p;
    p.x = 139 * geostore::kUnitsPerDegree + 12345;
    p.y = -5;
    p.node = p.fixed = p.matchToCross = true;
    p.carried = 0xA7;
    p.arrivingClass = 9;
    p.arrivingHeading = 31;
    p.arrivingValid = p.arrivingLink = true;
    p.leavingClass = 15;
    p.leavingHeading = 3;
    p.calculateToNext = true;
    uint8_t r[16];
    // Filled with ones, so the zero checks below show that the encoder cleared those bits itself.
    std::fill(std::begin(r), std::end(r), 0xFF);
    p.opEncode(r);
    EXPECT_EQ(r[8] & 0x0F, 0);
    EXPECT_EQ(r[10], 0);
    EXPECT_EQ(r[11], 0);
    EXPECT_EQ(r[8], 0x80 | 0x20 | 0x10);
    EXPECT_EQ(r[15], 0x80 | 3);
    const TKRoutePoint q = TKRoutePoint::opDecode(r);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_TRUE(q.node && q.fixed && q.matchToCross && !q.modified);
    EXPECT_EQ(q.carried, 0xA7);
    EXPECT_EQ(q.arrivingClass, 9);
    EXPECT_EQ(q.arrivingHeading, 31);
    EXPECT_TRUE(q.arrivingValid && q.arrivingLink);
    EXPECT_EQ(q.leavingClass, 15);
    EXPECT_EQ(q.leavingHeading, 3);
    EXPECT_FALSE(q.leavingValid);
    EXPECT_TRUE(q.calculateToNext);
}

TEST(RoutePoint, NodeDecisionByHeadings) {
    struct Case {
        int arriving, leaving;
        bool force;
        bool node;
    };
    // From 5, straight on is 21: 25 is four sectors off and passes, 26 is five off and makes a
    // node; 17 and 16 mirror this on the other side. 28 to 12 is straight on across the wrap at
    // 32, and 255 means no arriving heading.
    for (const Case& c : {Case{5, 21, false, false}, Case{5, 25, false, false}, Case{5, 26, false, true},
                          Case{5, 17, false, false}, Case{5, 16, false, true}, Case{5, 21, true, true},
                          Case{255, 21, false, true}, Case{28, 12, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.arriving << " -> " << c.leaving);
        TKRoutePoint p;
        p.arrivingClass = p.leavingClass = 4;
        EXPECT_EQ(p.opDecideNode(c.arriving, c.leaving, c.force), c.node);
        EXPECT_EQ(p.node, c.node);
        if (c.node) {
            EXPECT_TRUE(p.matchToCross);
            EXPECT_EQ(p.arrivingValid, c.arriving != 255);
            EXPECT_TRUE(p.leavingValid);
        }
    }
    // Straight on and not forced, so the differing classes alone must make the node.
    TKRoutePoint changesClass;
    changesClass.arrivingClass = 4;
    changesClass.leavingClass = 5;
    EXPECT_TRUE(changesClass.opDecideNode(5, 21, false));
}

TEST(RoutePoint, RepeatsAreRemovedAndANodeReplacesItsTwin) {
    std::vector<TKRoutePoint> points(3);
    points[0].x = 1;
    points[1].x = points[2].x = 2;
    points[2].node = true;
    EXPECT_EQ(RemoveRepeatedPoints(points.data(), 3), 2);
    EXPECT_TRUE(points[1].node);
    EXPECT_EQ(points[1].x, 2);
    std::vector<TKRoutePoint> same(4);
    // The mark must survive although plain twins stand both before and after the node.
    same[2].node = true;
    EXPECT_EQ(RemoveRepeatedPoints(same.data(), 4), 1);
    EXPECT_TRUE(same[0].node);
    TKRoutePoint one;
    EXPECT_EQ(RemoveRepeatedPoints(&one, 1), 1);
}

}  // namespace
