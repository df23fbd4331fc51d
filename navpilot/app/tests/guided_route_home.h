#pragma once
// A home with NavPilot's stores as a driver leaves them: a route under guidance, calculated by the
// route engine, with a receiver capture of the drive along it on the receiver's port, and earlier
// drives in the track file. Shared by the program tests that start NavPilot on such a home.
#include "geostore/geometry/tk_point.h"

#include <filesystem>
#include <string>
#include <vector>

namespace navpilot_testing {

struct RoutePoint {
    std::string name;
    CTKPoint256 at;
};

// The route engine's route through `points`, as its collection, saved as the home's route.rml; the
// drive along it at `speedKmh`, written as the receiver's capture; both into the home (its registry
// is the process's while this runs). With `toRoadEnd` the drive leaves out the route's last leg,
// from the road to a goal off it, and then stands where the road ends for `standSeconds`, as a
// driver parks there. Answers "" or what failed.
std::string prepareHome(const std::filesystem::path& home, const std::filesystem::path& capture,
                        const std::vector<RoutePoint>& routePoints, double speedKmh = 30, bool toRoadEnd = false,
                        int standSeconds = 0);

// The route between two of the sample's places, 日比谷 and 日本橋, driven at 30 km/h.
std::string prepareHomeWithSampleRoute(const std::filesystem::path& home, const std::filesystem::path& capture);

// `count` points of earlier drives in the home's raw log and its track file, as the close of the run
// that drove them leaves both; false when they could not be written.
bool writeEarlierDrives(const std::filesystem::path& home, int count);

// The home's NavPilot reads its receiver from the serial device at `device` (a pseudo-terminal): the
// port it is set to use is mapped onto that path. Answers "" or what failed.
std::string receiverOnTheProgramsPort(const std::filesystem::path& home, const std::string& device);

}  // namespace navpilot_testing
