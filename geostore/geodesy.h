#pragma once
// Area of a polygon of map positions, measured on a transverse Mercator projection of the
// Bessel ellipsoid (zone of 6 degrees chosen by the first point).
#include "geocore_export.h"
#include "geostore/geometry/tk_point.h"

// Square metres of the polygon through the points, closed through the first point; 0 for
// fewer than three points.
GEOCORE_EXPORT double tkuGetAreaSize(int count, const CTKPoint256* points);

#include <cstdint>

namespace geodesy {

// Metres between two positions in 1/256 arc-seconds by Hubeny's formula on the Bessel ellipsoid,
// with the rounded constants the suite's distances (guidance, the route column, nearby facilities)
// were tuned to: e² 0.006674, a(1 - e²) 6,334,834 m, a 6,377,397 m.
GEOCORE_EXPORT double hubenyMetres(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2);

}  // namespace geodesy
