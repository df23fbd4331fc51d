// Replay of real receiver captures through the device: each capture is cut into bursts by the
// receiver's second, every burst goes to the device core through its port's receive hook, and
// what the device reports after each MeasureComplete is compared with the expected-output file
// kept beside the capture (data/nmea/<capture>.expected) by the replay harness.
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/replay_harness.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace positioning;
using namespace positioning_testing;

namespace {

std::filesystem::path captureDir() { return torvek_testing::sourcePath("positioning/common/tests/data/nmea"); }

std::vector<std::string> cutIntoBursts(const std::string& capture) { return CutCaptureIntoBursts(capture); }

void compareCapture(const std::string& capture, const std::vector<std::string>& reported) {
    compareWithExpected(captureDir() / (capture + ".expected"), reported);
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

// The number after "key=" in a report line.
int64_t reported(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -999 : std::stoll(line.substr(at + key.size() + 2));
}

TEST_P(NmeaReplay, DeviceReportsMatchTheExpectedOutput) {
    std::vector<std::string> lines = replay(GetParam());
    // A measurement without a position and a satellite state other than "no fix", or the other
    // way round, would contradict each other.
    for (const auto& line : lines) EXPECT_EQ(reported(line, "result") == 0, reported(line, "state") == 1) << line;
    compareCapture(GetParam(), lines);
}

// The power-up of a receiver: void cycles (with a made-up position at the pole and then a
// stale one) are no fix, then the fixes come, in order.
TEST(NmeaReplay, AColdStartGivesNoFixUntilItsFirstFix) {
    std::vector<std::string> lines = replay("mtk-3301");
    ASSERT_EQ(lines.size(), 11u);
    size_t firstFix = 0;
    while (firstFix < lines.size() && reported(lines[firstFix], "result") == 0) {
        EXPECT_EQ(reported(lines[firstFix], "lat"), 0) << lines[firstFix];
        ++firstFix;
    }
    EXPECT_EQ(firstFix, 7u);
    int64_t previousTime = 0;
    for (size_t i = firstFix; i < lines.size(); ++i) {
        EXPECT_EQ(reported(lines[i], "result") & 7, 7) << lines[i];  // time and position
        EXPECT_NEAR(static_cast<double>(reported(lines[i], "lat")), 48122542.0, 200.0) << lines[i];
        int64_t second = std::stoll(lines[i].substr(lines[i].find(" time=") + 23, 2));
        EXPECT_GT(second, previousTime) << lines[i];
        previousTime = second;
    }
}

namespace {

// What each burst is, by the receiver's own flags (status A/V, mode indicators, GGA quality,
// the GSA fix mode of that second), read off the capture by hand: "-" no fix, "2" and "3" a
// two- or three-dimensional fix.
struct EpochTable {
    const char* capture;
    const char* epochs;
};

const EpochTable kEpochTables[] = {
    // Demonstration mode: RMC "V ... S", GGA quality 8 and GLL "V,S" with made-up coordinates.
    {"garmin-geko201", "------------------"},
    // Every second has its GSA of 3-D; the GLL of the next second comes alone and says nothing
    // of the solution.
    {"garmin48", "33333333333333"},
    // A cold start: RMC V, GGA quality 0 and GSA "1" until the first fix, which its GSA calls
    // 2-D; the GSA comes every third second, and 095307 is 2-D again with four satellites.
    {"haicom-305N", "------23323333333333333333333333333333333333333333333333333333333333333333"},
    // Power-up: void cycles with a made-up position at the pole, then 2-D fixes on three
    // satellites.
    {"mtk-3301", "-------2222"},
    {"nl402u", "333333333"},
    {"sirfstarv-nmea", "33333333333333333333333333333333333333333333333333333333333"},
    // No fix at all: an empty 0000.0000 position, RMC V, GGA 0, GSA 1.
    {"tn200", "-------------------"},
};

}  // namespace

// Each burst gives a fix exactly when the receiver says it has one, of the dimension it says.
TEST(NmeaReplay, EachEpochGivesTheFixTheReceiverReports) {
    for (const EpochTable& t : kEpochTables) {
        const std::vector<std::string> lines = replay(t.capture);
        const std::string expected = t.epochs;
        ASSERT_EQ(lines.size(), expected.size()) << t.capture;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool fix = reported(lines[i], "result") != 0;
            EXPECT_EQ(fix, expected[i] != '-') << t.capture << ", burst " << i << ": " << lines[i];
            if (fix) { EXPECT_EQ(reported(lines[i], "state"), expected[i] - '0') << t.capture << ", burst " << i; }
        }
    }
}

// Demonstration data never moves the stored position: it stays at what the device started from.
TEST(NmeaReplay, ADemonstratingReceiverLeavesThePositionUntouched) {
    for (const std::string& line : replay("garmin-geko201")) {
        EXPECT_EQ(reported(line, "result"), 0) << line;
        EXPECT_EQ(reported(line, "lat"), 0) << line;
        EXPECT_EQ(reported(line, "vel"), 0) << line;
        EXPECT_EQ(reported(line, "alt"), 0) << line;
    }
}

namespace {

// A capture with the RMC of some seconds taken out, as a receiver set to send GGA alone (or
// one whose RMC was lost on the line) would leave them.
std::string withoutRmcOf(const std::string& capture, std::initializer_list<const char*> seconds) {
    std::string out;
    for (const std::string& line : splitLines(capture)) {
        bool drop = false;
        for (const char* second : seconds)
            drop =
                drop || (line.size() > 6 && line.compare(3, 3, "RMC") == 0 && line.find(second) != std::string::npos);
        if (!drop) out += line + "\n";
    }
    return out;
}

}  // namespace

// A fix of a second without RMC or ZDA carries the date of the last one seen, and before any,
// the computer's date nearest to the receiver's time of day; never the automation date 0.
TEST(NmeaReplay, AFixWithoutADateCarriesTheLastDateSeen) {
    // nl402u: 2009-07-24, seconds 10:47:06 to 10:47:14, RMC, GGA and GSA each second.
    const std::string capture =
        withoutRmcOf(readFile(captureDir() / "nl402u.log"), {"104706", "104707", "104708", "104711", "104712"});
    std::vector<std::string> bursts = cutIntoBursts(capture);
    ASSERT_EQ(bursts.size(), 9u);
    RecordingSink sink;
    LineDevice device;
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    std::vector<std::string> times;
    for (size_t i = 0; i < bursts.size(); ++i) {
        ASSERT_TRUE(device.receive(bursts[i]));
        ASSERT_TRUE(sink.waitForMeasurements(i + 1));
        EXPECT_EQ(sink.result(i) & 7, 7) << "burst " << i << " is a GGA fix";
        times.push_back(dateText(device.Time()));
    }
    const std::vector<std::string> expected = {
        "2024-01-15 10:47:06", "2024-01-15 10:47:07", "2024-01-15 10:47:08",  // the clock's date
        "2009-07-24 10:47:09", "2009-07-24 10:47:10",                         // RMC
        "2009-07-24 10:47:11", "2009-07-24 10:47:12",                         // carried
        "2009-07-24 10:47:13", "2009-07-24 10:47:14",
    };
    EXPECT_EQ(times, expected);
}

INSTANTIATE_TEST_SUITE_P(Captures, NmeaReplay,
                         ::testing::Values("garmin-geko201", "garmin48", "haicom-305N", "mtk-3301", "nl402u",
                                           "sirfstarv-nmea", "tn200"),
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

namespace {

// The capture's lines as the port should send them: every sentence with CR LF, nothing else.
std::string sentBytes(const std::string& capture) {
    std::string all;
    for (const std::string& line : splitLines(capture)) {
        std::string l = line;
        while (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l[0] != '#') all += l + "\r\n";
    }
    return all;
}

void expectWholeBursts(const std::vector<std::string>& bursts, const std::string& capture) {
    std::string joined;
    for (const auto& b : bursts) {
        EXPECT_LE(b.size(), static_cast<size_t>(CReceiverSerialPort::kReadSize));
        joined += b;
    }
    EXPECT_EQ(joined, sentBytes(capture));
}

}  // namespace

// Every GLL goes with the other sentences of its second, wherever the receiver puts it.
TEST(NmeaReplay, ALeadingGllStartsItsBurst) {
    std::string capture = "$GPGLL,4916.45,N,12311.12,W,225444,A*31\n$GPRMC,225444,A*00\n$GPGGA,225444*00\n"
                          "$GPGLL,4916.45,N,12311.12,W,225445,A*30\n$GPRMC,225445,A*00\n$GPGGA,225445*00\n"
                          "$GPGLL,4916.45,N,12311.12,W*00\n$GPGLL,4916.45,N,12311.12,W,225446,A*33\n";
    std::vector<std::string> bursts = cutIntoBursts(capture);
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[0].find("$GPGLL"), 0u);
    EXPECT_NE(bursts[0].find("225444,A*31"), std::string::npos);
    EXPECT_EQ(bursts[0].find("225445"), std::string::npos);
    EXPECT_EQ(bursts[1].find("$GPGLL,4916.45,N,12311.12,W,225445"), 0u);
    EXPECT_NE(bursts[1].find("W*00"), std::string::npos);  // a GLL without time joins the burst
    EXPECT_EQ(bursts[2], "$GPGLL,4916.45,N,12311.12,W,225446,A*33\r\n");
    expectWholeBursts(bursts, capture);
}

// Receivers that send no time (satellites only, text, their own sentences) still come in bursts
// the port can hold, cut between sentences, and not a byte is lost.
TEST(NmeaReplay, CyclesWithoutTimeAreCutBeforeTheBufferFills) {
    std::string capture;
    for (int i = 0; i < 60; ++i) {
        capture += "$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00*70\n";
        capture += "$GPGSA,A,3,01,,,,13,20,22,,,,28,,3.1,2.1,2.0*3A\n";
        capture += "$PGRME,9.1,M,15.0,M,12.0,M*21\n";
    }
    capture += "$PXXXX," + std::string(5000, 'x') + "\n";  // longer than any sentence may be
    capture += "$GPRMC,225444,A*00\n";
    std::vector<std::string> bursts = cutIntoBursts(capture);
    ASSERT_GE(bursts.size(), 5u);
    // Up to the long line: each burst ends at a sentence and was cut only because the next
    // sentence would not have fitted.
    for (size_t i = 0; i + 1 < bursts.size() && bursts[i + 1].compare(0, 6, "$PXXXX") != 0; ++i) {
        EXPECT_EQ(bursts[i].front(), '$');
        EXPECT_EQ(bursts[i].substr(bursts[i].size() - 2), "\r\n");
        const size_t nextSentence = bursts[i + 1].find("\r\n") + 2;
        EXPECT_GT(bursts[i].size() + nextSentence, static_cast<size_t>(CReceiverSerialPort::kReadSize)) << i;
    }
    expectWholeBursts(bursts, capture);
}

namespace {

// The player, recording what it hands to the port as the line would.
class RecordingReplayPort : public CReplayNmeaPort {
public:
    RecordingReplayPort() : CReplayNmeaPort(std::chrono::milliseconds(0)) {}
    ~RecordingReplayPort() override { Close(); }
    std::string received(size_t atLeast) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_.size() >= atLeast; });
        return bytes_;
    }

