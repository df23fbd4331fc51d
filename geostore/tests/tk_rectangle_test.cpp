/*
 * Fixes the behaviour of rectangles, of the cubes that add an upper and a lower height to them,
 * and of the area functions. A rectangle is a north-west and a south-east corner, with north the
 * larger latitude; constructing from two points or converting from another unit sorts the edges,
 * while writing the corners directly does not. Many tests build both input and expected value
 * through one helper that writes the corners, so a sorting error cannot hide in the expectation.
 * Zero has a double role: it is a valid coordinate, but also the mark of an unset edge when a
 * rectangle is spread.
 */
#include "geostore/geometry/tk_rectangle.h"
#include "geostore/coord_unit.h"
#include "geostore/geodesy.h"

#include <gtest/gtest.h>

namespace {

using geostore::kUnitsPerDegree;

// Writes the corners after default construction, so the edges stay exactly as passed; the
// two-point constructor would sort them.
CTKRectangle256 rect256(int32_t west, int32_t north, int32_t east, int32_t south) {
    CTKRectangle256 r;
    r.nw = CTKPoint256(west, north);
    r.se = CTKPoint256(east, south);
    return r;
}

TEST(Rectangle, TwoPointConstructorNormalises) {
    const CTKRectangle256 r(CTKPoint256(10, 5), CTKPoint256(3, 9));
    EXPECT_EQ(r.West(), 3);
    EXPECT_EQ(r.North(), 9);
    EXPECT_EQ(r.East(), 10);
    EXPECT_EQ(r.South(), 5);
    EXPECT_EQ(r.GetWestToEast(), 7u);
    EXPECT_EQ(r.GetSouthToNorth(), 4u);

    const CTKRectangleDouble d(CTKPointDouble(5, 10, 1), CTKPointDouble(9, 3, 2));
    // For double corners the longitude is y, so west is the smaller of 10 and 3, and north is the
    // larger x, 9.
    EXPECT_EQ(d.West(), 3);
    EXPECT_EQ(d.North(), 9);
    EXPECT_EQ(d.nw.z, 1);  // the heights follow the arguments, not the corners
    EXPECT_EQ(d.se.z, 2);
}

TEST(Rectangle, ConversionsNormalise) {
    CTKRectangle10 r10;
    r10.nw = CTKPoint10(10, 1);  // west and east, north and south swapped
    r10.se = CTKPoint10(3, 9);
    const CTKRectangle256 r(r10);
    // Sorting gives west 3, north 9, east 10, south 1, and each edge is then scaled by 256 / 10
    // and truncated: 76.8 to 76, 230.4 to 230, 256, and 25.6 to 25.
    EXPECT_EQ(r, rect256(76, 230, 256, 25));
    const CTKRectangle10 back(r);
    EXPECT_EQ(back.West(), 2);  // 76 * 10 / 256 truncates
    EXPECT_EQ(back.North(), 8);
    const CTKRectangleDouble d(r);
    EXPECT_DOUBLE_EQ(d.West(), 76 / 256.0);
    // Dividing by 256 is exact in a double, so this round trip loses nothing, unlike the one
    // through tenths above.
    EXPECT_EQ(CTKRectangle256(d), r);
}

TEST(Rectangle, PointTestsIncludeEveryEdge) {
    const CTKRectangle256 r = rect256(0, 10, 20, -10);
    for (const CTKPoint256& corner : {CTKPoint256(0, 10), CTKPoint256(20, 10), CTKPoint256(20, -10), CTKPoint256(0, -10)}) {
        EXPECT_TRUE(r.PtInRect(corner)) << corner.x << "," << corner.y;
    }
    EXPECT_FALSE(r.PtInRect(CTKPoint256(21, 0)));
    EXPECT_FALSE(r.PtInRect(CTKPoint256(5, -11)));
    EXPECT_TRUE(r.RectInRect(r));
    EXPECT_TRUE(r.RectInRect(rect256(1, 9, 19, -9)));
    EXPECT_FALSE(r.RectInRect(rect256(1, 11, 19, -9)));
}

TEST(Rectangle, EmptyMeansNoHeight) {
    EXPECT_TRUE(rect256(0, 5, 100, 5).IsEmpty());
    // Only north against south decides: a rectangle of zero width but height 10 does not count as
    // empty.
    EXPECT_FALSE(rect256(5, 10, 5, 0).IsEmpty());
    EXPECT_TRUE(CTKRectangle256().IsZero());
    CTKRectangle256 r = rect256(1, 2, 3, 1);
    r.Zero();
    EXPECT_TRUE(r.IsZero());
}

TEST(Rectangle, SpreadTreatsZeroEdgesAsUnset) {
    CTKRectangle256 r;
    r.Spread(CTKPoint256(10, 20));
    r.Spread(CTKPoint256(5, 30));
    EXPECT_EQ(r, rect256(5, 30, 10, 20));

    // West 0 is taken as unset and replaced by the point's 100 instead of staying at the minimum;
    // east grows from 60 to 100. A rectangle that really starts at longitude 0 therefore loses
    // that edge when spread.
    CTKRectangle256 westUnset = rect256(0, 50, 60, 10);
    westUnset.Spread(CTKPoint256(100, 20));
    EXPECT_EQ(westUnset.West(), 100);
    EXPECT_EQ(westUnset.East(), 100);

    CTKRectangle256 grown = rect256(5, 30, 10, 20);
    grown.Spread(rect256(1, 25, 8, 2));
    EXPECT_EQ(grown, rect256(1, 30, 10, 2));

    CTKRectangleDouble d(CTKPointDouble(2, 1, 7), CTKPointDouble(1, 2, 8));
    d.Spread(CTKPointDouble(5, 5, 99));
    EXPECT_EQ(d.North(), 5);
    EXPECT_EQ(d.East(), 5);
    EXPECT_EQ(d.nw.z, 7);  // heights stay
}

TEST(Rectangle, UnionAndIntersection) {
    const CTKRectangle256 a = rect256(0, 10, 10, 0);
    const CTKRectangle256 b = rect256(5, 15, 15, 5);
    EXPECT_EQ(a & b, rect256(5, 10, 10, 5));
    // Union takes plain minima and maxima: west stays min(0, 5) = 0, where Spread would treat the
    // 0 as unset and answer 5.
    EXPECT_EQ(a | b, rect256(0, 15, 15, 0));
    EXPECT_TRUE((a & rect256(20, 30, 30, 20)).IsZero());
    // The longitudes coincide here; the latitudes alone are apart (north 10 against south 20), and
    // that is enough for a zero result.
    EXPECT_TRUE((a & rect256(0, 30, 10, 20)).IsZero());
    CTKRectangle256 c = a;
    c &= rect256(10, 10, 20, 0);  // touching edges keep a line
    EXPECT_EQ(c, rect256(10, 10, 10, 0));
}

TEST(Rectangle, CentreUsesUnsignedHalves) {
    EXPECT_EQ(rect256(0, 10, 11, 0).GetCenterPoint(), CTKPoint256(5, 5));
    // Width and height are both 21 and halve to 10. Counting from the north-west corner gives -10
    // + 10 = 0 and 10 - 10 = 0; counting from the south-east would give 1 and -1.
    EXPECT_EQ(rect256(-10, 10, 11, -11).GetCenterPoint(), CTKPoint256(0, 0));
    const CTKRectangleDouble d(CTKPointDouble(10, 0, 4), CTKPointDouble(0, 11, 6));
    const CTKPointDouble c = d.GetCenterPoint();
    EXPECT_DOUBLE_EQ(c.x, 5.5);
    EXPECT_DOUBLE_EQ(c.y, 5.0);
    EXPECT_EQ(c.z, 4);
}

TEST(Rectangle, OffsetMovesAndMeasures) {
    CTKRectangle256 r = rect256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree + 256, 139 * kUnitsPerDegree + 256, 35 * kUnitsPerDegree);
    // Offset does two things: it shifts the rectangle and returns the ground distance moved, here
    // one arc-second south.
    EXPECT_NEAR(r.Offset(0, -256), 30.81, 0.02);
    EXPECT_EQ(r, rect256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree, 139 * kUnitsPerDegree + 256, 35 * kUnitsPerDegree - 256));

    CTKRectangleDouble d(CTKPointDouble(126001, 500400, 0), CTKPointDouble(126000, 500401, 0));
    // The double form takes the latitude offset first, so the 1 raises north and south and leaves
    // west and east alone.
    EXPECT_NEAR(d.Offset(1, 0, 0), 30.81, 0.02);
    EXPECT_EQ(d.North(), 126002);
    EXPECT_EQ(d.South(), 126001);
    EXPECT_EQ(d.West(), 500400);
    EXPECT_EQ(d.East(), 500401);

    CTKRectangle10 rs[2] = {CTKRectangle10(CTKPoint10(1, 1), CTKPoint10(2, 2)),
                            CTKRectangle10(CTKPoint10(3, 3), CTKPoint10(4, 4))};
    CTKRectangle10::OffsetRects(10, 20, rs, 2);
    EXPECT_EQ(rs[1].West(), 13);
    EXPECT_EQ(rs[1].South(), 23);
}

