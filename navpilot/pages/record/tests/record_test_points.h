#pragma once
// Where the record pages' tests put their points: a corner of Tokyo, in map units.
#include "geostore/coord_unit.h"

#include <cstdint>

namespace navpilot_test {

inline constexpr int32_t kSecond = geostore::kUnitsPerSecond;
inline constexpr int32_t kBaseX = (139 * 3600 + 45 * 60) * kSecond;
inline constexpr int32_t kBaseY = (35 * 3600 + 40 * 60) * kSecond;

}  // namespace navpilot_test
