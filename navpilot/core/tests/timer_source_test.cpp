#include "navpilot/core/timer_source.h"

#include "platform/framework/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navpilot {
namespace {

using std::chrono::milliseconds;

TEST(ManualTimers, FireOnceWhenDueInOrder) {
    ManualTimerSource timers;
    std::vector<std::string> fired;
    timers.start(10000, milliseconds(5000), [&] { fired.push_back("reconnect"); });
    timers.start(1433, milliseconds(5000), [&] { fired.push_back("message"); });
    timers.start(8000, milliseconds(2000), [&] { fired.push_back("tick"); });
    timers.advance(milliseconds(1999));
    EXPECT_TRUE(fired.empty());
    timers.advance(milliseconds(1));
    EXPECT_EQ(fired, (std::vector<std::string>{"tick"}));
    EXPECT_FALSE(timers.isActive(8000));
    EXPECT_TRUE(timers.isActive(10000));
    timers.advance(milliseconds(10000));
    EXPECT_EQ(fired, (std::vector<std::string>{"tick", "reconnect", "message"}));
    timers.advance(milliseconds(10000));
    EXPECT_EQ(fired.size(), 3u);
}

TEST(ManualTimers, RestartStopAndRestartFromTheHandler) {
    ManualTimerSource timers;
    int fires = 0;
    std::vector<long> at;
    timers.start(1, milliseconds(100), [&] { ++fires; });
    timers.advance(milliseconds(60));
    timers.start(1, milliseconds(100), [&] { ++fires; });  // restarted: due at 160
    timers.advance(milliseconds(60));
    EXPECT_EQ(fires, 0);
    timers.stop(1);
    timers.stop(2);  // never started
    timers.advance(milliseconds(1000));
    EXPECT_EQ(fires, 0);

    std::function<void()> again = [&] {
        at.push_back(static_cast<long>(timers.elapsed().count()));
        if (at.size() < 3) timers.start(7, milliseconds(50), again);
    };
    timers.start(7, milliseconds(50), again);
    timers.advance(milliseconds(500));
    EXPECT_EQ(at, (std::vector<long>{1170, 1220, 1270}));
}

TEST(ManualTimers, MoveTheSuiteClockAlong) {
    framework::TestClock clock(framework::timeFromUtc({2026, 1, 2, 3, 4, 5, 0, 0}), 1000);
    ManualTimerSource timers(&clock);
    uint32_t tickAtFire = 0;
    timers.start(10000, milliseconds(5000), [&] { tickAtFire = framework::tickCount(); });
    timers.advance(milliseconds(7000));
    EXPECT_EQ(tickAtFire, 6000u);
    EXPECT_EQ(framework::tickCount(), 8000u);
    EXPECT_EQ(framework::utcDateTime().second, 12);
}

}  // namespace
}  // namespace navpilot