TEST(Rectangle, DoubleEqualityComparesWholeCorners) {
    const CTKRectangleDouble a(CTKPointDouble(2, 1, 0), CTKPointDouble(1, 2, 0));
    CTKRectangleDouble b = a;
    EXPECT_TRUE(a == b);
    b.nw.x = 0.5;  // one differing component is enough
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TEST(Rectangle, SurfaceOfOneArcSecondSquare) {
    const CTKRectangle256 r = rect256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree + 256, 139 * kUnitsPerDegree + 256, 35 * kUnitsPerDegree);
    EXPECT_NEAR(r.GetSurface(), 781.0, 4.0);
    // The ellipse fills pi / 4 of its bounding rectangle. Full pi in place of 3.1415926 would
    // change the result by about 1e-5, well beyond 1e-9.
    EXPECT_NEAR(CTKEllipse256(r).GetSurface(), r.GetSurface() * 3.1415926 * 0.25, 1e-9);
}

TEST(Area, PolygonsOfMapPositions) {
    const CTKPoint256 two[2] = {CTKPoint256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree), CTKPoint256(139 * kUnitsPerDegree + 5, 35 * kUnitsPerDegree)};
    EXPECT_EQ(tkuGetAreaSize(2, two), 0.0);
    EXPECT_EQ(tkuGetAreaSize(3, nullptr), 0.0);
    // A triangle is half its square; orientation does not matter.
    const int32_t x = 135 * kUnitsPerDegree, y = 34 * kUnitsPerDegree, s = 2560;
    const CTKPoint256 square[4] = {CTKPoint256(x, y + s), CTKPoint256(x + s, y + s), CTKPoint256(x + s, y), CTKPoint256(x, y)};
    const CTKPoint256 triangle[3] = {CTKPoint256(x, y), CTKPoint256(x + s, y), CTKPoint256(x + s, y + s)};
    // The square runs clockwise and the triangle counterclockwise, so a signed area would give one
    // of them a negative value.
    const double squareArea = tkuGetAreaSize(4, square);
    EXPECT_NEAR(squareArea, 308.0 * 256.6, 600.0);
    EXPECT_NEAR(tkuGetAreaSize(3, triangle), squareArea / 2, squareArea * 0.001);
    // Zones are chosen per computation: measuring elsewhere first changes nothing.
    const CTKPoint256 far[3] = {CTKPoint256(127 * kUnitsPerDegree, 26 * kUnitsPerDegree), CTKPoint256(127 * kUnitsPerDegree + s, 26 * kUnitsPerDegree),
                                CTKPoint256(127 * kUnitsPerDegree, 26 * kUnitsPerDegree + s)};
    // The result is dropped on purpose; the call is there only to leave state behind, if there
    // were any, before the square is measured again.
    tkuGetAreaSize(3, far);
    EXPECT_DOUBLE_EQ(tkuGetAreaSize(4, square), squareArea);
}

