// The built NavPilot on the driving screen: a copy of the sample home with a route calculated by
// the route engine between two sample places and a receiver capture driven along that route,
// played through the replay port. The driving screen reports each update (receiver status, speed,
// guidance text) through the test report with a picture of the page.
#include "navpilot/pages/navigation/driving_screen_page.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "navpilot/app/frame_controller.h"
#include "navpilot/app/main_frame.h"
#include "navpilot/app/navpilot_app.h"
#include "navpilot/app/tests/guided_route_home.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/route_job.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "platform/ui/message_box.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"
#include "tripobj/tripobj_interfaces.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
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

using navpilot_testing::prepareHome;

// The guidance lines the run reported, one a line.
std::string guidanceSaid(const ProgramRun& run) {
    std::string said;
    for (const auto& line : run.lines())
        if (line.event.starts_with("guidance ")) said += line.event + "\n";
    return said;
}

// The sample home copied afresh into the test's root as `name`.
fs::path freshSampleHome(const std::string& name) {
    const fs::path home = torvek_testing::dataRoot() / name;
    fs::remove_all(home);
    fs::copy(TORVEK_SAMPLE_HOME, home, fs::copy_options::recursive);
    return home;
}

// NavPilot on `home`, its waits bounded by `bound`.
ProgramRun::Options navPilotOn(const fs::path& home, std::chrono::seconds bound) {
    return {.program = "NavPilot", .home = home, .bound = bound};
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
    const fs::path home = freshSampleHome("driving-home");
    const std::string prepared =
        prepareHome(home, home / "route-drive.nmea", {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}});
    ASSERT_EQ(prepared, "");

    ProgramRun run(navPilotOn(home, std::chrono::seconds(90)));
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

// A receiver that speaks as a real one does, a burst a second on its own thread: the parts in turn,
// each followed by its silence in seconds. Stops early when asked, and at the latest when it goes.
class BurstFeed {
public:
    using Part = std::pair<std::vector<std::string>, int>;
    BurstFeed(serial_testing::PtyPair& receiver, std::vector<Part> parts)
        : sender_([this, &receiver, parts = std::move(parts)] {
              for (const auto& [bursts, silence] : parts) {
                  for (const std::string& burst : bursts) {
                      if (stop_) return;
                      receiver.writeBurst(burst);
                      std::this_thread::sleep_for(std::chrono::seconds(1));
                  }
                  for (int i = 0; i < silence && !stop_; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
              }
          }) {}
    ~BurstFeed() { stop(); }
    void stop() {
        stop_ = true;
        if (sender_.joinable()) sender_.join();
    }

private:
    std::atomic<bool> stop_ = false;
    std::thread sender_;
};

// The receiver falls silent in the middle of a drive: a receiver on a pseudo-terminal sends a
// quarter of a minute of the drive, a burst a second, then nothing. Once the screen says 未測位,
// it shows no speed, not the last fix's.
TEST(NavPilotDrivingScreen, ASilentReceiverShowsNoSpeed) {
    const fs::path home = freshSampleHome("silent-home");
    const fs::path capture = home / "route-drive.nmea";
    ASSERT_EQ(prepareHome(home, capture, {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}}, 18), "");
    std::ifstream in(capture, std::ios::binary);
    std::vector<std::string> bursts = positioning::CutCaptureIntoBursts(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_GE(bursts.size(), 15u);
    bursts.resize(15);
    serial_testing::PtyPair receiver;
    ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");

    ProgramRun run(navPilotOn(home, std::chrono::seconds(60)));
    ASSERT_TRUE(run.start()) << run.error();
    BurstFeed feed(receiver, {{bursts, 0}});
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
    feed.stop();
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
    const fs::path home = freshSampleHome("garbage-home");
    const fs::path capture = home / "route-drive.nmea";
    ASSERT_EQ(prepareHome(home, capture, {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}}, 25), "");
    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::string> drive = positioning::CutCaptureIntoBursts(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_GE(drive.size(), 60u);
    serial_testing::PtyPair receiver;
    ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");

    ProgramRun run(navPilotOn(home, std::chrono::seconds(150)));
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
        const fs::path home = freshSampleHome("arrival-home-" + std::to_string(int(metres)));
        const int32_t goalY = kanda.y + 1300;
        const auto off = static_cast<int32_t>(std::lround(metres / navreplay::metresPerUnitX(goalY)));
        const std::string prepared =
            prepareHome(home, home / "arrival-drive.nmea",
                        {{"出発地", CTKPoint256(roadX, kanda.y + 200)}, {"目的地", CTKPoint256(roadX + off, goalY)}},
                        40, true, 8);
        ASSERT_EQ(prepared, "");

        ProgramRun run(navPilotOn(home, std::chrono::seconds(90)));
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
    const fs::path home = freshSampleHome("arrival-home-station");
    // 行幸通り runs from 東京駅前 1,000 units west and 100 south to its bend, then 1,400 west and 160
    // south: 1,430 units west of the crossing it lies 149 units south of it.
    const auto north = static_cast<int32_t>(std::lround(3.0 / navreplay::metresPerUnitY()));
    const std::string prepared = prepareHome(home, home / "arrival-drive.nmea",
                                             {{"出発地", CTKPoint256(dori.x + 100, dori.y - 770)},
                                              {"目的地", CTKPoint256(station.x - 1430, station.y - 149 + north)}},
                                             40, true, 8);
    ASSERT_EQ(prepared, "");

    ProgramRun run(navPilotOn(home, std::chrono::seconds(150)));  // the drive of about 700 m takes a minute
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPrefix("guidance 1 ")) << run.error();
    const auto ended = run.waitForPrefix("guidance 6 ");
    ASSERT_TRUE(ended) << run.error() << "\n" << guidanceSaid(run);
    EXPECT_NE(ended->event.find("ルート走行を終了しました。"), std::string::npos) << ended->event;
}

}  // namespace

