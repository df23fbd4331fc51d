#pragma once
// The suite's one clock: the current time, its local and UTC calendar forms, and a millisecond tick
// count for throttles and elapsed times. Every reader of "now" goes through here so that a test can
// fix the time for the whole process with one `TestClock`, whatever library reads it.
//
// The tick count is the 32-bit millisecond counter of a steady clock: it never jumps with the wall
// clock, and it wraps after about 49.7 days, so differences must be taken as uint32_t
// (`tickCount() - start`), never compared by size.
//
// Local time is the C library's: the TZ variable, else the system's zone. Every read of it picks up
// a changed TZ, so a test that reads local time sets TZ first.
//
// All functions are safe from any thread; a `TestClock` is made and ended by one test.
#include "torvekframework_export.h"

#include <chrono>
#include <cstdint>

namespace framework {

using TimePoint = std::chrono::system_clock::time_point;

// A calendar date and time, the fields counted as people write them.
struct DateTime {
    int year = 0;          // four digits
    int month = 0;         // 1-12
    int day = 0;           // 1-31
    int hour = 0;          // 0-23
    int minute = 0;        // 0-59
    int second = 0;        // 0-60 (60 only for a leap second the C library reports)
    int milliseconds = 0;  // 0-999
    int dayOfWeek = 0;     // 0 Sunday ... 6 Saturday

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The current time: the system clock, or the test clock while one is set.
TORVEKFRAMEWORK_EXPORT TimePoint currentTime();
// The current time in whole seconds since the epoch (UTC).
TORVEKFRAMEWORK_EXPORT std::int64_t currentSeconds();

// The current time in the local zone and in UTC.
TORVEKFRAMEWORK_EXPORT DateTime localDateTime();
TORVEKFRAMEWORK_EXPORT DateTime utcDateTime();
// A given time in the local zone and in UTC; times before the epoch count back correctly.
TORVEKFRAMEWORK_EXPORT DateTime localDateTime(TimePoint time);
TORVEKFRAMEWORK_EXPORT DateTime utcDateTime(TimePoint time);

// Milliseconds of the steady clock as a wrapping 32-bit counter, or the test clock's tick.
TORVEKFRAMEWORK_EXPORT std::uint32_t tickCount();

// Fixes the time (and the tick count) for the whole process while it lives; the clock stands still
// unless the test moves it. Nested test clocks each put back what was there before them; the last
// one to end brings the real clock back. End them in the reverse order of making them.
class TORVEKFRAMEWORK_EXPORT TestClock {
public:
    // The tick count starts at `tick`.
    TestClock(TimePoint time, std::uint32_t tick);
    // The tick count starts where the real one stands now.
    explicit TestClock(TimePoint time);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // Moves the time and the tick count on together (a negative step moves both back); the tick
    // count wraps as the real one does.
    void advance(std::chrono::milliseconds step);
    void setTime(TimePoint time);
    void setTick(std::uint32_t tick);

private:
    struct Saved {
        bool active;
        std::int64_t time;
        std::uint32_t tick;
    };
    Saved previous_;
};

// A time given by its UTC calendar fields (milliseconds included; the day of the week is ignored):
// the usual way a test names the instant it sets.
TORVEKFRAMEWORK_EXPORT TimePoint timeFromUtc(const DateTime& utc);

}  // namespace framework
