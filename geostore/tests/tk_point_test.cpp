/*
 * Pins down how the point types convert, add, measure, move and crop. The integer forms
 * CTKPoint256 and CTKPoint10 count 1/256 and 1/10 of an arc-second, with longitude in x and
 * latitude in y; CTKPointDouble holds arc-seconds with latitude in x, longitude in y and a height
 * in z. Distances are in metres, and several tests start from one shared constant position so that
 * types and formulas can be compared over the same ground. Exact comparisons guard truncation and
 * wrapping, while tolerances leave room for unit size and floating-point error. No test changes
 * shared state, so they can run in any order.
 */
#include "geostore/geometry/tk_point.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_rectangle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using geostore::kUnitsPerDegree;
// Whole degrees convert to tenths of an arc-second without loss (35 degrees is 1260000 tenths), so
// the distance tests can compare the integer forms directly.
const CTKPoint256 kTokyoArea(139 * kUnitsPerDegree, 35 * kUnitsPerDegree);

// The result is in * 10 / 256: 255 gives 9.96 and must drop to 9. The negated y runs the opposite
// sign in the same pass, where rounding toward minus infinity would show up as -10.
TEST(PointConversion, From256To10TruncatesTowardZero) {
    const struct { int32_t in, out; } cases[] = {{128, 5}, {-128, -5}, {255, 9}, {-255, -9}, {0, 0}, {256, 10}};
    for (const auto& c : cases) {
        const CTKPoint10 p(CTKPoint256(c.in, -c.in));
        EXPECT_EQ(p.x, c.out) << c.in;
        EXPECT_EQ(p.y, -c.out) << c.in;
    }
}

TEST(PointConversion, From10To256TruncatesTowardZero) {
    const struct { int32_t in, out; } cases[] = {{1, 25}, {-1, -25}, {10, 256}, {3, 76}, {-3, -76}};
    for (const auto& c : cases) {
        // Assigning to an existing point exercises operator= rather than the converting
        // constructor. 3 * 256 / 10 is 76.8, cut to 76.
        CTKPoint256 p;
        p = CTKPoint10(c.in, c.in);
        EXPECT_EQ(p.x, c.out) << c.in;
        EXPECT_EQ(p.y, c.out) << c.in;
    }
}

TEST(PointConversion, ArcSecondsToIntegersTruncateTowardZero) {
    // The axes swap: the integer x comes from the double's y, the longitude. 0.999 * 256 is
    // 255.744, cut to 255.
    EXPECT_EQ(CTKPoint256(CTKPointDouble(0.999, -0.999, 7.0)).x, -255);
    EXPECT_EQ(CTKPoint256(CTKPointDouble(0.999, -0.999, 7.0)).y, 255);
    EXPECT_EQ(CTKPoint10(CTKPointDouble(0.999, -0.999, 0.0)).x, -9);
    // Out of range never becomes undefined behaviour.
    EXPECT_EQ(CTKPoint256(CTKPointDouble(0.0, 1e12, 0.0)).x, INT32_MIN);
}

TEST(PointConversion, IntegersToArcSecondsDropTheHeight) {
    const CTKPointDouble d(CTKPoint256(256, -128));
    EXPECT_DOUBLE_EQ(d.x, 1.0);
    EXPECT_DOUBLE_EQ(d.y, -0.5);
    EXPECT_EQ(d.z, 0.0);
    const CTKPointDouble t(CTKPoint10(15, 5));
    EXPECT_DOUBLE_EQ(t.x, 1.5);
    EXPECT_DOUBLE_EQ(t.y, 0.5);
}

TEST(PointConversion, RadiansRoundTripKeepsHeight) {
    const CTKPointDouble d(126000.0, 500400.0, 12.5);  // 35 N, 139 E
    const CTKPointRadian r(d);
    // CTKPointRadian keeps longitude in x and latitude in y, the reverse of CTKPointDouble. The
    // expected values need the short 3.1415926: full pi would shift the 139-degree angle by about
    // 4e-8, far beyond the tolerance.
    EXPECT_NEAR(r.y, 35.0 * 3.1415926 / 180.0, 1e-12);
    EXPECT_NEAR(r.x, 139.0 * 3.1415926 / 180.0, 1e-12);
    const CTKPointDouble back(r);
    EXPECT_NEAR(back.x, d.x, 1e-6);
    EXPECT_NEAR(back.y, d.y, 1e-6);
    EXPECT_EQ(back.z, 12.5);
}

