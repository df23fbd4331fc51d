/*
 * Offers the same area operations for three coordinate kinds: two integer ones and one in double
 * with heights. Conversions between kinds go through the corner points, so a caller can move an
 * area to the kind that has the operation it needs. The ellipse and the cubes each hold a
 * rectangle and hand their horizontal questions to it, the cubes adding a height range of their
 * own. Containment tests expect normalised rectangles. Growing an area usually starts from a
 * zeroed one, which Spread then fills edge by edge.
 */
#pragma once
// Axis-aligned areas in the units of the point types: rectangles, an ellipse given by its
// bounding rectangle, and cubes (a rectangle with a 16-bit height range).
//
// A rectangle is the north-west corner `nw` (x = west, y = north) and the south-east corner
// `se` (x = east, y = south). It is normalised when west <= east and north >= south. The
// two-point constructors and conversions between rectangle kinds normalise; copying, Zero,
// the two-point cube constructors and OffsetRects do not. A single edge of 0 is an edge not
// set yet (see Spread): the suite's positions never lie on the equator or prime meridian.
#include "geocore_export.h"
#include "geostore/geometry/tk_point.h"

#include <cstdint>

// Named ahead because CTKRectangle256 converts from both kinds before they are defined.
class CTKRectangle10;
class CTKRectangleDouble;

class GEOCORE_EXPORT CTKRectangle256 {
public:
    CTKPoint256 nw;  // x = west, y = north
    CTKPoint256 se;  // x = east, y = south

    CTKRectangle256() = default;
    CTKRectangle256(const CTKPoint256& a, const CTKPoint256& b);
    // Not explicit, so a CTKRectangle10 can be passed where a CTKRectangle256 is expected; the
    // corners are converted and sorted on the way.
    CTKRectangle256(const CTKRectangle10& r);
    CTKRectangle256(const CTKRectangleDouble& r);
    CTKRectangle256& operator=(const CTKRectangle10& r);
    CTKRectangle256& operator=(const CTKRectangleDouble& r);

    int32_t West() const { return nw.x; }
    int32_t North() const { return nw.y; }
    int32_t East() const { return se.x; }
    int32_t South() const { return se.y; }

    bool operator==(const CTKRectangle256& o) const { return nw == o.nw && se == o.se; }
    bool operator!=(const CTKRectangle256& o) const { return !(*this == o); }

    // Unsigned, because the width of two int32_t edges may not fit in int32_t: -2000000000 to
    // 2000000000 is 4000000000. On an unsorted rectangle the result wraps to a large number
    // instead of going negative.
    uint32_t GetWestToEast() const { return static_cast<uint32_t>(se.x) - static_cast<uint32_t>(nw.x); }
    uint32_t GetSouthToNorth() const { return static_cast<uint32_t>(nw.y) - static_cast<uint32_t>(se.y); }
    bool IsZero() const { return nw.IsZero() && se.IsZero(); }
    // Looks at the north-south extent only: a rectangle with west = east but some height is not
    // empty, while one with north = south is empty however wide it is.
    bool IsEmpty() const { return nw.y == se.y; }
    void Zero() { nw = se = CTKPoint256(); }
    // All four edges belong to the rectangle, so a corner point is inside. An unsorted rectangle
    // contains no point at all, since no x or y can meet both bounds of a reversed pair.
    bool PtInRect(const CTKPoint256& p) const { return nw.x <= p.x && p.x <= se.x && se.y <= p.y && p.y <= nw.y; }
    // True when `o` lies inside this rectangle; shared edges count, so a rectangle contains
    // itself.
    bool RectInRect(const CTKRectangle256& o) const {
        return o.nw.x >= nw.x && o.se.x <= se.x && o.nw.y <= nw.y && o.se.y >= se.y;
    }
    void Spread(const CTKPoint256& p);
    void Spread(const CTKRectangle256& r);
    // Moves the rectangle; answers how far its first corner moved, in metres.
    double Offset(int32_t dx, int32_t dy);
    // Static: it moves the rectangles of the array, not an object of its own, and does nothing for
    // a null array.
    static void OffsetRects(int32_t dx, int32_t dy, CTKRectangle256* rects, int count);
    CTKPoint256 GetCenterPoint() const;

