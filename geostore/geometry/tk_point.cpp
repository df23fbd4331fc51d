/*
 * Converts Tokyo-datum positions between integer arc-second units, floating arc-seconds, radians
 * and geocentric metres, and measures or moves them on the Bessel ellipsoid. The radian form is
 * the hub: tangentDistance and moveByMetres work on it, and CTKPoint256 and CTKPoint10 reach it,
 * and come back from it, through CTKPointDouble. The integer types wrap at 32 bits and have no
 * height, while CTKPointDouble and CTKPointRadian carry one. TKAbsPoint and TKRelPoint stand
 * apart, with plane formulas of their own and planeAngle shared between them.
 */
#include "geostore/geometry/tk_point.h"

#include "geostore/coord_unit.h"
#include "geostore/tk_numeric.h"

#include <cmath>

using geostore::kPi;
using geostore::kTwoPi;

namespace {

// Bessel 1841 as the coordinate types use it (the area projection keeps its own set).
constexpr double kSemiMajor = 6377397.155;
constexpr double kFlattening = 0.0033427731799399794;
// First eccentricity squared, e2 = 2f - f * f, about 0.006674 for this flattening of about
// 1/299.15.
const double kEccentricity2 = 2.0 * kFlattening - kFlattening * kFlattening;

// Exactly 1/256, which a double holds without error, so a CTKPoint256 survives the trip to
// CTKPointDouble and back unchanged.
constexpr double kSecondsPer256 = 0.00390625;
// 1/648000; multiplied after pi, so arc-seconds become radians.
constexpr double kRadianPerSecondOverPi = 1.54320987654321e-6;

using geostore::truncateToInt32;

// Multiplies before dividing to keep the fraction: 7 tenths give 1792 / 10 = 179. The product
// wraps once v passes 8,388,607 tenths, about 233 degrees, so real longitudes fit. Both directions
// truncate, so a round trip can lose a unit: 179 goes back as 1790 / 256 = 6.
int32_t tenthsTo256(int32_t v) { return geostore::wrapMul(v, 256) / 10; }
int32_t to10From256(int32_t v) { return geostore::wrapMul(v, 10) / 256; }

// Takes the geocentric chord between the points and keeps its north and east parts in the local
// frame at `to`. The part along the vertical at `to` is dropped, so two points that differ only in
// height are at distance 0. Because the frame belongs to `to`, swapping the arguments can change
// the result slightly.
double tangentDistance(const CTKPointRadian& from, const CTKPointRadian& to) {
    const CTKPointWorld d = CTKPointWorld(to) - CTKPointWorld(from);
    const double lambda = to.x;
    const double phi = to.y;
    const double north =
        -std::sin(phi) * std::cos(lambda) * d.x - std::sin(phi) * std::sin(lambda) * d.y + std::cos(phi) * d.z;
    const double east = -std::sin(lambda) * d.x + std::cos(lambda) * d.y;
    return std::sqrt(north * north + east * east);
}

// Latitude is moved first, with the meridian radius of curvature at the starting latitude. The
// eastward step then uses the radius and the parallel at the new latitude, so the order matters.
// From the equator, 1000 m north is 1000 / 6334832, about 0.000158 radian or 32.6 arc-seconds. The
// radii ignore the point's height.
CTKPointRadian moveByMetres(const CTKPointRadian& p, double east, double north, double up) {
    const double sinPhi = std::sin(p.y);
    const double meridian = kSemiMajor * (1.0 - kEccentricity2) / std::pow(1.0 - kEccentricity2 * sinPhi * sinPhi, 1.5);
    const double dPhi = north / meridian;
    const double phi2 = p.y + dPhi;
    const double sinPhi2 = std::sin(phi2);
    const double normal = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinPhi2 * sinPhi2);
    const double dLambda = east / (normal * std::cos(phi2));
    return CTKPointRadian(p.y + dPhi, p.x + dLambda, p.z + up);
}

// Each segment is measured in the frame of its later point. The loop starts at 1, so a count of 0
// or 1, or a negative one, gives 0.
template <class T>
double polylineLength(const T* points, int count) {
    double sum = 0.0;
    if (points == nullptr) return sum;
    for (int i = 1; i < count; ++i) sum += points[i - 1].GetDistance(points[i]);
    return sum;
}

// The offset is a reference read again for every point, so it must not refer to an element of the
// array being moved.
template <class T>
void offsetAll(const T& offset, T* points, int count) {
    if (points == nullptr) return;
    for (int i = 0; i < count; ++i) points[i] += offset;
}

}  // namespace

// ---- CTKPoint256 ----------------------------------------------------------------------------