namespace {

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A home whose raw log cannot be opened at the start, with a guided route and 1,660 points of earlier
// drives: the route and track folders and the cache on a full disk with no raw log yet, or a file where the
// cache folder should be. The start names the raw log and brings the route back under guidance; the
// close (the session's end) leaves route.rml and track.trk as they were on the full disk, names them
// with the reason, and ends with 0; with room on the disk the track keeps the earlier drives and the
// run's fixes after them.
TEST(NavPilotDrivingScreen, ARawLogThatCannotBeOpenedLosesNeitherTheRouteNorTheEarlierDrives) {
    torvek_testing::SmallDisk disk("full-home-data", {.size = "2m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "a full disk" : "a file in the cache folder's place");
        const fs::path home = freshSampleHome("raw-log-lost-home");
        ASSERT_EQ(prepareHome(home, home / "route-drive.nmea",
                              {{"日比谷", place("日比谷").at}, {"日本橋", place("日本橋").at}}),
                  "");
        const fs::path routeFile = home / "data" / "Route" / navpilot::kAutoRouteFileName;
        const fs::path trackFile = home / "data" / "Track" / navpilot::kAutoTrackFileName;
        ASSERT_TRUE(navpilot_testing::writeEarlierDrives(home, 1660));
        fs::remove_all(home / "cache");
        if (fullDisk) {
            disk.hold(home, {"cache", fs::path("data") / "Route", fs::path("data") / "Track"});
            ASSERT_TRUE(disk.fill());
        } else {
            std::ofstream(home / "cache") << "not a folder\n";
        }
        const std::string route = bytesOf(routeFile);
        const std::string track = bytesOf(trackFile);
        ASSERT_GT(route.size(), 1000u);
        ASSERT_GT(track.size(), 20000u);

        ProgramRun run(navPilotOn(home, std::chrono::seconds(90)));
        ASSERT_TRUE(run.start()) << run.error();
        // The receiver's fixes reach the frame: the route set at the start was told before the first.
        ASSERT_TRUE(run.waitFor(navpilot::kEventFixDispatched)) << run.error();
        EXPECT_TRUE(std::any_of(run.lines().begin(), run.lines().end(), [](const auto& line) {
            return line.event.starts_with("guidance 1 ");
        })) << "the route was not brought back under guidance";
        ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
        EXPECT_FALSE(run.waitFor("no such event"));
        ASSERT_TRUE(run.exitCode().has_value()) << run.error();
        EXPECT_EQ(*run.exitCode(), 0);

        std::vector<std::string> messages;
        const std::string box = std::string(ui::kEventMessageBox) + " ";
        for (const auto& line : run.lines())
            if (line.event.starts_with(box)) messages.push_back(line.event.substr(box.size()));
        const auto told = [&](const char* sentence, const fs::path& file, const char* reason) {
            return std::string(sentence) + " " + (run.home() / file).string() + " " + reason + "。";
        };
        const fs::path rawLog = fs::path("cache") / navpilot::kRawLogFileName;
        const fs::path inHome = fs::path("data") / "Track" / navpilot::kAutoTrackFileName;
        const fs::path ranRoute = run.home() / "data" / "Route" / navpilot::kAutoRouteFileName;
        const fs::path ranTrack = run.home() / inHome;
        if (fullDisk) {
            const char* full = "ディスクに空きがありません";
            EXPECT_EQ(messages,
                      (std::vector<std::string>{told(navpilot::kRawLogOpenFailedMessage, rawLog, full),
                                                told(navpilot::kRouteNotSavedMessage,
                                                     fs::path("data") / "Route" / navpilot::kAutoRouteFileName, full),
                                                told(navpilot::kTrackNotSavedMessage, inHome, full)}));
            // Byte for byte as before the run (sizes told, not the bytes).
            const std::string routeAfter = bytesOf(ranRoute);
            const std::string trackAfter = bytesOf(ranTrack);
            EXPECT_TRUE(routeAfter == route)
                << "route.rml: " << route.size() << " bytes before, " << routeAfter.size() << " after";
            EXPECT_TRUE(trackAfter == track)
                << "track.trk: " << track.size() << " bytes before, " << trackAfter.size() << " after";
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{
                                    told(navpilot::kRawLogOpenFailedMessage, rawLog, "途中がフォルダではありません")});
            com::Ptr<com::IUnknown> saved;
            EXPECT_EQ(navpilot::ReadRmlFile(saved.put(), ranRoute.string().c_str()), com::S_OK);
            EXPECT_NE(saved, nullptr);
            // The earlier drives first, as they were, then the run's fixes.
            const std::string after = bytesOf(ranTrack);
            EXPECT_GT(after.size(), track.size());
            EXPECT_TRUE(after.substr(0, track.size()) == track)
                << "track.trk: " << track.size() << " bytes before, " << after.size() << " after";
        }
    }
}

}  // namespace

