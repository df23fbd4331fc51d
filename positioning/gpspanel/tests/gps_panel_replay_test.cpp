// The panels on a real receiver's stream: SerialGps (created by its ProgID) reads through a
// pseudo-terminal a recorded capture, whose first burst's satellites the sky plot shows, and a
// receiver that sends its satellites apart from its fix, whose level the meter holds.
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/gpspanel/gps_panel_controls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace gpspanel;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The satellites "number/elevation/azimuth/level" of the first line of a capture's expected
// reports (written when the capture was checked by hand).
std::vector<Satellite> satellitesOfFirstReport(const std::string& expected) {
    std::istringstream lines(expected);
    std::string line;
    std::getline(lines, line);
    std::vector<Satellite> result;
    std::istringstream words(line.substr(line.find("view=")));
    std::string word;
    words >> word;  // view=N
    while (words >> word) {
        Satellite s;
        if (std::sscanf(word.c_str(), "%d/%d/%d/%d", &s.number, &s.elevation, &s.azimuth, &s.level) == 4)
            result.push_back(s);
    }
    return result;
}

void application() {
    static int argc = 1;
    static char name[] = "gpspanel_replay_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// The receiver's port COM<n> leads to the pseudo-terminal.
void assignPort(int n, const serial_testing::PtyPair& receiver) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, std::string(positioning::kPortTableKey),
                                  registry::KEY_ALL_ACCESS, ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(n), receiver.path()), registry::ERROR_SUCCESS);
}

TEST(SkyPlotReplay, ShowsADotForEachSatelliteOfTheCaptureWithALevel) {
    application();
    serial_testing::PtyPair receiver;
    assignPort(3, receiver);
    const std::string captures = NMEA_CAPTURES;
    const auto bursts = positioning::CutCaptureIntoBursts(readFile(captures + "/garmin48.log"));
    const auto expected = satellitesOfFirstReport(readFile(captures + "/garmin48.expected"));
    ASSERT_GE(expected.size(), 8u);

    auto device = com::createInstance<positioning::IPositioningDevice>("PositioningDevice.SerialGps.1");
    ASSERT_TRUE(device);
    device->put_DeviceNum(3);
    auto panel = com::make<GpsPanelObject>();
    ASSERT_EQ(panel->Attach(device.get()), com::S_OK);
    device->put_MeasureInterval(1);
    ASSERT_EQ(device->Load(), com::S_OK);
    ASSERT_EQ(device->Start(), com::S_OK);
    ASSERT_TRUE(receiver.writeBurst(bursts.at(0)));
    int32_t count = 0;
    for (int i = 0; i < 1000 && count == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the device's thread measures
        panel->satellites(&count);
    }
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    const auto kept = panel->satellites();
    for (int i = 0; i < kShownSatellites; ++i) {
        EXPECT_EQ(kept[i].number, expected[i].number);
        EXPECT_EQ(kept[i].level, expected[i].level);
    }

    QImage image(404, 404, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        panel->draw(p, image.rect(), [] { return true; });
    }
    const SkyPlotGeometry g = skyPlotGeometry(QRect(2, 2, 400, 400));
    int dots = 0;
    for (int i = 0; i < kShownSatellites; ++i) {
        const Satellite& s = expected[static_cast<std::size_t>(i)];
        const QColor colour = levelColour(QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0), s.level);
        const QColor shown(image.pixel(satellitePosition(g, s.elevation, s.azimuth)));
        SCOPED_TRACE(testing::Message() << "satellite " << s.number);
        if (s.level > 0) {
            EXPECT_EQ(shown, colour);
            ++dots;
        } else {
            EXPECT_NE(shown, colour);  // no dot: the background (or a ring) shows
        }
    }
    EXPECT_GT(dots, 0);
    EXPECT_EQ(panel->Detatch(), com::S_OK);
    device->Unload();
}

// A receiver that sends its satellites as a burst of their own, a moment after each fix: the
// meter shows their level through the fix bursts that follow (which carry no satellites) instead of
// dimming every second, and drops it once the fix is lost.
TEST(LevelMeterReplay, TheLevelHoldsThroughFixBurstsUntilTheFixIsLost) {
    using positioning_testing::nmea;
    application();
    serial_testing::PtyPair receiver;
    assignPort(4, receiver);
    auto device = com::createInstance<positioning::IPositioningDevice>("PositioningDevice.SerialGps.1");
    ASSERT_TRUE(device);
    device->put_DeviceNum(4);
    auto meter = com::make<GpsPanelObject2>();
    ASSERT_EQ(meter->Attach(device.get()), com::S_OK);
    device->put_MeasureInterval(1);
    ASSERT_EQ(device->Load(), com::S_OK);
    ASSERT_EQ(device->Start(), com::S_OK);

    const auto fixBurst = [](int second) {
        const std::string time = "0212" + std::to_string(10 + second);
        return nmea("GPGGA," + time + ",3540.800,N,13945.600,E,1,04,1.2,30.0,M,39.0,M,,") +
               nmea("GPGSA,A,3,01,13,20,22,,,,,,,,,2.0,1.2,1.6") +
               nmea("GPRMC," + time + ",A,3540.800,N,13945.600,E,010.0,090.0,171226,,");
    };
    const std::string sky = nmea("GPGSV,1,1,04,01,78,221,47,13,37,235,48,20,20,100,40,22,45,300,44");
    const auto lowestLevelFor = [&](std::chrono::milliseconds span) {
        int32_t lowest = INT32_MAX;
        for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
            lowest = std::min(lowest, meter->level());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return lowest;
    };
    const auto waitForLevel = [&](auto wanted) {
        for (int i = 0; i < 1000 && !wanted(meter->level()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return meter->level();
    };

    ASSERT_TRUE(receiver.writeBurst(fixBurst(0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(receiver.writeBurst(sky));
    const int32_t shown = waitForLevel([](int32_t level) { return level > 0; });
    ASSERT_GT(shown, 0);
    const QColor on(0, 0, 255);
    // The meter's default segments, 3 pixels apart: 34 in 103 pixels.
    const int lastLit = std::min(34, 34 * shown / 100) - 1;
    ASSERT_GE(lastLit, 0);
    for (int second = 1; second <= 3; ++second) {
        ASSERT_TRUE(receiver.writeBurst(fixBurst(second)));
        EXPECT_EQ(lowestLevelFor(std::chrono::milliseconds(400)), shown) << "after the fix of second " << second;
        QImage image(103, 20, QImage::Format_RGB32);
        {
            QPainter p(&image);
            meter->draw(p, image.rect(), [] { return true; });
        }
        EXPECT_EQ(QColor(image.pixel(1 + lastLit * 3, 10)).name().toStdString(), on.name().toStdString())
            << "second " << second;
        ASSERT_TRUE(receiver.writeBurst(sky));
        EXPECT_EQ(lowestLevelFor(std::chrono::milliseconds(400)), shown) << "after the satellites of second " << second;
    }
    // The receiver loses its fix: no level to show any more.
    ASSERT_TRUE(receiver.writeBurst(nmea("GPGGA,021220,,,,,0,00,,,M,,M,,")));
    EXPECT_EQ(waitForLevel([](int32_t level) { return level == 0; }), 0);
    EXPECT_EQ(meter->Detatch(), com::S_OK);
    device->Unload();
}

}  // namespace
