// The desktop hooks without the desktop's buses: they do nothing and say so; on a bus of the
// test's own where the test plays the login manager: the sleep inhibitor taken and given back, the
// sleep announcement told on; the serial-device watch on a folder of the test's own reports ports
// coming and going.
#include "navpilot/app/desktop_session_hooks.h"

#include "navpilot/core/gps_device.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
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

bool waitUntil(const std::function<bool()>& done, const std::function<void()>& meanwhile = {}) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) {
        if (meanwhile) meanwhile();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

// A message bus of the test's own (the session configuration: everyone may own any name).
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (daemon_.waitForReadyRead(5000)) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The login manager's part the hooks use: Inhibit answers one end of a socket pair and keeps the
// other, whose end of file shows the inhibitor given back. It answers on a thread of its own, since
// the hooks wait for the answer on the test's thread.
class FakeLoginManager : public QDBusVirtualObject {
public:
    ~FakeLoginManager() override {
        if (kept_ >= 0) ::close(kept_);
    }
    QStringList inhibitArguments() const {
        std::lock_guard<std::mutex> hold(lock_);
        return inhibitArguments_;
    }
    bool inhibited() const {
        std::lock_guard<std::mutex> hold(lock_);
        return kept_ >= 0;
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Inhibit") return false;
        std::lock_guard<std::mutex> hold(lock_);
        for (const QVariant& argument : message.arguments()) inhibitArguments_ << argument.toString();
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        if (kept_ >= 0) ::close(kept_);
        kept_ = ends[0];
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);  // the reply holds its own copy
        return true;
    }
    // True once every holder of the given end has closed it.
    bool givenBack() const {
        std::lock_guard<std::mutex> hold(lock_);
        pollfd fd{kept_, POLLIN, 0};
        char byte;
        return ::poll(&fd, 1, 0) == 1 && ::recv(kept_, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    mutable std::mutex lock_;
    QStringList inhibitArguments_;
    int kept_ = -1;
};

TEST(DesktopSessionHooks, OnTheSystemBusTheSleepInhibitorAndTheSleepAnnouncement) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon";
    torvek_testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session-bus");
    torvek_testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toStdString());
    const QString name = "fake-login1";
    {
        QDBusConnection login = QDBusConnection::connectToBus(bus.address(), name);
        ASSERT_TRUE(login.isConnected());
        QThread answering;
        answering.start();
        auto manager = std::make_unique<FakeLoginManager>();
        manager->moveToThread(&answering);
        const auto stop = qScopeGuard([&] {
            login.unregisterObject("/org/freedesktop/login1");
            answering.quit();
            answering.wait();
        });
        ASSERT_TRUE(login.registerVirtualObject("/org/freedesktop/login1", manager.get()));
        ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

        CDesktopSessionHooks hooks((torvek_testing::dataRoot() / "no-dev").string());
        EXPECT_FALSE(hooks.HasScreenSaverService());
        ASSERT_TRUE(hooks.HasSleepService());

        hooks.InhibitSleep(true);
        EXPECT_EQ(manager->inhibitArguments(), (QStringList{"sleep", "NavPilot", "Route guidance is running", "block"}));
        ASSERT_TRUE(manager->inhibited());
        EXPECT_FALSE(manager->givenBack());
        hooks.InhibitSleep(true);  // held already: not asked again
        EXPECT_EQ(manager->inhibitArguments().size(), 4);
        hooks.InhibitSleep(false);
        EXPECT_TRUE(waitUntil([&] { return manager->givenBack(); }));

        std::vector<uint32_t> events;
        hooks.SetPowerEventSink([&](uint32_t event) { events.push_back(event); });
        const auto announce = [&](bool sleeping) {
            QDBusMessage signal =
                QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << sleeping;
            login.send(signal);
        };
        const auto settle = [] {
            QElapsedTimer settled;
            settled.start();
            while (settled.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        };
        // Sent every 100 ms until the hooks' subscription stands.
        QElapsedTimer sent;
        ASSERT_TRUE(waitUntil([&] { return !events.empty(); }, [&] {
            if (sent.isValid() && sent.elapsed() < 100) return;
            announce(true);
            sent.start();
        }));
        settle();
        for (uint32_t event : events) EXPECT_EQ(event, PBT_APMQUERYSUSPEND);
        // The wake is not told on.
        const size_t told = events.size();
        announce(false);
        settle();
        EXPECT_EQ(events.size(), told);
        login.unregisterService("org.freedesktop.login1");
    }
    QDBusConnection::disconnectFromBus(name);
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
