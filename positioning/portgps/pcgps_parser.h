#pragma once
// The bursts of the PCGPS card receiver: its own sentence "$GPEPSON" beside GGA, GSV and GSA,
// into the fix record and a 32-entry satellite table.
//
// "$GPEPSON" (fields from the first one after "$GPEPSON,", numbered from 0; the framing of
// nmea_framing.h, so a present checksum must be right):
//   field  content                                            read into
//       0  not read
//       1  date yyyymmdd                                      time: year, month, day
//       2  time hhmmss                                        time text; hour, minute, second
//       3  latitude ddmmsss: degrees, minutes, seconds in     latitude: degrees × 921600 +
//          tenths (three digits)                              minutes × 15360 + tenths × 25.6
//                                                             rounded; -1 when empty
//       4  "S" or "s": south                                  negates the latitude (not -1)
//       5  longitude dddmmsss, likewise                       longitude; -1 when empty
//       6  "W" or "w": west                                   negates the longitude (not -1)
//       7  altitude in metres, "-" for negative               altitude, whole metres toward 0
//       8  speed (km/h), the whole field                      velocity
//       9  course (degrees), the whole field                  direction
//      10  one digit                                          receiver status
//      11  satellites that follow; 0 ends the sentence        satellite count (at most 32)
//      12  dilution of precision, its first two characters    DOP
//  13+5i   satellite i: number, level, elevation, azimuth,    satellite entry i, for i below the
//          one field not read                                 count; later ones are dropped
// A field out of its range (minutes of 60, an elevation of 91) or not a number reads as empty.
//
// GGA: as for NMEA receivers, but the three digits after the point of a coordinate are seconds
// and tenths (the output the initialisation packet selects): tenths × 25.6, truncated.
// GSV and GSA: as for NMEA receivers, into the 32-entry table.
#include "positioning/common/fix_record.h"

#include <cstdint>
#include <string_view>

namespace positioning {

constexpr int32_t kMaxPcgpsSatellites = 32;

// Built afresh for every burst; nothing is carried from one burst to the next.
struct PcgpsSatelliteTable {
    int32_t count = -1;  // satellites in view; -1 until a sentence gave it
    SatelliteEntry satellites[kMaxPcgpsSatellites] = {};  // snr holds the receiver's level
    int32_t positioningMode = 0;
    int32_t usedCount = 0;
    int32_t usedNumbers[kMaxUsedSatellites] = {};

    SatelliteTableRef ref() { return {count, satellites, usedCount, usedNumbers, positioningMode}; }
};

void ParseGPEPSON(std::string_view sentence, FixRecord& fix, PcgpsSatelliteTable& table);

// Parses one burst, up to its first zero byte; sets the average level.
void ParsePcgpsBuffer(std::string_view burst, FixRecord& fix, PcgpsSatelliteTable& table);

// With a valid position, the mean of the positive levels of the satellites in view over the
// number of those satellites (0 when none has a level); 0 without a position.
int32_t PcgpsAverageLevel(const FixRecord& fix, const PcgpsSatelliteTable& table);

}  // namespace positioning
