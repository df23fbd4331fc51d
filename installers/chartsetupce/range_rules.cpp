/*
 * Pure arithmetic on level numbers and on a mask whose bit n stands for level n, so low bits are
 * coarse levels. Scales become a level or a control mask, and CoarsestLevel serves both the
 * toggling rule and the range centred on the view. No state is kept, so the functions can be
 * called in any order.
 */
#include "installers/chartsetupce/range_rules.h"

#include <cstdlib>

namespace chartsetupce {

// Each limit is one and a half times the level's scale: 5000 fails 4687 at level 11 but passes
// 9375 at level 10, so the answer is 10.
int RealScaleToLevel(int32_t realScale) {
    for (int n = kFinestLevel; n >= 1; --n) {
        const int32_t s = 3125 << (kFinestLevel - n);
        if (realScale < s + s / 2) return n;
    }
    return 0;
}

uint32_t RealScaleToControlMask(int32_t realScale) {
    for (int level = 0; level <= kFinestLevel; ++level)
        if (realScale >= PackageRealScale(level)) return ControlScaleMask(level);
    return ControlScaleMask(kFinestLevel);
}

int CoarsestLevel(uint16_t levelMask) {
    for (int level = 0; level <= kFinestLevel; ++level)
        if (levelMask & (1u << level)) return level;
    return 12;
}

namespace {

int finestLevel(uint16_t levelMask) {
    for (int level = kFinestLevel; level >= 0; --level)
        if (levelMask & (1u << level)) return level;
    return -1;
}

}  // namespace

uint16_t ToggleLevel(uint16_t levelMask, int level) {
    if (level < 0 || level > kFinestLevel) return levelMask;
    const uint16_t bit = static_cast<uint16_t>(1u << level);
    if (levelMask & bit) return static_cast<uint16_t>(levelMask & ~bit);
    levelMask |= bit;
    // Adding 8 to levels 3 to 6 drops 3, then 4, and leaves 5, 6 and 8. The added level is at
    // distance 0 from itself, so it is never the end that goes.
    while (finestLevel(levelMask) - CoarsestLevel(levelMask) >= 4) {
        const int coarse = CoarsestLevel(levelMask), fine = finestLevel(levelMask);
        const int drop = std::abs(level - coarse) >= std::abs(fine - level) ? coarse : fine;
        levelMask = static_cast<uint16_t>(levelMask & ~(1u << drop));
    }
    return levelMask;
}

int32_t TileSpanLongitude(int level) { return level > kFinestLevel ? 0 : (2048 >> level) * 3600; }
int32_t TileSpanLatitude(int level) { return level > kFinestLevel ? 0 : (2048 >> level) * 2400; }

SelectResult SelectRange(const MapRange& visible, uint16_t levelMask, uint32_t controlScaleMask) {
    SelectResult result;
    result.levelMask = static_cast<uint16_t>(levelMask & (controlScaleMask >> 18));
    if (!result.levelMask) return result;
    // The midpoints without overflow for coordinates of either sign.
    const int32_t x = static_cast<int32_t>((int64_t{visible.west} + visible.east) / 2);
    const int32_t y = static_cast<int32_t>((int64_t{visible.south} + visible.north) / 2);
    const int level = CoarsestLevel(levelMask);
    const int32_t halfW = TileSpanLongitude(level) / 2, halfH = TileSpanLatitude(level) / 2;
    result.range = {x - halfW, y - halfH, x + halfW, y + halfH};
    result.found = true;
    return result;
}

uint16_t VectorMaskWordForScale(uint32_t mask) {
    uint16_t word = 0xFFFF;
    if (mask & 0x01FF0000u) word = 0xFF3F;
    // These bits lie inside the wider test above, so both cuts apply and the word becomes 0xFF07.
    if (mask & 0x003F0000u) word &= static_cast<uint16_t>(~0x38u);
    return word;
}

}  // namespace chartsetupce
