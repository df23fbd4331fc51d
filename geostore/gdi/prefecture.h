#pragma once
// The prefectures of Japan by their JIS codes (1 Hokkaido .. 47 Okinawa). The map data's own
// prefecture code packs a region number in the high four bits and a running number within the
// region in the low four bits.
#include "geostore_export.h"

extern "C" {
// The map data's prefecture code for JIS codes 1 to 47, else 0.
GEOSTORE_EXPORT int GetPrefCodeFromJISCode(int jis);
// The prefecture's name (UTF-8, static) for JIS codes 1 to 47, else null.
GEOSTORE_EXPORT const char* GetPrefNameFromJISCode(int jis);
// The prefecture's reading in katakana (UTF-8, static; "トウキョウト") for JIS codes 1 to 47, else null.
GEOSTORE_EXPORT const char* GetPrefReadingFromJISCode(int jis);
}
