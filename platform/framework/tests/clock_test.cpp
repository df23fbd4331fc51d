// The suite's clock: calendar forms under a pinned zone, the process-wide test clock, the wrapping tick.
#include "platform/framework/clock.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using framework::DateTime;
using framework::TestClock;
using framework::TimePoint;
using namespace std::chrono_literals;

namespace {

// Zones written as POSIX rules, so the cases need no zone database on the machine.
constexpr const char* kJapan = "JST-9";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

struct CalendarCase {
    const char* zone;
    DateTime utc;    // the instant, as UTC fields (its day of the week too)
    DateTime local;  // what the zone makes of it
};

const CalendarCase kCalendarCases[] = {
    {kJapan, {2026, 12, 13, 15, 30, 45, 250, 0}, {2026, 12, 14, 0, 30, 45, 250, 1}},
    {"UTC0", {2026, 12, 13, 15, 30, 45, 250, 0}, {2026, 12, 13, 15, 30, 45, 250, 0}},
    {kNewYork, {2026, 12, 13, 15, 30, 45, 250, 0}, {2026, 12, 13, 10, 30, 45, 250, 0}},
    {kNewYork, {2026, 7, 1, 12, 0, 0, 999, 3}, {2026, 7, 1, 8, 0, 0, 999, 3}},  // daylight saving
    {kJapan, {2000, 2, 29, 23, 59, 59, 0, 2}, {2000, 3, 1, 8, 59, 59, 0, 3}},     // past a leap day
    // Half a second before the epoch: the whole second counts down, the milliseconds stay positive.
    {kJapan, {1969, 12, 31, 23, 59, 59, 500, 3}, {1970, 1, 1, 8, 59, 59, 500, 4}},
};

TEST(Clock, LocalAndUtcFormsOfAFixedTimeUnderAPinnedZone) {
    for (const CalendarCase& c : kCalendarCases) {
        SCOPED_TRACE(c.zone);
        SCOPED_TRACE(c.utc.year);
        torvek_testing::ScopedEnv zone("TZ", c.zone);
        const TimePoint instant = framework::timeFromUtc(c.utc);
        EXPECT_EQ(framework::utcDateTime(instant), c.utc);
        EXPECT_EQ(framework::localDateTime(instant), c.local);

        TestClock clock(instant);
        EXPECT_EQ(framework::currentTime(), instant);
        EXPECT_EQ(framework::utcDateTime(), c.utc);
        EXPECT_EQ(framework::localDateTime(), c.local);
    }
}

TEST(Clock, AChangedZoneIsReadAtOnce) {
    const TimePoint instant = framework::timeFromUtc({2026, 12, 13, 15, 30, 0, 0, 0});
    TestClock clock(instant);
    // Changed behind the C library's back (ScopedEnv would tell it): the clock must notice by itself.
    torvek_testing::ScopedEnv keep("TZ", kJapan);
    EXPECT_EQ(framework::localDateTime().hour, 0);
    ::setenv("TZ", kNewYork, 1);
    EXPECT_EQ(framework::localDateTime().hour, 10);
    ::setenv("TZ", kJapan, 1);
    EXPECT_EQ(framework::localDateTime().hour, 0);
}

TEST(Clock, TheTestClockStandsStillUntilAdvanced) {
    torvek_testing::ScopedEnv zone("TZ", kJapan);
    const TimePoint start = framework::timeFromUtc({2026, 12, 31, 14, 59, 59, 900, 0});
    TestClock clock(start, 1000);
    EXPECT_EQ(framework::currentTime(), start);
    EXPECT_EQ(framework::currentSeconds(), std::chrono::floor<std::chrono::seconds>(start).time_since_epoch().count());
    EXPECT_EQ(framework::tickCount(), 1000u);
    EXPECT_EQ(framework::currentTime(), start);  // no time passes by itself

    clock.advance(150ms);  // over midnight and the year in Japan
    EXPECT_EQ(framework::currentTime(), start + 150ms);
    EXPECT_EQ(framework::tickCount(), 1150u);
    EXPECT_EQ(framework::localDateTime(), (DateTime{2027, 1, 1, 0, 0, 0, 50, 5}));

    clock.advance(-50ms);
    EXPECT_EQ(framework::currentTime(), start + 100ms);
    EXPECT_EQ(framework::tickCount(), 1100u);

    clock.setTime(start + 1h);
    clock.setTick(7);
    EXPECT_EQ(framework::currentTime(), start + 1h);
    EXPECT_EQ(framework::tickCount(), 7u);
}

TEST(Clock, TheTickCountWrapsAndDifferencesStayRight) {
    TestClock clock(framework::timeFromUtc({2026, 1, 1, 0, 0, 0, 0, 4}), 0xFFFFFFF0u);
    const uint32_t started = framework::tickCount();
    clock.advance(15ms);
    EXPECT_EQ(framework::tickCount(), 0xFFFFFFFFu);
    clock.advance(17ms);
    EXPECT_EQ(framework::tickCount(), 0x10u);
    EXPECT_EQ(framework::tickCount() - started, 32u);
    clock.advance(-17ms);  // and back across the wrap
    EXPECT_EQ(framework::tickCount(), 0xFFFFFFFFu);
}

TEST(Clock, EveryThreadSeesTheTestClock) {
    const TimePoint fixed = framework::timeFromUtc({2001, 2, 3, 4, 5, 6, 7, 6});
    TestClock clock(fixed, 42);
    TimePoint seen;
    uint32_t tick = 0;
    std::thread reader([&] {
        seen = framework::currentTime();
        tick = framework::tickCount();
    });
    reader.join();
    EXPECT_EQ(seen, fixed);
    EXPECT_EQ(tick, 42u);
}

// The real clocks are checked against the system's own, with a bound far above any scheduling delay.
void expectRealClock() {
    const auto gap = framework::currentTime() - std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(gap), 1min);
    const auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(steady.count()));
    EXPECT_LT(framework::tickCount() - expected + 60000u, 120000u);  // within a minute either side, mod 2^32
}

TEST(Clock, TheRealClockIsBackAfterTheScope) {
    expectRealClock();
    const TimePoint outerTime = framework::timeFromUtc({2001, 2, 3, 4, 5, 6, 0, 6});
    const TimePoint innerTime = framework::timeFromUtc({1999, 12, 31, 23, 59, 59, 0, 5});
    {
        TestClock outer(outerTime, 5);
        {
            TestClock inner(innerTime, 9);
            EXPECT_EQ(framework::currentTime(), innerTime);
            EXPECT_EQ(framework::tickCount(), 9u);
        }
        EXPECT_EQ(framework::currentTime(), outerTime);  // the outer clock is back, unmoved
        EXPECT_EQ(framework::tickCount(), 5u);
    }
    expectRealClock();
}

TEST(Clock, WithoutATickTheTestClockStartsFromTheRealOne) {
    uint32_t before = framework::tickCount();
    TestClock clock(framework::timeFromUtc({2001, 2, 3, 4, 5, 6, 0, 6}));
    const uint32_t frozen = framework::tickCount();
    EXPECT_LT(frozen - before, 60000u);
    clock.advance(3ms);
    EXPECT_EQ(framework::tickCount() - frozen, 3u);
}

}  // namespace
