// The replay harness's second stage: receiver captures moved onto a builder map and generated
// drives along its roads, through the raw-fix track, the position filter and road matching.
#include "navpilot/core/track_log.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/nmea_framing.h"
#include "testing/data_root.h"
#include "testing/navreplay/capture_mover.h"
#include "testing/navreplay/device_replay.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/navreplay/matching_pipeline.h"
#include "testing/navreplay/replay_application.h"
#include "testing/navreplay/road_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace navreplay {
namespace {

using torvek_testing::RoadDescription;
using torvek_testing::RoadNetworkDescription;
using torvek_testing::RoadNetworkModel;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Compares the lines with the expected-output file beside the harness's fixtures, or writes it
// when TORVEK_WRITE_EXPECTED=1 (a written file is read through before it is committed).
void compareWithExpected(const std::string& name, const std::vector<std::string>& lines) {
    const auto path = torvek_testing::sourcePath("testing/navreplay/data") / (name + ".expected");
    if (const char* write = std::getenv("TORVEK_WRITE_EXPECTED"); write && *write == '1') {
        std::ofstream out(path, std::ios::binary);
        for (const auto& line : lines) out << line << "\n";
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "no expected output " << path;
    std::vector<std::string> expected;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    for (size_t i = 0; i < std::max(expected.size(), lines.size()); ++i)
        ASSERT_EQ(i < lines.size() ? lines[i] : "(nothing)", i < expected.size() ? expected[i] : "(nothing)")
            << name << ", fix " << i;
}

constexpr int32_t kDegree = 3600 * 256;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);

// The test map, around the middle m of one matching unit (units of 1/256"; 30 m north is about
// 243 units):
//   road 0  main road, west to east along m.y, through the crossing at m
//   road 1  a parallel road 30 m north of it, crossing nothing it shares a point with
//   road 2  south to north along m.x, through the crossing at m
//   road 3  a one-way road west to east, 3,000 units south (traffic in point order only)
struct TestMap {
    CTKPoint256 m;
    RoadNetworkDescription description;
    RoadNetworkModel model;
};

TestMap installTestMap() {
    TestMap map;
    const CTKUnitCode unit(kTokyo, kMatchingLevel);
    const CTKPoint256 corner = unit.opGetCorner(), far = unit.opGetMovedCode(1, 1).opGetCorner();
    map.m = CTKPoint256(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2);
    const auto at = [&](int32_t dx, int32_t dy) { return CTKPoint256(map.m.x + dx, map.m.y + dy); };
    const auto road = [](std::vector<CTKPoint256> points, int oneWay = 0) {
        RoadDescription r;
        r.points = std::move(points);
        r.roadClass = 6;
        r.oneWay = oneWay;
        return r;
    };
    map.description.levels = {kMatchingLevel};
    map.description.roads = {
        road({at(-8000, 0), at(-4000, 40), at(0, 0), at(4000, -40), at(8000, 0)}),
        road({at(-8000, 243), at(-4000, 283), at(4000, 203), at(8000, 243)}),
        road({at(0, -6000), at(0, 0), at(0, 9000)}),
        road({at(-8000, -3000), at(8000, -3000)}, 1),
    };
    map.model = installRoadMap(map.description, "roads");
    return map;
}

std::vector<MatchedStep> driveDirectly(const TestMap& map, const DriveOptions& options) {
    MatchingPipeline pipeline{RoadIndex(map.model)};
    EXPECT_TRUE(pipeline.openRoadData());
    for (const DriveFix& fix : generateDrive(map.description, options)) pipeline.fix(trackPointOf(fix));
    return pipeline.steps();
}

std::vector<int> passedRoads(const std::vector<MatchedStep>& steps) {
    std::vector<int> roads;
    for (const auto& s : steps)
        if (s.verdict == MatchedStep::Verdict::Pass) roads.push_back(s.road);
    return roads;
}

// Along the main road, through the crossing, with the parallel road 30 m away: every accepted fix
// is matched to the main road.
TEST(MatchingReplay, AcceptedFixesStayOnTheDrivenRoad) {
    const TestMap map = installTestMap();
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        DriveOptions eastward{{{0, false}}, 60, 2, seed};
        DriveOptions westward{{{0, true}}, 60, 2, seed};
        for (const DriveOptions& options : {eastward, westward}) {
            const std::vector<int> roads = passedRoads(driveDirectly(map, options));
            ASSERT_GT(roads.size(), 20u);
            for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(roads[i], 0) << "accepted fix " << i;
        }
    }
}

