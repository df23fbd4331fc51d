#include "platform/framework/clock.h"

#include <atomic>
#include <ctime>

namespace framework {
namespace {

using Rep = TimePoint::rep;

// The test clock's state. A reader sees `active` (acquire) before the values the setter stored
// ahead of it (release); the values themselves are single atomics, so no read is ever torn.
std::atomic<bool> testActive{false};
std::atomic<Rep> testTime{0};
std::atomic<std::uint32_t> testTick{0};

std::uint32_t realTick() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Only the low 32 bits are kept: the counter wraps as the one callers were written against.
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

DateTime fromParts(const std::tm& parts, int milliseconds) {
    return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                    parts.tm_min,         parts.tm_sec,     milliseconds,  parts.tm_wday};
}

// The whole seconds (rounded down, also before the epoch) and the milliseconds past them.
void split(TimePoint time, std::time_t& seconds, int& milliseconds) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(time);
    seconds = static_cast<std::time_t>(whole.time_since_epoch().count());
    milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count());
}

}  // namespace

TimePoint currentTime() {
    if (testActive.load(std::memory_order_acquire)) return TimePoint(TimePoint::duration(testTime.load()));
    return std::chrono::system_clock::now();
}

std::int64_t currentSeconds() {
    return std::chrono::floor<std::chrono::seconds>(currentTime()).time_since_epoch().count();
}

DateTime localDateTime() { return localDateTime(currentTime()); }
DateTime utcDateTime() { return utcDateTime(currentTime()); }

DateTime localDateTime(TimePoint time) {
    std::time_t seconds = 0;
    int milliseconds = 0;
    split(time, seconds, milliseconds);
    // localtime_r alone may keep the zone it read first; tzset rereads TZ so a changed zone counts.
    ::tzset();
    std::tm parts{};
    if (!::localtime_r(&seconds, &parts)) return {};
    return fromParts(parts, milliseconds);
}

DateTime utcDateTime(TimePoint time) {
    std::time_t seconds = 0;
    int milliseconds = 0;
    split(time, seconds, milliseconds);
    std::tm parts{};
    if (!::gmtime_r(&seconds, &parts)) return {};
    return fromParts(parts, milliseconds);
}

std::uint32_t tickCount() {
    if (testActive.load(std::memory_order_acquire)) return testTick.load();
    return realTick();
}

TimePoint timeFromUtc(const DateTime& utc) {
    using namespace std::chrono;
    const sys_days date =
        year{utc.year} / month{static_cast<unsigned>(utc.month)} / day{static_cast<unsigned>(utc.day)};
    return TimePoint(date) + hours{utc.hour} + minutes{utc.minute} + seconds{utc.second} +
           milliseconds{utc.milliseconds};
}

// ---- the test clock -------------------------------------------------------------------------------

TestClock::TestClock(TimePoint time, std::uint32_t tick)
    : previous_{testActive.load(std::memory_order_acquire), testTime.load(), testTick.load()} {
    testTime.store(time.time_since_epoch().count());
    testTick.store(tick);
    testActive.store(true, std::memory_order_release);
}

TestClock::TestClock(TimePoint time) : TestClock(time, tickCount()) {}

TestClock::~TestClock() {
    if (!previous_.active) {
        testActive.store(false, std::memory_order_release);
        return;
    }
    testTime.store(previous_.time);
    testTick.store(previous_.tick);
}

void TestClock::advance(std::chrono::milliseconds step) {
    testTime.fetch_add(std::chrono::duration_cast<TimePoint::duration>(step).count());
    // Unsigned arithmetic wraps, a negative step included.
    testTick.fetch_add(static_cast<std::uint32_t>(static_cast<std::uint64_t>(step.count())));
}

void TestClock::setTime(TimePoint time) { testTime.store(time.time_since_epoch().count()); }
void TestClock::setTick(std::uint32_t tick) { testTick.store(tick); }

}  // namespace framework
