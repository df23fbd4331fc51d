#pragma once
// Generated drives along a builder map's roads: a list of roads (each driven along or against its
// points) and a speed give one fix a second along the roads' polylines, with a seeded noise and
// the course of travel. A drive is handed to the pipeline directly as fixes, written as the NMEA
// sentences a receiver sends (one burst a second, for the device), or written as a .trk file
// (for the developer replay).
//
// Builds without the test framework: the sample capture uses it too.
#include "navpilot/core/navi_point.h"
#include "testing/mapfolder/road_network.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace navreplay {

struct DriveLeg {
    int road = 0;               // index into the description's roads
    bool againstPoints = false; // driven from the road's last point to its first
};

struct DriveOptions {
    std::vector<DriveLeg> legs;  // consecutive legs share a point, where the drive turns
    double speedKmh = 40;
    double noiseMetres = 2;      // standard deviation of the position noise, each axis
    uint32_t seed = 1;
    double startTime = 45000.375;  // automation date of the first fix (2023-03-15 09:00:00)
};

// One fix: position in 1/256 arc-second of the map's datum, speed in km/h, course in whole
// degrees clockwise from north, time as an automation date.
struct DriveFix {
    double time = 0;
    int32_t x = 0;  // longitude
    int32_t y = 0;  // latitude
    int32_t velocity = 0;
    int32_t direction = 0;
    int leg = 0;  // the leg the true position lies on
};

// Throws std::invalid_argument when a road index is out of range or two consecutive legs share no
// point.
std::vector<DriveFix> generateDrive(const torvek_testing::RoadNetworkDescription& roads, const DriveOptions& options);

// The fix as the frame's record (the time through the packed date and time).
navpilot::CTrackPoint trackPointOf(const DriveFix& fix);
// One burst per fix: an RMC and a GGA sentence with valid checksums.
std::vector<std::string> nmeaBursts(const std::vector<DriveFix>& drive);
// What a receiver sends for a second without a fix (the RMC void, the GGA of quality 0).
std::string noFixBurst(double time);
// A receiver line that carries garbage only, of six kinds: random printable text, a GGA whose
// checksum is wrong, 200 "$", random bytes, a checksummed sentence no parser knows, and control
// bytes. Each burst says nothing usable of the position.
enum class Garbage { RandomText, WrongChecksumGga, Dollars, RandomBytes, UnknownSentence, ControlBytes };
inline constexpr Garbage kGarbageKinds[] = {Garbage::RandomText,  Garbage::WrongChecksumGga, Garbage::Dollars,
                                            Garbage::RandomBytes, Garbage::UnknownSentence,  Garbage::ControlBytes};
const char* garbageName(Garbage kind);
// One second's burst of the kind; `second` varies the random kinds (a seed) and the time fields.
std::string garbageBurst(Garbage kind, uint32_t second);

// The drive as a track text file; false when it cannot be written.
bool writeDriveTrk(const std::vector<DriveFix>& drive, const std::filesystem::path& path);

// Metres of one map unit (1/256 arc-second) of latitude, and of longitude at a latitude.
double metresPerUnitY();
double metresPerUnitX(int32_t latitude);

}  // namespace navreplay
