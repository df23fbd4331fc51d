#pragma once
// The desktop's own services behind the frame's hooks: the session's screen-saver service
// (org.freedesktop.ScreenSaver), the system's sleep inhibitor and sleep announcement
// (org.freedesktop.login1: Inhibit, PrepareForSleep) and a watch on /dev for serial ports coming
// and going. A service that is not there leaves its part doing nothing, with one trace line on the
// standard error stream. The buses are the ones DBUS_SESSION_BUS_ADDRESS and
// DBUS_SYSTEM_BUS_ADDRESS name when the hooks are made (the desktop's own without them), on
// connections of the hooks' own. GUI thread only.
#include "navpilot/app/desktop_hooks.h"

#include <memory>
#include <string>

namespace navpilot {

class CDesktopSessionHooks : public CDesktopHooks {
public:
    // devFolder: where the serial devices appear (tests give a folder of their own).
    explicit CDesktopSessionHooks(std::string devFolder = "/dev");
    ~CDesktopSessionHooks() override;

    void InhibitScreenSaver(bool on) override;
    void InhibitSleep(bool on) override;
    void SetDeviceEventSink(DeviceEventSink sink) override;
    // Told PBT_APMQUERYSUSPEND when the system announces that it goes to sleep.
    void SetPowerEventSink(PowerEventSink sink) override;

    bool HasScreenSaverService() const;
    bool HasSleepService() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True for the names of serial devices: ttyS*, ttyUSB*, ttyACM*, rfcomm*.
bool IsSerialDeviceName(const std::string& name);

}  // namespace navpilot
