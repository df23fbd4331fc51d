#pragma once
// The request both internet-source test programs send: one unit at level 9 around Tokyo Station.
#include "geostore/coord_unit.h"
#include "geostore/scale_level.h"

#include <cstdint>

namespace inet_testing {

inline constexpr const char* kReferer = "http://torvek.test/map/index.html";
inline constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// 139 degrees 45 minutes 30 seconds east, 35 degrees 40 minutes 30 seconds north: the centre of
// its unit at level 9 (about 42 by 26 seconds) stays in the same minutes.
inline constexpr int32_t kTokyoX = 139 * kDegree + 45 * kDegree / 60 + 30 * kDegree / 3600;
inline constexpr int32_t kTokyoY = 35 * kDegree + 40 * kDegree / 60 + 30 * kDegree / 3600;
inline constexpr int32_t kLevel9Scale = geostore::kDefaultRealScale;

}  // namespace inet_testing