// The parallel road is driven too: its own fixes are matched to it, not to the main road 30 m
// away.
TEST(MatchingReplay, TheParallelRoadIsMatchedWhenItIsDriven) {
    const TestMap map = installTestMap();
    const std::vector<int> roads = passedRoads(driveDirectly(map, {{{1, false}}, 60, 2, 5}));
    ASSERT_GT(roads.size(), 20u);
    for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(roads[i], 1) << "accepted fix " << i;
}

TEST(MatchingReplay, AOneWayRoadDrivenAgainstItsDirectionIsNeverTheMatch) {
    const TestMap map = installTestMap();
    const std::vector<MatchedStep> against = driveDirectly(map, {{{3, true}}, 60, 2, 7});
    size_t passed = 0;
    for (const auto& s : against) {
        if (s.verdict != MatchedStep::Verdict::Pass) continue;
        ++passed;
        EXPECT_NE(s.road, 3) << MatchingPipeline::line(s);
    }
    EXPECT_GT(passed, 20u);
    // Driven the right way, the same road is the match.
    const std::vector<int> along = passedRoads(driveDirectly(map, {{{3, false}}, 60, 2, 7}));
    ASSERT_FALSE(along.empty());
    EXPECT_EQ(std::count(along.begin(), along.end(), 3), static_cast<long>(along.size()));
}

// West to east on the main road, then north at the crossing: within a few accepted fixes the
// match moves onto the new road and stays there.
TEST(MatchingReplay, ATurnAtACrossingMovesTheMatchOntoTheNewRoad) {
    const TestMap map = installTestMap();
    for (uint32_t seed : {1u, 4u, 9u}) {
        SCOPED_TRACE(seed);
        const std::vector<DriveFix> drive = generateDrive(map.description, {{{0, false}, {2, false}}, 60, 2, seed});
        MatchingPipeline pipeline{RoadIndex(map.model)};
        ASSERT_TRUE(pipeline.openRoadData());
        for (const DriveFix& fix : drive) pipeline.fix(trackPointOf(fix));
        const auto& steps = pipeline.steps();
        size_t afterTurn = 0;
        for (size_t i = 0; i < drive.size(); ++i) {
            if (steps[i].verdict != MatchedStep::Verdict::Pass) continue;
            if (drive[i].leg == 0) {
                EXPECT_EQ(steps[i].road, 0) << MatchingPipeline::line(steps[i]);
            } else if (++afterTurn > 3) {
                EXPECT_EQ(steps[i].road, 2) << "accepted fix " << afterTurn << " after the turn: "
                                            << MatchingPipeline::line(steps[i]);
            }
        }
        EXPECT_GT(afterTurn, 10u);
    }
}

TEST(MatchingReplay, MatchingOffPassesTheRawFixes) {
    const TestMap map = installTestMap();
    MatchingPipeline pipeline{RoadIndex(map.model), false};
    ASSERT_TRUE(pipeline.openRoadData());
    const std::vector<DriveFix> drive = generateDrive(map.description, {{{0, false}}, 60, 2, 1});
    for (const DriveFix& fix : drive) pipeline.fix(trackPointOf(fix));
    ASSERT_EQ(pipeline.steps().size(), drive.size());
    for (size_t i = 0; i < drive.size(); ++i) {
        EXPECT_EQ(pipeline.steps()[i].verdict, MatchedStep::Verdict::Off);
        EXPECT_EQ(pipeline.steps()[i].matched.x, drive[i].x);
        EXPECT_EQ(pipeline.steps()[i].road, -1);
    }
    EXPECT_EQ(pipeline.current.GetCount(), static_cast<int32_t>(drive.size()));
}

