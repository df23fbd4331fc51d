#pragma once
// The program's timer source: one single-shot QTimer per id, firing on the thread the source
// lives on (the GUI thread).
#include "navpilot/core/timer_source.h"

#include <map>
#include <memory>

class QTimer;

namespace navpilot {

class QtTimerSource : public TimerSource {
public:
    QtTimerSource();
    ~QtTimerSource() override;

    void start(int id, std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop(int id) override;
    bool isActive(int id) const override;

private:
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace navpilot