TEST(PointConversion, GeocentricRoundTripKeepsTheEasternLongitude) {
    const struct { double lat, lon, h; } cases[] = {
        {35.0, 139.0, 50.0}, {35.0, 139.0, 0.0}, {43.0, 141.3, 0.0}, {26.2, 127.7, 1000.0}, {-33.0, -70.0, 10.0}, {10.0, 20.0, 0.0}};
    for (const auto& c : cases) {
        // The constructor takes latitude first although x holds the longitude. Past 90 degrees the
        // geocentric x turns negative, so a plain atan(y / x) would return 139 - 180 = -41
        // degrees; the quadrant has to survive the trip.
        const CTKPointRadian r(c.lat * 3.1415926 / 180.0, c.lon * 3.1415926 / 180.0, c.h);
        const CTKPointRadian back{CTKPointWorld(r)};
        EXPECT_NEAR(back.x, r.x, 1e-12) << c.lon;
        // The closed form is exact on the ellipsoid and close above it.
        EXPECT_NEAR(back.y, r.y, c.h == 0.0 ? 1e-12 : 1e-6) << c.lat;
        EXPECT_NEAR(back.z, c.h, c.h == 0.0 ? 1e-6 : c.h * 0.01) << c.h;
    }
}

TEST(PointConversion, GeocentricOnTheEquatorAndMeridian) {
    const CTKPointWorld w(CTKPointRadian(0.0, 0.0, 0.0));
    // At latitude, longitude and height 0 the geocentric x equals the equatorial radius, here that
    // of the Bessel 1841 ellipsoid.
    EXPECT_NEAR(w.x, 6377397.155, 1e-6);
    EXPECT_NEAR(w.y, 0.0, 1e-6);
    EXPECT_NEAR(w.z, 0.0, 1e-6);
    const CTKPointRadian back(w);
    EXPECT_NEAR(back.z, 0.0, 1e-6);
}

TEST(PointDouble, EqualityNeedsAllThreeComponents) {
    EXPECT_TRUE(CTKPointDouble(1, 2, 3) == CTKPointDouble(1, 2, 3));
    EXPECT_FALSE(CTKPointDouble(1, 2, 3) == CTKPointDouble(4, 5, 3));  // only the height shared
    EXPECT_TRUE(CTKPointDouble(1, 2, 3) != CTKPointDouble(4, 5, 3));
    EXPECT_TRUE(CTKPointDouble(1, 2, 3) != CTKPointDouble(1, 2, 4));
    EXPECT_TRUE(CTKPointDouble(1, 2, 3) != CTKPointDouble(4, 5, 6));
}

TEST(PointDouble, IsZeroIgnoresTheHeight) {
    EXPECT_TRUE(CTKPointDouble(0, 0, 5).IsZero());
    EXPECT_FALSE(CTKPointDouble(0, 1, 0).IsZero());
}

TEST(PointArithmetic, ComponentWiseAndWrapping) {
    CTKPoint256 p(10, 20);
    p += CTKPoint256(1, -2);
    EXPECT_EQ(p, CTKPoint256(11, 18));
    EXPECT_EQ(p - CTKPoint256(11, 18), CTKPoint256());
    // The sum must wrap to INT32_MIN; plain signed overflow is undefined behaviour in C++ and
    // could not be relied on for this.
    EXPECT_EQ((CTKPoint256(INT32_MAX, 0) + CTKPoint256(1, 0)).x, INT32_MIN);
    const CTKPointDouble d = CTKPointDouble(1, 2, 3) + CTKPointDouble(1, 1, 1);
    EXPECT_EQ(d, CTKPointDouble(2, 3, 4));
}

TEST(PointDistance, PolylinesOfFewerThanTwoPointsHaveNoLength) {
    EXPECT_EQ(CTKPoint256::GetDistance(&kTokyoArea, 1), 0.0);
    EXPECT_EQ(CTKPoint256::GetDistance(&kTokyoArea, 0), 0.0);
    EXPECT_EQ(CTKPoint256::GetDistance(nullptr, 5), 0.0);
}

