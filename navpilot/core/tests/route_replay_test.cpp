// The replay harness's third stage: drives under guidance on a builder map, through the whole road
// of a fix (filter, road matching, route matching, guidance) with every guidance event handled as
// the frame handles it. Each scenario's report is compared with its expected file
// (data/guidance/<name>.expected); TORVEK_WRITE_EXPECTED=1 rewrites them (read them through before
// committing).
#include "navpilot/core/guide_message.h"
#include "navpilot/core/route_guide.h"
#include "positioning/common/nmea_capture.h"
#include "testing/data_root.h"
#include "testing/navreplay/capture_mover.h"
#include "testing/navreplay/device_replay.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/guidance_scenarios.h"
#include "testing/navreplay/replay_application.h"
#include "testing/navreplay/route_pipeline.h"
#include "testing/navreplay/route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace navreplay {
namespace {

bool writingExpected() {
    const char* write = std::getenv("TORVEK_WRITE_EXPECTED");
    return write && *write == '1';
}

// Fails with the first line that differs from the scenario's expected report.
void compareWithExpected(const std::string& name, const std::vector<std::string>& lines) {
    const auto file = expectedReport(name);
    if (writingExpected()) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(writeLines(file, lines)) << file;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "no expected report " << file;
    const std::string difference = firstDifference(readLines(file), lines);
    EXPECT_EQ(difference, "") << name;
}

// Through SerialGps on a pseudo-terminal as the frame runs under guidance: the route is set, then
// every burst played and the events left over handed over.
struct DeviceDrive {
    explicit DeviceDrive(const ScenarioMap& map) : pipeline{RoadIndex(map.model)} {}

    void play(com::IUnknown* route, const std::vector<std::string>& bursts) {
        ASSERT_NO_FATAL_FAILURE(start(route));
        std::string error;
        ASSERT_TRUE(device.play(bursts, &error)) << error;
        finish();
    }

    void start(com::IUnknown* route) {
        ASSERT_TRUE(pipeline.openRoadData());
        pipeline.setTimers(&timers);
        std::string error;
        ASSERT_TRUE(device.connect(&error)) << error;
        pipeline.setRoute(route);
        pipeline.deliverEvents();
    }

    void finish() {
        device.disconnect();
        pipeline.deliverEvents();
    }

    size_t count(int32_t event) const {
        return static_cast<size_t>(std::count(pipeline.events().begin(), pipeline.events().end(), event));
    }

