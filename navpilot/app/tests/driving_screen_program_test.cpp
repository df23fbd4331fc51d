// The built NavPilot on the driving screen: a copy of the sample home with a route calculated by
// the route engine between two sample places and a receiver capture driven along that route,
// played through the replay port. The driving screen reports each update (receiver status, speed,
// guidance text) through the test report with a picture of the page.
#include "navpilot/pages/navigation/driving_screen_page.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/route_job.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

const torvek_sample::Place& place(const std::string& name) {
    for (const auto& p : torvek_sample::samplePlaces())
        if (p.name == name) return p;
    throw std::invalid_argument("no sample place " + name);
}

struct RoutePoint {
    std::string name;
    CTKPoint256 at;
};

// The route engine's route through `points`, as its collection; the drive along it at `speedKmh`,
// written as the receiver's capture; both into the home (its registry is the process's while this
// runs). With `toRoadEnd` the drive leaves out the route's last leg, from the road to a goal off
// it, and then stands where the road ends for `standSeconds`, as a driver parks there. Answers ""
// or what failed.
std::string prepareHome(const fs::path& home, const fs::path& capture, const std::vector<RoutePoint>& routePoints,
                        double speedKmh = 30, bool toRoadEnd = false, int standSeconds = 0) {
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
    uint32_t port = 0;
    registry::Key gps;
    if (registry::openKey(registry::HKEY_CURRENT_USER, appservices::GetProductKeyPath() + "\\NavPilot\\GPS",
                          registry::KEY_READ, gps) != registry::ERROR_SUCCESS ||
        gps.getDword("ComPort", port) != registry::ERROR_SUCCESS)
        return "no receiver port in the sample home";
    registry::Key ports;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS, ports) !=
            registry::ERROR_SUCCESS ||
        ports.setString("COM" + std::to_string(port), std::string(positioning::kReplayPrefix) + capture.string()) !=
            registry::ERROR_SUCCESS)
        return "cannot write the port table";
    return {};
}

struct Update {
    std::string status, speed, guidance;
    fs::path grab;
};

// "navigation-update status=<s> speed=<n> guidance=<text>"
Update parse(const torvek_testing::ReportLine& line) {
    Update u;
    const std::string& e = line.event;
    const auto field = [&](const std::string& key, const std::string& next) {
        const size_t at = e.find(key);
        if (at == std::string::npos) return std::string();
        const size_t from = at + key.size();
        const size_t to = next.empty() ? e.size() : e.find(next, from);
        return e.substr(from, to == std::string::npos ? std::string::npos : to - from);
    };
    u.status = field(" status=", " speed=");
    u.speed = field(" speed=", " guidance=");
    u.guidance = field(" guidance=", "");
    u.grab = line.grab;
    return u;
}

TEST(NavPilotDrivingScreen, AReplayedDriveAlongTheGuidedRouteShowsFixSpeedAndGuidance) {
    const fs::path home = torvek_testing::dataRoot() / "driving-home";
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    const std::string prepared =
        prepareHome(home, home / "route-drive.nmea", {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}});
    ASSERT_EQ(prepared, "");

    ProgramRun::Options o;
    o.program = "NavPilot";
    o.home = home;
    o.bound = std::chrono::seconds(90);
    ProgramRun run(o);
    ASSERT_TRUE(run.start()) << run.error();
    // Updates until one shows a fix with a speed and a guidance text.
    std::optional<Update> moving;
    size_t from = 0;
    std::set<std::string> guidanceTexts;
    while (!moving) {
        const auto line = run.waitForPrefix(navpilot::kEventNavigationUpdate, from);
        ASSERT_TRUE(line.has_value()) << run.error();
        while (run.lines()[from].event != line->event) ++from;
        ++from;
        const Update u = parse(*line);
        if (!u.guidance.empty()) guidanceTexts.insert(u.guidance);
        if ((u.status == "２Ｄ" || u.status == "３Ｄ") && std::stoi(u.speed) > 0 && !u.guidance.empty() &&
            !u.grab.empty())
            moving = u;
    }
    EXPECT_FALSE(guidanceTexts.empty());
    // The picture after that update: the driving screen drawn, not an empty page. The title strip
    // (the skin's grey band) along the top, the route column's rows and the two panels below it.
    const QImage page = QImage(QString::fromStdString(moving->grab.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    ASSERT_GE(page.width(), 200);
    ASSERT_GE(page.height(), 300);
    std::set<QRgb> colours;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) colours.insert(page.pixel(x, y));
    EXPECT_GT(colours.size(), 30u);
    // The sky plot's area and the route column's differ from the plain background beside them.
    const auto distinct = [&](QRect area) {
        std::set<QRgb> c;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) c.insert(page.pixel(x, y));
        return c.size();
    };
    EXPECT_GT(distinct(QRect(10, 60, 90, 90)), 4u) << "the sky plot";
    EXPECT_GT(distinct(QRect(115, 112, 81, 34)), 2u) << "the level meter";
    EXPECT_GT(distinct(QRect(20, 175, 170, 100)), 4u) << "the route column";
}

