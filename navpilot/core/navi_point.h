#pragma once
// The position records of the navigation core: a map point, a point on the guided route with its
// node, and one fix of the positioning device with its packed date and time; and the one planar
// distance and heading measure every navigation module uses.
//
// Coordinates are 1/256 arc-second, x longitude and y latitude. Angles are radians clockwise from
// north, computed with the rounded constants below (also as modulo divisors): matching thresholds
// and recorded headings were tuned to exactly these values.
#include "positioning/common/fix_record.h"

#include <cstdint>

namespace navpilot {

constexpr double kPi = 3.14159265358;
constexpr double kTwoPi = 6.28318530716;
constexpr double kHalfPi = 1.57079632679;

// The calendar record the fix time travels in (the receivers' own).
using SYSTEMTIME = positioning::SystemTime;

class CNaviPoint {
public:
    CNaviPoint() = default;
    CNaviPoint(int32_t x, int32_t y) : x(x), y(y) {}
    CNaviPoint(const CNaviPoint&) = default;
    CNaviPoint& operator=(const CNaviPoint&) = default;
    virtual ~CNaviPoint() = default;

    int32_t x = 0;  // longitude
    int32_t y = 0;  // latitude
};

// A position on the guided route: the node its segment begins at and the distance from that node.
class CNaviPointEx : public CNaviPoint {
public:
    CNaviPointEx() = default;
    CNaviPointEx(const CNaviPoint& point, int32_t nodeIndex, int32_t nodeDistance)
        : CNaviPoint(point), nodeIndex(nodeIndex), nodeDistance(nodeDistance) {}
    CNaviPointEx(const CNaviPointEx&) = default;
    CNaviPointEx& operator=(const CNaviPointEx&) = default;

    int32_t nodeIndex = 0;
    int32_t nodeDistance = 0;  // map units along the segment, truncated toward zero
};

// One fix. The packed date is part of the raw track log's format:
//   date = (year - 1900) x 384 + month x 32 + day      (month 1-12, day 1-31)
//   time = milliseconds since local midnight
class CTrackPoint : public CNaviPoint {
public:
    CTrackPoint() = default;
    CTrackPoint(const CTrackPoint&) = default;
    CTrackPoint& operator=(const CTrackPoint&) = default;

    void SetTime(const SYSTEMTIME& st);
    // Leaves st.dayOfWeek as the caller had it.
    void GetTime(SYSTEMTIME& st) const;

    int32_t date = 0;
    int32_t time = 0;
    int16_t direction = 0;   // whole degrees, as the device reports it
    uint16_t velocity = 0;   // km/h, as the device reports it
};

// Planar distance in map units: longitude and latitude units count alike.
double PointDistance(CNaviPoint a, CNaviPoint b);
// Heading of the way from a to b, in [0, 2π).
double CalcHeading(CNaviPoint a, CNaviPoint b);

}  // namespace navpilot
