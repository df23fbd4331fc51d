#pragma once
// The fourteen scale levels of the suite and the model coordinate frame.
//
// Level n has the scale mask 0x40000 << n and a real scale (the denominator R of 1:R) from
// 6,400,000 at level 0, halving down to 782 at level 13. Level 9 (1:12,500) answers for
// every value the conversions do not know.
//
// The model frame is a process-wide base point (1/256 arc-second) and base unit against which
// the lometric point and size objects convert; it is read and written under the global lock.
#include "geostore_export.h"

#include <cstdint>

namespace geostore {
inline constexpr int kScaleLevelCount = 14;
inline constexpr int32_t kDefaultRealScale = 12500;
inline constexpr uint32_t kDefaultScaleMask = 0x08000000;
inline constexpr uint32_t scaleMaskOfLevel(int level) { return 0x40000u << level; }
}  // namespace geostore

// Real scale -> mask of the level that serves it.
GEOSTORE_EXPORT uint32_t GetTorvekScale(int32_t realScale);
// Mask of exactly one level -> its real scale; anything else -> 12,500.
GEOSTORE_EXPORT int32_t GetMomScale(uint32_t scaleMask);
// Real scale -> level 0..13.
GEOSTORE_EXPORT int GetScaleLevelFromMomScale(int32_t realScale);
// Level 0..13 -> real scale; any other level -> 12,500.
GEOSTORE_EXPORT int32_t GetMomScaleFromScaleLevel(int32_t level);

// a * b / c rounded half away from zero, computed in 64 bits; the low 32 bits are returned.
// A zero divisor answers -1.
GEOSTORE_EXPORT int32_t MulDiv64(int32_t a, int32_t b, int32_t c);

GEOSTORE_EXPORT void SetDefaultBaseCoordinate(int32_t longitude, int32_t latitude);
GEOSTORE_EXPORT void SetDefaultBaseUnit(int32_t width, int32_t height, int32_t scale);
GEOSTORE_EXPORT int32_t GetDefaultBaseLongitude();
GEOSTORE_EXPORT int32_t GetDefaultBaseLatitude();
GEOSTORE_EXPORT int32_t GetDefaultBaseWidth();
GEOSTORE_EXPORT int32_t GetDefaultBaseHeight();
GEOSTORE_EXPORT int32_t GetDefaultBaseScale();
