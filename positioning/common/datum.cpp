/*
 * Shifts WGS-84 positions to the Tokyo datum in three steps: to geocentric metres on the first
 * ellipsoid, a fixed translation, and back to angles on the Bessel one. ConvertWgs84ToTokyo chains
 * them and converts units at both ends.
 */
#include "positioning/common/datum.h"

#include <cmath>
#include <cstdint>

namespace positioning {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Shape {
    double a;  // semi-major axis, metres
    double f;  // flattening
};

Shape shapeOf(Ellipsoid type) {
    return type == Ellipsoid::Wgs84 ? Shape{6378137.0, 0.0033528106647478} : Shape{6377397.155, 0.00334277318};
}

}  // namespace

// The factor is 1 / 165888000, the number of 1/256 arc-seconds in 180 degrees (180 * 3600 * 256),
// so 165888000 units give pi.
double UnitsToRadians(int32_t units) { return units * kPi * 6.028163580246913e-9; }

int32_t RadiansToUnits(double radians) {
    double units = radians * 165888000.0 * 0.3183098861837907;
    // A pole gives no longitude (0/0); keep the conversion defined rather than cast a NaN.
    if (!std::isfinite(units)) return 0;
    // Out-of-range values are clamped, since casting them would be undefined; the final cast drops
    // the fraction toward zero.
    if (units >= 2147483647.0) return INT32_MAX;
    if (units <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(units);
}

void GeodeticToGeocentric(double latitude, double longitude, double height, double& x, double& y, double& z,
                          Ellipsoid type) {
    const Shape s = shapeOf(type);
    const double e2 = s.f * (2 - s.f);
    const double sinPhi = std::sin(latitude);
    // n is the radius of curvature in the prime vertical, which grows from the equator to the
    // poles.
    const double n = s.a / std::sqrt(1 - e2 * sinPhi * sinPhi);
    x = (n + height) * std::cos(latitude) * std::cos(longitude);
    y = (n + height) * std::cos(latitude) * std::sin(longitude);
    z = ((1 - e2) * n + height) * sinPhi;
}

void ShiftWgs84ToTokyo(double& x, double& y, double& z) {
    x += 146.43;
    y -= 507.89;
    z -= 681.46;
}

void GeocentricToGeodetic(double x, double y, double z, double& latitude, double& longitude, Ellipsoid type) {
    const Shape s = shapeOf(type);
    const double e2 = s.f * (2 - s.f);
    const double b = (1 - s.f) * s.a;
    const double ep2 = (s.a * s.a - b * b) / (b * b);
    const double p = std::sqrt(x * x + y * y);
    // Bowring's closed formula: the auxiliary angle theta gives the latitude directly, without
    // iteration.
    const double theta = std::atan((s.a * z) / (p * b));
    const double sinT = std::sin(theta), cosT = std::cos(theta);
    latitude = std::atan((z + ep2 * b * sinT * sinT * sinT) / (p - e2 * s.a * cosT * cosT * cosT));
    // atan yields -90 to 90 degrees, and adding pi suits points with negative x. At 139 degrees
    // east y / x gives -41, and 180 more restores 139.
    longitude = std::atan(y / x) + kPi;
}

void ConvertWgs84ToTokyo(int32_t longitude, int32_t latitude, int32_t& tokyoLongitude, int32_t& tokyoLatitude) {
    double x = 0, y = 0, z = 0;
    GeodeticToGeocentric(UnitsToRadians(latitude), UnitsToRadians(longitude), 0.0, x, y, z, Ellipsoid::Wgs84);
    ShiftWgs84ToTokyo(x, y, z);
    double phi = 0, lambda = 0;
    GeocentricToGeodetic(x, y, z, phi, lambda, Ellipsoid::Bessel);
    tokyoLongitude = RadiansToUnits(lambda);
    tokyoLatitude = RadiansToUnits(phi);
}

}  // namespace positioning
