#pragma once
// WGS-84 positions to the Tokyo datum (Bessel 1841): geodetic to geocentric, a constant
// translation, and back. Positions at the interface are in 1/256 arc-second, angles in radians,
// heights taken as 0.
#include <cstdint>

namespace positioning {

enum class Ellipsoid { Wgs84 = 1, Bessel = 2 };

double UnitsToRadians(int32_t units);
int32_t RadiansToUnits(double radians);

void GeodeticToGeocentric(double latitude, double longitude, double height, double& x, double& y, double& z,
                          Ellipsoid type);
void ShiftWgs84ToTokyo(double& x, double& y, double& z);
// The longitude comes out between 90 and 270 degrees east, the range of the suite's maps.
void GeocentricToGeodetic(double x, double y, double z, double& latitude, double& longitude, Ellipsoid type);

void ConvertWgs84ToTokyo(int32_t longitude, int32_t latitude, int32_t& tokyoLongitude, int32_t& tokyoLatitude);

}  // namespace positioning
