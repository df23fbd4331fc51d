#pragma once
#include "geostore/coord_unit.h"
// What one receiver burst yields: the fix record and the satellite table, and the calendar
// time of a fix. Positions are in 1/256 arc-second (one degree 921,600 units).
#include <cstdint>
#include <span>

namespace positioning {

using geostore::kUnitsPerDegree;
using geostore::kUnitsPerMinute;
using geostore::kUnitsPerSecond;
// Satellites in view an NMEA receiver's table holds, and satellites used any receiver lists.
constexpr int32_t kMaxSatellites = 12;
constexpr int32_t kMaxUsedSatellites = 12;

// Calendar fields of a fix (16-bit each, as the receivers' code keeps them).
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

struct FixRecord {
    int32_t latitude = 0;   // -1 when the sentence had an empty field
    int32_t longitude = 0;  // -1 when empty
    int32_t altitude = 0;   // whole metres
    int32_t velocity = 0;   // km/h
    int32_t direction = 0;  // degrees
    char timeText[9] = {};  // "hh:mm:ss"
    int32_t satellitesUsed = 0;
    int32_t receiverStatus = 0;  // filled by receivers with a status field of their own
    int32_t dop = 0;
    SystemTime time;
    int32_t averageLevel = 0;
    // Whether the burst carried a position sentence (a GGA, GLL or RMC, valid or not). A burst of
    // satellites alone (a receiver that sends its GSV and GSA apart from its fix sentences) leaves
    // the fix as the bursts before it had it.
    bool positionSaid = true;

    // The state a measurement starts from: zero, with the values no sentence may carry at -1.
    static FixRecord prepared() {
        FixRecord r;
        r.altitude = -1;
        r.velocity = -1;
        r.direction = -1;
        return r;
    }
    bool hasPosition() const { return latitude != -1 && latitude != 0 && longitude != -1 && longitude != 0; }
};

struct SatelliteEntry {
    int32_t number = 0;
    int32_t elevation = 0;  // degrees
    int32_t azimuth = 0;    // degrees clockwise from north
    int32_t unused = 0;
    int32_t snr = 0;        // dB-Hz, 0 when the receiver gave none
};

// The parts of a satellite table the sentence readers fill, whatever its length and field order
// (receivers keep tables of different sizes).
struct SatelliteTableRef {
    int32_t& count;
    std::span<SatelliteEntry> satellites;
    int32_t& usedCount;
    std::span<int32_t, kMaxUsedSatellites> usedNumbers;
    int32_t& positioningMode;
};

struct SatelliteTable {
    int32_t count = -1;  // satellites in view; -1 until a GSV cycle is complete
    SatelliteEntry satellites[kMaxSatellites] = {};
    int32_t usedCount = 0;
    int32_t usedNumbers[kMaxUsedSatellites] = {};
    int32_t positioningMode = 0;  // 1 no fix, 2 two-dimensional, 3 three-dimensional; 0 not sent

    SatelliteTableRef ref() { return {count, satellites, usedCount, usedNumbers, positioningMode}; }
};

// Days since 30 December 1899 with the time of day as the fraction; without a valid date the
// time of day alone (day 0).
double ToAutomationDate(const SystemTime& time);

// Whether the record carries a valid calendar date.
bool HasDate(const SystemTime& time);

// Gives a time of day the date of the reference (a dated instant), moved by a day where that
// puts the two within twelve hours of each other: a time of 00:00:05 after a reference of
// 23:59:58 lies on the next day. The time of day stays; false when the reference has no date.
bool DateFromReference(SystemTime& time, const SystemTime& reference);

// The UTC calendar date and time of day of a system clock reading (seconds since 1970).
SystemTime UtcTimeOf(int64_t secondsSince1970);

}  // namespace positioning