    // The frame's timer source outlives the pipeline, whose guidance message stops its timer last.
    navpilot::ManualTimerSource timers;
    RoutePipeline pipeline;
    DeviceReplay device{pipeline, navpilot::kDatumTokyo};
};

// A GGA claiming a fix whose latitude is 300 digits long, its checksum right.
std::string garbledGga() {
    std::string garbled = "GPGGA,090000," + std::string(300, '7') + ",N,13942.000,E,1,08,1.0,10.0,M,35.0,M,,";
    uint8_t sum = 0;
    for (char c : garbled) sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + garbled + tail;
}

class GuidanceReplay : public ::testing::TestWithParam<GuidanceScenario> {};

TEST_P(GuidanceReplay, ReportsAsItsExpectedFileSays) {
    application();
    const GuidanceScenario& scenario = GetParam();
    const ScenarioMap map = installScenarioMap();
    const std::vector<ReplayRow> rows = scenarioRows(scenario, map);
    navpilot::ManualTimerSource timers;
    RoutePipeline pipeline{RoadIndex(map.model), scenario.matching};
    pipeline.setTimers(&timers);
    ASSERT_TRUE(pipeline.openRoadData());
    replay(pipeline, rows);
    compareWithExpected(scenario.name, pipeline.lines());
    EXPECT_EQ(collapseGoalRuns(pipeline.events()), scenario.events);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GuidanceReplay, ::testing::ValuesIn(guidanceScenarios()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// The frame's order on a fix the filter drops from a moving car: the route step does not run and
// guidance's raw position stays where the vehicle mark is; with matching off the route
// step runs on the raw fix and the road matcher never does. (A standing car's dropped fixes are
// placed on the route: the parked scenarios.)
TEST(GuidanceReplay, ADroppedFixReachesNeitherMatcher) {
    application();
    const ScenarioMap map = installScenarioMap();
    RoutePipeline pipeline{RoadIndex(map.model)};
    ASSERT_TRUE(pipeline.openRoadData());
    std::vector<ReplayRow> rows = scenarioRows(guidanceScenarios().front(), map);
    rows.resize(40);
    // The same fix again a second later: the filter drops a fix that has not moved.
    ReplayRow still = rows.back();
    still.fix.time += 1000;
    rows.push_back(still);
    replay(pipeline, rows);
    const MatchedStep& last = pipeline.matching().steps().back();
    ASSERT_EQ(last.verdict, MatchedStep::Verdict::Drop) << pipeline.lines().back();
    EXPECT_NE(pipeline.lines().back().find("| route=- "), std::string::npos) << pipeline.lines().back();
    navpilot::CTrackPoint newest;
    pipeline.matching().current.GetPoint(newest, 0);
    EXPECT_EQ(pipeline.guide.GetRawPosition().x, newest.x);
    EXPECT_EQ(pipeline.guide.GetRawPosition().y, newest.y);

    RoutePipeline off{RoadIndex(map.model), false};
    ASSERT_TRUE(off.openRoadData());
    rows.resize(40);
    replay(off, rows);
    const MatchedStep& raw = off.matching().steps().back();
    EXPECT_EQ(raw.verdict, MatchedStep::Verdict::Off);
    EXPECT_EQ(off.guide.GetRawPosition().x, rows.back().fix.x);
    EXPECT_EQ(off.guide.GetRawPosition().y, rows.back().fix.y);
    EXPECT_EQ(off.matching().current.GetCount(), 39);
}

// An event's text is shown for five seconds of the fixes' time, then the state's text again.
TEST(GuidanceReplay, AnEventsTextGoesAfterFiveSecondsOfFixes) {
    application();
    const ScenarioMap map = installScenarioMap();
    navpilot::ManualTimerSource timers;
    RoutePipeline pipeline{RoadIndex(map.model)};
    pipeline.setTimers(&timers);
    ASSERT_TRUE(pipeline.openRoadData());
    std::vector<ReplayRow> rows = scenarioRows(guidanceScenarios().front(), map);
    const int entered = rowPosting(map, rows, navpilot::kEventDrivingStarted);
    ASSERT_GT(entered, 0);
    rows.resize(static_cast<size_t>(entered) + 1);
    replay(pipeline, rows);
    EXPECT_EQ(pipeline.message.GetText(), navpilot::CGuideMessage::EventText(navpilot::kEventDrivingStarted));
    timers.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(pipeline.message.GetText(), navpilot::CGuideMessage::EventText(navpilot::kEventDrivingStarted));
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(pipeline.message.GetText(), navpilot::CGuideMessage::StateText(navpilot::kGuideOnRoute));
}

TEST(GuidanceReplay, TheFirstDifferingLineIsTold) {
    struct Case {
        std::vector<std::string> expected, actual;
        std::string difference;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, {"a", "b"}, ""},
        {{"a", "b"}, {"a", "c"}, "line 2: expected \"b\", got \"c\""},
        {{"a"}, {"a", "b"}, "line 2: expected \"(nothing)\", got \"b\""},
        {{"a", "b"}, {"a"}, "line 2: expected \"b\", got \"(nothing)\""},
        {{"x", "b"}, {"a", "c"}, "line 1: expected \"x\", got \"a\""},
    };
    for (const Case& c : cases) EXPECT_EQ(firstDifference(c.expected, c.actual), c.difference);
    // Files written on another system read back without their carriage returns.
    const auto file = torvek_testing::dataRoot() / "report.expected";
    std::ofstream(file, std::ios::binary) << "one\r\ntwo\n";
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"one", "two"}));
}

