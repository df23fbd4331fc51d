/*
 * Builds, converts, grows, moves and measures rectangles, and carries the same conversions over to
 * cubes. The shared arithmetic sits in four templates that need only `nw` and `se` corners, so the
 * rectangle kinds mostly forward to them with their own point type. Turning one kind into another
 * converts both corners first and then sorts them again into west/east and north/south. Cubes
 * build on those rectangle conversions and carry their two heights along unchanged.
 */
#include "geostore/geometry/tk_rectangle.h"

#include "geostore/geodesy.h"
#include "geostore/geometry/crop_points.h"
#include "geostore/tk_numeric.h"

#include <algorithm>

namespace {

// Sorts two opposite corners given in either order: a = (30, 10) and b = (10, 40) become nw = (10,
// 40) and se = (30, 10). Only x and y are written, so a kind with heights has to set them itself.
// `a` and `b` must not be corners of `r`, because nw.x is overwritten before se.x is worked out
// from the same inputs.
template <class Rect, class Point>
void normalise(Rect& r, const Point& a, const Point& b) {
    r.nw.x = std::min(a.x, b.x);
    r.se.x = std::max(a.x, b.x);
    r.nw.y = std::max(a.y, b.y);
    r.se.y = std::min(a.y, b.y);
}

// Edge by edge; 0 is an edge that has not been set yet and takes any value.
template <class Rect, class Value>
void spreadEdges(Rect& r, Value west, Value north, Value east, Value south) {
    // Each edge is tested by itself, so one point fills a zeroed rectangle: (50, 20) sets all four
    // edges, and a following (70, 10) moves only east to 70 and south to 10. The edges arrive by
    // value, so changing `r` cannot alter them midway.
    if (r.nw.x == 0 || west < r.nw.x) r.nw.x = west;
    if (r.se.x == 0 || east > r.se.x) r.se.x = east;
    if (r.nw.y == 0 || north > r.nw.y) r.nw.y = north;
    if (r.se.y == 0 || south < r.se.y) r.se.y = south;
}

template <class Rect, class Point>
double offsetInteger(Rect& r, int32_t dx, int32_t dy) {
    // Copied before the move, because the distance is taken between the old and the new nw corner;
    // se gets the same delta but is not measured.
    const Point before = r.nw;
    const Point delta(dx, dy);
    r.nw += delta;
    r.se += delta;
    return before.GetDistance(r.nw);
}

template <class Point, class Rect>
Point centreInteger(const Rect& r) {
    // Unsigned arithmetic keeps extents beyond the int32_t range correct: west -2000000000 and
    // east 2000000000 give a width of 4000000000, half of it 2000000000, and a centre of 0. Odd
    // extents round towards nw: 10 to 15 gives x = 12, and north 15 to south 10 gives y = 13. The
    // rectangle must be normalised, or the differences wrap.
    const uint32_t halfWidth = (static_cast<uint32_t>(r.se.x) - static_cast<uint32_t>(r.nw.x)) / 2;
    const uint32_t halfHeight = (static_cast<uint32_t>(r.nw.y) - static_cast<uint32_t>(r.se.y)) / 2;
    return Point(static_cast<int32_t>(static_cast<uint32_t>(r.nw.x) + halfWidth),
                 static_cast<int32_t>(static_cast<uint32_t>(r.nw.y) - halfHeight));
}

}  // namespace

// ---- CTKRectangle256 ------------------------------------------------------------------------

CTKRectangle256::CTKRectangle256(const CTKPoint256& a, const CTKPoint256& b) { normalise(*this, a, b); }
CTKRectangle256::CTKRectangle256(const CTKRectangle10& r) { normalise(*this, CTKPoint256(r.nw), CTKPoint256(r.se)); }
CTKRectangle256::CTKRectangle256(const CTKRectangleDouble& r) {
    normalise(*this, CTKPoint256(r.nw), CTKPoint256(r.se));
}
// The converting constructor makes a temporary of this type, so the inner assignment is the
// ordinary one and this operator does not call itself.
CTKRectangle256& CTKRectangle256::operator=(const CTKRectangle10& r) { return *this = CTKRectangle256(r); }
CTKRectangle256& CTKRectangle256::operator=(const CTKRectangleDouble& r) { return *this = CTKRectangle256(r); }

