/*
 * Measures areas and distances on the Bessel ellipsoid from positions in 1/256 arc-seconds. For an
 * area, the first point selects a 6-degree zone, each point is projected to plane metres in that
 * same zone, and the cross products of neighbouring points are summed. The distance function
 * shares none of this: it works from its own rounded constants, so the two sets must not be
 * merged.
 */
#include "geostore/geodesy.h"

#include "geostore/coord_unit.h"

#include <cmath>

namespace {

// The projection's own Bessel constants; they differ in their last digits from those of the
// point types, and area results depend on them.
constexpr double kA = 6377397.155;
constexpr double kB = 6356078.96325;
const double kE2 = 1.0 - (kB * kB) / (kA * kA);
const double kE4 = kE2 * kE2;
const double kEPrime2 = kE2 / (1.0 - kE2);
constexpr double kScaleFactor = 0.9996;

// Meridian-arc coefficients of one zone. Each area computation keeps its own zone, so
// measurements on several threads never see each other's zone.
struct Zone {
    // No real meridian has this value, so the first select always computes the coefficients.
    int centralMeridian = -1000;
    double A = 0, B = 0, C = 0, D = 0;

    void select(int meridian) {
        if (meridian == centralMeridian) return;
        centralMeridian = meridian;
        const double d = kA * (1.0 - kE2);
        A = d * (1.0 + 0.75 * kE2 + (0.703125 + 0.68359375 * kE2) * kE4);
        B = d * (0.75 * kE2 + (0.9375 + 1.025390625 * kE2) * kE4) / 2.0;
        C = d * (0.234375 + 0.41015625 * kE2) * kE4 / 4.0;
        D = d * 0.068359375 * kE2 * kE4 / 6.0;
    }
};

struct Projected {
    double northing;
    double easting;
};

// With mayChangeZone false the zone is used as it stands, so one call with true must come first;
// otherwise the arc coefficients are still zero.
Projected project(Zone& zone, const CTKPoint256& p, bool mayChangeZone) {
    const double longitude = p.x * geostore::kDegreesPerUnit;
    const double latitude = p.y * geostore::kDegreesPerUnit;
    if (mayChangeZone) {
        // The cast truncates toward zero: longitude 139.7 gives -23, and 3 + 138 = 141 is the
        // centre of the zone from 138 to 144.
        const int meridian = 3 - 6 * static_cast<int>(longitude * (-1.0 / 6.0));
        zone.select(meridian);
    }
    const double phi = latitude * geostore::kPi / 180.0;
    const double l = (longitude - zone.centralMeridian) * geostore::kPi / 180.0;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double t = std::tan(phi);
    const double eta2 = kEPrime2 * cosPhi * cosPhi;
    const double n = kA / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    // Length of the meridian arc from the equator to phi; the terms in l below add the effect of
    // lying off the central meridian.
    const double s = zone.A * phi - zone.B * std::sin(2 * phi) + zone.C * std::sin(4 * phi) - zone.D * std::sin(6 * phi);
    const double l2 = l * l;
    const double cos3 = cosPhi * cosPhi * cosPhi;
    Projected out;
    out.northing = kScaleFactor * (s + n * sinPhi * cosPhi * l2 / 2.0 +
                                   n * sinPhi * cos3 * (5.0 - t * t + 9.0 * eta2 + 4.0 * eta2 * eta2) * l2 * l2 / 24.0);
    out.easting = kScaleFactor * n * (l * cosPhi + l2 * l * cos3 * (1.0 - t * t + eta2) / 6.0);
    return out;
}

}  // namespace

double tkuGetAreaSize(int count, const CTKPoint256* points) {
    if (points == nullptr || count < 3) return 0.0;
    Zone zone;
    const Projected origin = project(zone, points[0], true);
    double sum = 0.0;
    // Coordinates are relative to the first point, which is therefore (0, 0). The edges leaving it
    // and returning to it add nothing, so no closing step is needed. North/east points (0, 0), (0,
    // 10), (10, 0) sum to -100, an area of 50.
    double prevNorth = 0.0;
    double prevEast = 0.0;
    for (int i = 1; i < count; ++i) {
        const Projected p = project(zone, points[i], false);
        const double north = p.northing - origin.northing;
        const double east = p.easting - origin.easting;
        sum += prevNorth * east - north * prevEast;
        prevNorth = north;
        prevEast = east;
    }
    // The sign depends only on the direction in which the points run.
    return std::fabs(sum / 2.0);
}

namespace geodesy {

double hubenyMetres(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2) {
    constexpr double kEccentricitySquared = 0.006674;
    constexpr double kMeridianNumerator = 6334834;  // a (1 - e²)
    constexpr double kEquatorialRadius = 6377397;
    constexpr double kRadiansPerUnit = 3.14159265358979323846 / 180 / geostore::kUnitsPerDegree;
    const double phi1 = latitude1 * kRadiansPerUnit, phi2 = latitude2 * kRadiansPerUnit;
    const double meanLatitude = (phi1 + phi2) / 2;
    const double sinMean = std::sin(meanLatitude);
    const double w2 = 1 - kEccentricitySquared * sinMean * sinMean;
    // The radii of curvature along the meridian (m) and across it (n), both taken at the mean
    // latitude.
    const double m = kMeridianNumerator / std::sqrt(w2 * w2 * w2);
    const double n = kEquatorialRadius / std::sqrt(w2);
    const double north = m * (phi2 - phi1);
    // Converted to double before subtracting, since the difference of two int32 longitudes can
    // overflow. On the equator one degree gives about 111,307 m.
    const double east = n * std::cos(meanLatitude) * (double(longitude2) - double(longitude1)) * kRadiansPerUnit;
    return std::sqrt(north * north + east * east);
}

}  // namespace geodesy
