/*
 * Turns a text file of coastline rings into Tokyo-datum positions that stay in memory for the
 * whole run, and offers a point-in-land test and a point-reducing pass over them. Reading is
 * strict: one bad line throws, so no partial coastline is returned. The test and the thinning take
 * rings as arguments and change none of them. Both treat a ring as closed without a repeated last
 * point, and do their arithmetic in double because products of these coordinates overflow 32 bits.
 */
#include "sample/japan_land.h"

#include "geostore/coord_unit.h"
#include "positioning/common/datum.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#ifndef TORVEK_SAMPLE_DATA_DIR
#error "TORVEK_SAMPLE_DATA_DIR names the folder of the sample's data files"
#endif

namespace torvek_sample {

int32_t unitsOfDegrees(double degrees) { return static_cast<int32_t>(std::lround(degrees * geostore::kUnitsPerDegree)); }

std::filesystem::path landFile() { return std::filesystem::path(TORVEK_SAMPLE_DATA_DIR) / "japan-land.txt"; }

std::vector<Ring> readLandFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<Ring> rings;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        long long count = 0, x = 0, y = 0;
        // The count is bounded before it sizes the reserve below; x and y start as the ring's
        // first point.
        if (!(values >> count >> x >> y) || count < 3 || count > 1000000)
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": not a ring");
        Ring ring;
        ring.reserve(static_cast<size_t>(count));
        for (long long i = 0; i < count; ++i) {
            long long dx = 0, dy = 0;
            if (i > 0 && !(values >> dx >> dy))
                throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": fewer points than its count");
            // Later pairs are steps from the previous point: "3 100 200 5 0 0 5" gives (100,200),
            // (105,200), (105,205). The sum stays in WGS-84, so the rounding of each converted
            // point does not add up.
            x += dx, y += dy;
            int32_t tokyoX = 0, tokyoY = 0;
            positioning::ConvertWgs84ToTokyo(static_cast<int32_t>(x), static_cast<int32_t>(y), tokyoX, tokyoY);
            ring.emplace_back(tokyoX, tokyoY);
        }
        rings.push_back(std::move(ring));
    }
    if (rings.empty()) throw std::runtime_error(file.string() + " holds no land");
    return rings;
}

const std::vector<Ring>& japanLand() {
    // Read on the first call; if that throws, the next call tries again.
    static const std::vector<Ring> land = readLandFile(landFile());
    return land;
}

bool onLand(const std::vector<Ring>& land, const CTKPoint256& p) {
    bool inside = false;
    for (const Ring& ring : land) {
        // j starts at the last point, so the closing edge is tested too.
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const CTKPoint256& a = ring[i];
            const CTKPoint256& b = ring[j];
            // Counting an end at exactly p.y as below makes a shared vertex count once and skips
            // level edges, which would divide by zero.
            if ((a.y > p.y) != (b.y > p.y) &&
                p.x < a.x + (double(b.x) - a.x) * (double(p.y) - a.y) / (double(b.y) - a.y))
                inside = !inside;
        }
    }
    return inside;
}

namespace {

double distanceToLine(const CTKPoint256& p, const CTKPoint256& a, const CTKPoint256& b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    // Coinciding ends draw no line, so the distance to the point itself is used.
    if (length == 0) return std::hypot(double(p.x) - a.x, double(p.y) - a.y);
    return std::abs(dx * (double(a.y) - p.y) - dy * (double(a.x) - p.x)) / length;
}

// Marks the points of the open run first..last to keep; the ends are kept by the caller.
void thinRun(const Ring& ring, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
    // An explicit stack: a coastline of thousands of points would recurse as deep.
    std::vector<std::pair<size_t, size_t>> runs{{first, last}};
    while (!runs.empty()) {
        const auto [from, to] = runs.back();
        runs.pop_back();
        double farthest = -1;
        size_t at = from;
        for (size_t i = from + 1; i < to; ++i) {
            const double d = distanceToLine(ring[i], ring[from], ring[to]);
            if (d > farthest) farthest = d, at = i;
        }
        // With no points between the ends, farthest is still -1 and the run is finished.
        if (farthest <= tolerance) continue;
        keep[at] = true;
        runs.push_back({from, at});
        runs.push_back({at, to});
    }
}

}  // namespace

Ring thinRing(const Ring& ring, double tolerance) {
    if (ring.size() < 3) return {};
    // The ring runs first -> far -> back to first, far being the point farthest from the first.
    Ring closed = ring;
    closed.push_back(ring.front());
    size_t far = 0;
    double farthest = -1;
    for (size_t i = 1; i < ring.size(); ++i) {
        const double d = std::hypot(double(ring[i].x) - ring[0].x, double(ring[i].y) - ring[0].y);
        if (d > farthest) farthest = d, far = i;
    }
    if (farthest <= tolerance) return {};
    std::vector<bool> keep(closed.size(), false);
    // Cutting at far gives each run two distinct ends to draw a line between.
    keep[0] = keep[far] = true;
    thinRun(closed, 0, far, tolerance, keep);
    thinRun(closed, far, closed.size() - 1, tolerance, keep);
    Ring out;
    // Stops before the repeated first point.
    for (size_t i = 0; i + 1 < closed.size(); ++i)
        if (keep[i]) out.push_back(closed[i]);
    if (out.size() < 3) return {};
    return out;
}

}  // namespace torvek_sample