    // Union and intersection; an empty intersection is the zero rectangle.
    CTKRectangle256& operator|=(const CTKRectangle256& o);
    CTKRectangle256 operator|(const CTKRectangle256& o) const;
    CTKRectangle256& operator&=(const CTKRectangle256& o);
    CTKRectangle256 operator&(const CTKRectangle256& o) const;
    // Square metres.
    double GetSurface() const;
};

// Same corner layout and edge rules as CTKRectangle256, in the unit of CTKPoint10. It has no
// union, intersection or surface of its own; convert to CTKRectangle256 for those.
class GEOCORE_EXPORT CTKRectangle10 {
public:
    CTKPoint10 nw;
    CTKPoint10 se;

    CTKRectangle10() = default;
    CTKRectangle10(const CTKPoint10& a, const CTKPoint10& b);
    CTKRectangle10(const CTKRectangle256& r);
    CTKRectangle10(const CTKRectangleDouble& r);
    CTKRectangle10& operator=(const CTKRectangle256& r);
    CTKRectangle10& operator=(const CTKRectangleDouble& r);

    int32_t West() const { return nw.x; }
    int32_t North() const { return nw.y; }
    int32_t East() const { return se.x; }
    int32_t South() const { return se.y; }

    bool operator==(const CTKRectangle10& o) const { return nw == o.nw && se == o.se; }
    bool operator!=(const CTKRectangle10& o) const { return !(*this == o); }

    // Wraps like the CTKRectangle256 extents, so the rectangle must be normalised.
    uint32_t GetWestToEast() const { return static_cast<uint32_t>(se.x) - static_cast<uint32_t>(nw.x); }
    uint32_t GetSouthToNorth() const { return static_cast<uint32_t>(nw.y) - static_cast<uint32_t>(se.y); }
    bool IsZero() const { return nw.IsZero() && se.IsZero(); }
    bool IsEmpty() const { return nw.y == se.y; }
    void Zero() { nw = se = CTKPoint10(); }
    bool PtInRect(const CTKPoint10& p) const { return nw.x <= p.x && p.x <= se.x && se.y <= p.y && p.y <= nw.y; }
    bool RectInRect(const CTKRectangle10& o) const {
        return o.nw.x >= nw.x && o.se.x <= se.x && o.nw.y <= nw.y && o.se.y >= se.y;
    }
    void Spread(const CTKPoint10& p);
    void Spread(const CTKRectangle10& r);
    double Offset(int32_t dx, int32_t dy);
    static void OffsetRects(int32_t dx, int32_t dy, CTKRectangle10* rects, int count);
    CTKPoint10 GetCenterPoint() const;
};

// Unlike the integer kinds, each corner carries a height. Sorting, growing and the containment
// tests use x and y only, while == also compares the heights, so two rectangles covering the same
// ground can still be unequal.
class GEOCORE_EXPORT CTKRectangleDouble {
public:
    CTKPointDouble nw;  // each corner keeps its own height
    CTKPointDouble se;

    CTKRectangleDouble() = default;
    CTKRectangleDouble(const CTKPointDouble& a, const CTKPointDouble& b);
    CTKRectangleDouble(const CTKRectangle256& r);
    CTKRectangleDouble(const CTKRectangle10& r);
    CTKRectangleDouble& operator=(const CTKRectangle256& r);
    CTKRectangleDouble& operator=(const CTKRectangle10& r);

    double West() const { return nw.x; }
    double North() const { return nw.y; }
    double East() const { return se.x; }
    double South() const { return se.y; }

    // Corner by corner, each corner equal in all three components.
    bool operator==(const CTKRectangleDouble& o) const { return nw == o.nw && se == o.se; }
    bool operator!=(const CTKRectangleDouble& o) const { return !(*this == o); }

