#pragma once
// NMEA 0183 sentences of one burst into the fix record and the satellite table.
//
// Sentences read (talker ids GP, GL, GA, GB and GN; any other talker is ignored):
//   GGA  0 time hhmmss[.ss]  1 latitude ddmm.mmm  2 N/S  3 longitude dddmm.mmm  4 E/W
//        5 quality (0 no fix)  6 satellites used  8 altitude (metres)          14 fields
//   GLL  0 latitude  1 N/S  2 longitude  3 E/W  4 time  5 status A/V  6 mode
//                                                                         4, 6 or 7 fields
//   GSA  0 mode A/M (starts the used list)  1 fix mode 1-3  2-13 used satellites
//        14 PDOP  15 HDOP                                                  17 or 18 fields
//   RMC  0 time  1 status A/V  2 latitude  3 N/S  4 longitude  5 E/W  6 speed (knots)
//        7 course  8 date ddmmyy  11 mode                             11, 12 or 13 fields
//   VTG  0 course (true)  6 speed (km/h)  8 mode                             8 or 9 fields
//   ZDA  0 time  1 day  2 month  3 year                                           6 fields
//   GSV  0 messages  1 message number  2 satellites in view  3-18 four satellites of
//        number, elevation, azimuth, signal-to-noise ratio       (GP talker only; 3 + 4n
//        fields, one more with a signal id)
// Field numbers count from the first field after the id. Coordinates are read to a thousandth
// of a minute in every sentence (a GGA may be read as seconds and tenths instead, see
// CoordinateFraction). Empty fields leave the record as it is, except that an empty
// coordinate reads -1. When several sentences of a burst carry the same value, the later one
// wins.
//
// Validity: a GGA of quality 0 (no fix) or 8 (simulation), an RMC or GLL of status V (or
// without A), a mode indicator N (not valid) or S (simulator) in RMC, GLL or VTG, and a GSA of
// fix mode 1 (unless another GSA of the burst gives a fix) each say the receiver has no
// position; such a sentence still gives its time, date and satellites, never its position,
// altitude, speed or course. Its word holds for the whole burst (one epoch of the receiver):
// a burst in which any sentence says so has no position, whatever its other sentences carry,
// since a receiver in demonstration mode sends made-up coordinates with a status that looks
// valid in some sentences. Estimated fixes (GGA quality 6, mode E) stay fixes. A burst without
// a valid position leaves the record's position, altitude, speed and course as the caller
// prepared them.
//
// Whether the burst said anything of the position (FixRecord::positionSaid): a position, or a
// position sentence saying (or not claiming) a fix. Position sentences that claim a fix but cannot
// be read, or whose coordinates are missing or out of range, are line noise: a burst of nothing
// else says nothing, and a good position another sentence of the burst gave stands.
//
// Fix mode: the satellite table's positioning mode is the best fix mode of this burst's GSAs,
// 0 when the burst has none; a GSA of an earlier burst never speaks for this one.
//
// Numbers: every numeric field is checked against its range before any arithmetic, and a value
// out of range (a latitude above 90, minutes of 60 or more, a speed of a billion knots) reads
// as empty.
//
// Sentences without a checksum are taken only whole: their field count must be one of their
// type's, and every field read must be well formed (a number where a number belongs, N or S
// for a hemisphere, and so on); a coordinate without its hemisphere reads as empty, so a cut
// line never mirrors a position. Sentences with a checksum passed the framing's check, and a
// malformed field of theirs reads as empty.
#include "positioning/common/fix_record.h"

#include <cstdint>
#include <string_view>

namespace positioning {

// What the sentences of one burst leave for the end of the burst: satellites used per talker,
// whether a GSA came, the date of RMC and ZDA.
struct NmeaBurstState {
    enum Talker { kGP, kGL, kGA, kGB, kGN, kTalkers };
    bool invalid = false;   // a sentence of the burst said the receiver has no valid position
    bool unclaimed = false;  // a position sentence was read that claims no fix (no status, no quality)
    bool gsaNoFix = false;  // a GSA of fix mode 1 came
    int32_t satellitesUsed[kTalkers] = {};
    bool satellitesUsedSeen[kTalkers] = {};
    bool gsaSeen = false;
    bool zdaDate = false;
    bool rmcDateSeen = false;
    uint16_t rmcYear = 0, rmcMonth = 0, rmcDay = 0;
};

// Talker of a sentence id ("$GNRMC" -> kGN); -1 for an unknown talker or a malformed id.
int TalkerOf(std::string_view id);

// The decimal value of exactly count characters, each taken as its code minus that of "0"
// (a point counts as -2): the receivers' fixed-width reading, kept for the fields that use it.
// 0 for a count outside 0 to 9 or a value beyond int32.
int32_t ParseDecimal(const char* characters, int32_t count);

// Parses one burst; cut at its first zero byte.
void ParseNmeaBuffer(std::string_view burst, FixRecord& fix, SatelliteTable& table);

// What the digits after the point of a coordinate count: thousandths of a minute (NMEA), or
// seconds and tenths of a second ("ddmm.sst", receivers switched to that output).
enum class CoordinateFraction { MinuteThousandths, SecondTenths };

void ParseGGA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst,
              CoordinateFraction fraction = CoordinateFraction::MinuteThousandths);
void ParseGLL(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst);
inline void ParseGLL(std::string_view sentence, FixRecord& fix) {
    NmeaBurstState burst;
    ParseGLL(sentence, fix, burst);
}
// The satellite readers fill any table: a count beyond the table is limited to its length,
// and satellites of message numbers past its end are dropped.
void ParseGSA(std::string_view sentence, FixRecord& fix, SatelliteTableRef table, NmeaBurstState& burst);
inline void ParseGSA(std::string_view sentence, FixRecord& fix, SatelliteTable& table, NmeaBurstState& burst) {
    ParseGSA(sentence, fix, table.ref(), burst);
}
void ParseRMC(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst);
void ParseVTG(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst);
inline void ParseVTG(std::string_view sentence, FixRecord& fix) {
    NmeaBurstState burst;
    ParseVTG(sentence, fix, burst);
}
void ParseZDA(std::string_view sentence, FixRecord& fix, NmeaBurstState& burst);
void ParseGSV(std::string_view sentence, SatelliteTableRef table);
inline void ParseGSV(std::string_view sentence, SatelliteTable& table) { ParseGSV(sentence, table.ref()); }

// Mean signal-to-noise ratio over the satellites in view when the fix has a position, else 0.
int32_t AverageLevel(const FixRecord& fix, const SatelliteTable& table);

// A coordinate field "ddmm.fff" (latitude, 2 degree digits) or "dddmm.fff" (longitude): the
// degrees are the digits before the two minute digits; the fraction's first three digits count,
// fewer read as the decimal they are. -1 when empty, unreadable, with minutes of 60 or more, or
// beyond limitDegrees.
int32_t ParseCoordinate(std::string_view field, int32_t limitDegrees);

// The whole-number part of a decimal field ("022.4" -> 22, "-5.7" -> -5); false when the field
// is no number or its whole part has more than nine digits.
bool ParseWholeNumber(std::string_view field, int32_t& value);

}  // namespace positioning