protected:
    bool OnReceive(const uint8_t* bytes, int32_t count) override {
        {
            std::lock_guard lock(mutex_);
            bytes_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
            changed_.notify_all();
        }
        return CReplayNmeaPort::OnReceive(bytes, count);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
};

}  // namespace

// Each capture, played once round: the port gets every byte, each burst whole in one read.
TEST(NmeaReplay, ThePlayerDeliversEveryByteOfEachCapture) {
    for (const char* capture :
         {"garmin-geko201", "garmin48", "haicom-305N", "mtk-3301", "nl402u", "sirfstarv-nmea", "tn200"}) {
        const std::string text = readFile(captureDir() / (std::string(capture) + ".log"));
        const std::string expected = sentBytes(text);
        expectWholeBursts(cutIntoBursts(text), text);
        RecordingReplayPort port;
        ASSERT_TRUE(port.Open("replay:" + (captureDir() / (std::string(capture) + ".log")).string()));
        std::string got = port.received(expected.size());
        port.Close();
        ASSERT_GE(got.size(), expected.size()) << capture;
        EXPECT_EQ(got.substr(0, expected.size()), expected) << capture;
    }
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

namespace {

// The device on a pseudo-terminal, counting the bursts its measurement thread took.
class PtyDevice : public CPositioningDeviceCore {
public:
    explicit PtyDevice(int32_t port) : CPositioningDeviceCore("NMEA GPS", port) {}
    ~PtyDevice() override { Unload(); }
    bool waitForBursts(size_t count) {
        std::unique_lock lock(mutex_);
        return taken_.wait_for(lock, std::chrono::seconds(10), [&] { return bursts_ >= count; });
    }

protected:
    void OnFix() override {
        CPositioningDeviceCore::OnFix();
        std::lock_guard lock(mutex_);
        ++bursts_;
        taken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable taken_;
    size_t bursts_ = 0;
};

void tablePort(const std::string& name, const std::string& path) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Ports",
                                  registry::KEY_ALL_ACCESS, ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString(name, path), registry::ERROR_SUCCESS);
}

// A burst's sentences apart: the satellites in view (GSV) and the rest.
std::pair<std::string, std::string> splitSatellites(const std::string& burst) {
    std::string fix, satellites;
    std::istringstream lines(burst);
    std::string line;
    while (std::getline(lines, line)) {
        (line.find("GSV,") == 3 ? satellites : fix) += line + "\n";
    }
    return {fix, satellites};
}

}  // namespace

