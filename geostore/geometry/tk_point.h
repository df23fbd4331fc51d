#pragma once
// Position value types of the suite. All positions are on the Tokyo datum (Bessel 1841);
// x is the longitude (east positive), y the latitude (north positive).
//
//   CTKPoint256     1/256 arc-second, signed 32-bit (one degree is 921,600)
//   CTKPoint10      1/10 arc-second, signed 32-bit (one degree is 36,000)
//   CTKPointDouble  arc-seconds, with a height in metres
//   CTKPointRadian  radians, with a height in metres
//   CTKPointWorld   geocentric cartesian metres
//   TKAbsPoint      absolute map-file point, 1/256 arc-second
//   TKRelPoint      map-file point relative to its map unit, signed 16-bit
//
// Integer conversions truncate toward zero; products that could wrap are formed on unsigned
// 32-bit values, as the map files and the other deliverables expect.
#include "geocore_export.h"

#include <cstdint>

class CTKPoint10;
class CTKPointDouble;
class CTKPointRadian;
class CTKPointWorld;
class CTKRectangle256;

namespace geostore {
// The value of pi used by every angle computation of the library (results depend on it).
inline constexpr double kPi = 3.1415926;
inline constexpr double kTwoPi = 6.2831852;
}  // namespace geostore

class GEOCORE_EXPORT CTKPoint256 {
public:
    int32_t x = 0;
    int32_t y = 0;

    CTKPoint256() = default;
    CTKPoint256(int32_t x, int32_t y) : x(x), y(y) {}
    CTKPoint256(const CTKPoint10& p);
    CTKPoint256(const CTKPointDouble& p);
    CTKPoint256& operator=(const CTKPoint10& p);
    CTKPoint256& operator=(const CTKPointDouble& p);

    CTKPoint256 operator+(const CTKPoint256& o) const;
    CTKPoint256 operator-(const CTKPoint256& o) const;
    CTKPoint256& operator+=(const CTKPoint256& o);
    CTKPoint256& operator-=(const CTKPoint256& o);
    bool operator==(const CTKPoint256& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CTKPoint256& o) const { return !(*this == o); }
    bool IsZero() const { return x == 0 && y == 0; }

    // Ground distance in metres (chord projected on the tangent plane at `o`).
    double GetDistance(const CTKPoint256& o) const;
    // Length in metres of the polyline through the points; 0 for fewer than two.
    static double GetDistance(const CTKPoint256* points, int count);
    static void OffsetPoints(const CTKPoint256& offset, CTKPoint256* points, int count);
    // The position reached by moving east, north and up metres.
    CTKPoint256 GetPoint(double east, double north, double up) const;
    // The run of the polyline that lies in the rectangle, starting one point early so the
    // entering segment stays; count is in/out. Null and count 0 when no point is inside.
    static CTKPoint256* CropPoints(const CTKRectangle256& rect, CTKPoint256* points, int& count);
};

class GEOCORE_EXPORT CTKPoint10 {
public:
    int32_t x = 0;
    int32_t y = 0;

    CTKPoint10() = default;
    CTKPoint10(int32_t x, int32_t y) : x(x), y(y) {}
    CTKPoint10(const CTKPoint256& p);
    CTKPoint10(const CTKPointDouble& p);
    CTKPoint10& operator=(const CTKPoint256& p);
    CTKPoint10& operator=(const CTKPointDouble& p);

    CTKPoint10 operator+(const CTKPoint10& o) const;
    CTKPoint10 operator-(const CTKPoint10& o) const;
    CTKPoint10& operator+=(const CTKPoint10& o);
    CTKPoint10& operator-=(const CTKPoint10& o);
    bool operator==(const CTKPoint10& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CTKPoint10& o) const { return !(*this == o); }
    bool IsZero() const { return x == 0 && y == 0; }

    double GetDistance(const CTKPoint10& o) const;
    static double GetDistance(const CTKPoint10* points, int count);
    static void OffsetPoints(const CTKPoint10& offset, CTKPoint10* points, int count);
    CTKPoint10 GetPoint(double east, double north, double up) const;
};

class GEOCORE_EXPORT CTKPointDouble {
public:
    double x = 0.0;  // longitude, arc-seconds
    double y = 0.0;  // latitude, arc-seconds
    double z = 0.0;  // height, metres

