#pragma once
// The land around Japan that the sample map draws: Natural Earth's 1:10m land as
// sample/data/japan-land.txt keeps it (its format is laid out there and in sample/README.md),
// moved to the Tokyo datum, and thinned to what a level can show.
#include "geostore/geometry/tk_point.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace torvek_sample {

// A closed ring of 1/256 arc-second positions on the Tokyo datum; the last point joins the first.
using Ring = std::vector<CTKPoint256>;

// Degrees as whole 1/256 arc-seconds, the nearest.
int32_t unitsOfDegrees(double degrees);

// The file the build reads, beside the generator's sources.
std::filesystem::path landFile();
// Reads a land file; throws std::runtime_error when it is missing or damaged.
std::vector<Ring> readLandFile(const std::filesystem::path& file);
// landFile() read once.
const std::vector<Ring>& japanLand();

// Whether the point lies inside one of the rings (on an odd number of them).
bool onLand(const std::vector<Ring>& land, const CTKPoint256& p);

// The ring without the points that lie within `tolerance` (1/256 arc-second) of the line its
// kept neighbours draw (Douglas-Peucker, cut at the point farthest from the first); empty when
// the whole ring lies within tolerance of one line, as an island too small for the level does.
Ring thinRing(const Ring& ring, double tolerance);

}  // namespace torvek_sample