    // Signed, unlike the integer kinds: an unsorted rectangle gives a negative width, so west 30
    // and east 10 give -20.
    double GetWestToEast() const { return se.x - nw.x; }
    double GetSouthToNorth() const { return nw.y - se.y; }
    // Heights are left out: corners with z = 5 but zero x and y still count as zero.
    bool IsZero() const { return nw.x == 0.0 && nw.y == 0.0 && se.x == 0.0 && se.y == 0.0; }
    bool IsEmpty() const { return nw.y == se.y; }
    void Zero() { nw = se = CTKPointDouble(); }
    // The height of `p` plays no part; the edges are included.
    bool PtInRect(const CTKPointDouble& p) const { return nw.x <= p.x && p.x <= se.x && se.y <= p.y && p.y <= nw.y; }
    bool RectInRect(const CTKRectangleDouble& o) const {
        return o.nw.x >= nw.x && o.se.x <= se.x && o.nw.y <= nw.y && o.se.y >= se.y;
    }
    void Spread(const CTKPointDouble& p);
    void Spread(const CTKRectangleDouble& r);
    // Latitude offset first, then longitude, then height (arc-seconds and metres).
    double Offset(double dLatitude, double dLongitude, double dHeight);
    static void OffsetRects(double dLatitude, double dLongitude, double dHeight, CTKRectangleDouble* rects, int count);
    // The height is the first corner's.
    CTKPointDouble GetCenterPoint() const;
};

// The ellipse has no data beyond its rectangle, so moving or growing `rect` changes the ellipse
// with it.
class GEOCORE_EXPORT CTKEllipse256 {
public:
    CTKRectangle256 rect;  // bounding rectangle

    CTKEllipse256() = default;
    CTKEllipse256(const CTKRectangle256& r) : rect(r) {}
    CTKEllipse256& operator=(const CTKRectangle256& r) {
        rect = r;
        return *this;
    }

    // Square metres: pi / 4 of the bounding rectangle, because pi * (w / 2) * (h / 2) = w * h * pi
    // / 4. A rectangle of 20000 square metres gives about 15708.
    double GetSurface() const;
};

// Needed by the conversions of CTKCube256, which come before these two are defined.
class CTKCube10;
class CTKCubeDouble;

// The box covers heights from `lower` up to `upper`.
class GEOCORE_EXPORT CTKCube256 {
public:
    CTKRectangle256 rect;
    // The constructors store the two heights as passed and do not order them, so the caller must
    // give upper >= lower.
    int16_t upper = 0;
    int16_t lower = 0;

    CTKCube256() = default;
    CTKCube256(const CTKRectangle256& r, short upper, short lower) : rect(r), upper(upper), lower(lower) {}
    // The corners are taken as given, not normalised.
    CTKCube256(const CTKPoint256& first, const CTKPoint256& second, short upper, short lower);
    CTKCube256(const CTKCube10& c);
    CTKCube256(const CTKCubeDouble& c);
    // From a rectangle: both heights become 0.
    CTKCube256& operator=(const CTKRectangle256& r);
    CTKCube256& operator=(const CTKCube10& c);
    CTKCube256& operator=(const CTKCubeDouble& c);

    bool operator==(const CTKCube256& o) const { return rect == o.rect && upper == o.upper && lower == o.lower; }
    bool operator!=(const CTKCube256& o) const { return !(*this == o); }
    // Both heights must be 0 as well: a cube over a flat rectangle with upper = 10 is not empty.
    bool IsEmpty() const { return upper == 0 && lower == 0 && rect.IsEmpty(); }
    bool IsZero() const { return upper == 0 && lower == 0 && rect.IsZero(); }
    // Tests the ground area only; a CTKPoint256 is not compared with the height range.
    bool PtInCube(const CTKPoint256& p) const { return rect.PtInRect(p); }
    bool RectInCube(const CTKRectangle256& r) const { return rect.RectInRect(r); }
    bool CubeInCube(const CTKCube256& o) const {
        // Height bounds are inclusive: a range of 0 to 100 holds 10 to 80 and also 0 to 100
        // itself.
        return upper >= o.upper && lower <= o.lower && rect.RectInRect(o.rect);
    }
    void Zero() { *this = CTKCube256(); }
    // Grows the ground area only; `upper` and `lower` keep their values.
    void Spread(const CTKPoint256& p) { rect.Spread(p); }
    void Spread(const CTKRectangle256& r) { rect.Spread(r); }
};