// A pulled cable: the receiver sends nothing. After the data timeout the fix is gone (no
// position, "no fix", no satellites used), the client hears so, and the next burst brings it back.
TEST(NmeaReplay, AReceiverThatFallsSilentLosesItsFixUntilItsDataComesAgain) {
    serial_testing::PtyPair receiver;
    tablePort("COM6", receiver.path());
    std::vector<std::string> bursts = cutIntoBursts(readFile(captureDir() / "sirfstarv-nmea.log"));
    ASSERT_GE(bursts.size(), 3u);
    RecordingSink sink;
    PtyDevice device(6);
    device.SetDataTimeout(std::chrono::milliseconds(400));
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);

    ASSERT_TRUE(receiver.writeBurst(bursts[0]));
    ASSERT_TRUE(sink.waitForMeasurements(1));
    ASSERT_NE(sink.result(0), 0);
    ASSERT_EQ(device.GpsInfo().m_lgpsstat, 3);
    ASSERT_GT(device.GpsCatch(), 0);

    // Nothing more on the line.
    ASSERT_TRUE(sink.waitForMeasurements(2)) << "the silence was not reported";
    EXPECT_EQ(sink.result(1), 0);
    EXPECT_EQ(device.Status(), 0);
    EXPECT_EQ(device.GpsInfo().m_lgpsstat, 1);
    EXPECT_EQ(device.GpsInfo().m_luseGpsCnt, 0);
    EXPECT_EQ(device.GpsCatch(), 0);
    EXPECT_EQ(device.Level(), 0);
    ASSERT_TRUE(sink.waitForInfos(2));
    EXPECT_EQ(sink.info(sink.infoCount() - 1).m_lgpsstat, 1);
    EXPECT_EQ(sink.traceCodes(), std::vector<int32_t>{PDDEVTRACE_WAIT});
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);  // still loaded: the line may come back

    ASSERT_TRUE(receiver.writeBurst(bursts[1]));
    ASSERT_TRUE(sink.waitForMeasurements(3));
    EXPECT_NE(sink.result(2), 0);
    EXPECT_EQ(device.GpsInfo().m_lgpsstat, 3);
    EXPECT_EQ(sink.traceCodes(), (std::vector<int32_t>{PDDEVTRACE_WAIT, PDDEVTRACE_RUN}));
    device.Unload();
}