CTKPoint256::CTKPoint256(const CTKPoint10& p) : x(tenthsTo256(p.x)), y(tenthsTo256(p.y)) {}
// The height is lost here, and the fraction is cut toward zero: 1.999 seconds is 511.744 units and
// becomes 511.
CTKPoint256::CTKPoint256(const CTKPointDouble& p) : x(truncateToInt32(p.x * 256.0)), y(truncateToInt32(p.y * 256.0)) {}
CTKPoint256& CTKPoint256::operator=(const CTKPoint10& p) { return *this = CTKPoint256(p); }
CTKPoint256& CTKPoint256::operator=(const CTKPointDouble& p) { return *this = CTKPoint256(p); }

CTKPoint256 CTKPoint256::operator+(const CTKPoint256& o) const { return CTKPoint256(*this) += o; }
CTKPoint256 CTKPoint256::operator-(const CTKPoint256& o) const { return CTKPoint256(*this) -= o; }
// wrapAdd gives a defined result where plain signed addition would overflow: 2147483647 + 1
// becomes -2147483648.
CTKPoint256& CTKPoint256::operator+=(const CTKPoint256& o) {
    x = geostore::wrapAdd(x, o.x);
    y = geostore::wrapAdd(y, o.y);
    return *this;
}
CTKPoint256& CTKPoint256::operator-=(const CTKPoint256& o) {
    x = geostore::wrapSub(x, o.x);
    y = geostore::wrapSub(y, o.y);
    return *this;
}

double CTKPoint256::GetDistance(const CTKPoint256& o) const {
    return tangentDistance(CTKPointRadian(CTKPointDouble(*this)), CTKPointRadian(CTKPointDouble(o)));
}
double CTKPoint256::GetDistance(const CTKPoint256* points, int count) { return polylineLength(points, count); }
void CTKPoint256::OffsetPoints(const CTKPoint256& offset, CTKPoint256* points, int count) {
    offsetAll(offset, points, count);
}
// The up argument has no effect on the result, since the conversion back to integers drops the
// height. That conversion also truncates, so the point can lie up to one unit nearer zero than the
// exact position.
CTKPoint256 CTKPoint256::GetPoint(double east, double north, double up) const {
    return CTKPoint256(CTKPointDouble(moveByMetres(CTKPointRadian(CTKPointDouble(*this)), east, north, up)));
}

// ---- CTKPoint10 -----------------------------------------------------------------------------

CTKPoint10::CTKPoint10(const CTKPoint256& p) : x(to10From256(p.x)), y(to10From256(p.y)) {}
CTKPoint10::CTKPoint10(const CTKPointDouble& p) : x(truncateToInt32(p.x * 10.0)), y(truncateToInt32(p.y * 10.0)) {}
CTKPoint10& CTKPoint10::operator=(const CTKPoint256& p) { return *this = CTKPoint10(p); }
CTKPoint10& CTKPoint10::operator=(const CTKPointDouble& p) { return *this = CTKPoint10(p); }

CTKPoint10 CTKPoint10::operator+(const CTKPoint10& o) const { return CTKPoint10(*this) += o; }
CTKPoint10 CTKPoint10::operator-(const CTKPoint10& o) const { return CTKPoint10(*this) -= o; }
CTKPoint10& CTKPoint10::operator+=(const CTKPoint10& o) {
    x = geostore::wrapAdd(x, o.x);
    y = geostore::wrapAdd(y, o.y);
    return *this;
}
CTKPoint10& CTKPoint10::operator-=(const CTKPoint10& o) {
    x = geostore::wrapSub(x, o.x);
    y = geostore::wrapSub(y, o.y);
    return *this;
}

double CTKPoint10::GetDistance(const CTKPoint10& o) const {
    return tangentDistance(CTKPointRadian(CTKPointDouble(*this)), CTKPointRadian(CTKPointDouble(o)));
}
double CTKPoint10::GetDistance(const CTKPoint10* points, int count) { return polylineLength(points, count); }
void CTKPoint10::OffsetPoints(const CTKPoint10& offset, CTKPoint10* points, int count) {
    offsetAll(offset, points, count);
}
CTKPoint10 CTKPoint10::GetPoint(double east, double north, double up) const {
    return CTKPoint10(CTKPointDouble(moveByMetres(CTKPointRadian(CTKPointDouble(*this)), east, north, up)));
}

// ---- CTKPointDouble -------------------------------------------------------------------------

