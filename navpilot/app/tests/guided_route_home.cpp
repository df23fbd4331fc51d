#include "navpilot/app/tests/guided_route_home.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "navpilot/app/frame_controller.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/route_job.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "sample/sample_home.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/scoped_env.h"

#include <fstream>
#include <stdexcept>

namespace navpilot_testing {

namespace fs = std::filesystem;

namespace {

// The port the home's NavPilot reads its receiver from, mapped onto `device` (the home's registry
// is the process's while this runs). Answers "" or what failed.
std::string mapReceiverPort(const std::string& device) {
    uint32_t port = 0;
    registry::Key gps;
    if (registry::openKey(registry::HKEY_CURRENT_USER, appservices::GetProductKeyPath() + "\\NavPilot\\GPS",
                          registry::KEY_READ, gps) != registry::ERROR_SUCCESS ||
        gps.getDword("ComPort", port) != registry::ERROR_SUCCESS)
        return "no receiver port in the home's settings";
    registry::Key ports;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS,
                            ports) != registry::ERROR_SUCCESS ||
        ports.setString("COM" + std::to_string(port), device) != registry::ERROR_SUCCESS)
        return "cannot write the port table";
    return {};
}

}  // namespace

std::string prepareHome(const fs::path& home, const fs::path& capture, const std::vector<RoutePoint>& routePoints,
                        double speedKmh, bool toRoadEnd, int standSeconds) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    auto points = navpilot::CreateObjectCollection();
    auto items = points.query<corebag::IObjectCollection2>();
    for (const RoutePoint& p : routePoints)
        items->AddTail(navpilot::CreateNodeBag(p.name, navpilot::CNaviPoint(p.at.x, p.at.y), false).get());
    auto engine = com::tryCreateInstance<pathfinder::IRouteSearch>(navpilot::kRouteEngineProgId);
    if (!engine) return "no route engine";
    com::Ptr<com::IUnknown> route;
    int32_t error = -1;
    if (engine->Search(points.get(), nullptr, route.put(), &error) != com::S_OK || !route)
        return "no route: " + std::to_string(error);

    auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(
        appservices::kTorvekFolderProgId,
        com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER);
    if (!folders) return "no folder object";
    com::Bstr routeFolder;
    if (com::FAILED(folders->get_RouteFolder(routeFolder.put()))) return "no route folder";
    fs::create_directories(fs::path(routeFolder.str()));
    const fs::path routeFile = fs::path(routeFolder.str()) / "route.rml";
    if (com::FAILED(navpilot::WriteRmlFile(route.get(), routeFile.string().c_str()))) return "route.rml not written";

    // The drive follows the route's nodes as one road.
    navpilot::CGuideRoute guided;
    guided.SetRoute(route.get());
    torvek_testing::RoadNetworkDescription network;
    network.levels = {torvek_sample::kFineLevel, torvek_sample::kCoarseLevel};
    torvek_testing::RoadDescription road;
    auto nodes = static_cast<int32_t>(guided.DistanceTable().size());
    if (toRoadEnd) --nodes;  // the goal itself, off the road
    for (int32_t k = 0; k < nodes; ++k) {
        const navpilot::CNaviPointEx node = guided.GetNodeRecord(k);
        const CTKPoint256 at(node.x, node.y);
        if (road.points.empty() || !(road.points.back() == at)) road.points.push_back(at);
    }
    if (road.points.size() < 2) return "a route of fewer than two points";
    network.roads.push_back(road);
    navreplay::DriveOptions options;
    options.legs = {{0, false}};
    options.speedKmh = speedKmh;
    options.noiseMetres = 1;
    std::vector<navreplay::DriveFix> drive = navreplay::generateDrive(network, options);
    if (drive.empty()) return "no drive";
    for (int i = 0; i < standSeconds; ++i) {
        navreplay::DriveFix standing = drive.back();
        standing.time += 1.0 / 86400;
        standing.velocity = 0;
        drive.push_back(standing);
    }
    std::ofstream out(capture, std::ios::binary | std::ios::trunc);
    for (const std::string& burst : navreplay::nmeaBursts(drive)) out << burst;
    if (!out.flush()) return "capture not written";

    // The receiver's port plays the capture.
    return mapReceiverPort(std::string(positioning::kReplayPrefix) + capture.string());
}

std::string prepareHomeWithSampleRoute(const fs::path& home, const fs::path& capture) {
    const auto at = [](const std::string& name) {
        for (const auto& p : torvek_sample::samplePlaces())
            if (p.name == name) return p.at;
        throw std::invalid_argument("no sample place " + name);
    };
    return prepareHome(home, capture, {{"日比谷", at("日比谷")}, {"日本橋", at("日本橋")}});
}

bool writeEarlierDrives(const fs::path& home, int count) {
    const fs::path rawLog = home / "cache" / navpilot::kRawLogFileName;
    const fs::path trackFile = home / "data" / "Track" / navpilot::kAutoTrackFileName;
    std::error_code ignored;
    fs::create_directories(rawLog.parent_path(), ignored);
    fs::create_directories(trackFile.parent_path(), ignored);
    fs::remove(rawLog, ignored);
    navpilot::CTrackLog earlier;
    if (!earlier.OpenRawFile(rawLog)) return false;
    for (int i = 0; i < count; ++i) {
        navpilot::CTrackPoint p;
        p.x = 128800000 + 40 * i;
        p.y = 32870000 + 20 * i;
        if (!earlier.AddPoint(p)) return false;
    }
    return earlier.WriteTrk(trackFile) && earlier.CloseRawFile();
}

std::string receiverOnTheProgramsPort(const fs::path& home, const std::string& device) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    return mapReceiverPort(device);
}

}  // namespace navpilot_testing
