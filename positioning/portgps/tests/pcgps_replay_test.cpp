// The PCGPS streams beside the tests (data/*.log, made by the fixture writer) replayed through a
// pseudo-terminal into the device, each burst with one write() once the previous one was taken;
// what the device reports after each measurement, and how many satellite events it fired so far,
// is compared with data/<stream>.expected by the replay harness.
#include "geostore/coord_unit.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/common/tests/replay_harness.h"
#include "positioning/portgps/tests/port_gps_test_support.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace positioning;
using namespace positioning_testing;
using namespace portgps_testing;

namespace {

std::filesystem::path streamDir() { return torvek_testing::sourcePath("positioning/portgps/tests/data"); }

EpsonFields at(const std::string& time, std::vector<PcgpsSatellite> satellites) {
    EpsonFields f;
    f.time = time;
    f.satellites = std::move(satellites);
    return f;
}

std::string header(const std::string& what) {
    return "# PCGPS card output made by the fixture writer (pcgpsBurst, positioning/common/tests/"
           "nmea_test_support.h)\n# " +
           what + "\n";
}

// A run of seconds: the receiver searching, then fixes moving north-east, a fix in the southern
// hemisphere, and the fix lost again with no satellites in view.
std::string runStream() {
    std::string text = header("a run of bursts without and with a position");
    EpsonFields f = at("120000", {{3, 0, 12, 40}, {7, 0, 30, 200}, {19, 0, 55, 310}});
    f.latitude = f.longitude = "";
    text += pcgpsBurst(f);
    f = at("120001", {{3, 21, 12, 40}, {7, 33, 30, 200}, {19, 0, 55, 310}, {28, 40, 71, 95}});
    f.latitude = f.longitude = "";
    text += pcgpsBurst(f);
    f = at("120002", {{3, 25, 12, 40}, {7, 35, 30, 200}, {19, 18, 55, 310}, {28, 44, 71, 95}, {30, 0, 5, 170}});
    text += pcgpsBurst(f);
    f.time = "120003";
    f.latitude = "3537481";
    f.longitude = "13942539";
    f.speed = "30";
    f.course = "45";
    f.altitude = "-2.5";
    text += pcgpsBurst(f);
    f.time = "120004";
    f.latitude = "3352100";
    f.northSouth = "S";
    f.longitude = "15112340";
    text += pcgpsBurst(f);
    f = at("120005", {});
    f.latitude = f.longitude = "";
    f.count = "0";
    text += pcgpsBurst(f);
    return text;
}

// More satellites than the table holds: the count and the entries stop at 32.
std::string manySatellitesStream() {
    std::string text = header("bursts with more than 32 satellites");
    std::vector<PcgpsSatellite> satellites;
    for (int i = 1; i <= 36; ++i) satellites.push_back({i, 20 + i % 30, i * 2 % 90, i * 10 % 360});
    text += pcgpsBurst(at("083000", satellites));
    satellites.resize(33);
    text += pcgpsBurst(at("083001", satellites));
    return text;
}

// A binary answer of the receiver inside a burst: what follows it in that read is not parsed.
std::string zeroByteStream() {
    std::string text = header("a burst holding a zero byte (a binary answer) before its GGA");
    EpsonFields f = at("235958", {{2, 30, 45, 90}, {9, 28, 20, 180}});
    EpsonFields south = f;
    south.northSouth = "S";
    text += gpepson(f) + std::string("\x24\x1b\x00\x01\xc4\x05\x00\x00\x01\x24\x24\r\n", 13) +
            pcgpsBurst(south, {.epson = false, .gga = true, .gsv = true, .gsa = true});
    f.time = "235959";
    f.latitude = "3537500";
    text += pcgpsBurst(f);
    return text;
}

const std::map<std::string, std::function<std::string()>>& streams() {
    static const std::map<std::string, std::function<std::string()>> all = {
        {"pcgps-run", runStream}, {"pcgps-many-satellites", manySatellitesStream}, {"pcgps-zero-byte", zeroByteStream}};
    return all;
}

class PcgpsReplay : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The checked-in streams are the writer's: a change of either shows here.
TEST_P(PcgpsReplay, TheStreamIsWhatTheWriterMakes) {
    const auto path = streamDir() / (std::string(GetParam()) + ".log");
    const std::string made = streams().at(GetParam())();
    if (const char* write = std::getenv("TORVEK_WRITE_EXPECTED"); write && *write == '1') {
        std::ofstream(path, std::ios::binary) << made;
        return;
    }
    EXPECT_EQ(readFile(path), made);
}

TEST_P(PcgpsReplay, DeviceReportsMatchTheExpectedOutput) {
    const std::vector<std::string> bursts = CutCaptureIntoBursts(readFile(streamDir() / (std::string(GetParam()) + ".log")));
    ASSERT_FALSE(bursts.empty());
    serial_testing::PtyPair receiver;
    noOpenWait();
    mapPort(2, receiver.path());
    RecordingSink sink;  // outlives the device, whose thread fires into it
    CountingPortGps device;
    device.SetEventSink(&sink);
    device.SetDeviceNum(2);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    std::vector<std::string> reported;
    for (size_t i = 0; i < bursts.size(); ++i) {
        ASSERT_TRUE(receiver.writeBurst(bursts[i]));
        ASSERT_TRUE(device.waitForBursts(i + 1)) << "burst " << i;
        ASSERT_EQ(sink.measurements(), i + 1) << "burst " << i;
        reported.push_back(report(i, sink.result(i), device, false) + " infos=" + std::to_string(sink.infoCount()));
    }
    device.Unload();
    compareWithExpected(streamDir() / (std::string(GetParam()) + ".expected"), reported);
}

INSTANTIATE_TEST_SUITE_P(Streams, PcgpsReplay, ::testing::Values("pcgps-run", "pcgps-many-satellites", "pcgps-zero-byte"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(PcgpsReplay, AnEpsonSentenceWithANewTimeStartsABurst) {
    const std::vector<std::string> bursts = CutCaptureIntoBursts(runStream());
    ASSERT_EQ(bursts.size(), 6u);
    for (const std::string& burst : bursts) {
        EXPECT_EQ(burst.compare(0, 9, "$GPEPSON,"), 0);
        EXPECT_EQ(burst.find("$GPEPSON", 1), std::string::npos);
    }
    EXPECT_NE(bursts[1].find(",120001,"), std::string::npos);
    EXPECT_EQ(CutCaptureIntoBursts(zeroByteStream()).size(), 2u);
}

// Without a card: the port table names a stream, which PortGps plays through its own reader.
TEST(PcgpsReplay, APortTableEntryCanNameAStreamToPlay) {
    mapPort(6, "replay:" + (streamDir() / "pcgps-zero-byte.log").string());
    RecordingSink sink;
    CountingPortGps device;
    device.SetEventSink(&sink);
    device.SetDeviceNum(6);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    ASSERT_TRUE(sink.waitForMeasurements(1));
    EXPECT_EQ(sink.result(0), 127);
    // The first burst's position is the "$GPEPSON" one: the GGA after the zero byte is not read.
    EXPECT_EQ(device.Latitude(), 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083);
    ASSERT_TRUE(sink.waitForInfos(1));
    EXPECT_EQ(sink.info(0).m_lUseGpsCount, 2);
    EXPECT_EQ(device.Unload(), com::S_OK);
}