// A receiver unplugged and plugged in again: its device goes away and comes back at the same path
// (here a link to a pseudo-terminal, removed and made again to a new one). The port opens the path
// again by itself, and the bursts of the receiver that came back are measured.
TEST(NmeaReplay, AReceiverPluggedInAgainIsReadAgain) {
    const std::filesystem::path link = torvek_testing::dataRoot() / "gps-receiver";
    std::filesystem::remove(link);
    auto first = std::make_unique<serial_testing::PtyPair>();
    std::filesystem::create_symlink(first->path(), link);
    tablePort("COM8", link.string());
    std::vector<std::string> bursts = cutIntoBursts(readFile(captureDir() / "sirfstarv-nmea.log"));
    ASSERT_GE(bursts.size(), 40u);
    RecordingSink sink;
    PtyDevice device(8);
    device.SetDataTimeout(std::chrono::milliseconds(400));
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    ASSERT_TRUE(first->writeBurst(bursts[0]));
    ASSERT_TRUE(sink.waitForMeasurements(1));
    ASSERT_NE(sink.result(0), 0);

    // Unplugged: the line hangs up and the device node goes.
    first->hangUp();
    std::filesystem::remove(link);
    ASSERT_TRUE(sink.waitForMeasurements(2));
    EXPECT_EQ(sink.result(1), 0);
    EXPECT_EQ(sink.traceCodes(), std::vector<int32_t>{PDDEVTRACE_WAIT});
    const size_t silent = 2;

    // Plugged in again: a new device at the same path, sending a burst a second.
    serial_testing::PtyPair second;
    std::filesystem::create_symlink(second.path(), link);
    // The first bursts read after the port opened again may measure no fix yet (one cut at the
    // opening, one before the receiver's fix sentences): any measurement after the silence counts.
    bool measured = false;
    for (size_t i = 1; i < 40 && !measured; ++i) {
        ASSERT_TRUE(second.writeBurst(bursts[i]));
        sink.waitForMeasurements(sink.measurements() + 1, std::chrono::milliseconds(250));
        for (size_t k = silent; k < sink.measurements() && !measured; ++k) measured = sink.result(k) != 0;
    }
    EXPECT_TRUE(measured) << "the receiver plugged in again was never read";
    EXPECT_EQ(device.GpsInfo().m_lgpsstat, 3);
    EXPECT_EQ(sink.traceCodes(), (std::vector<int32_t>{PDDEVTRACE_WAIT, PDDEVTRACE_RUN}));
    device.Unload();
    std::filesystem::remove(link);
}

