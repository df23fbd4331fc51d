#pragma once
// Area of a polygon of map positions, measured on a transverse Mercator projection of the
// Bessel ellipsoid (zone of 6 degrees chosen by the first point).
#include "geocore_export.h"
#include "geostore/tk_point.h"

// Square metres of the polygon through the points, closed through the first point; 0 for
// fewer than three points.
GEOCORE_EXPORT double tkuGetAreaSize(int count, const CTKPoint256* points);
