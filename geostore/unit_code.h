#pragma once
// Map units and grid cells.
//
// The grid: one cell is 900 by 600 units of 1/256 arc-second (1/1024 degree of longitude by
// 1/1536 degree of latitude), so 1024 by 1024 cells make one primary mesh of the Japanese
// standard regional grid. Cell numbers round toward minus infinity. A map unit at scale mask
// m spans 2^(31 - b) cells each way, b the lowest set bit of m (one cell for a mask of 0).
#include "geocore_export.h"
#include "geostore/geometry/tk_point.h"

#include <cstdint>

// The grid cell of a point, aligned by ANDing with an alignment value.
//
// Comparisons: == holds when both cell numbers are equal, != when either differs. < and >
// ("x less or y less", "x greater or y greater") are not an ordering: never use them as keys
// of sorted containers.
class GEOCORE_EXPORT CTKMapLeafCode {
public:
    int32_t x = 0;
    int32_t y = 0;

    CTKMapLeafCode() = default;
    CTKMapLeafCode(int32_t x, int32_t y) : x(x), y(y) {}
    CTKMapLeafCode(const CTKPoint256& p, uint32_t alignment);
    CTKMapLeafCode(const CTKPoint10& p, uint32_t alignment);
    CTKMapLeafCode(const CTKPointDouble& p, uint32_t alignment);

    bool operator==(const CTKMapLeafCode& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CTKMapLeafCode& o) const { return !(*this == o); }
    bool operator<(const CTKMapLeafCode& o) const { return x < o.x || y < o.y; }
    bool operator>(const CTKMapLeafCode& o) const { return x > o.x || y > o.y; }
    bool operator<=(const CTKMapLeafCode& o) const { return *this == o || *this < o; }
    bool operator>=(const CTKMapLeafCode& o) const { return *this == o || *this > o; }
};

// One map unit: the cell of its south-west corner and the scale mask of its level.
//
// < is "x less and y less", a partial order: never use it as a key of sorted containers.
class GEOCORE_EXPORT CTKUnitCode {
public:
    int32_t x = 0;      // cell number of the west edge
    int32_t y = 0;      // cell number of the south edge
    uint32_t mask = 0;  // scale mask

    CTKUnitCode() = default;
    CTKUnitCode(int32_t x, int32_t y, uint32_t mask) : x(x), y(y), mask(mask) {}
    CTKUnitCode(const CTKMapLeafCode& leaf, uint32_t mask) : x(leaf.x), y(leaf.y), mask(mask) {}
    // The unit at that scale that contains the point.
    CTKUnitCode(const CTKPoint256& p, uint32_t mask);
    CTKUnitCode(const CTKPoint10& p, uint32_t mask);

    bool operator==(const CTKUnitCode& o) const { return x == o.x && y == o.y && mask == o.mask; }
    bool operator!=(const CTKUnitCode& o) const { return !(*this == o); }
    bool operator<(const CTKUnitCode& o) const { return x < o.x && y < o.y; }
    bool operator<=(const CTKUnitCode& o) const { return x <= o.x && y <= o.y; }
    bool operator>(const CTKUnitCode& o) const { return !(*this <= o); }
    bool operator>=(const CTKUnitCode& o) const { return !(*this < o); }

    // Cells per unit side at this code's scale.
    int32_t UnitCells() const;
    // South-west corner in 1/256 arc-second.
    CTKPoint256 opGetCorner() const;
    // (w, h) times the cells per side: (900, 600) gives the extent in 1/256 arc-second.
    CTKPoint256 opGetUnitSize(int32_t w, int32_t h) const;
    // Absolute position of a unit-relative one, on a grid of range.x by range.y steps per unit
    // from the south-west corner. A zero range component gives the corner's coordinate.
    CTKPoint256 opGetAbsPoint(TKRelPoint position, TKRelPoint range) const;
    // Whole units from this unit to the other, kept to 16 bits.
    TKRelPoint opGetDifference(const CTKUnitCode& other) const;
    void opMoveUnit(int dx, int dy);
    CTKUnitCode opGetMovedCode(int dx, int dy) const;
    // The same place at another scale: the containing unit when coarser, the unit at the same
    // south-west corner when finer.
    CTKUnitCode opGetNewScale(uint32_t newMask) const;
    void opChangeScale(uint32_t newMask) { *this = opGetNewScale(newMask); }
    // Standard regional mesh code: six digits (secondary mesh) at levels 6 to 13, four digits
    // (primary mesh) at levels 2 to 5, else 0.
    int32_t opGetMeshcode() const;
    // Two digits: the longitude eighth (tens) and latitude eighth (ones) inside the
    // secondary mesh.
    int32_t opGetUnitcode() const;
};
