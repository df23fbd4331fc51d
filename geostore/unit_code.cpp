/*
 * Converts points into grid cells and map units, and units back into points, sizes and mesh codes.
 * A point is first divided down to a cell number, then the low bits are cleared so that the cell
 * becomes the south-west corner of its unit. cellShift ties a scale mask to the unit's size, and
 * the moving, measuring and aligning code builds on it. Coordinate products and sums go through
 * the geostore wrap helpers.
 */
#include "geostore/unit_code.h"

#include "geostore/tk_numeric.h"

#include <bit>

namespace {

// Division in C++ truncates toward zero, so a negative value with a remainder needs one less: -1 /
// 900 gives 0 and becomes -1, while -900 / 900 is exact and stays -1. d must be positive.
int32_t floorDiv(int32_t v, int32_t d) {
    int32_t q = v / d;
    if ((v % d != 0) && (v < 0)) --q;
    return q;
}

// log2 of the cells per unit side: 31 - the lowest set bit, 0 for a mask of 0.
int cellShift(uint32_t mask) { return mask == 0 ? 0 : 31 - std::countr_zero(mask); }

// For mask 0x8000000 the lowest set bit is 27, the shift 4 and the result 0xFFFFFFF0, which rounds
// a cell number down to a multiple of 16.
uint32_t alignmentOf(uint32_t mask) { return mask == 0 ? 0xFFFFFFFFu : (0xFFFFFFFFu << cellShift(mask)); }

}  // namespace

CTKMapLeafCode::CTKMapLeafCode(const CTKPoint256& p, uint32_t alignment)
    : x(static_cast<int32_t>(static_cast<uint32_t>(floorDiv(p.x, 900)) & alignment)),
      y(static_cast<int32_t>(static_cast<uint32_t>(floorDiv(p.y, 600)) & alignment)) {}
CTKMapLeafCode::CTKMapLeafCode(const CTKPoint10& p, uint32_t alignment) : CTKMapLeafCode(CTKPoint256(p), alignment) {}
CTKMapLeafCode::CTKMapLeafCode(const CTKPointDouble& p, uint32_t alignment)
    : CTKMapLeafCode(CTKPoint256(p), alignment) {}

CTKUnitCode::CTKUnitCode(const CTKPoint256& p, uint32_t mask) : CTKUnitCode(CTKMapLeafCode(p, alignmentOf(mask)), mask) {}
CTKUnitCode::CTKUnitCode(const CTKPoint10& p, uint32_t mask) : CTKUnitCode(CTKPoint256(p), mask) {}

int32_t CTKUnitCode::UnitCells() const { return static_cast<int32_t>(1u << cellShift(mask)); }

CTKPoint256 CTKUnitCode::opGetCorner() const { return CTKPoint256(geostore::wrapMul(x, 900), geostore::wrapMul(y, 600)); }

CTKPoint256 CTKUnitCode::opGetUnitSize(int32_t w, int32_t h) const {
    const int32_t cells = UnitCells();
    return CTKPoint256(geostore::wrapMul(w, cells), geostore::wrapMul(h, cells));
}

CTKPoint256 CTKUnitCode::opGetAbsPoint(TKRelPoint position, TKRelPoint range) const {
    const CTKPoint256 extent = opGetUnitSize(900, 600);
    const CTKPoint256 corner = opGetCorner();
    // Computed in double because p * size can exceed 32 bits at coarse scales. The range check
    // comes first to avoid dividing by zero.
    const auto step = [](int16_t p, int32_t size, int16_t r) -> int32_t {
        if (r == 0) return 0;
        return geostore::truncateToInt32(static_cast<double>(p) * size / r + 0.5);
    };
    return CTKPoint256(geostore::wrapAdd(corner.x, step(position.x, extent.x, range.x)),
                       geostore::wrapAdd(corner.y, step(position.y, extent.y, range.y)));
}

// Subtracts in 64 bits so that distant cells cannot overflow. The unit is this code's size,
// whatever the other's scale, and a distance short of one unit counts as 0 in either direction.
TKRelPoint CTKUnitCode::opGetDifference(const CTKUnitCode& other) const {
    const int64_t cells = UnitCells();
    const int64_t dx = (static_cast<int64_t>(other.x) - x) / cells;
    const int64_t dy = (static_cast<int64_t>(other.y) - y) / cells;
    return TKRelPoint(static_cast<int>(dx), static_cast<int>(dy));
}

void CTKUnitCode::opMoveUnit(int dx, int dy) {
    const int32_t cells = UnitCells();
    x = geostore::wrapAdd(x, geostore::wrapMul(dx, cells));
    y = geostore::wrapAdd(y, geostore::wrapMul(dy, cells));
}

CTKUnitCode CTKUnitCode::opGetMovedCode(int dx, int dy) const {
    CTKUnitCode moved(*this);
    moved.opMoveUnit(dx, dy);
    return moved;
}

CTKUnitCode CTKUnitCode::opGetNewScale(uint32_t newMask) const {
    CTKUnitCode result(x, y, newMask);
    // A smaller mask means a coarser scale. Cell (143067, 54727) taken to mask 0x8000000 has j =
    // 27, so both numbers lose four bits and become (143056, 54720). Masks with several bits set
    // leave the numbers as they are.
    if (newMask < mask) {
        uint32_t alignment = 0xFFFFFFFFu;
        if (std::has_single_bit(newMask)) {
            const int j = std::countr_zero(newMask);
            if (j >= 12 && j <= 30) alignment = 0xFFFFFFFFu << (31 - j);
        }
        result.x = static_cast<int32_t>(static_cast<uint32_t>(x) & alignment);
        result.y = static_cast<int32_t>(static_cast<uint32_t>(y) & alignment);
    }
    return result;
}

int32_t CTKUnitCode::opGetMeshcode() const {
    // 128 cells make one secondary mesh, an eighth of a primary mesh. Subtracting 800 eighths
    // takes off 100 degrees of longitude. Cell (143056, 54720) gives y7 = 427 and lon = 317, so
    // 533935 at fine scales and 5339 at coarse ones.
    const int32_t x7 = x / 128;
    const int32_t y7 = y / 128;
    const int32_t lon = x7 - 800;
    if (mask >= 0x1000000u) return (y7 / 8) * 10000 + (lon / 8) * 100 + (y7 % 8) * 10 + (lon % 8);
    if (mask & 0x00F00000u) return (y7 / 8) * 100 + lon / 8;
    return 0;
}

// For cell (143056, 54720) the remainders are 80 and 64, which gives 54.
int32_t CTKUnitCode::opGetUnitcode() const { return ((x % 128) / 16) * 10 + (y % 128) / 16; }