TEST(DriveGenerator, OneFixASecondAlongTheRoadsWithTheCourse) {
    const TestMap map = installTestMap();
    const std::vector<DriveFix> drive = generateDrive(map.description, {{{0, false}, {2, false}}, 36, 0, 1});
    ASSERT_GT(drive.size(), 100u);
    EXPECT_EQ(drive.front().x, map.m.x - 8000);
    EXPECT_EQ(drive.front().y, map.m.y);
    for (size_t i = 1; i < drive.size(); ++i) {
        EXPECT_NEAR((drive[i].time - drive[i - 1].time) * 86400.0, 1.0, 1e-6);
        // 10 m a second, measured along the path (a straight step except at the corner).
        const double dx = (drive[i].x - drive[i - 1].x) * metresPerUnitX(drive[i].y);
        const double dy = (drive[i].y - drive[i - 1].y) * metresPerUnitY();
        EXPECT_LE(std::hypot(dx, dy), 10.2) << i;  // positions are whole units (about 0.1 m)
        EXPECT_GE(std::hypot(dx, dy), drive[i].leg == drive[i - 1].leg ? 9.8 : 7.0) << i;
    }
    EXPECT_EQ(drive.back().leg, 1);
    EXPECT_EQ(drive.back().direction, 0);   // north
    EXPECT_NEAR(drive.front().direction, 90, 2);  // east (the road bends by a few units)
    EXPECT_THROW(generateDrive(map.description, {{{0, false}, {1, false}}}), std::invalid_argument);
    EXPECT_THROW(generateDrive(map.description, {{{7, false}}}), std::invalid_argument);
}

TEST(DriveGenerator, TheSentencesCarryValidChecksumsAndTheTrackFileReadsBack) {
    const TestMap map = installTestMap();
    const std::vector<DriveFix> drive = generateDrive(map.description, {{{2, false}}, 50, 2, 3});
    const std::vector<std::string> bursts = nmeaBursts(drive);
    ASSERT_EQ(bursts.size(), drive.size());
    for (const std::string& burst : bursts) {
        std::istringstream lines(burst);
        for (std::string line; std::getline(lines, line);) EXPECT_TRUE(positioning::ChecksumAccepted(line + "\n")) << line;
    }
    const auto trk = torvek_testing::dataRoot() / "drive.trk";
    ASSERT_TRUE(writeDriveTrk(drive, trk));
    navpilot::CTrackLog log;
    log.SetCapacity(static_cast<int32_t>(drive.size()));
    ASSERT_TRUE(log.ReadTrk(trk));
    ASSERT_EQ(log.GetCount(), static_cast<int32_t>(drive.size()));
    for (size_t i = 0; i < drive.size(); ++i) {
        navpilot::CTrackPoint p;
        log.GetPointFromOldest(p, static_cast<int32_t>(i));
        EXPECT_EQ(p.x, drive[i].x);
        EXPECT_EQ(p.y, drive[i].y);
    }
}

TEST(CaptureMover, ShiftsEveryPositionAndKeepsEverythingElse) {
    // 1 minute of latitude is 15,360 units.
    const CaptureOffset offset{-2 * 15360, 15360};
    struct Case {
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"$GPGLL,4916.45,N,12311.12,W,225444,A", "$GPGLL,4917.45,N,12313.12,W,225444,A"},
        {"$GPRMC,225446,A,4916.4500,S,00001.0000,E,000.5,054.7,191194,020.3,E",
         "$GPRMC,225446,A,4915.4500,S,00001.0000,W,000.5,054.7,191194,020.3,E"},
        {"$GNGGA,092750.000,0000.5000,S,00010.0000,E,1,8,1.03,61.7,M,55.2,M,,",
         "$GNGGA,092750.000,0000.5000,N,00008.0000,E,1,8,1.03,61.7,M,55.2,M,,"},
        {"$GPGGA,002153.000,,,,,0,00,,,M,,M,,", "$GPGGA,002153.000,,,,,0,00,,,M,,M,,"},
        {"$PGRME,15.0,M,45.0,M,25.0,M", "$PGRME,15.0,M,45.0,M,25.0,M"},
    };
    const auto sentence = [](const std::string& body) {
        uint8_t sum = 0;
        for (char c : body.substr(1)) sum ^= static_cast<uint8_t>(c);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", sum);
        return body + tail;
    };
    for (const Case& c : cases) {
        const std::string moved = moveCapture(sentence(c.in) + "\r\n", offset);
        EXPECT_EQ(moved, sentence(c.out) + "\r\n") << c.in;
        EXPECT_TRUE(positioning::ChecksumAccepted(moved)) << moved;
    }
    // Comments and sentences that were broken already stay as they are.
    const std::string untouched = "# a comment $GPGLL,4916.45,N\n$GPGLL,4916.45,N,12311.12,W,225444,A*00\n$GPGLL,4916";
    EXPECT_EQ(moveCapture(untouched, offset), untouched);
}

// The six real captures moved onto the test map, played through SerialGps on a pseudo-terminal:
// the receivers stand or walk, so after the first fix the filter drops the noise within its
// step gate; the expected files pin every verdict and match.
class MovedCapture : public ::testing::TestWithParam<const char*> {};