TEST(PointDistance, OneArcSecondOfLatitudeNear35North) {
    EXPECT_EQ(kTokyoArea.GetDistance(kTokyoArea), 0.0);
    const CTKPoint256 north(kTokyoArea.x, kTokyoArea.y + 256);
    EXPECT_NEAR(kTokyoArea.GetDistance(north), 30.81, 0.02);
    // 1/10 and arc-second forms measure the same ground.
    EXPECT_NEAR(CTKPoint10(kTokyoArea).GetDistance(CTKPoint10(north)), 30.81, 0.02);
    EXPECT_NEAR(CTKPointDouble(kTokyoArea).GetDistance(CTKPointDouble(north)), 30.81, 0.02);
    // The short formula agrees.
    EXPECT_NEAR(TKAbsPoint(kTokyoArea).opGetDistance(TKAbsPoint(north)), kTokyoArea.GetDistance(north), 0.01);
}

TEST(PointDistance, PolylineIsTheSumOfItsSegments) {
    const CTKPoint256 pts[3] = {kTokyoArea, CTKPoint256(kTokyoArea.x, kTokyoArea.y + 2560),
                                CTKPoint256(kTokyoArea.x + 2560, kTokyoArea.y + 2560)};
    const double expected = pts[0].GetDistance(pts[1]) + pts[1].GetDistance(pts[2]);
    EXPECT_DOUBLE_EQ(CTKPoint256::GetDistance(pts, 3), expected);
    // 10 s of longitude at 35 degrees: about 253 m.
    EXPECT_NEAR(pts[1].GetDistance(pts[2]), 253.5, 0.5);
}

TEST(PointDistance, ShortFormulaAlongALongitudeLine) {
    const TKAbsPoint a(139 * kUnitsPerDegree, 35 * kUnitsPerDegree);
    const TKAbsPoint b(139 * kUnitsPerDegree + geostore::kUnitsPerMinute, 35 * kUnitsPerDegree);  // one minute east
    EXPECT_NEAR(a.opGetDistance(b), 1521.4, 1.0);
    EXPECT_DOUBLE_EQ(a.opGetDistance(b), b.opGetDistance(a));
}

TEST(PointMove, ZeroOffsetsKeepThePosition) {
    const CTKPoint256 moved = kTokyoArea.GetPoint(0, 0, 0);
    // One unit of slack is about 0.12 m of latitude (30.81 / 256) and leaves room for truncation
    // when a computed position returns to integers.
    EXPECT_LE(std::abs(moved.x - kTokyoArea.x), 1);
    EXPECT_LE(std::abs(moved.y - kTokyoArea.y), 1);
    const CTKPointDouble d(126000.0, 500400.0, 3.0);
    const CTKPointDouble same = d.GetPoint(0, 0, 0);
    EXPECT_NEAR(same.x, d.x, 1e-6);
    EXPECT_NEAR(same.y, d.y, 1e-6);
    EXPECT_EQ(same.z, 3.0);
}

TEST(PointMove, MovedDistanceMatchesTheOffsets) {
    const CTKPointDouble start(126000.0, 500400.0, 0.0);
    const CTKPointDouble moved = start.GetPoint(300.0, 400.0, 20.0);
    // 300 and 400 m make a 3-4-5 triangle. The 20 m rise does not count in the distance: including
    // it would give 500.4, outside the tolerance.
    EXPECT_NEAR(start.GetDistance(moved), 500.0, 0.1);
    EXPECT_GT(moved.x, start.x);
    EXPECT_GT(moved.y, start.y);
    EXPECT_NEAR(moved.z, 20.0, 1e-9);
    // In the integer form the second offset runs north. 1000 m is about 32.46 arc-seconds, or some
    // 8309 units, and x must not drift.
    const CTKPoint256 north = kTokyoArea.GetPoint(0.0, 1000.0, 0.0);
    EXPECT_EQ(north.x, kTokyoArea.x);
    EXPECT_NEAR(kTokyoArea.GetDistance(north), 1000.0, 0.2);
}

TEST(PointOffset, OffsetPointsAddsInPlace) {
    CTKPoint10 pts[2] = {CTKPoint10(1, 2), CTKPoint10(3, 4)};
    CTKPoint10::OffsetPoints(CTKPoint10(10, -1), pts, 2);
    EXPECT_EQ(pts[0], CTKPoint10(11, 1));
    EXPECT_EQ(pts[1], CTKPoint10(13, 3));
}