namespace {

// The car drives west along 八重洲通り from 通三丁目 to 東京駅前 and stands there; its receiver, on a
// pseudo-terminal, falls silent for 7 s and speaks again with the car standing back at 通三丁目,
// 450-750 m behind it. The vehicle mark goes where the receiver says the car is: the frame restarts
// the position filter on the silence's no-fix measurement; otherwise the filter takes the step back
// for a turn too sharp to be driven and keeps the mark where the car stood.
TEST(NavPilotDrivingScreen, AfterASilenceTheMarkGoesWhereTheStandingCarIs) {
    const CTKPoint256 station = torvek_sample::sampleCrossing("東京駅前");
    const CTKPoint256 there = torvek_sample::sampleCrossing("通三丁目");
    const double apart = std::hypot((there.x - station.x) * navreplay::metresPerUnitX(station.y),
                                    (there.y - station.y) * navreplay::metresPerUnitY());
    ASSERT_GE(apart, 450);
    ASSERT_LE(apart, 750);

    torvek_testing::RoadNetworkDescription network;
    network.levels = {torvek_sample::kFineLevel, torvek_sample::kCoarseLevel};
    torvek_testing::RoadDescription road;
    road.points = {there, station};
    network.roads.push_back(road);
    navreplay::DriveOptions options;
    options.legs = {{0, false}};
    options.speedKmh = 50;
    options.noiseMetres = 1;
    std::vector<navreplay::DriveFix> before = navreplay::generateDrive(network, options);
    ASSERT_FALSE(before.empty());
    // Standing: the receiver's noise of a metre around where the car is.
    std::mt19937 engine(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    const auto standingAt = [&](navreplay::DriveFix fix, CTKPoint256 at, double time) {
        fix.time = time;
        fix.velocity = 0;
        fix.x = at.x + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitX(at.y)));
        fix.y = at.y + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitY()));
        return fix;
    };
    const navreplay::DriveFix stopped = before.back();
    for (int i = 1; i <= 15; ++i)
        before.push_back(standingAt(stopped, CTKPoint256(stopped.x, stopped.y), stopped.time + i / 86400.0));
    std::vector<navreplay::DriveFix> after;
    for (int i = 0; i < 30; ++i) after.push_back(standingAt(stopped, there, before.back().time + (8.0 + i) / 86400));

    const fs::path home = freshSampleHome("silence-elsewhere-home");
    serial_testing::PtyPair receiver;
    ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");

    ProgramRun::Options o = navPilotOn(home, std::chrono::seconds(120));
    // A mark that never goes there is told once the receiver's last burst is long past, not at the
    // bound: the fixes bring a report a second, and the silence lasts 7 s.
    o.patience = std::chrono::seconds(30);
    ProgramRun run(o);
    ASSERT_TRUE(run.start()) << run.error();
    // Silent between the two: the receiver sends nothing for 7 s.
    BurstFeed feed(receiver, {{navreplay::nmeaBursts(before), 7}, {navreplay::nmeaBursts(after), 0}});
    const auto metresFrom = [](const std::string& event, CTKPoint256 at) {
        std::istringstream in(event.substr(std::string(navpilot::kEventVehicle).size()));
        int32_t x = 0, y = 0;
        in >> x >> y;
        return std::hypot((x - at.x) * navreplay::metresPerUnitX(at.y), (y - at.y) * navreplay::metresPerUnitY());
    };
    const std::string prefix = std::string(navpilot::kEventVehicle) + " ";
    bool stood = false;  // the mark at 東京駅前 first
    std::optional<double> arrived;
    double last = -1;
    for (size_t from = 0; !arrived;) {
        const auto line = run.waitForPrefix(prefix, from);
        if (!line) break;
        while (run.lines()[from].event != line->event) ++from;
        ++from;
        if (metresFrom(line->event, station) <= 35) stood = true;
        last = metresFrom(line->event, there);
        if (stood && last <= 35) arrived = last;
    }
    feed.stop();
    EXPECT_TRUE(stood) << run.error();
    EXPECT_TRUE(arrived.has_value()) << "the mark stayed " << last << " m from where the car stands\n" << run.error();
}

}  // namespace