// The first fix a capture's receiver reports (its expected-output file), in map units.
CTKPoint256 firstFix(const std::string& capture) {
    std::istringstream in(readText(captureDir() / (capture + ".expected")));
    for (std::string line; std::getline(in, line);) {
        if (line.find(" result=0 ") != std::string::npos) continue;
        const auto value = [&](const char* key) {
            const size_t at = line.find(std::string(" ") + key + "=") + std::string(key).size() + 2;
            return std::stoi(line.substr(at));
        };
        return CTKPoint256(value("lon"), value("lat"));
    }
    return CTKPoint256(0, 0);
}

TEST_P(MovedCapture, MatchesAsItsExpectedFileSays) {
    application();
    const std::string capture = GetParam();
    const TestMap map = installTestMap();
    // The first fix lands by the crossing, 100 units (about 12 m) north of the main road and 150
    // (about 15 m) west of the road that crosses it, so both roads are candidates.
    const CTKPoint256 from = firstFix(capture);
    const CaptureOffset offset{static_cast<int64_t>(map.m.x) - 150 - from.x, static_cast<int64_t>(map.m.y) + 100 - from.y};
    const std::string moved = moveCapture(readText(captureDir() / (capture + ".log")), offset);
    MatchingPipeline pipeline{RoadIndex(map.model)};
    ASSERT_TRUE(pipeline.openRoadData());
    DeviceReplay device(pipeline, navpilot::kDatumTokyo);  // the receiver's output taken as it is
    pipeline.setTimers(&device.timers());
    std::string error;
    ASSERT_TRUE(device.connect(&error)) << error;
    ASSERT_TRUE(device.play(positioning::CutCaptureIntoBursts(moved), &error)) << error;
    device.disconnect();
    compareWithExpected("moved-" + capture, pipeline.lines());
    if (!pipeline.steps().empty()) {
        EXPECT_EQ(pipeline.steps().front().verdict, MatchedStep::Verdict::Pass);
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, MovedCapture,
                         ::testing::Values("garmin48", "haicom-305N", "mtk-3301", "nl402u", "sirfstarv-nmea", "tn200"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// A generated drive of about eleven minutes through the device: main road, then north at the
// crossing, at 10 km/h. Its fixes' times drive the timer source; the run's duration against the
// drive's is recorded (not asserted).
TEST(MatchingReplay, AGeneratedDriveThroughTheDevice) {
    application();
    const TestMap map = installTestMap();
    const std::vector<DriveFix> drive = generateDrive(map.description, {{{0, false}, {2, false}}, 10, 2, 11});
    ASSERT_GT(drive.size(), 600u);
    ASSERT_TRUE(writeDriveTrk(drive, torvek_testing::dataRoot() / "drive.trk"));
    MatchingPipeline pipeline{RoadIndex(map.model)};
    ASSERT_TRUE(pipeline.openRoadData());
    DeviceReplay device(pipeline, navpilot::kDatumTokyo);
    pipeline.setTimers(&device.timers());
    std::string error;
    ASSERT_TRUE(device.connect(&error)) << error;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.play(nmeaBursts(drive), &error)) << error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    device.disconnect();
    ::testing::Test::RecordProperty("drive_seconds", static_cast<int>(drive.size()));
    ::testing::Test::RecordProperty("run_milliseconds", static_cast<int>(seconds * 1000));
    std::printf("a %zu s drive ran through the device in %.1f s (%.0f times real time)\n", drive.size(), seconds,
                static_cast<double>(drive.size()) / seconds);

    const auto& steps = pipeline.steps();
    ASSERT_EQ(steps.size(), drive.size());
    EXPECT_EQ(device.timers().elapsed(), std::chrono::milliseconds(1000 * (static_cast<int64_t>(drive.size()) - 1)));
    size_t afterTurn = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        // The receiver's parser keeps a thousandth of a minute (15.36 units).
        EXPECT_NEAR(steps[i].raw.x, drive[i].x, 16) << i;
        EXPECT_NEAR(steps[i].raw.y, drive[i].y, 16) << i;
        if (steps[i].verdict != MatchedStep::Verdict::Pass) continue;
        if (drive[i].leg == 0) {
            EXPECT_EQ(steps[i].road, 0) << MatchingPipeline::line(steps[i]);
        } else if (++afterTurn > 3) {
            EXPECT_EQ(steps[i].road, 2) << MatchingPipeline::line(steps[i]);
        }
    }
    EXPECT_GT(afterTurn, 10u);
}

}  // namespace
}  // namespace navreplay
