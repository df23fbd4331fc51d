/*
 * Turns a route over described roads into one position per second, and those positions into
 * receiver output or a track file. drivenPath joins the legs to one polyline, generateDrive walks
 * it at constant speed and adds noise, and its fixes feed nmeaBursts or writeDriveTrk, which
 * converts each by trackPointOf. noFixBurst and garbageBurst supply the bad stretches and need no
 * drive. The random engines are seeded from the arguments, so a run can be repeated.
 */
#include "testing/navreplay/drive_generator.h"

#include "navpilot/core/track_log.h"
#include "platform/com/variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

namespace navreplay {

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr double kUnitsPerDegree = 3600.0 * 256.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Normal noise from the generator's raw numbers (Box-Muller), so a seed gives the same drive with
// every standard library.
class Noise {
public:
    explicit Noise(uint32_t seed) : engine_(seed) {}
    double next() {
        // Each pair of engine numbers gives two values; the sine one waits in spare_ for the next
        // call, so in generateDrive x and y of a fix share a pair.
        if (spare_) return *std::exchange(spare_, std::nullopt);
        // The added 1 keeps u1 above 0, where the logarithm would be infinite, and the divisor
        // 2^32 + 1 keeps it below 1.
        const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(engine_()) / 4294967296.0;
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2 * 3.14159265358979323846 * u2);
        return r * std::cos(2 * 3.14159265358979323846 * u2);
    }

private:
    std::mt19937 engine_;
    std::optional<double> spare_;
};

std::vector<CTKPoint256> travelPoints(const torvek_testing::RoadNetworkDescription& roads, const DriveLeg& leg) {
    if (leg.road < 0 || static_cast<size_t>(leg.road) >= roads.roads.size())
        throw std::invalid_argument("no road " + std::to_string(leg.road));
    std::vector<CTKPoint256> points = roads.roads[static_cast<size_t>(leg.road)].points;
    if (leg.againstPoints) std::reverse(points.begin(), points.end());
    return points;
}

// leg is the leg on which the point is reached, so a junction belongs to the leg that ends there.
struct PathPoint {
    CTKPoint256 at;
    int leg;
};

// The polyline driven: each leg from where the previous one left it to the point it shares with
// the next one (the last leg to its end).
std::vector<PathPoint> drivenPath(const torvek_testing::RoadNetworkDescription& roads, const std::vector<DriveLeg>& legs) {
    std::vector<PathPoint> path;
    size_t from = 0;
    for (size_t k = 0; k < legs.size(); ++k) {
        const std::vector<CTKPoint256> points = travelPoints(roads, legs[k]);
        size_t to = points.size() - 1;
        size_t nextFrom = 0;
        if (k + 1 < legs.size()) {
            const std::vector<CTKPoint256> next = travelPoints(roads, legs[k + 1]);
            bool found = false;
            // The search starts at the point where this leg was joined and takes the first shared
            // point in travel order. With A B C D followed by X C Y it leaves at C, and the next
            // leg begins at index 1. Points must be equal to the unit; roads that merely cross do
            // not join.
            for (size_t i = from; i < points.size() && !found; ++i)
                for (size_t j = 0; j < next.size() && !found; ++j)
                    if (points[i].x == next[j].x && points[i].y == next[j].y) {
                        to = i;
                        nextFrom = j;
                        found = true;
                    }
            if (!found)
                throw std::invalid_argument("roads " + std::to_string(legs[k].road) + " and " +
                                            std::to_string(legs[k + 1].road) + " share no point ahead");
        }
        // The junction comes up twice, as the end of one leg and the start of the next; dropping
        // the repeat avoids a segment of length 0.
        for (size_t i = from; i <= to; ++i)
            if (path.empty() || path.back().at.x != points[i].x || path.back().at.y != points[i].y)
                path.push_back({points[i], static_cast<int>(k)});
        from = nextFrom;
    }
    return path;
}

std::string checksummed(const std::string& body) {
    uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// "ddmm.mmmm" (or "dddmm.mmmm") and the hemisphere of a coordinate in map units.
std::string nmeaCoordinate(int32_t units, int degreeDigits, char positive, char negative) {
    // Rounded as a whole before it is split, so minutes that round up to 60 carry into the
    // degrees. 35 degrees 40 minutes is 32870400 units, which gives 21400000, then 35 and 400000,
    // printed as 3540.0000.
    const int64_t tenThousandths = std::llround(std::fabs(static_cast<double>(units)) * 600000.0 / kUnitsPerDegree);
    const int64_t degrees = tenThousandths / 600000;
    const int64_t minutes = tenThousandths % 600000;
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld,%c", degreeDigits, static_cast<long long>(degrees),
                  static_cast<long long>(minutes / 10000), static_cast<long long>(minutes % 10000),
                  units < 0 ? negative : positive);
    return text;
}

}  // namespace

