#include "navpilot/core/navi_point.h"

#include <cmath>

namespace navpilot {

namespace {
constexpr int32_t kDaysField = 32;
constexpr int32_t kYearField = 384;  // 12 months x 32
constexpr int32_t kMsPerHour = 3600000;
constexpr int32_t kMsPerMinute = 60000;
constexpr int32_t kMsPerSecond = 1000;
}  // namespace

void CTrackPoint::SetTime(const SYSTEMTIME& st) {
    date = (st.year - 1900) * kYearField + st.month * kDaysField + st.day;
    time = st.hour * kMsPerHour + st.minute * kMsPerMinute + st.second * kMsPerSecond + st.milliseconds;
}

// C's truncating division on purpose: a date of 0 (points from files that carry none) unpacks to
// day 0, month 0, year 1900 rather than to a month or year a floor modulo would invent.
void CTrackPoint::GetTime(SYSTEMTIME& st) const {
    const int32_t q = date / kDaysField;
    st.day = static_cast<uint16_t>(date % kDaysField);
    st.month = static_cast<uint16_t>((q - 1) % 12 + 1);
    st.year = static_cast<uint16_t>((q - 1) / 12 + 1900);
    st.hour = static_cast<uint16_t>(time / kMsPerHour);
    st.minute = static_cast<uint16_t>(time / kMsPerMinute % 60);
    st.second = static_cast<uint16_t>(time / kMsPerSecond % 60);
    st.milliseconds = static_cast<uint16_t>(time % kMsPerSecond);
}

// Differences are taken in double: exact for any two 32-bit coordinates, where an int difference
// could overflow.
double PointDistance(CNaviPoint a, CNaviPoint b) {
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The x difference is negated in double, so a zero-length step hands atan2 (+0, -0) and yields
// east (about 1.5708); the position filter's heading gate relies on that value.
double CalcHeading(CNaviPoint a, CNaviPoint b) {
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    const double negDx = -(static_cast<double>(b.x) - static_cast<double>(a.x));
    return std::fmod(std::atan2(dy, negDx) - kHalfPi + kTwoPi, kTwoPi);
}

}  // namespace navpilot
