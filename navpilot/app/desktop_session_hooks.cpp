/*
 * Turns the frame's on/off wishes into D-Bus inhibitors, and turns sleep announcements and changes
 * in the device folder into sink calls. The constructor connects to both buses, finds out which
 * services are there and takes a first list of serial ports; what it finds decides which later
 * calls do anything. The working data lives in State, where the bus and folder callbacks look up
 * the sink at the moment of the event, so sinks can be set or replaced after construction. The
 * inhibit methods remember what is held, and the destructor uses them to give it back before the
 * connections close.
 */
#include "navpilot/app/desktop_session_hooks.h"

#include "navpilot/app/sleep_announcement.h"
#include "navpilot/core/gps_device.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileSystemWatcher>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <set>

namespace navpilot {

namespace {

constexpr const char* kWho = "NavPilot";
constexpr const char* kWhy = "Route guidance is running";
constexpr const char* kLoginService = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

// Each hooks object has bus connections of its own, closed with it, made from the bus addresses
// of the moment: the bus library reads DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS only
// once a process, so a set variable is read here.
QDBusConnection connectBus(QDBusConnection::BusType type, const char* variable, QString& name) {
    // Qt hands back the existing connection when a name is already taken, so the counter keeps two
    // hooks objects from sharing one and closing it under each other.
    static std::atomic<int> made{0};
    name = QString("navpilot-hooks-%1-%2").arg(variable).arg(++made);
    const QByteArray address = qgetenv(variable);
    return address.isEmpty() ? QDBusConnection::connectToBus(type, name)
                             : QDBusConnection::connectToBus(QString::fromUtf8(address), name);
}

void trace(const char* what) { std::fprintf(stderr, "NavPilot: %s: not available; left alone\n", what); }

// QDir::System is what lets device nodes through, since they are not regular files; QDir::Files
// alone would miss them.
std::set<std::string> serialDevices(const QString& folder) {
    std::set<std::string> names;
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (IsSerialDeviceName(name.toStdString())) names.insert(name.toStdString());
    return names;
}

}  // namespace

// Something must follow the prefix: "ttyS0" passes, while "ttyS" alone and "tty1" do not. What
// follows is not checked to be a number.
bool IsSerialDeviceName(const std::string& name) {
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM", "rfcomm"})
        if (name.starts_with(prefix) && name.size() > std::string(prefix).size()) return true;
    return false;
}

struct CDesktopSessionHooks::State : QObject {
    QString sessionName;
    QString systemName;
    std::unique_ptr<QDBusInterface> screenSaver;
    // The login manager answers on the system bus; asked by plain calls, so a start costs no
    // look at its whole interface.
    bool login = false;
    // Must be a member, not a local: the bus delivers PrepareForSleep to this object for as long
    // as the hooks live.
    SleepAnnouncementReceiver sleepAnnouncement;
    uint32_t screenSaverCookie = 0;
    bool screenSaverHeld = false;
    QDBusUnixFileDescriptor sleepLock;
    bool sleepHeld = false;
    QString devFolder;
    QFileSystemWatcher watcher;
    std::set<std::string> ports;
    DeviceEventSink deviceSink;
    PowerEventSink powerSink;

    // The watcher says only that the folder changed, so the new list is compared with the last
    // one. With ttyS0 and ttyUSB0 before and ttyS0 and ttyACM0 now, the sink hears one arrival,
    // then one removal. The list is renewed even without a sink, so a sink set later is not told
    // of earlier changes.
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
    QDBusConnection session = connectBus(QDBusConnection::SessionBus, "DBUS_SESSION_BUS_ADDRESS", state_->sessionName);
    if (session.isConnected()) {
        state_->screenSaver = std::make_unique<QDBusInterface>(
            "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", session);
        // A null pointer is the one sign of a missing service that the other methods test.
        if (!state_->screenSaver->isValid()) state_->screenSaver.reset();
    }
    if (!state_->screenSaver) trace("the screen-saver service (org.freedesktop.ScreenSaver)");

    QDBusConnection system = connectBus(QDBusConnection::SystemBus, "DBUS_SYSTEM_BUS_ADDRESS", state_->systemName);
    state_->login = system.isConnected() && system.interface() &&
                    system.interface()->isServiceRegistered(kLoginService).value();
    if (state_->login) {
        // The raw pointer is good here because State owns the receiver that holds this lambda.
        state_->sleepAnnouncement.sink = [state = state_.get()](bool sleeping) {
            // Only the start of a sleep is told on: the receiver is reconnected by the device's
            // own arrival after the wake.
            if (sleeping && state->powerSink) state->powerSink(PBT_APMQUERYSUSPEND);
        };
        // A failed connect costs only the announcement; login stays true, so InhibitSleep still
        // works.
        if (!system.connect(kLoginService, kLoginPath, kLoginManager, "PrepareForSleep", &state_->sleepAnnouncement,
                            SLOT(PrepareForSleep(bool))))
            trace("the sleep announcement (PrepareForSleep)");
    } else {
        trace("the sleep service (org.freedesktop.login1)");
    }

    state_->devFolder = QString::fromStdString(devFolder);
    if (QDir(state_->devFolder).exists() && state_->watcher.addPath(state_->devFolder)) {
        // Ports present at the start become the baseline and are not reported as arrivals.
        state_->ports = serialDevices(state_->devFolder);
        QObject::connect(&state_->watcher, &QFileSystemWatcher::directoryChanged, state_.get(),
                         [state = state_.get()] { state->onFolderChanged(); });
    } else {
        trace("the watch on the serial devices");
    }
}

// Order matters: both releases come first because giving back the screen saver needs a live
// connection, and the interface object goes before the connection it uses is closed by name.
CDesktopSessionHooks::~CDesktopSessionHooks() {
    InhibitScreenSaver(false);
    InhibitSleep(false);
    state_->screenSaver.reset();
    QDBusConnection::disconnectFromBus(state_->sessionName);
    QDBusConnection::disconnectFromBus(state_->systemName);
}

bool CDesktopSessionHooks::HasScreenSaverService() const { return state_->screenSaver != nullptr; }
bool CDesktopSessionHooks::HasSleepService() const { return state_->login; }

void CDesktopSessionHooks::InhibitScreenSaver(bool on) {
    if (!state_->screenSaver || on == state_->screenSaverHeld) return;
    if (on) {
        const QDBusReply<uint32_t> cookie = state_->screenSaver->call("Inhibit", QString(kWho), QString(kWhy));
        // Nothing is marked as held on an error reply, so the next request with true asks again.
        if (!cookie.isValid()) return;
        // The service knows the request by this cookie, and UnInhibit must pass the same one.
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
        QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager, "Inhibit");
        // The login manager expects what, who, why and mode in this order. "block" refuses sleep
        // for as long as the lock is held, where "delay" would only put it off briefly.
        call << QString("sleep") << QString(kWho) << QString(kWhy) << QString("block");
        const QDBusReply<QDBusUnixFileDescriptor> lock = QDBusConnection(state_->systemName).call(call);
        if (!lock.isValid()) return;
        // The wrapper keeps its own duplicate of the descriptor, so the lock outlives the reply
        // that brought it.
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