double metresPerUnitY() { return kEarthRadius * kDegree / kUnitsPerDegree; }

double metresPerUnitX(int32_t latitude) {
    return metresPerUnitY() * std::cos(static_cast<double>(latitude) / kUnitsPerDegree * kDegree);
}

std::vector<DriveFix> generateDrive(const torvek_testing::RoadNetworkDescription& roads, const DriveOptions& options) {
    if (options.legs.empty()) return {};
    const std::vector<PathPoint> path = drivenPath(roads, options.legs);
    const double my = metresPerUnitY();
    // One scale from the first point's latitude serves the whole drive, so lengths, courses and
    // noise are computed on a flat plane.
    const double mx = metresPerUnitX(path.front().at.y);
    // Cumulative metres at each path point.
    std::vector<double> along(path.size(), 0.0);
    for (size_t i = 1; i < path.size(); ++i)
        along[i] = along[i - 1] + std::hypot((path[i].at.x - path[i - 1].at.x) * mx, (path[i].at.y - path[i - 1].at.y) * my);
    const double speed = options.speedKmh / 3.6;
    Noise noise(options.seed);
    std::vector<DriveFix> drive;
    size_t segment = 1;
    for (int second = 0;; ++second) {
        const double s = speed * second;
        // Stops before passing the end, which gets a fix only when a whole second falls on it: at
        // 36 km/h, 95 m give ten fixes, at 0 to 90 m.
        if (path.size() < 2 || s > along.back()) break;
        while (segment + 1 < path.size() && along[segment] < s) ++segment;
        const PathPoint& a = path[segment - 1];
        const PathPoint& b = path[segment];
        const double length = along[segment] - along[segment - 1];
        const double t = length > 0 ? (s - along[segment - 1]) / length : 0;
        const double east = (b.at.x - a.at.x) * mx, north = (b.at.y - a.at.y) * my;
        // East comes first so that 0 is north and angles grow clockwise; west gives -90 and
        // becomes 270.
        double course = std::atan2(east, north) / kDegree;
        if (course < 0) course += 360;
        DriveFix fix;
        fix.time = options.startTime + second / 86400.0;
        // Noise is added to the exact position on the path, so errors do not build up from fix to
        // fix, and speed and course stay free of it.
        fix.x = static_cast<int32_t>(std::lround(a.at.x + t * (b.at.x - a.at.x) + noise.next() * options.noiseMetres / mx));
        fix.y = static_cast<int32_t>(std::lround(a.at.y + t * (b.at.y - a.at.y) + noise.next() * options.noiseMetres / my));
        fix.velocity = static_cast<int32_t>(std::lround(options.speedKmh));
        // A course of 359.6 rounds to 360, which the remainder turns into 0.
        fix.direction = static_cast<int32_t>(std::lround(course)) % 360;
        fix.leg = b.leg;
        drive.push_back(fix);
    }
    return drive;
}

navpilot::CTrackPoint trackPointOf(const DriveFix& fix) {
    navpilot::CTrackPoint p;
    p.x = fix.x;
    p.y = fix.y;
    p.velocity = static_cast<uint16_t>(fix.velocity);
    p.direction = static_cast<int16_t>(fix.direction);
    if (const std::optional<com::DateParts> d = com::splitDate(fix.time)) {
        navpilot::SYSTEMTIME st;
        st.year = static_cast<uint16_t>(d->year);
        st.month = static_cast<uint16_t>(d->month);
        st.day = static_cast<uint16_t>(d->day);
        st.hour = static_cast<uint16_t>(d->hour);
        st.minute = static_cast<uint16_t>(d->minute);
        st.second = static_cast<uint16_t>(d->second);
        p.SetTime(st);
    }
    return p;
}

