/*
 * Converts between map scale denominators, level indexes and one-bit scale masks, and names scales
 * for display. Everything reads one constant table indexed by level, so calls need no setup or
 * order.
 */
#include "geostore/scale_level.h"

#include <cstdio>

namespace {

// Must stay in descending order, as the level search stops at the first match; ScaleName also
// takes its bounds from entries 0, 10 and 11.
constexpr int32_t kRealScales[geostore::kScaleLevelCount] = {
    6400000, 3200000, 1600000, 800000, 400000, 200000, 100000,
    50000,   25000,   12500,   6250,   3125,   1563,   782};

}  // namespace

int GetScaleLevelFromMomScale(int32_t realScale) {
    // Each level serves the real scales from its own R up to, not including, the R above.
    for (int level = 0; level < geostore::kScaleLevelCount - 1; ++level) {
        // 30,000 is not above 50,000 but is above 25,000, so it gets level 7.
        if (realScale > kRealScales[level + 1]) return level;
    }
    // Reached by 782 and below, zero and negatives included.
    return geostore::kScaleLevelCount - 1;
}

// The level is at most 13, so the highest mask is bit 31 and the shift stays within 32 bits.
uint32_t GetTorvekScale(int32_t realScale) { return geostore::scaleMaskOfLevel(GetScaleLevelFromMomScale(realScale)); }

int32_t GetMomScale(uint32_t scaleMask) {
    for (int level = 0; level < geostore::kScaleLevelCount; ++level) {
        // Only an exact match counts: 0xC0000, levels 0 and 1 together, gives the default.
        if (scaleMask == geostore::scaleMaskOfLevel(level)) return kRealScales[level];
    }
    return geostore::kDefaultRealScale;
}

int32_t GetMomScaleFromScaleLevel(int32_t level) {
    if (level < 0 || level >= geostore::kScaleLevelCount) return geostore::kDefaultRealScale;
    return kRealScales[level];
}

namespace geostore {

std::string ScaleName(int32_t realScale, ScaleNaming naming) {
    const int32_t coarsest = kRealScales[0];
    const bool camera = naming != ScaleNaming::Levels;
    // 5,000 is detailed for CameraStatus but not for the other namings.
    const bool detailed = naming == ScaleNaming::CameraStatus ? realScale < kRealScales[10] : realScale <= kRealScales[11];
    if (detailed) return "詳細図";
    if (realScale >= coarsest) return "全国図";
    // Ten-thousands from 1:100,000, or from the camera tool's 1:50,000 (its status line writes
    // 1:50,000 out in full).
    const int32_t firstInTenThousands = !camera ? 100000 : naming == ScaleNaming::CameraLevels ? 50000 : 50001;
    char text[32];
    if (realScale >= firstInTenThousands)
        std::snprintf(text, sizeof text, "1/%ld万", static_cast<long>(realScale / 10000));
    else
        std::snprintf(text, sizeof text, "1/%ld", static_cast<long>(realScale));
    return text;
}

}  // namespace geostore