// The home's NavPilot reads its receiver from the pseudo-terminal `receiver`: the port it is set to
// use is mapped onto the terminal's path.
void receiverOnTheProgramsPort(const fs::path& home, const serial_testing::PtyPair& receiver) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    uint32_t port = 0;
    registry::Key gps, ports;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, appservices::GetProductKeyPath() + "\\NavPilot\\GPS",
                                registry::KEY_READ, gps),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(gps.getDword("ComPort", port), registry::ERROR_SUCCESS);
    ASSERT_EQ(
        registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS, ports),
        registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(port), receiver.path()), registry::ERROR_SUCCESS);
}

// The receiver falls silent in the middle of a drive: a receiver on a pseudo-terminal sends a
// quarter of a minute of the drive, a burst a second, then nothing. Once the screen says 未測位,
// it shows no speed, not the last fix's.
TEST(NavPilotDrivingScreen, ASilentReceiverShowsNoSpeed) {
    const fs::path home = torvek_testing::dataRoot() / "silent-home";
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    const fs::path capture = home / "route-drive.nmea";
    ASSERT_EQ(prepareHome(home, capture, {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}}, 18), "");
    std::ifstream in(capture, std::ios::binary);
    std::vector<std::string> bursts = positioning::CutCaptureIntoBursts(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_GE(bursts.size(), 15u);
    bursts.resize(15);
    serial_testing::PtyPair receiver;
    ASSERT_NO_FATAL_FAILURE(receiverOnTheProgramsPort(home, receiver));

    ProgramRun::Options o;
    o.program = "NavPilot";
    o.home = home;
    o.bound = std::chrono::seconds(60);
    ProgramRun run(o);
    ASSERT_TRUE(run.start()) << run.error();
    std::thread sender([&] {
        for (const std::string& burst : bursts) {
            receiver.writeBurst(burst);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    bool moved = false;
    std::optional<Update> silent;
    size_t from = 0;
    while (!silent) {
        const auto line = run.waitForPrefix(navpilot::kEventNavigationUpdate, from);
        if (!line) break;
        while (run.lines()[from].event != line->event) ++from;
        ++from;
        const Update u = parse(*line);
        if ((u.status == "２Ｄ" || u.status == "３Ｄ") && !u.speed.empty() && std::stoi(u.speed) > 0) moved = true;
        if (moved && u.status == "未測位") silent = u;
    }
    sender.join();
    ASSERT_TRUE(moved) << run.error();
    ASSERT_TRUE(silent.has_value()) << run.error();
    EXPECT_EQ(silent->speed, "");
}

// A receiver whose line turns to garbage while the car drives under guidance, one kind at a time
// (random text, a GGA with a wrong checksum, 200 "$", random bytes, a checksummed sentence no parser
// knows, control bytes): within a few seconds of garbage, as for a silent receiver, guidance says
// 測位不能になりました。, the screen says 未測位 and shows no speed; the drive's data coming again
// shows the fix and the speed again.
TEST(NavPilotDrivingScreen, AReceiverSendingOnlyGarbageLosesTheFixAndTheSpeed) {
    const fs::path home = torvek_testing::dataRoot() / "garbage-home";
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    const fs::path capture = home / "route-drive.nmea";
    ASSERT_EQ(prepareHome(home, capture, {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}}, 25), "");
    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::string> drive = positioning::CutCaptureIntoBursts(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_GE(drive.size(), 60u);
    serial_testing::PtyPair receiver;
    ASSERT_NO_FATAL_FAILURE(receiverOnTheProgramsPort(home, receiver));

    ProgramRun::Options o;
    o.program = "NavPilot";
    o.home = home;
    o.bound = std::chrono::seconds(150);
    ProgramRun run(o);
    ASSERT_TRUE(run.start()) << run.error();
    size_t from = 0;
    size_t next = 0;   // the drive's next burst
    std::string said;  // the guidance texts shown since the last call
    // Bursts one every half second until the screen shows what `done` looks for; none when `most`
    // bursts did not bring it.
    const auto sendUntil = [&](const std::function<std::string()>& burst,
                               const std::function<bool(const Update&)>& done, int most) -> std::optional<Update> {
        said.clear();
        for (int i = 0; i < most; ++i) {
            if (!receiver.writeBurst(burst())) return std::nullopt;
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                if (left.count() <= 0) break;
                const auto line = run.waitForPrefix(navpilot::kEventNavigationUpdate, from, left);
                if (!line) {
                    if (!run.running()) return std::nullopt;
                    break;
                }
                while (run.lines()[from].event != line->event) ++from;
                ++from;
                const Update u = parse(*line);
                said += u.guidance + "\n";
                if (done(u)) return u;
            }
        }
        return std::nullopt;
    };
    const auto driving = [&] { return drive[std::min(next++, drive.size() - 1)]; };
    const auto moving = [](const Update& u) {
        return (u.status == "２Ｄ" || u.status == "３Ｄ") && !u.speed.empty() && std::stoi(u.speed) > 0;
    };
    const auto lost = [](const Update& u) { return u.status == "未測位" && u.speed.empty(); };
    ASSERT_TRUE(sendUntil(driving, moving, 40)) << run.error();
    for (const navreplay::Garbage kind : navreplay::kGarbageKinds) {
        SCOPED_TRACE(navreplay::garbageName(kind));
        uint32_t second = 0;
        const auto garbage = [&] { return navreplay::garbageBurst(kind, second++); };
        const std::optional<Update> blank = sendUntil(garbage, lost, 30);
        EXPECT_TRUE(blank.has_value()) << "the screen kept the fix and the speed through 15 s of garbage\n" << said;
        EXPECT_NE(said.find("測位不能になりました。"), std::string::npos) << said;
        ASSERT_TRUE(sendUntil(driving, moving, 20)) << "the fix never came back\n" << run.error();
    }
}

}  // namespace

namespace {

// A goal off the road ends the route where a driver stops, at the road's nearest point: the goal
// lies 0, 9, 16 or 40 m east of 中央通り (where it runs north from 神田), the drive comes up the
// street from the south and parks level with the goal. Guidance says the route has ended.
TEST(NavPilotDrivingScreen, AGoalOffTheRoadEndsTheRouteWhereTheDriverStops) {
    // 神田 lies 100 units east of 中央通り, which runs due north from there for 2,500 units. The
    // expressway passes over it 2,300 units north of 神田: a goal 40 m (400 units) east of the street
    // and less than 400 units south of the expressway is nearer the expressway, which never meets
    // the street, and no route reaches it. The goals lie 1,000 units south of the expressway.
    const CTKPoint256 kanda = place("神田").at;
    const int32_t roadX = kanda.x - 100;
    for (const double metres : {0.0, 9.0, 16.0, 40.0}) {
        SCOPED_TRACE(std::to_string(metres) + " m off the road");
        const fs::path home = torvek_testing::dataRoot() / ("arrival-home-" + std::to_string(int(metres)));
        fs::remove_all(home);
        fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
        const int32_t goalY = kanda.y + 1300;
        const auto off = static_cast<int32_t>(std::lround(metres / navreplay::metresPerUnitX(goalY)));
        const std::string prepared =
            prepareHome(home, home / "arrival-drive.nmea",
                        {{"出発地", CTKPoint256(roadX, kanda.y + 200)}, {"目的地", CTKPoint256(roadX + off, goalY)}},
                        40, true, 8);
        ASSERT_EQ(prepared, "");

        ProgramRun::Options o;
        o.program = "NavPilot";
        o.home = home;
        o.bound = std::chrono::seconds(90);
        ProgramRun run(o);
        ASSERT_TRUE(run.start()) << run.error();
        const auto set = run.waitForPrefix("guidance 1 ");
        ASSERT_TRUE(set) << run.error();
        const auto ended = run.waitForPrefix("guidance 6 ");
        ASSERT_TRUE(ended) << run.error();
        EXPECT_NE(ended->event.find("ルート走行を終了しました。"), std::string::npos) << ended->event;
    }
}

// A goal on 行幸通り 140 m west of 東京駅前, 3 m north of the street, 40 m past its bend, reached
// from 中央通り by 通三丁目, 八重洲通り and 東京駅前, where the route's last section begins: the car
// parks where the street comes nearest the goal and guidance says the route has ended.
TEST(NavPilotDrivingScreen, AGoalPastTheStationCrossingEndsTheRouteWhereTheDriverStops) {
    const CTKPoint256 station = torvek_sample::sampleCrossing("東京駅前");
    const CTKPoint256 dori = torvek_sample::sampleCrossing("通三丁目");
    const fs::path home = torvek_testing::dataRoot() / "arrival-home-station";
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    // 行幸通り runs from 東京駅前 1,000 units west and 100 south to its bend, then 1,400 west and 160
    // south: 1,430 units west of the crossing it lies 149 units south of it.
    const auto north = static_cast<int32_t>(std::lround(3.0 / navreplay::metresPerUnitY()));
    const std::string prepared = prepareHome(home, home / "arrival-drive.nmea",
                                             {{"出発地", CTKPoint256(dori.x + 100, dori.y - 770)},
                                              {"目的地", CTKPoint256(station.x - 1430, station.y - 149 + north)}},
                                             40, true, 8);
    ASSERT_EQ(prepared, "");

    ProgramRun::Options o;
    o.program = "NavPilot";
    o.home = home;
    o.bound = std::chrono::seconds(150);  // the drive of about 700 m takes a minute
    ProgramRun run(o);
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPrefix("guidance 1 ")) << run.error();
    const auto ended = run.waitForPrefix("guidance 6 ");
    std::string said;
    for (const auto& line : run.lines())
        if (line.event.rfind("guidance", 0) == 0) said += line.event + "\n";
    ASSERT_TRUE(ended) << run.error() << "\n" << said;
    EXPECT_NE(ended->event.find("ルート走行を終了しました。"), std::string::npos) << ended->event;
}

}  // namespace