namespace {

// Where the section of the route column's second row starts: the column as the driving screen
// hosts it, given the route; none without a second row.
std::optional<CTKPoint256> secondRowStart(com::IUnknown* route) {
    QWidget window;
    const auto site =
        control::ControlSite::create(routepanel::kRoutePanelProgId, &window, {.rect = QRect(0, 0, 194, 400)});
    auto* rows = site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    if (!rows) return std::nullopt;
    com::call(site->dispatch().get(), routepanel::route_panel::SetCurrentContainer, route);
    if (rows->topLevelItemCount() < 2) return std::nullopt;
    rows->setCurrentItem(rows->topLevelItem(1));
    const com::Variant section = com::call(site->dispatch().get(), routepanel::route_panel::GetSelectedItem);
    const auto nodes = section.vt == com::VT_UNKNOWN || section.vt == com::VT_DISPATCH
                           ? com::Ptr<com::IUnknown>(section.punkVal).query<tripobj::INodeCollection>()
                           : nullptr;
    tripobj::ROUTENODE first{};
    if (!nodes || nodes->get_Item(1, &first) != com::S_OK) return std::nullopt;
    return CTKPoint256(first.Longitude, first.Latitude);
}

// A route made from where the car stands (restored at the start), and the car standing on there,
// heading the route's way, its receiver on a pseudo-terminal scattering each fix by 2 m: on 内堀通り
// between 日比谷 and 大手町, to 大手町, half a minute; on 中央通り right at 通三丁目, leaving south for
// 銀座四丁目, a quarter of a minute (the route's road starts at the crossing, where no road of the
// route arrives). The route column's first leg leads away from the start. Guidance starts the route
// and tells of no point passed and of no turn while the car stands, up to the receiver falling silent
// after its last fix.
TEST(NavPilotDrivingScreen, ACarStandingAtTheRoutesStartIsToldOfNoPointPassed) {
    const CTKPoint256 south = torvek_sample::sampleCrossing("日比谷"), north = torvek_sample::sampleCrossing("大手町");
    const CTKPoint256 dori = torvek_sample::sampleCrossing("通三丁目"),
                      ginza = torvek_sample::sampleCrossing("銀座四丁目");
    const struct {
        const char* name;
        CTKPoint256 here, to;
        int seconds;
    } starts[] = {
        {"内堀通り", CTKPoint256((south.x + north.x) / 2, (south.y + north.y) / 2), place("大手町").at, 30},
        {"中央通り at 通三丁目", dori, CTKPoint256((dori.x + ginza.x) / 2, (dori.y + ginza.y) / 2), 15},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.name);
        const fs::path home = freshSampleHome("standing-start-home");
        ASSERT_EQ(prepareHome(home, home / "unused.nmea", {{"出発地", c.here}, {"目的地", c.to}}), "");
        CTKPoint256 start;
        int32_t course = 0;  // the car stands heading the route's way
        {
            torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
            com::Ptr<com::IUnknown> route;
            ASSERT_EQ(
                navpilot::ReadRmlFile(route.put(), (home / "data" / "Route" / navpilot::kAutoRouteFileName).c_str()),
                com::S_OK);
            navpilot::CGuideRoute guided;
            guided.SetRoute(route.get());
            const navpilot::CNaviPointEx first = guided.GetWaypoint(0);
            start = CTKPoint256(first.x, first.y);
            const std::optional<CTKPoint256> secondRow = secondRowStart(route.get());
            ASSERT_TRUE(secondRow.has_value());
            EXPECT_FALSE(*secondRow == start) << "a 0-m first leg in the route column";
            const navpilot::CNaviPointEx a = guided.GetNodeRecord(1), b = guided.GetNodeRecord(2);
            const double east = (b.x - a.x) * navreplay::metresPerUnitX(a.y),
                         north = (b.y - a.y) * navreplay::metresPerUnitY();
            course = (static_cast<int32_t>(std::lround(std::atan2(east, north) * 180 / M_PI)) + 360) % 360;
        }
        std::mt19937 engine(11);
        std::normal_distribution<double> noise(0.0, 2.0);
        std::vector<navreplay::DriveFix> standing;
        for (int i = 0; i < c.seconds; ++i) {
            navreplay::DriveFix fix;
            fix.time = navreplay::DriveOptions().startTime + i / 86400.0;
            fix.direction = course;
            fix.x = start.x + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitX(start.y)));
            fix.y = start.y + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitY()));
            standing.push_back(fix);
        }
        serial_testing::PtyPair receiver;
        ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");

        ProgramRun run(navPilotOn(home, std::chrono::seconds(90)));
        ASSERT_TRUE(run.start()) << run.error();
        BurstFeed feed(receiver, {{navreplay::nmeaBursts(standing), 0}});
        const bool started = run.waitForPrefix("guidance 2 ").has_value();
        // After the last fix: the receiver falls silent.
        size_t after = 0;
        while (started && !run.lines()[after].event.starts_with("guidance 2 ")) ++after;
        const bool silent = started && run.waitForPrefix("receiver silent", after).has_value();
        feed.stop();
        ASSERT_TRUE(started) << run.error();
        ASSERT_TRUE(silent) << run.error();
        const std::string said = guidanceSaid(run);
        for (const char* code : {"guidance 14 ", "guidance 10 ", "guidance 11 ", "guidance 12 ", "guidance 13 "})
            EXPECT_EQ(said.find(code), std::string::npos) << said;
    }
}

}  // namespace

