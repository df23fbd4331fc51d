#pragma once
// The fourteen scale levels of the suite.
//
// Level n has the scale mask 0x40000 << n and a real scale (the denominator R of 1:R) from
// 6,400,000 at level 0, halving down to 782 at level 13. Level 9 (1:12,500) answers for
// every value the conversions do not know. The process-wide model frame the conversions run
// against is in geostore/model_frame.h.
#include "geocore_export.h"

#include <cstdint>

namespace geostore {
inline constexpr int kScaleLevelCount = 14;
inline constexpr uint32_t scaleMaskOfLevel(int level) { return 0x40000u << level; }
// The level that answers for what the conversions do not know, and its scale and mask.
inline constexpr int kDefaultScaleLevel = 9;
inline constexpr int32_t kDefaultRealScale = 12500;
inline constexpr uint32_t kDefaultScaleMask = scaleMaskOfLevel(kDefaultScaleLevel);
}  // namespace geostore

// Real scale -> mask of the level that serves it.
GEOCORE_EXPORT uint32_t GetTorvekScale(int32_t realScale);
// Mask of exactly one level -> its real scale; anything else -> 12,500.
GEOCORE_EXPORT int32_t GetMomScale(uint32_t scaleMask);
// Real scale -> level 0..13.
GEOCORE_EXPORT int GetScaleLevelFromMomScale(int32_t realScale);
// Level 0..13 -> real scale; any other level -> 12,500.
GEOCORE_EXPORT int32_t GetMomScaleFromScaleLevel(int32_t level);
