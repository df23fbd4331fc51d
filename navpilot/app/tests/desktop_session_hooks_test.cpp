// The desktop hooks without the desktop's buses: they do nothing and say so; the serial-device
// watch on a folder of the test's own reports ports coming and going.
#include "navpilot/app/desktop_session_hooks.h"

#include "navpilot/core/gps_device.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;

TEST(DesktopSessionHooks, WithoutTheBusesTheyDoNothing) {
    torvek_testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session-bus");
    torvek_testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system-bus");
    CDesktopSessionHooks hooks((torvek_testing::dataRoot() / "no-dev").string());
    EXPECT_FALSE(hooks.HasScreenSaverService());
    EXPECT_FALSE(hooks.HasSleepService());
    hooks.InhibitScreenSaver(true);
    hooks.InhibitSleep(true);
    hooks.InhibitScreenSaver(false);
    hooks.InhibitSleep(false);
}

TEST(DesktopSessionHooks, SerialPortsComingAndGoingAreDeviceEvents) {
    const fs::path dev = torvek_testing::dataRoot() / "dev";
    fs::create_directories(dev);
    std::ofstream(dev / "ttyS0").put('x');
    CDesktopSessionHooks hooks(dev.string());
    std::vector<std::pair<uint32_t, int32_t>> events;
    hooks.SetDeviceEventSink([&](uint32_t event, int32_t type) { events.emplace_back(event, type); });
    const auto waitFor = [&](size_t count) {
        QElapsedTimer waited;
        waited.start();
        while (events.size() < count && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return events.size() >= count;
    };
    std::ofstream(dev / "notes.txt").put('x');  // no serial device
    std::ofstream(dev / "ttyUSB0").put('x');
    ASSERT_TRUE(waitFor(1));
    fs::remove(dev / "ttyUSB0");
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events, (std::vector<std::pair<uint32_t, int32_t>>{{DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT},
                                                                 {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT}}));
}

TEST(DesktopSessionHooks, SerialDeviceNames) {
    for (const char* name : {"ttyS0", "ttyUSB12", "ttyACM0", "rfcomm1"}) EXPECT_TRUE(IsSerialDeviceName(name)) << name;
    for (const char* name : {"tty0", "ttyS", "sda", "ttyUSB", "pts"}) EXPECT_FALSE(IsSerialDeviceName(name)) << name;
}

}  // namespace
}  // namespace navpilot
