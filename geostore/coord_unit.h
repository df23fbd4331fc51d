#pragma once
// The suite's coordinate unit, 1/256 of an arc-second: map files, receivers, spot files and
// coordinate texts all count in it. Every degree, minute and second of a coordinate is written
// with these names rather than the bare number, so the unit has one home.
#include <cstdint>

namespace geostore {

inline constexpr int32_t kUnitsPerSecond = 256;
inline constexpr int32_t kUnitsPerMinute = 60 * kUnitsPerSecond;  // 15,360
inline constexpr int32_t kUnitsPerDegree = 60 * kUnitsPerMinute;  // 921,600
// The farthest a position reaches either way: the map shows nothing beyond, and what is stored
// beyond is a place no map, link or list can open.
inline constexpr int32_t kMaxLongitude = 180 * kUnitsPerDegree;
inline constexpr int32_t kMaxLatitude = 90 * kUnitsPerDegree;
// One unit in degrees, as the distance formulas multiply by it.
inline constexpr double kDegreesPerUnit = 1.0850694444444444e-6;

}  // namespace geostore