// A standing receiver's capture moved onto the start of a route that runs the way the receiver
// reports its course (north), through SerialGps on a pseudo-terminal: its real noise gives the
// route's events 1 and 2 and nothing else.
TEST(GuidanceReplay, AStandingReceiverAtTheStartGivesOnlyTheStart) {
    application();
    const ScenarioMap map = installScenarioMap();
    const std::string capture = "sirfstarv-nmea";
    // The capture's first fix, read as the device reads it, decides the offset.
    std::ifstream in(captureDir() / (capture + ".expected"));
    std::string first;
    for (std::string line; std::getline(in, line);)
        if (line.find(" result=0 ") == std::string::npos) {
            first = line;
            break;
        }
    const auto value = [&](const std::string& key) {
        return std::stoll(first.substr(first.find(" " + key + "=") + key.size() + 2));
    };
    ASSERT_FALSE(first.empty());
    const navpilot::CNaviPoint start = map.at(0, -2500);
    const CaptureOffset offset{start.x - value("lon"), start.y - value("lat")};
    std::ostringstream text;
    text << std::ifstream(captureDir() / (capture + ".log"), std::ios::binary).rdbuf();
    const std::string moved = moveCapture(text.str(), offset);

    DeviceDrive run(map);
    ASSERT_NO_FATAL_FAILURE(run.play(northRoute(map).get(), positioning::CutCaptureIntoBursts(moved)));
    compareWithExpected("moved-" + capture, run.pipeline.lines());
    EXPECT_EQ(run.pipeline.events(), (std::vector<int32_t>{navpilot::kEventRouteSet, navpilot::kEventDrivingStarted}));
    EXPECT_GT(run.device.receiver().fixes(), 20u);
}

// The fix-loss drive through the device: the ten seconds without a fix are bursts of a receiver
// that lost it, each measurement message setting the positioning state to 1, and the events are
// those of the drive handed in directly.
TEST(GuidanceReplay, AFixLostOnTheWayThroughTheDevice) {
    application();
    const ScenarioMap map = installScenarioMap();
    const GuidanceScenario& scenario = *std::find_if(guidanceScenarios().begin(), guidanceScenarios().end(),
                                                     [](const GuidanceScenario& s) { return s.name == "fix-loss"; });
    const std::vector<ReplayRow> rows = scenarioRows(scenario, map);
    ASSERT_EQ(rows.front().kind, ReplayRow::Kind::SetRoute);
    const std::vector<DriveFix> drive = straightDrive(map);
    ASSERT_EQ(rows.size(), drive.size() + 1);
    std::vector<std::string> bursts = nmeaBursts(drive);
    for (size_t i = 0; i < drive.size(); ++i)
        if (rows[i + 1].kind == ReplayRow::Kind::NoFix) bursts[i] = noFixBurst(drive[i].time);
    DeviceDrive run(map);
    ASSERT_NO_FATAL_FAILURE(run.play(rows.front().route.get(), bursts));
    compareWithExpected("fix-loss-device", run.pipeline.lines());
    EXPECT_EQ(collapseGoalRuns(run.pipeline.events()), scenario.events);
    const auto& measurements = run.device.receiver().measurements();
    EXPECT_EQ(std::count(measurements.begin(), measurements.end(), 0), 10);
}

// A receiver that sends, after each second's fix, a GGA claiming a fix whose latitude is 300 digits
// long (its checksum right): the line noise is passed over and the second's good position measured,
// so the drive's fixes all arrive and guidance says what it says on the clean line.
TEST(GuidanceReplay, AGarbledGgaAfterEachFixThroughTheDeviceKeepsTheFix) {
    application();
    const ScenarioMap map = installScenarioMap();
    const std::vector<DriveFix> drive = straightDrive(map);
    const std::string garbled = garbledGga();
    std::vector<std::string> bursts = nmeaBursts(drive);
    for (std::string& burst : bursts) burst += garbled;
    DeviceDrive run(map);
    ASSERT_NO_FATAL_FAILURE(run.play(straightRoute(map).get(), bursts));
    const auto& measurements = run.device.receiver().measurements();
    EXPECT_EQ(std::count(measurements.begin(), measurements.end(), 0), 0);
    EXPECT_EQ(run.device.receiver().fixes(), drive.size());
    EXPECT_EQ(collapseGoalRuns(run.pipeline.events()), guidanceScenarios().front().events);
}

