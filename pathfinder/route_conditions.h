#pragma once
// How a question's route conditions become the bytes of the search conditions. Each of "Public",
// "Highway", "Ferry", "Hier" and "Rest" is read as a 32-bit integer (a missing value reads as
// empty, that is 0) and stored by a fixed table; a value that does not convert ("abc") takes the
// table's fallback, a number outside the enumeration leaves the byte at the route's default, 0.
//
//   value      byte of TKPathCond        1   2   3   4   does not convert
//   Public     roadMode                  0   1   2   3   0
//   Highway    highwayMode               0   1   3   -   0
//   Ferry      ferryMode                 3   0   -   -   3
//   Hier       hierarchyMode             1   2   0   -   0
//   Rest       low nibble of byte 7      2   0   -   -   0   (the high nibble is kept)
#include "geostore/path_cond.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pathfinder {

enum class RouteCondition { Public, Highway, Ferry, Hier, Rest };

// In the order they are read from a question and copied to an answer.
inline constexpr std::array<RouteCondition, 5> kRouteConditions = {
    RouteCondition::Public, RouteCondition::Highway, RouteCondition::Ferry, RouteCondition::Hier,
    RouteCondition::Rest};

// The value's name on the route ("Public", ...).
const char* conditionName(RouteCondition condition);

// Stores one condition; value is nullopt when it could not be read or converted.
void storePathCondition(TKPathCond& conditions, RouteCondition condition, std::optional<int32_t> value);

}  // namespace pathfinder