std::vector<std::string> nmeaBursts(const std::vector<DriveFix>& drive) {
    std::vector<std::string> bursts;
    for (const DriveFix& fix : drive) {
        const std::optional<com::DateParts> d = com::splitDate(fix.time);
        // A time that cannot be split drops the fix, so burst indexes match fix indexes only when
        // every time is valid.
        if (!d) continue;
        char clock[16], day[16], motion[32];
        std::snprintf(clock, sizeof clock, "%02d%02d%02d.00", d->hour, d->minute, d->second);
        std::snprintf(day, sizeof day, "%02d%02d%02d", d->day, d->month, d->year % 100);
        // Kilometres per hour to knots: 60 becomes 32.4.
        std::snprintf(motion, sizeof motion, "%.1f,%.1f", fix.velocity / 1.852, static_cast<double>(fix.direction));
        const std::string lat = nmeaCoordinate(fix.y, 2, 'N', 'S');
        const std::string lon = nmeaCoordinate(fix.x, 3, 'E', 'W');
        bursts.push_back(checksummed("GPRMC," + std::string(clock) + ",A," + lat + "," + lon + "," + motion + "," + day + ",,,A") +
                         checksummed("GPGGA," + std::string(clock) + "," + lat + "," + lon + ",1,08,1.0,10.0,M,35.0,M,,"));
    }
    return bursts;
}

std::string noFixBurst(double time) {
    const std::optional<com::DateParts> d = com::splitDate(time);
    if (!d) return {};
    char clock[16], day[16];
    std::snprintf(clock, sizeof clock, "%02d%02d%02d.00", d->hour, d->minute, d->second);
    std::snprintf(day, sizeof day, "%02d%02d%02d", d->day, d->month, d->year % 100);
    // Clock and date stay filled while status V, quality 0 and the empty coordinates say that
    // there is no position.
    return checksummed("GPRMC," + std::string(clock) + ",V,,,,,,," + day + ",,,N") +
           checksummed("GPGGA," + std::string(clock) + ",,,,,0,00,,,M,,M,,");
}

const char* garbageName(Garbage kind) {
    switch (kind) {
    case Garbage::RandomText: return "random text";
    case Garbage::WrongChecksumGga: return "a GGA with a wrong checksum";
    case Garbage::Dollars: return "200 $";
    case Garbage::RandomBytes: return "random bytes";
    case Garbage::UnknownSentence: return "a checksummed unknown sentence";
    case Garbage::ControlBytes: return "control bytes";
    }
    return "?";
}

std::string garbageBurst(Garbage kind, uint32_t second) {
    // Seeded by second and kind, so a call with the same arguments repeats its burst, and two
    // kinds in the same second get different seeds.
    std::mt19937 engine(second * 7919u + static_cast<uint32_t>(kind));
    std::string burst;
    switch (kind) {
    case Garbage::RandomText: {
        std::uniform_int_distribution<int> printable(0x20, 0x7e);
        for (int i = 0; i < 160; ++i) burst += static_cast<char>(printable(engine));
        return burst + "\r\n";
    }
    case Garbage::WrongChecksumGga: {
        std::string gga = checksummed("GPGGA,0900" + std::to_string(10 + second % 50) +
                                      ".00,3540.000,N,13942.000,E,1,08,1.0,10.0,M,35.0,M,,");
        // The two hex digits before the line end: one more than they should be.
        char& digit = gga[gga.size() - 3];
        // checksummed writes upper-case digits, so the result is again a hex digit and never the
        // old one: 49 becomes 4A and 3F becomes 30.
        digit = digit == 'F' ? '0' : digit == '9' ? 'A' : static_cast<char>(digit + 1);
        return gga;
    }
    case Garbage::Dollars: return std::string(200, '$');
    case Garbage::RandomBytes: {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 160; ++i) burst += static_cast<char>(byte(engine));
        return burst;
    }
    case Garbage::UnknownSentence:
        return checksummed("GPXYZ,0900" + std::to_string(10 + second % 50) + ".00,3540.000,N,13942.000,E,1,08");
    case Garbage::ControlBytes:
        // Cycles through 1 to 31 from a start that moves with second; 0 is left out, line feed and
        // carriage return are not.
        for (int i = 0; i < 64; ++i) burst += static_cast<char>(1 + (i + static_cast<int>(second)) % 31);
        return burst;
    }
    return burst;
}

bool writeDriveTrk(const std::vector<DriveFix>& drive, const std::filesystem::path& path) {
    navpilot::CTrackLog log;
    // At least 1 is asked for even with an empty drive; the capacity covers every fix before the
    // first is added.
    if (!log.SetCapacity(std::max<int32_t>(1, static_cast<int32_t>(drive.size())))) return false;
    for (const DriveFix& fix : drive) log.AddPoint(trackPointOf(fix));
    return log.WriteTrk(path);
}

}  // namespace navreplay
