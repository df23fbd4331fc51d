/*
 * Turns a route's sections into running totals, so that any length along it is one subtraction.
 * build() joins the sections' nodes into one array, groups sections into rows and fills planar_
 * and metric_; the queries then only read those arrays. A query goes from a global node to its
 * section, from there to its row, and from the row to section starts. Indexes that fit nothing
 * travel as -1 or an empty optional, so build() has to run before the lengths mean anything.
 */
#include "uicontrols/routepanel/route_distance.h"

#include "geostore/geodesy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace routepanel {

namespace {

// Widened to double before subtracting and squaring: a difference of 100000 units already squares
// to 10^10, beyond int32_t.
double planarLength(const NodePoint& a, const NodePoint& b) {
    const double dx = double(b.longitude) - double(a.longitude);
    const double dy = double(b.latitude) - double(a.latitude);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

double hubenyDistance(int32_t longitude1, int32_t latitude1, int32_t longitude2, int32_t latitude2) {
    return geodesy::hubenyMetres(longitude1, latitude1, longitude2, latitude2);
}

std::string legDistanceText(int32_t metres) {
    char text[32];
    if (metres < 100) {
        std::snprintf(text, sizeof text, "%dm", metres);
    } else {
        // Integer division truncates both parts: 1999 gives 1 and 19 % 10 = 9, so "1.9km", not
        // "2.0km".
        std::snprintf(text, sizeof text, "%d.%dkm", metres / 1000, (metres / 100) % 10);
    }
    return text;
}

void RouteDistanceTable::build(const std::vector<std::vector<NodePoint>>& sections,
                               const std::vector<bool>& routePoints) {
    clear();
    const auto isRoutePoint = [&](std::size_t s) { return s < routePoints.size() && routePoints[s]; };
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        // An empty section has no start to compare, so it opens a row of its own, and so does the
        // section after it.
        const bool samePlace = s > 0 && !section.empty() && !sections[s - 1].empty() &&
                               section.front().longitude == sections[s - 1].front().longitude &&
                               section.front().latitude == sections[s - 1].front().latitude;
        const auto here = static_cast<int32_t>(s);
        if (!samePlace) {
            rows_.push_back({here, here});
        } else if (isRoutePoint(s) && !isRoutePoint(rows_.back().named)) {
            // Only a name that is not yet a route point gives way, so the first route point keeps
            // the row. Section 0 always opens a row, so rows_.back() exists here.
            rows_.back().named = here;
        }
        rowOf_.push_back(rowCount() - 1);
        counts_.push_back(static_cast<int32_t>(section.size()));
        // Taken before the nodes are appended: sections of 3, 0 and 2 nodes get firsts 0, 3 and 3.
        firsts_.push_back(static_cast<int32_t>(nodes_.size()));
        nodes_.insert(nodes_.end(), section.begin(), section.end());
    }
    planar_.resize(nodes_.size());
    metric_.resize(nodes_.size());
    // Entry 0 stays at the zero resize() gave it; each later entry adds one segment, including
    // those that join two sections.
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        const NodePoint& a = nodes_[i - 1];
        const NodePoint& b = nodes_[i];
        planar_[i] = planar_[i - 1] + planarLength(a, b);
        metric_[i] = metric_[i - 1] + hubenyDistance(a.longitude, a.latitude, b.longitude, b.latitude);
    }
}

void RouteDistanceTable::clear() {
    counts_.clear();
    firsts_.clear();
    nodes_.clear();
    planar_.clear();
    metric_.clear();
    rows_.clear();
    rowOf_.clear();
}

int32_t RouteDistanceTable::sectionOfNode(int32_t node) const {
    if (node < 0) return -1;
    int32_t before = 0;
    for (int32_t s = 0; s < sectionCount(); ++s) {
        // With counts 3, 0, 2, node 3 fails 3 < 3 and then 0 < 0, and lands in section 2, so an
        // empty section is never returned.
        if (node - before < counts_[s]) return s;
        before += counts_[s];
    }
    return -1;
}

std::optional<RoutePosition> RouteDistanceTable::sectionStart(int32_t section) const {
    if (section < 0 || section >= sectionCount() || counts_[section] == 0) return std::nullopt;
    const int32_t first = firsts_[section];
    return RoutePosition{nodes_[first].longitude, nodes_[first].latitude, first, 0};
}

std::optional<RoutePosition> RouteDistanceTable::nextStart(const RoutePosition& p) const {
    const int32_t s = sectionOfNode(p.node);
    if (s < 0) return std::nullopt;
    return sectionStart(std::min(s + 1, sectionCount() - 1));
}

std::optional<int64_t> RouteDistanceTable::planarValue(const RoutePosition& p) const {
    if (p.node < 0 || p.node >= nodeCount()) return std::nullopt;
    // Uses node and offset only, whereas metricValue() uses the coordinates and ignores the
    // offset; a caller must fill the fields its query reads.
    return static_cast<int64_t>(planar_[p.node] + p.offset);
}

std::optional<double> RouteDistanceTable::metricValue(const RoutePosition& p) const {
    if (p.node < 0 || p.node >= nodeCount()) return std::nullopt;
    const NodePoint& at = nodes_[p.node];
    return metric_[p.node] + hubenyDistance(at.longitude, at.latitude, p.longitude, p.latitude);
}

std::optional<int32_t> RouteDistanceTable::progress(const RoutePosition& current) const {
    const int32_t row = rowOfSection(sectionOfNode(current.node));
    if (row < 0) return std::nullopt;
    const auto start = sectionStart(rows_[row].first);
    const auto end = sectionStart(rows_[std::min(row + 1, rowCount() - 1)].first);
    if (!start || !end) return std::nullopt;
    // The row was found through current.node, so planarValue() cannot be empty here. With the
    // start at 1000, the end at 1400 and current at 1100, b is 100, c is 400 and the result is 25.
    const int64_t b = *planarValue(current) - *planarValue(*start);
    const int64_t c = *planarValue(*end) - *planarValue(*start);
    return c > 0 ? static_cast<int32_t>(b * 100 / c) : 100;
}

std::optional<int32_t> RouteDistanceTable::metresBetweenStarts(int32_t from, int32_t to) const {
    const auto a = sectionStart(from);
    const auto b = sectionStart(to);
    if (!a || !b) return std::nullopt;
    return static_cast<int32_t>(*metricValue(*b) - *metricValue(*a));
}

std::optional<int32_t> RouteDistanceTable::legLength(int32_t section) const {
    if (section < 0 || section + 1 >= sectionCount()) return std::nullopt;
    return metresBetweenStarts(section, section + 1);
}

int32_t RouteDistanceTable::rowSection(int32_t row) const {
    return row >= 0 && row < rowCount() ? rows_[row].named : -1;
}

int32_t RouteDistanceTable::rowOfSection(int32_t section) const {
    return section >= 0 && section < sectionCount() ? rowOf_[section] : -1;
}

std::optional<int32_t> RouteDistanceTable::rowLegLength(int32_t row) const {
    if (row < 0 || row + 1 >= rowCount()) return std::nullopt;
    // Measured between the rows' first sections, not the naming ones, so the nodes of every
    // section sharing the row count.
    return metresBetweenStarts(rows_[row].first, rows_[row + 1].first);
}

}  // namespace routepanel