    CTKPointDouble() = default;
    // Latitude first, then longitude, then height.
    CTKPointDouble(double latitude, double longitude, double height) : x(longitude), y(latitude), z(height) {}
    CTKPointDouble(const CTKPoint256& p);
    CTKPointDouble(const CTKPoint10& p);
    CTKPointDouble(const CTKPointRadian& p);
    CTKPointDouble& operator=(const CTKPoint256& p);
    CTKPointDouble& operator=(const CTKPoint10& p);
    CTKPointDouble& operator=(const CTKPointRadian& p);

    CTKPointDouble operator+(const CTKPointDouble& o) const;
    CTKPointDouble operator-(const CTKPointDouble& o) const;
    CTKPointDouble& operator+=(const CTKPointDouble& o);
    CTKPointDouble& operator-=(const CTKPointDouble& o);
    // Equal only when all three components are equal.
    bool operator==(const CTKPointDouble& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const CTKPointDouble& o) const { return !(*this == o); }
    // The height is not looked at.
    bool IsZero() const { return x == 0.0 && y == 0.0; }

    double GetDistance(const CTKPointDouble& o) const;
    static double GetDistance(const CTKPointDouble* points, int count);
    static void OffsetPoints(const CTKPointDouble& offset, CTKPointDouble* points, int count);
    CTKPointDouble GetPoint(double east, double north, double up) const;
};

class GEOCORE_EXPORT CTKPointRadian {
public:
    double x = 0.0;  // longitude
    double y = 0.0;  // latitude
    double z = 0.0;  // height, metres

    CTKPointRadian() = default;
    // Latitude first, then longitude, then height.
    CTKPointRadian(double latitude, double longitude, double height) : x(longitude), y(latitude), z(height) {}
    CTKPointRadian(const CTKPointDouble& p);
    CTKPointRadian(const CTKPointWorld& p);
    CTKPointRadian& operator=(const CTKPointDouble& p);
    CTKPointRadian& operator=(const CTKPointWorld& p);

    CTKPointRadian operator+(const CTKPointRadian& o) const;
    CTKPointRadian operator-(const CTKPointRadian& o) const;
    CTKPointRadian& operator+=(const CTKPointRadian& o);
    CTKPointRadian& operator-=(const CTKPointRadian& o);

    double GetDistance(const CTKPointRadian& o) const;
    static double GetDistance(const CTKPointRadian* points, int count);
    static void OffsetPoints(const CTKPointRadian& offset, CTKPointRadian* points, int count);
    CTKPointRadian GetPoint(double east, double north, double up) const;
};

class GEOCORE_EXPORT CTKPointWorld {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    CTKPointWorld() = default;
    CTKPointWorld(const CTKPointRadian& p);
    CTKPointWorld& operator=(const CTKPointRadian& p);

    CTKPointWorld operator+(const CTKPointWorld& o) const;
    CTKPointWorld operator-(const CTKPointWorld& o) const;
    CTKPointWorld& operator+=(const CTKPointWorld& o);
    CTKPointWorld& operator-=(const CTKPointWorld& o);
};

class GEOCORE_EXPORT TKAbsPoint {
public:
    int32_t x = 0;
    int32_t y = 0;

    TKAbsPoint() = default;
    TKAbsPoint(int x, int y) : x(x), y(y) {}
    TKAbsPoint(const CTKPoint256& p) : x(p.x), y(p.y) {}
    TKAbsPoint& operator=(const CTKPoint256& p) {
        x = p.x;
        y = p.y;
        return *this;
    }

    bool opSamePoint(TKAbsPoint o) const { return x == o.x && y == o.y; }
    // Metres, by the short formula on the plane of the two points.
    double opGetDistance(TKAbsPoint o) const;
    // Direction to `o`, counterclockwise from the x axis, in [0, 2 pi); 0 for the same point.
    double opGetAngle(TKAbsPoint o) const;
};

class GEOCORE_EXPORT TKRelPoint {
public:
    int16_t x = 0;
    int16_t y = 0;

    TKRelPoint() = default;
    TKRelPoint(short x, short y) : x(x), y(y) {}
    TKRelPoint(unsigned short x, unsigned short y) : x(static_cast<int16_t>(x)), y(static_cast<int16_t>(y)) {}
    TKRelPoint(int x, int y) : x(static_cast<int16_t>(x)), y(static_cast<int16_t>(y)) {}

    bool opSamePoint(TKRelPoint o) const { return x == o.x && y == o.y; }
    // Euclidean distance in the points' own units.
    double opGetDistance(TKRelPoint o) const;
    // Direction to `o`, counterclockwise from the x axis, in [0, 2 pi); 0 for the same point.
    double opGetAngle(TKRelPoint o) const;
};