CTKPointDouble::CTKPointDouble(const CTKPoint256& p) : x(p.x * kSecondsPer256), y(p.y * kSecondsPer256), z(0.0) {}
CTKPointDouble::CTKPointDouble(const CTKPoint10& p) : x(p.x * 0.1), y(p.y * 0.1), z(0.0) {}
// Divides by the same kPi that the opposite conversion multiplies by, so the shortened value
// cancels over a round trip. A fuller pi on one side only would shift 180 degrees (648,000
// seconds) by about 0.011 second.
CTKPointDouble::CTKPointDouble(const CTKPointRadian& p) : x(p.x * 648000.0 / kPi), y(p.y * 648000.0 / kPi), z(p.z) {}
CTKPointDouble& CTKPointDouble::operator=(const CTKPoint256& p) { return *this = CTKPointDouble(p); }
CTKPointDouble& CTKPointDouble::operator=(const CTKPoint10& p) { return *this = CTKPointDouble(p); }
CTKPointDouble& CTKPointDouble::operator=(const CTKPointRadian& p) { return *this = CTKPointDouble(p); }

CTKPointDouble CTKPointDouble::operator+(const CTKPointDouble& o) const { return CTKPointDouble(*this) += o; }
CTKPointDouble CTKPointDouble::operator-(const CTKPointDouble& o) const { return CTKPointDouble(*this) -= o; }
CTKPointDouble& CTKPointDouble::operator+=(const CTKPointDouble& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}
CTKPointDouble& CTKPointDouble::operator-=(const CTKPointDouble& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
}

double CTKPointDouble::GetDistance(const CTKPointDouble& o) const {
    return tangentDistance(CTKPointRadian(*this), CTKPointRadian(o));
}
double CTKPointDouble::GetDistance(const CTKPointDouble* points, int count) { return polylineLength(points, count); }
void CTKPointDouble::OffsetPoints(const CTKPointDouble& offset, CTKPointDouble* points, int count) {
    offsetAll(offset, points, count);
}
CTKPointDouble CTKPointDouble::GetPoint(double east, double north, double up) const {
    return CTKPointDouble(moveByMetres(CTKPointRadian(*this), east, north, up));
}

// ---- CTKPointRadian -------------------------------------------------------------------------

CTKPointRadian::CTKPointRadian(const CTKPointDouble& p)
    : x(p.x * kPi * kRadianPerSecondOverPi), y(p.y * kPi * kRadianPerSecondOverPi), z(p.z) {}

CTKPointRadian::CTKPointRadian(const CTKPointWorld& p) {
    // Closed form, no iteration. The longitude takes its quadrant from the signs of X and Y:
    // the plain arctan(Y / X) would put every longitude east of 90 degrees (all of Japan)
    // into the wrong half.
    const double lambda = std::atan2(p.y, p.x);
    // Distance from the earth's axis. It is zero on the axis, where z / rho can't be formed; the
    // latitude is then a quarter turn with the sign of z, and the centre itself counts as north.
    const double rho = std::hypot(p.x, p.y);
    // Dividing by 1 - e2 inverts the slope z / rho that CTKPointWorld produces at height 0, so the
    // latitude is exact on the ellipsoid and approximate off it: at 45 degrees and 1000 m up it
    // differs by about 0.1 arc-second.
    const double phi =
        rho > 0.0 ? std::atan(p.z / rho / (1.0 - kEccentricity2)) : (p.z >= 0.0 ? kPi / 2.0 : -kPi / 2.0);
    const double sinPhi = std::sin(phi);
    const double normalTerm = std::sqrt(1.0 - kEccentricity2 * sinPhi * sinPhi);
    double height;
    // The height comes from solving z = sinPhi * (normal * (1 - e2) + height). Near the equator
    // sinPhi goes to zero and that division breaks down, so the other branch uses rho, where the
    // cosine is practically 1: rho = 6377497.155 gives 100 m.
    if (std::fabs(sinPhi) > 1e-9) {
        height = p.z / sinPhi - kSemiMajor * (1.0 - kEccentricity2) / normalTerm;
    } else {
        height = rho - kSemiMajor / normalTerm;
    }
    x = lambda;
    y = phi;
    z = height;
}

CTKPointRadian& CTKPointRadian::operator=(const CTKPointDouble& p) { return *this = CTKPointRadian(p); }
CTKPointRadian& CTKPointRadian::operator=(const CTKPointWorld& p) { return *this = CTKPointRadian(p); }

CTKPointRadian CTKPointRadian::operator+(const CTKPointRadian& o) const { return CTKPointRadian(*this) += o; }
CTKPointRadian CTKPointRadian::operator-(const CTKPointRadian& o) const { return CTKPointRadian(*this) -= o; }
CTKPointRadian& CTKPointRadian::operator+=(const CTKPointRadian& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}
CTKPointRadian& CTKPointRadian::operator-=(const CTKPointRadian& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
}

