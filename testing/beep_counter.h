#pragma once
// Counts the suite's beeps while it lives; the hook goes with it, so a later beep never reaches a
// counter that is gone.
#include "platform/ui/message_box.h"

namespace torvek_testing {

struct BeepCounter {
    BeepCounter() {
        ui::setBeepHook([this](ui::Icon) { ++count; });
    }
    ~BeepCounter() { ui::setBeepHook({}); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

    int count = 0;
};

}  // namespace torvek_testing
