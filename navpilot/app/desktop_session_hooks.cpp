#include "navpilot/app/desktop_session_hooks.h"

#include "navpilot/core/gps_device.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileSystemWatcher>
#include <QObject>

#include <cstdio>
#include <set>

namespace navpilot {

namespace {

constexpr const char* kWho = "NavPilot";
constexpr const char* kWhy = "Route guidance is running";

void trace(const char* what) { std::fprintf(stderr, "NavPilot: %s: not available; left alone\n", what); }

std::set<std::string> serialDevices(const QString& folder) {
    std::set<std::string> names;
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (IsSerialDeviceName(name.toStdString())) names.insert(name.toStdString());
    return names;
}

}  // namespace

bool IsSerialDeviceName(const std::string& name) {
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM", "rfcomm"})
        if (name.starts_with(prefix) && name.size() > std::string(prefix).size()) return true;
    return false;
}

struct CDesktopSessionHooks::State : QObject {
    std::unique_ptr<QDBusInterface> screenSaver;
    std::unique_ptr<QDBusInterface> login;
    uint32_t screenSaverCookie = 0;
    bool screenSaverHeld = false;
    QDBusUnixFileDescriptor sleepLock;
    bool sleepHeld = false;
    QString devFolder;
    QFileSystemWatcher watcher;
    std::set<std::string> ports;
    DeviceEventSink deviceSink;
    PowerEventSink powerSink;

    void onFolderChanged() {
        const std::set<std::string> now = serialDevices(devFolder);
        for (const std::string& name : now)
            if (!ports.count(name) && deviceSink) deviceSink(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
        for (const std::string& name : ports)
            if (!now.count(name) && deviceSink) deviceSink(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT);
        ports = now;
    }
};

CDesktopSessionHooks::CDesktopSessionHooks(std::string devFolder) : state_(std::make_unique<State>()) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        state_->screenSaver = std::make_unique<QDBusInterface>(
            "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", session);
        if (!state_->screenSaver->isValid()) state_->screenSaver.reset();
    }
    if (!state_->screenSaver) trace("the screen-saver service (org.freedesktop.ScreenSaver)");

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        state_->login = std::make_unique<QDBusInterface>("org.freedesktop.login1", "/org/freedesktop/login1",
                                                         "org.freedesktop.login1.Manager", system);
        if (!state_->login->isValid()) state_->login.reset();
    }
    if (!state_->login) trace("the sleep service (org.freedesktop.login1)");

    state_->devFolder = QString::fromStdString(devFolder);
    if (QDir(state_->devFolder).exists() && state_->watcher.addPath(state_->devFolder)) {
        state_->ports = serialDevices(state_->devFolder);
        QObject::connect(&state_->watcher, &QFileSystemWatcher::directoryChanged, state_.get(),
                         [state = state_.get()] { state->onFolderChanged(); });
    } else {
        trace("the watch on the serial devices");
    }
}

CDesktopSessionHooks::~CDesktopSessionHooks() {
    InhibitScreenSaver(false);
    InhibitSleep(false);
}

bool CDesktopSessionHooks::HasScreenSaverService() const { return state_->screenSaver != nullptr; }
bool CDesktopSessionHooks::HasSleepService() const { return state_->login != nullptr; }

void CDesktopSessionHooks::InhibitScreenSaver(bool on) {
    if (!state_->screenSaver || on == state_->screenSaverHeld) return;
    if (on) {
        const QDBusReply<uint32_t> cookie = state_->screenSaver->call("Inhibit", QString(kWho), QString(kWhy));
        if (!cookie.isValid()) return;
        state_->screenSaverCookie = cookie.value();
        state_->screenSaverHeld = true;
    } else {
        state_->screenSaver->call("UnInhibit", state_->screenSaverCookie);
        state_->screenSaverHeld = false;
    }
}

void CDesktopSessionHooks::InhibitSleep(bool on) {
    if (!state_->login || on == state_->sleepHeld) return;
    if (on) {
        const QDBusReply<QDBusUnixFileDescriptor> lock =
            state_->login->call("Inhibit", QString("sleep"), QString(kWho), QString(kWhy), QString("block"));
        if (!lock.isValid()) return;
        state_->sleepLock = lock.value();
        state_->sleepHeld = true;
    } else {
        // Closing the descriptor gives the inhibitor back.
        state_->sleepLock = QDBusUnixFileDescriptor();
        state_->sleepHeld = false;
    }
}

void CDesktopSessionHooks::SetDeviceEventSink(DeviceEventSink sink) { state_->deviceSink = std::move(sink); }
void CDesktopSessionHooks::SetPowerEventSink(PowerEventSink sink) { state_->powerSink = std::move(sink); }

}  // namespace navpilot