double CTKPointRadian::GetDistance(const CTKPointRadian& o) const { return tangentDistance(*this, o); }
double CTKPointRadian::GetDistance(const CTKPointRadian* points, int count) { return polylineLength(points, count); }
void CTKPointRadian::OffsetPoints(const CTKPointRadian& offset, CTKPointRadian* points, int count) {
    offsetAll(offset, points, count);
}
// No conversion is involved, so the height change survives in z.
CTKPointRadian CTKPointRadian::GetPoint(double east, double north, double up) const {
    return moveByMetres(*this, east, north, up);
}

// ---- CTKPointWorld --------------------------------------------------------------------------

CTKPointWorld::CTKPointWorld(const CTKPointRadian& p) {
    const double sinPhi = std::sin(p.y);
    // Radius of curvature in the prime vertical, the distance along the ellipsoid normal to the
    // axis. The z component scales it by 1 - e2 because of the flattening; at a pole with height 0
    // this gives about 6356079 m instead of 6377397 m.
    const double normal = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinPhi * sinPhi);
    x = std::cos(p.x) * std::cos(p.y) * (normal + p.z);
    y = std::sin(p.x) * std::cos(p.y) * (normal + p.z);
    z = sinPhi * (normal * (1.0 - kEccentricity2) + p.z);
}
CTKPointWorld& CTKPointWorld::operator=(const CTKPointRadian& p) { return *this = CTKPointWorld(p); }

CTKPointWorld CTKPointWorld::operator+(const CTKPointWorld& o) const { return CTKPointWorld(*this) += o; }
CTKPointWorld CTKPointWorld::operator-(const CTKPointWorld& o) const { return CTKPointWorld(*this) -= o; }
CTKPointWorld& CTKPointWorld::operator+=(const CTKPointWorld& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
}
CTKPointWorld& CTKPointWorld::operator-=(const CTKPointWorld& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
}

// ---- TKAbsPoint / TKRelPoint ----------------------------------------------------------------

namespace {

// acos covers only the upper half turn, so a negative dy is mirrored into the lower one: (0, -5)
// gives kTwoPi - pi / 2, about 4.712. The zero-length test must come before the division, which
// would otherwise be 0 / 0.
double planeAngle(double dx, double dy) {
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return 0.0;
    const double angle = std::acos(dx / length);
    return dy < 0.0 ? kTwoPi - angle : angle;
}

}  // namespace

double TKAbsPoint::opGetDistance(TKAbsPoint o) const {
    const double lat1 = y * geostore::kDegreesPerUnit;
    const double lat2 = o.y * geostore::kDegreesPerUnit;
    const double lon1 = x * geostore::kDegreesPerUnit;
    const double lon2 = o.x * geostore::kDegreesPerUnit;
    // Mean latitude in radians; the 360 combines the halving with the degree conversion, so 35 and
    // 36 degrees give 35.5 degrees, about 0.6196. Using the mean makes the distance the same in
    // both directions.
    const double phiM = (lat1 + lat2) * kPi / 360.0;
    const double sinPhiM = std::sin(phiM);
    const double w = 1.0 - 0.006674 * sinPhiM * sinPhiM;
    // 6334834 is 6377397 * (1 - 0.006674), rounded. These rounded constants are separate from
    // kSemiMajor and kEccentricity2, so results need not match CTKPoint256::GetDistance exactly.
    const double north = (6334834.0 / std::sqrt(w * w * w)) * (lat2 - lat1) * kPi / 180.0;
    const double east = (6377397.0 / std::sqrt(w)) * std::cos(phiM) * (lon2 - lon1) * kPi / 180.0;
    return std::sqrt(north * north + east * east);
}

double TKAbsPoint::opGetAngle(TKAbsPoint o) const {
    // Widening to double before subtracting keeps a difference of two 32-bit values from
    // overflowing. The angle is taken on raw coordinate units, without shrinking longitude by the
    // cosine of the latitude, so away from the equator it is not a ground bearing.
    return planeAngle(static_cast<double>(o.x) - x, static_cast<double>(o.y) - y);
}

// No ground scale is applied: offsets of 3 and 4 units give 5.
double TKRelPoint::opGetDistance(TKRelPoint o) const {
    const double dx = static_cast<double>(o.x) - x;
    const double dy = static_cast<double>(o.y) - y;
    return std::sqrt(dx * dx + dy * dy);
}

double TKRelPoint::opGetAngle(TKRelPoint o) const {
    return planeAngle(static_cast<double>(o.x) - x, static_cast<double>(o.y) - y);
}
