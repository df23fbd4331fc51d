#pragma once
// Synthetic road networks for the route-search tests and benchmarks: a jittered grid whose
// every line is a road, with a hierarchy like a real network's (every fourth line continues
// one level up, every sixteenth two levels, ...), one-way pieces on the minor lines and
// forbidden turns at some crossings, all drawn from a fixed seed.
#include "geostore/coord_unit.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>
#include <vector>

namespace torvek_testing {

struct GridNetworkOptions {
    int columns = 8;  // grid points west to east
    int rows = 8;     // grid points south to north
    // Grid lines per side of a unit of the finest level.
    int linesPerUnit = 48;
    // Road levels, finest first; each coarser unit is levelSpacing x levelSpacing finer ones.
    std::vector<uint32_t> levels = {0x08000000, 0x02000000, 0x00800000, 0x00200000};
    int levelSpacing = 4;
    double oneWayShare = 0.15;         // of the minor pieces
    double forbiddenTurnShare = 0.05;  // of the inner crossings
    uint32_t seed = 1;
    // A point inside the coarsest unit whose south-west corner is the grid's origin.
    CTKPoint256 near = CTKPoint256(139 * geostore::kUnitsPerDegree + 500000, 35 * geostore::kUnitsPerDegree + 600000);
};

struct GridNetwork {
    RoadNetworkDescription description;
    CTKPoint256 origin;
    std::vector<CTKPoint256> points;  // column-major: point (i, j) at i * rows + j
    int columns = 0, rows = 0;
    const CTKPoint256& at(int i, int j) const { return points[static_cast<size_t>(i * rows + j)]; }
};

GridNetwork makeGridNetwork(const GridNetworkOptions& options);
// Options for a square grid of about `links` links (two per grid point).
GridNetworkOptions gridOptionsForLinks(int links, uint32_t seed = 1);

}  // namespace torvek_testing
