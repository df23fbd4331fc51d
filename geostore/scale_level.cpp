#include "geostore/scale_level.h"

namespace {

constexpr int32_t kRealScales[geostore::kScaleLevelCount] = {
    6400000, 3200000, 1600000, 800000, 400000, 200000, 100000,
    50000,   25000,   12500,   6250,   3125,   1563,   782};

}  // namespace

int GetScaleLevelFromMomScale(int32_t realScale) {
    // Each level serves the real scales from its own R up to, not including, the R above.
    for (int level = 0; level < geostore::kScaleLevelCount - 1; ++level) {
        if (realScale > kRealScales[level + 1]) return level;
    }
    return geostore::kScaleLevelCount - 1;
}

uint32_t GetTorvekScale(int32_t realScale) { return geostore::scaleMaskOfLevel(GetScaleLevelFromMomScale(realScale)); }

int32_t GetMomScale(uint32_t scaleMask) {
    for (int level = 0; level < geostore::kScaleLevelCount; ++level) {
        if (scaleMask == geostore::scaleMaskOfLevel(level)) return kRealScales[level];
    }
    return geostore::kDefaultRealScale;
}

int32_t GetMomScaleFromScaleLevel(int32_t level) {
    if (level < 0 || level >= geostore::kScaleLevelCount) return geostore::kDefaultRealScale;
    return kRealScales[level];
}
