#pragma once
// The GeoStore map objects behind the spot kinds: which class stands for which `Type`, and how a
// creating method builds one from positions in 1/256 arc-second.
#include <cstdint>
#include <utility>
#include <vector>

class CMomObject;

namespace chartview {

using Positions = std::vector<std::pair<int32_t, int32_t>>;

// A new map object of the spot kind over the positions (one reference for the caller), or null
// when the kind takes no such positions: fewer than two points, or a kind made otherwise.
// Rectangles and ellipses take the two corners of their box.
CMomObject* makeShape(int32_t type, const Positions& positions);

// Whether the object is of the class that stands for the spot kind.
bool shapeFitsType(int32_t type, CMomObject* object);

// The fewest points a kind keeps when points are deleted (0 for kinds without editable points).
int32_t fewestPoints(int32_t type);

}  // namespace chartview
