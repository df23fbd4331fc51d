// Real receiver captures through the whole device path (pseudo-terminal, SerialGps created by the
// positioning client, queued measurement messages, ReadFix, the raw-fix track log): the logged
// points are the positions the receiver's own replay stores for the capture's fixes.
#include "testing/navreplay/device_replay.h"
#include "testing/navreplay/replay_application.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace navreplay {
namespace {

// One cycle of the receiver's expected-output file: its result and the position it stores (as
// received, and converted to the Tokyo datum), speed, direction and time of day.
struct ExpectedCycle {
    int64_t result = 0;
    int32_t latitude = 0, longitude = 0;
    int32_t tokyoLatitude = 0, tokyoLongitude = 0;
    int32_t velocity = 0, direction = 0;
    int32_t timeOfDay = -1;  // milliseconds; -1 without a valid time
};

std::string field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

std::vector<ExpectedCycle> expectedCycles(const std::string& capture) {
    std::ifstream in(captureDir() / (capture + ".expected"));
    std::vector<ExpectedCycle> cycles;
    std::string line;
    while (std::getline(in, line)) {
        ExpectedCycle c;
        c.result = std::stoll(field(line, "result"));
        c.latitude = std::stoi(field(line, "lat"));
        c.longitude = std::stoi(field(line, "lon"));
        const std::string tokyo = field(line, "tokyo");
        c.tokyoLatitude = std::stoi(tokyo.substr(0, tokyo.find(',')));
        c.tokyoLongitude = std::stoi(tokyo.substr(tokyo.find(',') + 1));
        c.velocity = std::stoi(field(line, "vel"));
        c.direction = std::stoi(field(line, "dir"));
        const size_t at = line.find(" time=");
        const std::string clock = at == std::string::npos ? std::string() : line.substr(at + 17, 8);
        if (clock.size() == 8 && clock[2] == ':')
            c.timeOfDay = ((std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2))) * 60 +
                           std::stoi(clock.substr(6, 2))) *
                          1000;
        cycles.push_back(c);
    }
    return cycles;
}

struct Replayed {
    std::vector<navpilot::CTrackPoint> points;  // the raw-fix track, oldest first
    size_t measurements = 0;
};

Replayed replay(const std::string& capture, int32_t datum) {
    application();
    RawTrackPipeline pipeline;
    DeviceReplay device(pipeline, datum);
    std::string error;
    EXPECT_TRUE(device.connect(&error)) << error;
    const std::vector<std::string> bursts = captureBursts(captureDir() / (capture + ".log"));
    EXPECT_TRUE(device.play(bursts, &error)) << capture << ": " << error;
    device.disconnect();
    Replayed out;
    out.measurements = device.receiver().measurements().size();
    EXPECT_EQ(out.measurements, bursts.size());
    EXPECT_EQ(device.receiver().unread(), 0u);
    for (int32_t i = 0; i < pipeline.raw.GetCount(); ++i) {
        navpilot::CTrackPoint p;
        pipeline.raw.GetPointFromOldest(p, i);
        out.points.push_back(p);
    }
    return out;
}

struct ReplayRun {
    const char* capture;
    int32_t datum;
};

class CaptureThroughTheDevice : public ::testing::TestWithParam<ReplayRun> {};

TEST_P(CaptureThroughTheDevice, LogsThePositionsOfTheReceiversFixes) {
    const ReplayRun run = GetParam();
    const std::vector<ExpectedCycle> cycles = expectedCycles(run.capture);
    ASSERT_FALSE(cycles.empty());
    const Replayed replayed = replay(run.capture, run.datum);
    ASSERT_EQ(replayed.measurements, cycles.size());
    std::vector<ExpectedCycle> fixes;
    for (const ExpectedCycle& c : cycles)
        if (c.result != 0) fixes.push_back(c);
    ASSERT_EQ(replayed.points.size(), fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        const navpilot::CTrackPoint& p = replayed.points[i];
        const bool tokyo = run.datum == navpilot::kDatumWgs84;  // the device converts
        EXPECT_EQ(p.y, tokyo ? fixes[i].tokyoLatitude : fixes[i].latitude);
        EXPECT_EQ(p.x, tokyo ? fixes[i].tokyoLongitude : fixes[i].longitude);
        EXPECT_EQ(p.velocity, fixes[i].velocity);
        EXPECT_EQ(p.direction, fixes[i].direction);
        if (fixes[i].timeOfDay >= 0) {
            EXPECT_EQ(p.time, fixes[i].timeOfDay);
        }
    }
}

std::vector<ReplayRun> allRuns() {
    std::vector<ReplayRun> runs;
    for (const char* capture : {"garmin48", "haicom-305N", "mtk-3301", "nl402u", "sirfstarv-nmea", "tn200"}) {
        for (int32_t datum : {navpilot::kDatumTokyo, navpilot::kDatumWgs84}) runs.push_back({capture, datum});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureThroughTheDevice, ::testing::ValuesIn(allRuns()), [](const auto& info) {
    std::string name = info.param.capture;
    for (char& c : name)
        if (c == '-') c = '_';
    return name + (info.param.datum == navpilot::kDatumTokyo ? "_tokyo" : "_wgs84");
});

// The power-up: seven cycles without a fix log nothing, then the fixes come.
TEST(CaptureThroughTheDevice, APowerUpLogsNothingBeforeItsFirstFix) {
    const Replayed replayed = replay("mtk-3301", navpilot::kDatumTokyo);
    EXPECT_EQ(replayed.measurements, 11u);
    ASSERT_EQ(replayed.points.size(), 4u);
    for (const auto& p : replayed.points) EXPECT_NEAR(p.y, 48122542, 200);
}

// A receiver that never reports a valid fix logs nothing.
TEST(CaptureThroughTheDevice, AReceiverWithoutAFixLogsNothing) {
    const Replayed replayed = replay("tn200", navpilot::kDatumWgs84);
    EXPECT_GT(replayed.measurements, 0u);
    EXPECT_TRUE(replayed.points.empty());
}

}  // namespace
}  // namespace navreplay