// Follows the rules of CTKCube256 on a CTKRectangle10, including corners taken unsorted by the
// two-point constructor.
class GEOCORE_EXPORT CTKCube10 {
public:
    CTKRectangle10 rect;
    int16_t upper = 0;
    int16_t lower = 0;

    CTKCube10() = default;
    CTKCube10(const CTKRectangle10& r, short upper, short lower) : rect(r), upper(upper), lower(lower) {}
    CTKCube10(const CTKPoint10& first, const CTKPoint10& second, short upper, short lower);
    CTKCube10(const CTKCube256& c);
    CTKCube10(const CTKCubeDouble& c);
    // Replaces the whole cube, so heights set earlier are reset to 0.
    CTKCube10& operator=(const CTKRectangle10& r);
    CTKCube10& operator=(const CTKCube256& c);
    CTKCube10& operator=(const CTKCubeDouble& c);

    bool operator==(const CTKCube10& o) const { return rect == o.rect && upper == o.upper && lower == o.lower; }
    bool operator!=(const CTKCube10& o) const { return !(*this == o); }
    bool IsEmpty() const { return upper == 0 && lower == 0 && rect.IsEmpty(); }
    bool IsZero() const { return upper == 0 && lower == 0 && rect.IsZero(); }
    bool PtInCube(const CTKPoint10& p) const { return rect.PtInRect(p); }
    bool RectInCube(const CTKRectangle10& r) const { return rect.RectInRect(r); }
    bool CubeInCube(const CTKCube10& o) const {
        return upper >= o.upper && lower <= o.lower && rect.RectInRect(o.rect);
    }
    void Zero() { *this = CTKCube10(); }
    void Spread(const CTKPoint10& p) { rect.Spread(p); }
    void Spread(const CTKRectangle10& r) { rect.Spread(r); }
};

// Holds two independent sets of heights: the z of each rectangle corner, and the range `lower` to
// `upper`. The cube's containment tests compare only the range.
class GEOCORE_EXPORT CTKCubeDouble {
public:
    CTKRectangleDouble rect;
    int16_t upper = 0;
    int16_t lower = 0;

    CTKCubeDouble() = default;
    CTKCubeDouble(const CTKRectangleDouble& r, short upper, short lower) : rect(r), upper(upper), lower(lower) {}
    CTKCubeDouble(const CTKPointDouble& first, const CTKPointDouble& second, short upper, short lower);
    CTKCubeDouble(const CTKCube256& c);
    CTKCubeDouble(const CTKCube10& c);
    CTKCubeDouble& operator=(const CTKRectangleDouble& r);
    CTKCubeDouble& operator=(const CTKCube256& c);
    CTKCubeDouble& operator=(const CTKCube10& c);

    bool operator==(const CTKCubeDouble& o) const { return rect == o.rect && upper == o.upper && lower == o.lower; }
    bool operator!=(const CTKCubeDouble& o) const { return !(*this == o); }
    bool IsEmpty() const { return upper == 0 && lower == 0 && rect.IsEmpty(); }
    // The z of the rectangle corners is not looked at, so this can be true while they hold
    // heights.
    bool IsZero() const { return upper == 0 && lower == 0 && rect.IsZero(); }
    // Ignores p.z: a point far above `upper` is still inside when its x and y are.
    bool PtInCube(const CTKPointDouble& p) const { return rect.PtInRect(p); }
    bool RectInCube(const CTKRectangleDouble& r) const { return rect.RectInRect(r); }
    bool CubeInCube(const CTKCubeDouble& o) const {
        return upper >= o.upper && lower <= o.lower && rect.RectInRect(o.rect);
    }
    void Zero() { *this = CTKCubeDouble(); }
    void Spread(const CTKPointDouble& p) { rect.Spread(p); }
    // Neither the height range nor the corner heights change, even when `r` has heights of its
    // own.
    void Spread(const CTKRectangleDouble& r) { rect.Spread(r); }
};
