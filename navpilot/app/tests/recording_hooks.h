#pragma once
// Desktop hooks that remember what the frame asked for and let a test play the desktop's events.
#include "navpilot/app/desktop_hooks.h"

#include <string>
#include <vector>

namespace navpilot::testing {

class RecordingHooks : public CDesktopHooks {
public:
    std::vector<std::string> calls;  // "screen-saver 1", "sleep 0", ...
    bool screenSaverInhibited = false;
    bool sleepInhibited = false;
    DeviceEventSink deviceSink;
    PowerEventSink powerSink;

    void InhibitScreenSaver(bool on) override {
        calls.push_back(std::string("screen-saver ") + (on ? "1" : "0"));
        screenSaverInhibited = on;
    }
    void InhibitSleep(bool on) override {
        calls.push_back(std::string("sleep ") + (on ? "1" : "0"));
        sleepInhibited = on;
    }
    void SetDeviceEventSink(DeviceEventSink sink) override { deviceSink = std::move(sink); }
    void SetPowerEventSink(PowerEventSink sink) override { powerSink = std::move(sink); }
};

}  // namespace navpilot::testing
