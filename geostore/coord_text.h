#pragma once
// GeoStore's coordinate text: "E139.41.30.5" is 139 degrees, 41 minutes, 30.5 seconds east.
// A hemisphere letter (E/W for a longitude, N/S for a latitude; W and S negative) and up to
// four decimal numbers separated by points: degrees, minutes, seconds and a decimal fraction
// of a second. GeoStore writes the fraction as one digit of tenths.
//
// Other deliverables carry coordinate text functions of the same names with other fraction
// rules; these live in GeoStore's namespace so the two never resolve to each other.
#include "geostore_export.h"

#include <cstdint>
#include <string>

namespace geostore {

// 1/256 arc-second -> "E%d.%d.%d.%d" (W when negative), tenths rounded from hundredths.
GEOSTORE_EXPORT std::string InternalFormatLongitude(int32_t longitude);
// 1/256 arc-second -> "N%d.%d.%d.%d" (S when negative).
GEOSTORE_EXPORT std::string InternalFormatLatitude(int32_t latitude);

// UTF-8 text (full-width letters, digits and points accepted) -> 1/256 arc-second.
// 0 when the text cannot be read: a wrong letter, no number, a negative number, degrees
// above 180 (90 for a latitude) or a value that does not fit 32 bits. Minutes and seconds
// of 60 and above are accepted as they stand.
GEOSTORE_EXPORT int32_t InternalConvertLongitude(const char* text);
GEOSTORE_EXPORT int32_t InternalConvertLatitude(const char* text);

}  // namespace geostore