TEST(Cube, ContainmentCountsHeights) {
    const CTKCube256 outer(CTKRectangle256(CTKPoint256(0, 100), CTKPoint256(100, 0)), 10, 0);
    const CTKRectangle256 inner(CTKPoint256(10, 90), CTKPoint256(90, 10));
    EXPECT_TRUE(outer.CubeInCube(CTKCube256(inner, 5, 2)));
    EXPECT_FALSE(outer.CubeInCube(CTKCube256(inner, 12, 2)));
    EXPECT_FALSE(outer.CubeInCube(CTKCube256(inner, 5, -1)));
    // Neither this call nor RectInCube passes a height, so the cube's upper and lower bounds play
    // no part.
    EXPECT_TRUE(outer.PtInCube(CTKPoint256(100, 100)));
    EXPECT_TRUE(outer.RectInCube(inner));
}

TEST(Cube, ConstructionAndAssignment) {
    // Two-point construction keeps the corners as given.
    const CTKCube256 raw(CTKPoint256(10, 0), CTKPoint256(0, 10), 3, 1);
    EXPECT_EQ(raw.rect.West(), 10);
    EXPECT_EQ(raw.rect.North(), 0);
    // From another kind the rectangle normalises and the heights stay.
    const CTKCube10 tenths(raw);
    EXPECT_EQ(tenths.rect.West(), 0);
    EXPECT_EQ(tenths.rect.East(), 0);  // 10 * 10 / 256
    EXPECT_EQ(tenths.upper, 3);
    EXPECT_EQ(tenths.lower, 1);
    CTKCube256 c(CTKRectangle256(CTKPoint256(1, 2), CTKPoint256(3, 4)), 7, 6);
    // Assigning a rectangle replaces the whole cube: the heights 7 and 6 are reset to 0, so
    // callers must set them again afterwards.
    c = CTKRectangle256(CTKPoint256(5, 6), CTKPoint256(7, 8));
    EXPECT_EQ(c.upper, 0);
    EXPECT_EQ(c.lower, 0);
    EXPECT_EQ(c.rect.East(), 7);
    EXPECT_TRUE(CTKCube256().IsZero());
    EXPECT_TRUE(CTKCube256(CTKRectangle256(CTKPoint256(1, 5), CTKPoint256(9, 5)), 0, 0).IsEmpty());
    // A flat rectangle is not enough to make a cube empty; a height span from 0 to 1 keeps it
    // non-empty.
    EXPECT_FALSE(CTKCube256(CTKRectangle256(CTKPoint256(1, 5), CTKPoint256(9, 5)), 1, 0).IsEmpty());
    EXPECT_NE(c, CTKCube256(c.rect, 1, 0));
    CTKCube256 spread;
    spread.Spread(CTKPoint256(4, 4));
    EXPECT_EQ(spread.rect.West(), 4);
}

TEST(Cube, DoubleCubesCompareWholeCorners) {
    const CTKCubeDouble a(CTKRectangleDouble(CTKPointDouble(2, 1, 0), CTKPointDouble(1, 2, 0)), 1, 0);
    CTKCubeDouble b = a;
    EXPECT_EQ(a, b);
    b.rect.se.y = 0.5;
    EXPECT_NE(a, b);
}

}  // namespace
