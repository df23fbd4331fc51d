#pragma once
// The desktop's own services behind the frame's hooks: the session's screen-saver service
// (org.freedesktop.ScreenSaver), the system's sleep inhibitor (org.freedesktop.login1) and a watch on /dev for serial ports coming and going. A service that
// is not there leaves its part doing nothing, with one trace line on the standard error stream.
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
    // The sleep announcement is not listened to yet: the sink is kept and never called.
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
