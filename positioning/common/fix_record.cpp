#include "positioning/common/fix_record.h"

#include "platform/com/variant.h"

#include <chrono>
#include <optional>

namespace positioning {

double ToAutomationDate(const SystemTime& time) {
    double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second + time.milliseconds / 1000.0;
    double fraction = seconds / 86400.0;
    // The day alone goes through the runtime's date; the receiver's milliseconds do not fit its
    // whole seconds, so the time of day is added here.
    const std::optional<com::DATE> day = com::makeDate(time.year, time.month, time.day);
    if (!day) return fraction;
    // Before 1899-12-30 the automation date keeps the time as a positive fraction of a negative day.
    return *day >= 0 ? *day + fraction : *day - fraction;
}

bool HasDate(const SystemTime& time) { return com::makeDate(time.year, time.month, time.day).has_value(); }

namespace {

int32_t secondOfDay(const SystemTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace

bool DateFromReference(SystemTime& time, const SystemTime& reference) {
    using namespace std::chrono;
    if (!HasDate(reference)) return false;
    constexpr int32_t kHalfDay = 43200;
    sys_days day{year{reference.year} / month{reference.month} / std::chrono::day{reference.day}};
    const int32_t gap = secondOfDay(time) - secondOfDay(reference);
    if (gap < -kHalfDay) day += days{1};
    if (gap > kHalfDay) day -= days{1};
    const year_month_day date{day};
    time.year = static_cast<uint16_t>(static_cast<int>(date.year()));
    time.month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    time.day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    time.dayOfWeek = static_cast<uint16_t>(weekday{day}.c_encoding());
    return true;
}

SystemTime UtcTimeOf(int64_t secondsSince1970) {
    using namespace std::chrono;
    const sys_seconds instant{seconds{secondsSince1970}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{instant - day};
    SystemTime t;
    t.year = static_cast<uint16_t>(static_cast<int>(date.year()));
    t.month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    t.day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    t.dayOfWeek = static_cast<uint16_t>(weekday{day}.c_encoding());
    t.hour = static_cast<uint16_t>(clock.hours().count());
    t.minute = static_cast<uint16_t>(clock.minutes().count());
    t.second = static_cast<uint16_t>(clock.seconds().count());
    return t;
}

}  // namespace positioning
