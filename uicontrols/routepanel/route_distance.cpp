#include "uicontrols/routepanel/route_distance.h"

#include "geostore/geodesy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace routepanel {

namespace {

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
        std::snprintf(text, sizeof text, "%d.%dkm", metres / 1000, (metres / 100) % 10);
    }
    return text;
}

void RouteDistanceTable::build(const std::vector<std::vector<NodePoint>>& sections) {
    clear();
    for (const auto& section : sections) {
        counts_.push_back(static_cast<int32_t>(section.size()));
        firsts_.push_back(static_cast<int32_t>(nodes_.size()));
        nodes_.insert(nodes_.end(), section.begin(), section.end());
    }
    planar_.resize(nodes_.size());
    metric_.resize(nodes_.size());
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
}

int32_t RouteDistanceTable::sectionOfNode(int32_t node) const {
    if (node < 0) return -1;
    int32_t before = 0;
    for (int32_t s = 0; s < sectionCount(); ++s) {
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
    return static_cast<int64_t>(planar_[p.node] + p.offset);
}

std::optional<double> RouteDistanceTable::metricValue(const RoutePosition& p) const {
    if (p.node < 0 || p.node >= nodeCount()) return std::nullopt;
    const NodePoint& at = nodes_[p.node];
    return metric_[p.node] + hubenyDistance(at.longitude, at.latitude, p.longitude, p.latitude);
}

std::optional<int32_t> RouteDistanceTable::progress(const RoutePosition& current) const {
    const int32_t s = sectionOfNode(current.node);
    if (s < 0) return std::nullopt;
    const auto start = sectionStart(s);
    const auto end = start ? nextStart(*start) : std::nullopt;
    if (!start || !end) return std::nullopt;
    const int64_t b = *planarValue(current) - *planarValue(*start);
    const int64_t c = *planarValue(*end) - *planarValue(*start);
    return c > 0 ? static_cast<int32_t>(b * 100 / c) : 100;
}

std::optional<int32_t> RouteDistanceTable::legLength(int32_t section) const {
    if (section < 0 || section + 1 >= sectionCount()) return std::nullopt;
    const auto from = sectionStart(section);
    const auto to = sectionStart(section + 1);
    if (!from || !to) return std::nullopt;
    return static_cast<int32_t>(*metricValue(*to) - *metricValue(*from));
}

}  // namespace routepanel
