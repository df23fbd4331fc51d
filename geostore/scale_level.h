#pragma once
// The fourteen scale levels of the suite.
//
// Level n has the scale mask 0x40000 << n and a real scale (the denominator R of 1:R) from
// 6,400,000 at level 0, halving down to 782 at level 13. Level 9 (1:12,500) answers for
// every value the conversions do not know. The process-wide model frame the conversions run
// against is in geostore/model/model_frame.h.
#include "geocore_export.h"

#include <cstdint>
#include <string>

namespace geostore {
inline constexpr int kScaleLevelCount = 14;
inline constexpr uint32_t scaleMaskOfLevel(int level) { return 0x40000u << level; }
// The level that answers for what the conversions do not know, and its scale and mask.
inline constexpr int kDefaultScaleLevel = 9;
inline constexpr int32_t kDefaultRealScale = 12500;
inline constexpr uint32_t kDefaultScaleMask = scaleMaskOfLevel(kDefaultScaleLevel);

// How a program names a map scale 1:R. The programs agree on the ends ("全国図", "詳細図") and
// write R in ten-thousands ("1/320万") above a bound; where their own words differ, each keeps a
// rule of its own here.
enum class ScaleNaming {
    // The map programs' scale menus and NavPilot's status line: "全国図" from 1:6,400,000,
    // "詳細図" at 1:3,125 and finer, ten-thousands from 1:100,000, else "1/R" ("1/50000").
    Levels,
    // The camera map tool's level menus: as Levels, but ten-thousands from 1:50,000 ("1/5万").
    CameraLevels,
    // The camera map tool's status line: "詳細図" below 1:6,250 and "1/R" up to 1:50,000.
    CameraStatus,
};

// The name of the real scale R (1:R) under a program's naming.
GEOCORE_EXPORT std::string ScaleName(int32_t realScale, ScaleNaming naming);
}  // namespace geostore

// Real scale -> mask of the level that serves it.
GEOCORE_EXPORT uint32_t GetTorvekScale(int32_t realScale);
// Mask of exactly one level -> its real scale; anything else -> 12,500.
GEOCORE_EXPORT int32_t GetMomScale(uint32_t scaleMask);
// Real scale -> level 0..13.
GEOCORE_EXPORT int GetScaleLevelFromMomScale(int32_t realScale);
// Level 0..13 -> real scale; any other level -> 12,500.
GEOCORE_EXPORT int32_t GetMomScaleFromScaleLevel(int32_t level);
