#pragma once
// The model frame: a process-wide base point (1/256 arc-second) and base unit against which the
// lometric point and size objects convert. It is changed under the global lock and read without it
// (each value on its own); it lives in this library alone, so every module sees the one frame.
#include "geostore_export.h"

#include <cstdint>

GEOSTORE_EXPORT void SetDefaultBaseCoordinate(int32_t longitude, int32_t latitude);
GEOSTORE_EXPORT void SetDefaultBaseUnit(int32_t width, int32_t height, int32_t scale);
GEOSTORE_EXPORT int32_t GetDefaultBaseLongitude();
GEOSTORE_EXPORT int32_t GetDefaultBaseLatitude();
GEOSTORE_EXPORT int32_t GetDefaultBaseWidth();
GEOSTORE_EXPORT int32_t GetDefaultBaseHeight();
GEOSTORE_EXPORT int32_t GetDefaultBaseScale();
