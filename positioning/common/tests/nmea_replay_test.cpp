// Replay of real receiver captures through the device: each capture is cut into bursts by the
// receiver's second, every burst goes to the device core through its port's receive hook, and
// what the device reports after each MeasureComplete is compared with the expected-output file
// kept beside the capture (data/nmea/<capture>.expected). Setting TORVEK_WRITE_EXPECTED=1
// writes the files instead; a written file is checked by hand before it is committed.
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/tests/device_test_support.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace positioning;
using namespace positioning_testing;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path captureDir() { return torvek_testing::sourcePath("positioning/common/tests/data/nmea"); }

std::vector<std::string> cutIntoBursts(const std::string& capture) { return CutCaptureIntoBursts(capture); }

// "YYYY-MM-DD hh:mm:ss" of an automation date.
std::string dateText(double date) {
    double dayPart = std::floor(date);
    int64_t seconds = std::llround((date - dayPart) * 86400.0);
    int64_t days = static_cast<int64_t>(dayPart) + seconds / 86400;
    seconds %= 86400;
    // Civil date from days since 1899-12-30 (25569 days before 1970-01-01).
    int64_t z = days - 25569 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// What the device reports after one measurement, read by its members.
std::string report(size_t index, int32_t result, const CPositioningDeviceCore& device) {
    std::ostringstream out;
    out << index << " result=" << result << " status=" << device.Status() << " lat=" << device.StoredLatitude()
        << " lon=" << device.StoredLongitude() << " tokyo=" << device.Latitude() << "," << device.Longitude()
        << " alt=" << device.Altitude() << " vel=" << device.Velocity() << " dir=" << device.Direction()
        << " time=" << dateText(device.Time()) << " catch=" << device.GpsCatch() << " level=" << device.Level();
    tagComGPSINFO info = device.GpsInfo();
    out << " | state=" << info.m_lgpsstat << " used=" << info.m_luseGpsCnt << ":";
    for (size_t i = 0; i < info.m_luseGpsNo.size(); ++i) out << (i ? "," : "") << info.m_luseGpsNo[i];
    out << " view=" << info.m_lUseGpsCount;
    for (int32_t i = 0; i < info.m_lUseGpsCount && i < 32; ++i) {
        const auto& s = info.GPSINFODetail[static_cast<size_t>(i)];
        out << " " << s.m_lGpsNo << "/" << s.m_lGyoukaku << "/" << s.m_lHouikaku << "/" << s.m_lLevel;
    }
    return out.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Compares with the expected file, or writes it when asked to.
void compareWithExpected(const std::string& capture, const std::vector<std::string>& reported) {
    auto expectedPath = captureDir() / (capture + ".expected");
    if (const char* write = std::getenv("TORVEK_WRITE_EXPECTED"); write && *write == '1') {
        std::ofstream out(expectedPath, std::ios::binary);
        for (const auto& line : reported) out << line << "\n";
        return;
    }
    std::vector<std::string> expected = splitLines(readFile(expectedPath));
    ASSERT_FALSE(expected.empty()) << "no expected output beside " << capture;
    for (size_t i = 0; i < std::max(expected.size(), reported.size()); ++i) {
        std::string want = i < expected.size() ? expected[i] : "(nothing)";
        std::string got = i < reported.size() ? reported[i] : "(nothing)";
        ASSERT_EQ(got, want) << capture << ", burst " << i;
    }
}

std::vector<std::string> replay(const std::string& capture) {
    std::vector<std::string> bursts = cutIntoBursts(readFile(captureDir() / (capture + ".log")));
    RecordingSink sink;  // outlives the device, whose thread fires into it
    LineDevice device;
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    EXPECT_EQ(device.Load(), com::S_OK);
    EXPECT_EQ(device.Start(), com::S_OK);
    device.SetGeodeticSystem(DATUM_WGS84);
    std::vector<std::string> reported;
    for (size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_TRUE(device.receive(bursts[i]));
        if (!sink.waitForMeasurements(i + 1)) {
            ADD_FAILURE() << capture << ": no measurement for burst " << i;
            break;
        }
        reported.push_back(report(i, sink.result(i), device));
    }
    return reported;
}

class NmeaReplay : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(NmeaReplay, DeviceReportsMatchTheExpectedOutput) {
    compareWithExpected(GetParam(), replay(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Captures, NmeaReplay,
                         ::testing::Values("garmin48", "haicom-305N", "mtk-3301", "nl402u", "sirfstarv-nmea", "tn200"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(NmeaReplay, BurstsAreCutByTheReceiversSecond) {
    std::string capture = "# comment\n$GPTXT,01*00\n$GPRMC,225308,A*00\r\n$GPGLL,225309*00\n$GPGGA,225308*00\n"
                          "$GPRMC,225310,A*00\n";
    std::vector<std::string> bursts = cutIntoBursts(capture);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0], "$GPTXT,01*00\r\n$GPRMC,225308,A*00\r\n$GPGLL,225309*00\r\n$GPGGA,225308*00\r\n");
    EXPECT_EQ(bursts[1], "$GPRMC,225310,A*00\r\n");
}

// The whole way from the line: a receiver played through a pseudo-terminal, each burst written
// with one write() once the previous one was measured.
TEST(NmeaReplay, AReceiverOnAPseudoTerminalGivesTheSameReports) {
    serial_testing::PtyPair receiver;
    {
        registry::Key ports;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                      "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Ports",
                                      registry::KEY_ALL_ACCESS, ports),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(ports.setString("COM2", receiver.path()), registry::ERROR_SUCCESS);
    }
    std::vector<std::string> bursts = cutIntoBursts(readFile(captureDir() / "garmin48.log"));
    RecordingSink sink;
    CPositioningDeviceCore device("NMEA GPS", 2);
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    device.SetGeodeticSystem(DATUM_WGS84);
    std::vector<std::string> reported;
    for (size_t i = 0; i < bursts.size(); ++i) {
        ASSERT_TRUE(receiver.writeBurst(bursts[i]));
        ASSERT_TRUE(sink.waitForMeasurements(i + 1)) << "burst " << i;
        reported.push_back(report(i, sink.result(i), device));
    }
    device.Unload();
    std::vector<std::string> expected = splitLines(readFile(captureDir() / "garmin48.expected"));
    EXPECT_EQ(reported, expected);
}

// Without a receiver: the port table names a capture, which the device plays as its receiver.
TEST(NmeaReplay, APortTableEntryCanNameACaptureToPlay) {
    {
        registry::Key ports;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                      "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Ports",
                                      registry::KEY_ALL_ACCESS, ports),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(ports.setString("COM4", "replay:" + (captureDir() / "garmin48.log").string()), registry::ERROR_SUCCESS);
        ASSERT_EQ(ports.setString("COM5", "replay:" + (captureDir() / "missing.log").string()), registry::ERROR_SUCCESS);
    }
    RecordingSink sink;
    CPositioningDeviceCore device("NMEA GPS", 4);
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    ASSERT_TRUE(sink.waitForMeasurements(1));
    EXPECT_EQ(sink.result(0), 127);
    EXPECT_EQ(device.Latitude(), -41893754);
    EXPECT_EQ(device.Unload(), com::S_OK);

    CPositioningDeviceCore missing("NMEA GPS", 5);
    EXPECT_EQ(missing.Load(), kDeviceNotLoaded);
}

TEST(NmeaReplay, ThePlayerSendsTheCaptureBurstByBurstAndStartsAgain) {
    CReplayNmeaPort port(std::chrono::milliseconds(0));
    serial::WakeEvent data(serial::WakeEvent::Reset::Automatic);
    ASSERT_TRUE(port.Open("replay:" + (captureDir() / "garmin48.log").string()));
    port.SetDataEvent(&data);
    ASSERT_EQ(port.BurstCount(), 14u);  // seven seconds, each with the GLL of the next
    while (port.Sequence() < 20) ASSERT_TRUE(data.wait(std::chrono::seconds(10)));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open((captureDir() / "garmin48.log").string()));  // not a replay path
    EXPECT_FALSE(port.Open("replay:" + (captureDir() / "README.md").string()));  // no sentences
}
