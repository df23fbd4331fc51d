/*
 * Covers the codes that name map cells: CTKMapLeafCode holds a pair of cell numbers, and
 * CTKUnitCode adds a mask whose single set bit selects the unit size. A cell is 900 units of 1/256
 * arc-second wide and 600 high. The top mask bit means one cell per unit, and each lower bit
 * doubles that, so 0x08000000 means 16. Building from a position divides into cells and aligns
 * them to the unit, while building from cell numbers keeps them as given.
 */
#include "geostore/unit_code.h"
#include "geostore/coord_unit.h"

#include <gtest/gtest.h>

namespace {

using geostore::kUnitsPerDegree;
const CTKPoint256 kPoint(139 * kUnitsPerDegree, 35 * kUnitsPerDegree);

TEST(UnitCode, FromAPointAtLevel9) {
    const CTKUnitCode code(kPoint, 0x08000000);
    // One degree is 921600 units, so it spans 1024 cells of 900 in x and 1536 cells of 600 in y.
    EXPECT_EQ(code.x, 139 * 1024);
    EXPECT_EQ(code.y, 35 * 1536);
    EXPECT_EQ(code.mask, 0x08000000u);
    EXPECT_EQ(code.opGetCorner(), kPoint);
    // In the Japanese standard grid 35 degrees is 52.5 rows of 40 minutes, giving 52, and 139 -
    // 100 gives 39. The half row is 4 of 8 parts and the longitude has no remainder, giving 40.
    EXPECT_EQ(code.opGetMeshcode(), 523940);
    EXPECT_EQ(code.opGetUnitcode(), 0);
    EXPECT_EQ(code.UnitCells(), 16);
    EXPECT_EQ(code.opGetUnitSize(900, 600), CTKPoint256(14400, 9600));
    EXPECT_EQ(code.opGetUnitSize(1, 1), CTKPoint256(16, 16));
}

TEST(UnitCode, MeshCodesByLevel) {
    // Same cell numbers at another level.
    EXPECT_EQ(CTKUnitCode(139 * 1024, 35 * 1536, 0x00100000).opGetMeshcode(), 5239);
    EXPECT_EQ(CTKUnitCode(139 * 1024, 35 * 1536, 0x00040000).opGetMeshcode(), 0);
    EXPECT_EQ(CTKUnitCode(139 * 1024, 35 * 1536, 0x00080000).opGetMeshcode(), 0);
    EXPECT_EQ(CTKUnitCode(139 * 1024, 35 * 1536, 0x01000000).opGetMeshcode(), 523940);
    // The level-2 unit that contains the point starts at 138 degrees.
    EXPECT_EQ(CTKUnitCode(kPoint, 0x00100000).opGetMeshcode(), 5238);
    // A unit inside the secondary mesh: 139 deg 7 min east, 35 deg 1 min north.
    const CTKPoint256 inside(139 * kUnitsPerDegree + 7 * 15360, 35 * kUnitsPerDegree + 15360);
    const CTKUnitCode code(inside, 0x08000000);
    EXPECT_EQ(code.opGetMeshcode(), 523940);
    // Inside the degree the point is at cell 119 in x and 25 in y, aligned to 112 and 16. Divided
    // by 16 cells per eighth, that gives 7 and 1.
    EXPECT_EQ(code.opGetUnitcode(), 71);  // longitude eighth 7, latitude eighth 1
}

TEST(UnitCode, CellsRoundTowardMinusInfinity) {
    EXPECT_EQ(CTKMapLeafCode(CTKPoint256(-1, -1), 0xFFFFFFFF), CTKMapLeafCode(-1, -1));
    EXPECT_EQ(CTKMapLeafCode(CTKPoint256(899, 599), 0xFFFFFFFF), CTKMapLeafCode(0, 0));
    // -601 / 600 must give -2; C++ integer division truncates and would give -1, merging cells on
    // either side of zero.
    EXPECT_EQ(CTKMapLeafCode(CTKPoint256(-900, -601), 0xFFFFFFFF), CTKMapLeafCode(-1, -2));
    EXPECT_EQ(CTKUnitCode(CTKPoint256(-1, 5), 0x80000000).x, -1);
    EXPECT_EQ(CTKUnitCode(CTKPoint256(-1, 5), 0x08000000).x, -16);
    // From 1/10 arc-second: converted first, truncating toward zero.
    EXPECT_EQ(CTKMapLeafCode(CTKPoint10(352, 0), 0xFFFFFFFF).x, 10);  // 9011 / 900
}

TEST(UnitCode, ChangingScale) {
    CTKUnitCode code(kPoint, 0x08000000);
    // The move counts units, not cells: x grows by 16 and y by 48, so the 32-cell alignment drops
    // 16 cells from each.
    code.opMoveUnit(1, 3);  // not on a level-8 boundary any more
    const CTKUnitCode coarser = code.opGetNewScale(0x04000000);
    EXPECT_EQ(coarser.x, code.x & -32);
    EXPECT_EQ(coarser.y, code.y & -32);
    EXPECT_EQ(coarser.mask, 0x04000000u);
    EXPECT_TRUE(coarser.x <= code.x && code.x < coarser.x + 32);
    const CTKUnitCode finer = coarser.opGetNewScale(0x08000000);
    EXPECT_EQ(finer.x, coarser.x);
    EXPECT_EQ(finer.y, coarser.y);
    // Not a single level bit: the cells stay.
    EXPECT_EQ(code.opGetNewScale(0x0C000000).x, code.x);
    CTKUnitCode changed = code;
    // Unlike opGetNewScale, which returns a new code, this changes the object itself. The mask
    // selects 8192 cells per unit.
    changed.opChangeScale(0x00040000);
    EXPECT_EQ(changed.x, code.x & -8192);
}

TEST(UnitCode, RelativePositions) {
    const CTKUnitCode code(kPoint, 0x08000000);
    // The range is the number of steps across one unit, so a relative point equal to the range
    // lands on the opposite corner, 14400 by 9600 units away.
    const TKRelPoint range(4096, 4096);
    EXPECT_EQ(code.opGetAbsPoint(TKRelPoint(0, 0), range), code.opGetCorner());
    EXPECT_EQ(code.opGetAbsPoint(range, range), code.opGetCorner() + code.opGetUnitSize(900, 600));
    // Half-step rounding: 1 step of 14400/4096 = 3.52 units.
    EXPECT_EQ(code.opGetAbsPoint(TKRelPoint(1, 1), range), kPoint + CTKPoint256(4, 2));
    // A zero range never divides by zero.
    EXPECT_EQ(code.opGetAbsPoint(TKRelPoint(5, 5), TKRelPoint(0, 0)), code.opGetCorner());
}

TEST(UnitCode, DifferencesAndMoves) {
    const CTKUnitCode code(kPoint, 0x08000000);
    const CTKUnitCode east = code.opGetMovedCode(1, 0);
    EXPECT_EQ(east.x, code.x + 16);
    // The difference is the argument minus the object, counted in units: 16 cells east is 1.
    EXPECT_TRUE(code.opGetDifference(east).opSamePoint(TKRelPoint(1, 0)));
    EXPECT_TRUE(east.opGetDifference(code).opSamePoint(TKRelPoint(-1, 0)));
    const CTKUnitCode far = code.opGetMovedCode(-3, 7);
    EXPECT_TRUE(code.opGetDifference(far).opSamePoint(TKRelPoint(-3, 7)));
    EXPECT_EQ(code.x, 139 * 1024);  // the original is unchanged
}

TEST(UnitCode, Comparisons) {
    const CTKUnitCode a(10, 10, 0x08000000);
    EXPECT_TRUE(a == CTKUnitCode(10, 10, 0x08000000));
    EXPECT_TRUE(a != CTKUnitCode(10, 10, 0x04000000));
    // Ordering ignores the mask, which differs here, while equality compares it.
    EXPECT_TRUE(a < CTKUnitCode(11, 11, 0));
    EXPECT_FALSE(a < CTKUnitCode(11, 10, 0));  // a partial order
    EXPECT_TRUE(a <= CTKUnitCode(11, 10, 0));
    // One larger cell number is enough for this operator: 10 > 9 in y decides, although x is
    // smaller.
    EXPECT_TRUE(a > CTKUnitCode(11, 9, 0));
    EXPECT_TRUE(a >= CTKUnitCode(11, 9, 0));
    EXPECT_EQ(CTKUnitCode().mask, 0u);
}

TEST(LeafCode, EqualityNeedsBothCells) {
    // Here < holds as soon as either cell is smaller, unlike CTKUnitCode, which needs both. For
    // {1, 2} and {0, 3} both < and > are true, so these operators cannot order a std::map or a
    // std::sort.
    const struct { CTKMapLeafCode a, b; bool eq, lt, gt; } cases[] = {
        {{1, 2}, {1, 2}, true, false, false},
        {{1, 2}, {1, 3}, false, true, false},
        {{1, 2}, {2, 2}, false, true, false},
        {{1, 2}, {0, 3}, false, true, true},  // "or" tests: both hold
        {{5, 5}, {4, 4}, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, !c.eq);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a <= c.b, c.eq || c.lt);
        EXPECT_EQ(c.a >= c.b, c.eq || c.gt);
    }
}

TEST(LeafCode, AlignmentMasksTheCells) {
    const CTKMapLeafCode leaf(CTKPoint256(139 * kUnitsPerDegree + 900 * 5, 35 * kUnitsPerDegree + 600 * 17), 0xFFFFFFF0);
    // The position lies 5 cells east and 17 north of the corner; clearing the low four bits turns
    // these into 0 and 16.
    EXPECT_EQ(leaf.x, 139 * 1024);
    EXPECT_EQ(leaf.y, 35 * 1536 + 16);
    const CTKUnitCode unit(leaf, 0x08000000);
    EXPECT_EQ(unit.y, 35 * 1536 + 16);
}

}  // namespace