TEST(PointCrop, RunInsideARectangle) {
    const CTKRectangle256 rect(CTKPoint256(0, 100), CTKPoint256(100, 0));
    {
        // The last segment, from x = 300 to x = -5, crosses the rectangle, but only the points
        // themselves are tested, so nothing is found. The count is both input and output, so it
        // must be set again before each call.
        CTKPoint256 pts[3] = {CTKPoint256(200, 50), CTKPoint256(300, 50), CTKPoint256(-5, 50)};
        int count = 3;
        EXPECT_EQ(CTKPoint256::CropPoints(rect, pts, count), nullptr);
        EXPECT_EQ(count, 0);
    }
    {
        // First point inside: the run starts there and ends with the first outside point.
        CTKPoint256 pts[4] = {CTKPoint256(10, 10), CTKPoint256(20, 20), CTKPoint256(200, 20), CTKPoint256(30, 30)};
        // The fourth point is inside again but belongs to a later run, which one call does not
        // return.
        int count = 4;
        EXPECT_EQ(CTKPoint256::CropPoints(rect, pts, count), pts);
        EXPECT_EQ(count, 3);
    }
    {
        // Entering from outside: the run starts one point early; its length counts from the
        // first inside point.
        CTKPoint256 pts[5] = {CTKPoint256(-50, 10), CTKPoint256(10, 10), CTKPoint256(20, 20),
                              CTKPoint256(200, 20), CTKPoint256(30, 30)};
        int count = 5;
        EXPECT_EQ(CTKPoint256::CropPoints(rect, pts, count), pts);
        EXPECT_EQ(count, 3);
    }
    {
        // Edges are inclusive; a run to the end of the array.
        CTKPoint256 pts[3] = {CTKPoint256(500, 500), CTKPoint256(100, 100), CTKPoint256(0, 0)};
        int count = 3;
        EXPECT_EQ(CTKPoint256::CropPoints(rect, pts, count), pts);
        EXPECT_EQ(count, 2);
    }
}

TEST(MapFilePoint, AngleCounterclockwiseFromTheXAxis) {
    // Directions below the x axis are expected as a negative angle plus 6.2831852, not plus full 2
    // pi; the two differ by about 1e-7, which the 1e-12 tolerance would reveal. For (1, -1) that
    // gives 6.2831852 - 0.7854 = 5.4978.
    const double halfPi = std::acos(0.0);
    const struct { int dx, dy; double angle; } cases[] = {
        {1, 0, 0.0},
        {0, 1, halfPi},
        {-1, 0, 2 * halfPi},
        {0, -1, 6.2831852 - halfPi},
        {1, -1, 6.2831852 - halfPi / 2},
        {-3, 3, 3 * halfPi / 2},
        {0, 0, 0.0},  // the same point: no direction
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(TKRelPoint(5, 5).opGetAngle(TKRelPoint(5 + c.dx, 5 + c.dy)), c.angle, 1e-12) << c.dx << "," << c.dy;
        EXPECT_NEAR(TKAbsPoint(1000, -7).opGetAngle(TKAbsPoint(1000 + c.dx, -7 + c.dy)), c.angle, 1e-12);
    }
}

TEST(MapFilePoint, RelativePointKeepsTheLow16Bits) {
    const TKRelPoint fromInt(0x12345, -1);
    EXPECT_EQ(fromInt.x, 0x2345);
    EXPECT_EQ(fromInt.y, -1);
    const TKRelPoint fromUnsigned(static_cast<unsigned short>(0xFFFF), static_cast<unsigned short>(0x8000));
    EXPECT_EQ(fromUnsigned.x, -1);
    EXPECT_EQ(fromUnsigned.y, -32768);
    EXPECT_TRUE(TKRelPoint(3, 4).opSamePoint(TKRelPoint(3, 4)));
    EXPECT_FALSE(TKRelPoint(3, 4).opSamePoint(TKRelPoint(3, 5)));
    EXPECT_DOUBLE_EQ(TKRelPoint(0, 0).opGetDistance(TKRelPoint(3, -4)), 5.0);
    // The difference of 65535 does not fit a signed 16-bit value, and its square, 4294836225, does
    // not fit a signed 32-bit one, so both steps need wider arithmetic.
    EXPECT_DOUBLE_EQ(TKRelPoint(-32768, 0).opGetDistance(TKRelPoint(32767, 0)), 65535.0);
}

TEST(MapFilePoint, AbsolutePointFromCoordinate) {
    TKAbsPoint p;
    p = kTokyoArea;
    EXPECT_TRUE(p.opSamePoint(TKAbsPoint(kTokyoArea.x, kTokyoArea.y)));
    EXPECT_FALSE(p.opSamePoint(TKAbsPoint(kTokyoArea.x, kTokyoArea.y + 1)));
}

}  // namespace