// Receivers that send their satellites (GSV) half a second after the fix sentences: the fix, its
// mode and the satellites used last until the next fix sentences say otherwise; the satellites
// burst updates the sky and measures nothing.
TEST(NmeaReplay, SatellitesSentApartKeepTheFixModeOfTheBurstBefore) {
    for (const char* capture : {"sirfstarv-nmea", "haicom-305N", "garmin48"}) {
        SCOPED_TRACE(capture);
        serial_testing::PtyPair receiver;
        tablePort("COM7", receiver.path());
        RecordingSink sink;
        PtyDevice device(7);
        device.SetEventSink(&sink);
        device.SetMeasureInterval(1);
        ASSERT_EQ(device.Load(), com::S_OK);
        ASSERT_EQ(device.Start(), com::S_OK);
        size_t taken = 0, measured = 0, apartWhileFixed = 0;
        for (const std::string& burst : cutIntoBursts(readFile(captureDir() / (std::string(capture) + ".log")))) {
            auto [fix, satellites] = splitSatellites(burst);
            if (!fix.empty()) {
                ASSERT_TRUE(receiver.writeBurst(fix));
                ASSERT_TRUE(device.waitForBursts(++taken));
                ASSERT_TRUE(sink.waitForMeasurements(++measured));
            }
            if (satellites.empty()) continue;
            const int32_t state = device.GpsInfo().m_lgpsstat;
            const int32_t status = device.Status();
            const int32_t used = device.GpsInfo().m_luseGpsCnt;
            ASSERT_TRUE(receiver.writeBurst(satellites));
            ASSERT_TRUE(device.waitForBursts(++taken));
            if (state < 2) {
                measured = sink.measurements();  // without a fix the burst measures as no position
                continue;
            }
            ++apartWhileFixed;
            EXPECT_EQ(sink.measurements(), measured) << "a burst of satellites measured";
            EXPECT_EQ(device.GpsInfo().m_lgpsstat, state);
            EXPECT_EQ(device.Status(), status);
            EXPECT_EQ(device.GpsInfo().m_luseGpsCnt, used);
        }
        EXPECT_GT(apartWhileFixed, 0u) << "no satellites burst came while the receiver had a fix";
        device.Unload();
    }
}
