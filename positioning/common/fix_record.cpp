#include "positioning/common/fix_record.h"

#include "platform/com/variant.h"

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

}  // namespace positioning