void CTKRectangle256::Spread(const CTKPoint256& p) { spreadEdges(*this, p.x, p.y, p.x, p.y); }
void CTKRectangle256::Spread(const CTKRectangle256& r) { spreadEdges(*this, r.nw.x, r.nw.y, r.se.x, r.se.y); }
double CTKRectangle256::Offset(int32_t dx, int32_t dy) {
    return offsetInteger<CTKRectangle256, CTKPoint256>(*this, dx, dy);
}
void CTKRectangle256::OffsetRects(int32_t dx, int32_t dy, CTKRectangle256* rects, int count) {
    // A null array or a count of 0 or less moves nothing. The distances answered by Offset are
    // dropped.
    for (int i = 0; rects != nullptr && i < count; ++i) rects[i].Offset(dx, dy);
}
CTKPoint256 CTKRectangle256::GetCenterPoint() const { return centreInteger<CTKPoint256>(*this); }

CTKRectangle256& CTKRectangle256::operator|=(const CTKRectangle256& o) {
    // Here 0 is an ordinary coordinate, unlike in Spread: joining west 100 with a zeroed rectangle
    // gives west 0.
    nw.x = std::min(nw.x, o.nw.x);
    nw.y = std::max(nw.y, o.nw.y);
    se.x = std::max(se.x, o.se.x);
    se.y = std::min(se.y, o.se.y);
    return *this;
}
CTKRectangle256 CTKRectangle256::operator|(const CTKRectangle256& o) const { return CTKRectangle256(*this) |= o; }

CTKRectangle256& CTKRectangle256::operator&=(const CTKRectangle256& o) {
    nw.x = std::max(nw.x, o.nw.x);
    nw.y = std::min(nw.y, o.nw.y);
    se.x = std::min(se.x, o.se.x);
    se.y = std::max(se.y, o.se.y);
    // The comparison is strict, so rectangles that only touch keep a flat result: east 20 against
    // west 20 leaves west = east = 20. Separate ones lose all four edges, even if they overlap
    // along one axis.
    if (nw.x > se.x || se.y > nw.y) Zero();
    return *this;
}
CTKRectangle256 CTKRectangle256::operator&(const CTKRectangle256& o) const { return CTKRectangle256(*this) &= o; }

double CTKRectangle256::GetSurface() const {
    // The corners run round the outline (north-west, north-east, south-east, south-west), so
    // neighbours in the array share an edge.
    CTKPoint256 corners[4] = {nw, CTKPoint256(se.x, nw.y), se, CTKPoint256(nw.x, se.y)};
    return tkuGetAreaSize(4, corners);
}

// ---- CTKRectangle10 -------------------------------------------------------------------------

CTKRectangle10::CTKRectangle10(const CTKPoint10& a, const CTKPoint10& b) { normalise(*this, a, b); }
CTKRectangle10::CTKRectangle10(const CTKRectangle256& r) { normalise(*this, CTKPoint10(r.nw), CTKPoint10(r.se)); }
CTKRectangle10::CTKRectangle10(const CTKRectangleDouble& r) { normalise(*this, CTKPoint10(r.nw), CTKPoint10(r.se)); }
CTKRectangle10& CTKRectangle10::operator=(const CTKRectangle256& r) { return *this = CTKRectangle10(r); }
CTKRectangle10& CTKRectangle10::operator=(const CTKRectangleDouble& r) { return *this = CTKRectangle10(r); }

void CTKRectangle10::Spread(const CTKPoint10& p) { spreadEdges(*this, p.x, p.y, p.x, p.y); }
void CTKRectangle10::Spread(const CTKRectangle10& r) { spreadEdges(*this, r.nw.x, r.nw.y, r.se.x, r.se.y); }
double CTKRectangle10::Offset(int32_t dx, int32_t dy) {
    return offsetInteger<CTKRectangle10, CTKPoint10>(*this, dx, dy);
}
void CTKRectangle10::OffsetRects(int32_t dx, int32_t dy, CTKRectangle10* rects, int count) {
    for (int i = 0; rects != nullptr && i < count; ++i) rects[i].Offset(dx, dy);
}
CTKPoint10 CTKRectangle10::GetCenterPoint() const { return centreInteger<CTKPoint10>(*this); }

// ---- CTKRectangleDouble ---------------------------------------------------------------------

CTKRectangleDouble::CTKRectangleDouble(const CTKPointDouble& a, const CTKPointDouble& b) {
    normalise(*this, a, b);
    // Heights follow the argument order, not the sorted corners: a with x 30, z 5 and b with x 10,
    // z 8 give an nw with x 10 but z 5.
    nw.z = a.z;
    se.z = b.z;
}
CTKRectangleDouble::CTKRectangleDouble(const CTKRectangle256& r)
    : CTKRectangleDouble(CTKPointDouble(r.nw), CTKPointDouble(r.se)) {}
CTKRectangleDouble::CTKRectangleDouble(const CTKRectangle10& r)
    : CTKRectangleDouble(CTKPointDouble(r.nw), CTKPointDouble(r.se)) {}