namespace {

// The sample guide's facilities set back from the street, each reached by a short drive along the
// street it lies off: 百貨店1 222 m from 八重洲通り, 駅2 81 m from 丸の内仲通り. The route engine's
// route ends with the leg from the road's nearest point; the car, its receiver on a pseudo-terminal,
// drives to that road's end and stands there 10 s, each fix scattered by 2 m. Guidance says the
// route has ended while the car stands at the road's end, and never that it left the route or came
// back to it, up to the receiver falling silent after its last fix.
TEST(NavPilotDrivingScreen, AGoalSetBackFromTheStreetEndsTheRouteWhereTheRoadEnds) {
    const CTKPoint256 station = torvek_sample::sampleCrossing("東京駅前"),
                      dori = torvek_sample::sampleCrossing("通三丁目");
    const CTKPoint256 hibiya = torvek_sample::sampleCrossing("日比谷");
    const struct {
        const char* name;
        CTKPoint256 goal;   // as the sample guide data holds it
        CTKPoint256 start;  // on the street, 120-200 m short of the goal's foot
    } goals[] = {
        {"百貨店1", CTKPoint256(128812000, 32882000),
         CTKPoint256(station.x + (dori.x - station.x) * 8 / 25, station.y + (dori.y - station.y) * 8 / 25)},
        {"駅2", CTKPoint256(128810000, 32882000), CTKPoint256(hibiya.x + 2050, hibiya.y + 3600)},
    };
    for (const auto& g : goals) {
        SCOPED_TRACE(g.name);
        const fs::path home = freshSampleHome("set-back-goal-home");
        const fs::path capture = home / "arrival-drive.nmea";
        ASSERT_EQ(prepareHome(home, capture, {{"出発地", g.start}, {g.name, g.goal}}, 40, true), "");
        // The road's end: the route's node before the goal.
        navpilot::CNaviPointEx roadEnd;
        {
            torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
            com::Ptr<com::IUnknown> route;
            ASSERT_EQ(
                navpilot::ReadRmlFile(route.put(), (home / "data" / "Route" / navpilot::kAutoRouteFileName).c_str()),
                com::S_OK);
            navpilot::CGuideRoute guided;
            guided.SetRoute(route.get());
            const navpilot::CNaviPointEx goal = guided.GetWaypoint(guided.GetWaypointCount() - 1);
            roadEnd = guided.GetNodeRecord(goal.nodeIndex - 1);
            ASSERT_GT(guided.GetMetresBetween(goal, roadEnd), 60.0) << "the goal lies on the road";
        }
        std::ifstream in(capture, std::ios::binary);
        std::vector<std::string> bursts = positioning::CutCaptureIntoBursts(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        ASSERT_LE(bursts.size(), 25u) << "a drive of more than 25 s";
        std::mt19937 engine(3);
        std::normal_distribution<double> noise(0.0, 2.0);
        std::vector<navreplay::DriveFix> standing;
        for (int i = 0; i < 10; ++i) {
            navreplay::DriveFix fix;
            fix.time = navreplay::DriveOptions().startTime + static_cast<double>(bursts.size() + i) / 86400.0;
            fix.x = roadEnd.x + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitX(roadEnd.y)));
            fix.y = roadEnd.y + static_cast<int32_t>(std::lround(noise(engine) / navreplay::metresPerUnitY()));
            fix.direction = static_cast<int32_t>(engine() % 360);
            standing.push_back(fix);
        }
        serial_testing::PtyPair receiver;
        ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");

        ProgramRun::Options o = navPilotOn(home, std::chrono::seconds(90));
        // A route that never ends is told once the receiver's last burst is long past.
        o.patience = std::chrono::seconds(30);
        ProgramRun run(o);
        ASSERT_TRUE(run.start()) << run.error();
        BurstFeed feed(receiver, {{bursts, 0}, {navreplay::nmeaBursts(standing), 0}});
        const bool ended = run.waitForPrefix("guidance 6 ").has_value();
        size_t after = 0;
        while (ended && !run.lines()[after].event.starts_with("guidance 6 ")) ++after;
        const bool silent = ended && run.waitForPrefix("receiver silent", after).has_value();
        feed.stop();
        const std::string said = guidanceSaid(run);
        EXPECT_TRUE(ended) << run.error() << "\n" << said;
        if (ended) {
            EXPECT_TRUE(silent) << run.error();
        }
        EXPECT_EQ(said.find("guidance 3 "), std::string::npos) << said;
        EXPECT_EQ(said.find("guidance 4 "), std::string::npos) << said;
    }
}

}  // namespace
