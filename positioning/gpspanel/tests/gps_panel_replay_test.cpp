// The sky plot on a real receiver's stream: SerialGps (created by its ProgID) reads a recorded
// capture through a pseudo-terminal, and the plot shows the satellites of the first burst that
// reports them.
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "positioning/gpspanel/gps_panel_controls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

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

TEST(SkyPlotReplay, ShowsADotForEachSatelliteOfTheCaptureWithALevel) {
    static int argc = 1;
    static char name[] = "gpspanel_replay_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);

    serial_testing::PtyPair receiver;
    {
        registry::Key ports;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, std::string(positioning::kPortTableKey),
                                      registry::KEY_ALL_ACCESS, ports),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(ports.setString("COM3", receiver.path()), registry::ERROR_SUCCESS);
    }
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

}  // namespace