// The same receiver once its line carries nothing but garbage (that GGA, a sentence with a wrong
// checksum, bytes of no sentence): no position comes, and each second is measured without a fix, so
// guidance says the fix is lost rather than keep the last one.
TEST(GuidanceReplay, ALineOfGarbageOnlyLosesTheFixAtOnce) {
    application();
    const ScenarioMap map = installScenarioMap();
    const std::vector<DriveFix> drive = straightDrive(map);
    const std::string garbled = garbledGga();
    std::vector<std::string> bursts = nmeaBursts(drive);
    bursts.resize(20);
    const std::vector<std::string> garbage = {garbled, "$GPRMC,090000,A,3540.000,N,13942.000,E,,,150323,,,A*00\r\n",
                                              std::string("\x01\x7f\xfe\xff garbage \x80\x81\r\n")};
    for (int i = 0; i < 12; ++i) bursts.push_back(garbage[static_cast<size_t>(i) % garbage.size()]);
    DeviceDrive run(map);
    ASSERT_NO_FATAL_FAILURE(run.play(straightRoute(map).get(), bursts));
    const auto& measurements = run.device.receiver().measurements();
    ASSERT_EQ(measurements.size(), bursts.size());
    for (size_t i = 20; i < measurements.size(); ++i) EXPECT_EQ(measurements[i], 0) << "garbage burst " << i - 20;
    EXPECT_EQ(run.device.receiver().fixes(), 20u);
    EXPECT_EQ(std::count(run.pipeline.events().begin(), run.pipeline.events().end(), navpilot::kEventPositioningLost),
              1);
}

// The same receiver while the car drives under guidance, its line turning to garbage of one kind
// at a time (random text, a GGA with a wrong checksum, 200 "$", random bytes, a checksummed
// sentence no parser knows, control bytes): the first bursts of noise are passed over, as line
// noise between two fixes is, but a line that says nothing of the position for as long as a silent
// one would keep its fix is measured without one, the receiver says it has no fix, and guidance
// says the fix is lost; the drive's bursts coming again bring the fix back.
TEST(GuidanceReplay, EachKindOfGarbageOnTheLineLosesTheFixAsSilenceDoes) {
    application();
    const ScenarioMap map = installScenarioMap();
    const std::vector<std::string> bursts = nmeaBursts(straightDrive(map));
    const size_t kinds = std::size(kGarbageKinds);
    ASSERT_GE(bursts.size(), 15 + kinds * 3);
    DeviceDrive run(map);
    ASSERT_NO_FATAL_FAILURE(run.start(straightRoute(map).get()));
    size_t next = 0;
    const auto drive = [&](size_t seconds) {
        std::string error;
        for (size_t i = 0; i < seconds; ++i) ASSERT_TRUE(run.device.playBurst(bursts[next++], &error)) << error;
        run.pipeline.deliverEvents();
    };
    ASSERT_NO_FATAL_FAILURE(drive(15));
    ASSERT_EQ(run.count(navpilot::kEventDrivingStarted), 1u);
    size_t lost = 0;
    for (const Garbage kind : kGarbageKinds) {
        SCOPED_TRACE(garbageName(kind));
        const size_t fixes = run.device.receiver().fixes();
        const size_t lostBefore = run.count(navpilot::kEventPositioningLost);
        std::string error;
        const size_t written =
            run.device.playUntilMeasured([&](uint32_t i) { return garbageBurst(kind, i); },
                                         std::chrono::milliseconds(250), std::chrono::seconds(20), &error);
        ASSERT_GT(written, 0u) << error << ": the garbage kept the fix";
        EXPECT_GT(written, 1u) << "the first burst of noise took the fix away";
        EXPECT_EQ(run.device.receiver().measurements().back(), 0);
        EXPECT_EQ(run.device.receiver().fixes(), fixes);
        positioning::tagComGPSINFO info;
        run.device.device().GetGpsInfo(info);
        EXPECT_EQ(info.m_lgpsstat, 1) << "the receiver still says it has a fix";
        run.pipeline.deliverEvents();
        EXPECT_EQ(run.count(navpilot::kEventPositioningLost), lostBefore + 1) << "guidance was not told";
        if (run.count(navpilot::kEventPositioningLost) > lostBefore) ++lost;
        ASSERT_NO_FATAL_FAILURE(drive(3));
        EXPECT_EQ(run.device.receiver().fixes(), fixes + 3);
        EXPECT_EQ(run.count(navpilot::kEventPositioningBack), run.count(navpilot::kEventPositioningLost));
    }
    run.finish();
    EXPECT_EQ(lost, kinds);
    std::printf("%zu kinds of garbage on the line while driving: %zu lost the fix\n", kinds, lost);
}

}  // namespace
}  // namespace navreplay
