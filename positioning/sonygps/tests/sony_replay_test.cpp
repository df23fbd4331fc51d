// The IPS-5000 stream beside the tests (data/sony-run.log, made by the fixture writer) replayed
// through a pseudo-terminal into the device, one data packet a write() once the previous one's
// events came (a key packet goes with the data packet after it: it fires nothing to wait for);
// what the device reports after each measurement is compared with data/sony-run.expected.
#include "geostore/coord_unit.h"
#include "platform/framework/clock.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/receiver_port.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/common/tests/replay_harness.h"
#include "positioning/sonygps/sony_gps_device.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace positioning;
using namespace positioning_testing;

namespace {

std::filesystem::path streamDir() { return torvek_testing::sourcePath("positioning/sonygps/tests/data"); }

// Packets of a run: fixes, a key of the unit, a packet whose hemisphere byte is damaged, four
// satellites below the horizon, a twelve-group packet, and the turn of the UTC day.
std::string runStream() {
    std::string text =
        "# IPS-5000 output made by the fixture writer (sonyPacket, positioning/common/tests/nmea_test_support.h)\n"
        "# a run of packets with a key packet, no position, satellites below the horizon and midnight UTC\n";
    SonyPacketFields f;
    f.groups = {"CJAFZ", "DEJBN", "EdKAK", "GHQCT"};
    text += sonyPacket(f);
    text += sonyKeyPacket("01A");
    f.utc = "2612137123520";
    f.latitude = "3537480";
    text += sonyPacket(f);
    SonyPacketFields damaged = f;
    damaged.utc = "2612137123521";
    damaged.northSouth = '?';
    text += sonyPacket(damaged);
    SonyPacketFields below = f;
    below.utc = "2612137123522";
    below.groups = {"AaAFZ", "BbAFZ", "CjAFZ", "DcAFZ", "EJAFZ"};
    text += sonyPacket(below);
    SonyPacketFields smat = f;
    smat.head = "SMAT";
    smat.utc = "2612137235930";
    smat.groups = {"CJAFZ", "DEJBN", "EdKAK", "GHQCT", "HJAFZ", "IJAFZ", "JJAFZ", "KJAFZ", "CJAFZ", "LJAFZ", "MJAAZ",
                   "NJACZ"};
    text += sonyPacket(smat);
    f.utc = "2612141000005";
    f.northSouth = 'S';
    f.eastWest = 'w';
    text += sonyPacket(f);
    return text;
}

void mapPort(int32_t number, const std::string& path) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_ALL_ACCESS, ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(number), path), registry::ERROR_SUCCESS);
}

// Japan's zone and the clock in 2026 for one test.
class JapanIn2026 {
public:
    JapanIn2026() : clock_(framework::TimePoint(std::chrono::seconds(1780000000))) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    ~JapanIn2026() {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    framework::TestClock clock_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST(SonyReplay, TheStreamIsWhatTheWriterMakes) {
    const auto path = streamDir() / "sony-run.log";
    if (const char* write = std::getenv("TORVEK_WRITE_EXPECTED"); write && *write == '1') {
        std::ofstream(path, std::ios::binary) << runStream();
        return;
    }
    EXPECT_EQ(readFile(path), runStream());
}

TEST(SonyReplay, DeviceReportsMatchTheExpectedOutput) {
    JapanIn2026 time;
    const std::vector<std::string> packets = CutSonyCapture(readFile(streamDir() / "sony-run.log"));
    ASSERT_EQ(packets.size(), 7u);
    serial_testing::PtyPair receiver;
    mapPort(2, receiver.path());
    RecordingSink sink;  // outlives the device, whose read thread fires into it
    CSonyGpsDevice device;
    device.SetEventSink(&sink);
    device.SetDeviceNum(2);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    std::vector<std::string> reported;
    std::string pending;
    for (const std::string& packet : packets) {
        pending += packet;
        if (ClassifySonyPacket(packet) != SonyPacketKind::Data) continue;
        const size_t i = reported.size();
        ASSERT_TRUE(receiver.writeBurst(pending));
        pending.clear();
        ASSERT_TRUE(sink.waitForMeasurements(i + 1)) << "packet " << i;
        ASSERT_TRUE(sink.waitForInfos(i + 1)) << "packet " << i;
        reported.push_back(report(i, sink.result(i), device, false) + " infos=" + std::to_string(sink.infoCount()));
    }
    device.Unload();
    compareWithExpected(streamDir() / "sony-run.expected", reported);
}

// Without a receiver: the port table names the stream, which the device plays as its receiver.
TEST(SonyReplay, APortTableEntryCanNameAStreamToPlay) {
    JapanIn2026 time;
    mapPort(6, "replay:" + (streamDir() / "sony-run.log").string());
    RecordingSink sink;
    CSonyGpsDevice device;
    device.SetEventSink(&sink);
    device.SetDeviceNum(6);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    ASSERT_TRUE(sink.waitForMeasurements(1));
    EXPECT_EQ(sink.result(0), 127);
    EXPECT_EQ(device.Latitude(), 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083);
    EXPECT_EQ(device.Unload(), com::S_OK);
    mapPort(7, "replay:" + (streamDir() / "missing.log").string());
    device.SetDeviceNum(7);
    EXPECT_EQ(device.Load(), kDeviceNotLoaded);
}
