#include "positioning/common/fix_record.h"

namespace positioning {

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool validDate(const SystemTime& t) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 100 || t.month < 1 || t.month > 12 || t.day < 1) return false;
    if (t.day > kDays[t.month - 1]) return false;
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    return !(t.month == 2 && t.day == 29 && !leap);
}

}  // namespace

double ToAutomationDate(const SystemTime& time) {
    double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second + time.milliseconds / 1000.0;
    double fraction = seconds / 86400.0;
    if (!validDate(time)) return fraction;
    int64_t days = daysFromCivil(time.year, time.month, time.day) - daysFromCivil(1899, 12, 30);
    // Before 1899-12-30 the automation date keeps the time as a positive fraction of a negative day.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace positioning
