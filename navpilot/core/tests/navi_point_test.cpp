#include "navpilot/core/navi_point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace navpilot {
namespace {

SYSTEMTIME makeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SYSTEMTIME st;
    st.year = static_cast<uint16_t>(year);
    st.month = static_cast<uint16_t>(month);
    st.day = static_cast<uint16_t>(day);
    st.hour = static_cast<uint16_t>(hour);
    st.minute = static_cast<uint16_t>(minute);
    st.second = static_cast<uint16_t>(second);
    st.milliseconds = static_cast<uint16_t>(ms);
    return st;
}

struct PackCase {
    SYSTEMTIME time;
    int32_t date;
    int32_t ms;
};

TEST(TrackPointTime, PacksAndUnpacksUnchanged) {
    const PackCase cases[] = {
        {makeTime(2000, 12, 31), 38815, 0},
        {makeTime(2001, 1, 1), 38817, 0},
        {makeTime(2000, 1, 1), 38433, 0},
        {makeTime(2000, 12, 31, 23, 59, 59, 999), 38815, 86399999},
        {makeTime(1999, 12, 1, 12, 0, 0, 1), 38400 - 384 + 12 * 32 + 1, 43200001},
        {makeTime(2026, 6, 15, 7, 8, 9, 10), 126 * 384 + 6 * 32 + 15, 7 * 3600000 + 8 * 60000 + 9010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.year << "-" << c.time.month << "-" << c.time.day);
        CTrackPoint p;
        p.SetTime(c.time);
        EXPECT_EQ(p.date, c.date);
        EXPECT_EQ(p.time, c.ms);
        SYSTEMTIME back;
        back.dayOfWeek = 5;
        p.GetTime(back);
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.milliseconds, c.time.milliseconds);
        EXPECT_EQ(back.dayOfWeek, 5);  // left as the caller had it
    }
}

TEST(TrackPointTime, DateZeroUnpacksToDayZeroOf1900) {
    CTrackPoint p;  // as read from a file that carries no date
    SYSTEMTIME st = makeTime(2020, 5, 5, 1, 2, 3, 4);
    p.GetTime(st);
    EXPECT_EQ(st.day, 0);
    EXPECT_EQ(st.month, 0);
    EXPECT_EQ(st.year, 1900);
    EXPECT_EQ(st.hour, 0);
    EXPECT_EQ(st.milliseconds, 0);
}

TEST(PointDistanceTest, PlanarAndSymmetric) {
    EXPECT_DOUBLE_EQ(PointDistance(CNaviPoint(0, 0), CNaviPoint(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(PointDistance(CNaviPoint(3, 4), CNaviPoint(0, 0)), 5.0);
    // Extreme coordinates: the difference does not overflow.
    EXPECT_DOUBLE_EQ(PointDistance(CNaviPoint(INT32_MIN, 0), CNaviPoint(INT32_MAX, 0)), 4294967295.0);
}

TEST(CalcHeadingTest, CompassPointsWithTheRoundedConstants) {
    struct Case {
        CNaviPoint to;
        double heading;
    };
    const Case cases[] = {
        {CNaviPoint(0, 10), 0.0},
        {CNaviPoint(10, 0), 1.5708},
        {CNaviPoint(0, -10), 3.1416},
        {CNaviPoint(-10, 0), 4.7124},
        {CNaviPoint(10, 10), 0.7854},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        EXPECT_NEAR(CalcHeading(CNaviPoint(0, 0), c.to), c.heading, 1e-4);
        // Planar: only the difference matters.
        EXPECT_NEAR(CalcHeading(CNaviPoint(1000, -2000), CNaviPoint(1000 + c.to.x, -2000 + c.to.y)), c.heading, 1e-4);
    }
    // The rounded π/2 leaves due north a few 1e-12 above 0 (the full-precision constant would give
    // 0, and a rounded 2π alone would wrap it to just below 2π).
    const double north = CalcHeading(CNaviPoint(5, 5), CNaviPoint(5, 6));
    EXPECT_GT(north, 0.0);
    EXPECT_NEAR(north, 1.5707963267948966 - 1.57079632679, 4e-15);
}

TEST(CalcHeadingTest, ZeroLengthStepPointsEast) {
    const double h = CalcHeading(CNaviPoint(123, 456), CNaviPoint(123, 456));
    EXPECT_NEAR(h, 1.5708, 1e-4);
    EXPECT_DOUBLE_EQ(h, std::fmod(std::atan2(0.0, -0.0) - kHalfPi + kTwoPi, kTwoPi));
}

TEST(NaviPointEx, DefaultIsEmptyAndCopiesKeepAllValues) {
    const CNaviPointEx empty;
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.y, 0);
    EXPECT_EQ(empty.nodeIndex, 0);
    EXPECT_EQ(empty.nodeDistance, 0);

    const CNaviPointEx source(CNaviPoint(-7, 9), 12, 345);
    CNaviPointEx copy(source);
    CNaviPointEx assigned;
    assigned = source;
    for (const CNaviPointEx* p : {&copy, &assigned}) {
        EXPECT_EQ(p->x, -7);
        EXPECT_EQ(p->y, 9);
        EXPECT_EQ(p->nodeIndex, 12);
        EXPECT_EQ(p->nodeDistance, 345);
    }
}

TEST(TrackPointCopy, CopiesEveryField) {
    CTrackPoint source;
    source.x = 1;
    source.y = -2;
    source.date = 38815;
    source.time = 86399999;
    source.direction = -90;
    source.velocity = 65535;
    CTrackPoint copy(source);
    CTrackPoint assigned;
    assigned = source;
    for (const CTrackPoint* p : {&copy, &assigned}) {
        EXPECT_EQ(p->x, 1);
        EXPECT_EQ(p->y, -2);
        EXPECT_EQ(p->date, 38815);
        EXPECT_EQ(p->time, 86399999);
        EXPECT_EQ(p->direction, -90);
        EXPECT_EQ(p->velocity, 65535);
    }
}

}  // namespace
}  // namespace navpilot
