#pragma once
// The facility search's query: a restriction set turned into the WHERE text over the Point table,
// and the arithmetic of the around restriction (the bounds of a radius, the distance of a hit) on
// the Bessel ellipsoid. Shared by the directories that search a Point table this way.
//
// A property name picks a column from a fixed list; values are bound, never written into the text,
// and "%", "_" and "[" in them match themselves.
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/restriction_copy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spotdirs {

struct AroundBounds {
    int32_t longitudeLow = 0, longitudeHigh = 0, latitudeLow = 0, latitudeHigh = 0;
};

// The rectangle of a radius in metres around a point (1/256 arc-second units), each side truncated
// toward zero.
AroundBounds aroundBounds(int32_t longitude, int32_t latitude, int32_t radius);
// Appends " H > lon AND lon > L AND  H > lat AND lat > L" for the bounds, in the given columns.
void appendAroundCondition(std::string& text, const AroundBounds& b, std::string_view longitude,
                           std::string_view latitude);
// The distance in whole metres (truncated) between two points, by Hubeny's formula.
int32_t hubenyDistance(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2);

// The column a property names, or nothing for a name outside the Point table's columns.
std::optional<std::string_view> pointColumn(std::string_view property);

// The conditions of the set, each starting with a space (empty for a set that adds nothing), with
// their values bound; nothing when a property names no column.
std::optional<BoundQuery> whereText(const RestrictionList& set);

// "SELECT count(*) FROM Point" or "SELECT * FROM Point", followed by " WHERE" and the conditions.
std::optional<BoundQuery> facilityQuery(const RestrictionList& set, bool count);

// The first around restriction among the set's own members (nested sets are not looked into).
const Restriction* firstAroundRestriction(const RestrictionList& set);

}  // namespace spotdirs