CTKRectangleDouble& CTKRectangleDouble::operator=(const CTKRectangle256& r) { return *this = CTKRectangleDouble(r); }
CTKRectangleDouble& CTKRectangleDouble::operator=(const CTKRectangle10& r) { return *this = CTKRectangleDouble(r); }

// Corner heights stay as they are; only the four horizontal edges can grow.
void CTKRectangleDouble::Spread(const CTKPointDouble& p) { spreadEdges(*this, p.x, p.y, p.x, p.y); }
void CTKRectangleDouble::Spread(const CTKRectangleDouble& r) { spreadEdges(*this, r.nw.x, r.nw.y, r.se.x, r.se.y); }

double CTKRectangleDouble::Offset(double dLatitude, double dLongitude, double dHeight) {
    const CTKPointDouble before = nw;
    // Latitude comes before longitude here, so y before x, the reverse of the integer points.
    const CTKPointDouble delta(dLatitude, dLongitude, dHeight);
    nw += delta;
    se += delta;
    return before.GetDistance(nw);
}
void CTKRectangleDouble::OffsetRects(double dLatitude, double dLongitude, double dHeight, CTKRectangleDouble* rects,
                                     int count) {
    for (int i = 0; rects != nullptr && i < count; ++i) rects[i].Offset(dLatitude, dLongitude, dHeight);
}
CTKPointDouble CTKRectangleDouble::GetCenterPoint() const {
    // Steps half the extent from the nw corner: north 40 and south 10 give 40 - 15 = 25.
    return CTKPointDouble(nw.y - (nw.y - se.y) * 0.5, nw.x + (se.x - nw.x) * 0.5, nw.z);
}

// ---- CTKEllipse256 --------------------------------------------------------------------------

double CTKEllipse256::GetSurface() const { return rect.GetSurface() * geostore::kPi * 0.25; }

// ---- Cubes ----------------------------------------------------------------------------------

CTKCube256::CTKCube256(const CTKPoint256& first, const CTKPoint256& second, short upper, short lower)
    : upper(upper), lower(lower) {
    // Assigning the corners one by one bypasses the sorting constructor of the rectangle.
    rect.nw = first;
    rect.se = second;
}
// The rectangle conversion normalises, so a cube with unsorted corners comes out sorted, while a
// plain copy keeps them as they are.
CTKCube256::CTKCube256(const CTKCube10& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCube256::CTKCube256(const CTKCubeDouble& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCube256& CTKCube256::operator=(const CTKRectangle256& r) { return *this = CTKCube256(r, 0, 0); }
CTKCube256& CTKCube256::operator=(const CTKCube10& c) { return *this = CTKCube256(c); }
CTKCube256& CTKCube256::operator=(const CTKCubeDouble& c) { return *this = CTKCube256(c); }

CTKCube10::CTKCube10(const CTKPoint10& first, const CTKPoint10& second, short upper, short lower)
    : upper(upper), lower(lower) {
    rect.nw = first;
    rect.se = second;
}
CTKCube10::CTKCube10(const CTKCube256& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCube10::CTKCube10(const CTKCubeDouble& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCube10& CTKCube10::operator=(const CTKRectangle10& r) { return *this = CTKCube10(r, 0, 0); }
CTKCube10& CTKCube10::operator=(const CTKCube256& c) { return *this = CTKCube10(c); }
CTKCube10& CTKCube10::operator=(const CTKCubeDouble& c) { return *this = CTKCube10(c); }

CTKCubeDouble::CTKCubeDouble(const CTKPointDouble& first, const CTKPointDouble& second, short upper, short lower)
    : upper(upper), lower(lower) {
    // Whole points are assigned, so each corner brings its own z, independent of `upper` and
    // `lower`.
    rect.nw = first;
    rect.se = second;
}
CTKCubeDouble::CTKCubeDouble(const CTKCube256& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCubeDouble::CTKCubeDouble(const CTKCube10& c) : rect(c.rect), upper(c.upper), lower(c.lower) {}
CTKCubeDouble& CTKCubeDouble::operator=(const CTKRectangleDouble& r) { return *this = CTKCubeDouble(r, 0, 0); }
CTKCubeDouble& CTKCubeDouble::operator=(const CTKCube256& c) { return *this = CTKCubeDouble(c); }
CTKCubeDouble& CTKCubeDouble::operator=(const CTKCube10& c) { return *this = CTKCubeDouble(c); }

// A point run is cropped against a rectangle, so it is the rectangle's side that knows how.
CTKPoint256* CTKPoint256::CropPoints(const CTKRectangle256& rect, CTKPoint256* points, int& count) {
    // The points are already in the rectangle's unit, so the lambda hands each one back unchanged.
    return geostore::detail::cropRun(rect, points, count, [](const CTKPoint256& p) { return p; });
}
