#pragma once
// CDesktopHooks: what the main frame asks of the desktop and hears from it outside its own
// window — keeping the screen saver off and the computer awake while it guides, and serial ports
// coming and going. The frame holds one for its whole life; the null variant does nothing and
// never reports, for tests and for desktops that offer none of it.
#include <cstdint>
#include <functional>
#include <memory>

namespace navpilot {

class CDesktopHooks {
public:
    // A serial port arrived or went (the client's DBT_ codes and DBT_DEVTYP_PORT).
    using DeviceEventSink = std::function<void(uint32_t event, int32_t deviceType)>;
    // The computer goes to sleep (PBT_APMQUERYSUSPEND). On this desktop the sleep is decided by
    // then: what refuses it is the sleep inhibitor held beforehand (InhibitSleep).
    using PowerEventSink = std::function<void(uint32_t event)>;

    virtual ~CDesktopHooks() = default;
    // Idempotent: asking for what is already held does nothing.
    virtual void InhibitScreenSaver(bool on) = 0;
    virtual void InhibitSleep(bool on) = 0;
    virtual void SetDeviceEventSink(DeviceEventSink sink) = 0;
    virtual void SetPowerEventSink(PowerEventSink sink) = 0;
};

class CNullDesktopHooks : public CDesktopHooks {
public:
    void InhibitScreenSaver(bool) override {}
    void InhibitSleep(bool) override {}
    void SetDeviceEventSink(DeviceEventSink) override {}
    void SetPowerEventSink(PowerEventSink) override {}
};

}  // namespace navpilot
