#pragma once
// The single-shot timers of the navigation core (the positioning client's reconnect pause, the end
// of a guidance message's display), behind one interface: the program gives the core a
// QtTimerSource (qt_timer_source.h), tests a ManualTimerSource that they move on by hand, so no
// test waits for a timer.
//
// Timers are named by the ids the frame gives them; starting an id that runs restarts it. A timer
// fires once, on the thread that owns the source.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace framework {
class TestClock;
}

namespace navpilot {

class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual void start(int id, std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // Stopping a timer that is not running does nothing.
    virtual void stop(int id) = 0;
    virtual bool isActive(int id) const = 0;
};

// Time moves only when the test says. Handlers may start and stop timers, their own included.
class ManualTimerSource : public TimerSource {
public:
    // With a test clock, advance() moves it too, so code that reads the suite's clock sees the same
    // time as the timers.
    explicit ManualTimerSource(framework::TestClock* clock = nullptr) : clock_(clock) {}

    void start(int id, std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop(int id) override;
    bool isActive(int id) const override;

    // Moves time on by step, firing every timer that falls due on the way, earliest first (timers
    // due at the same moment in the order they were started).
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds elapsed() const { return now_; }

private:
    struct Pending {
        std::chrono::milliseconds due;
        uint64_t order;
        std::function<void()> fire;
    };
    framework::TestClock* clock_;
    std::chrono::milliseconds now_{0};
    uint64_t started_ = 0;
    std::map<int, Pending> timers_;
};

}  // namespace navpilot
