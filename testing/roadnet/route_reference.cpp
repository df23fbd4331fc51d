#include "testing/roadnet/route_reference.h"
#include "geostore/coord_unit.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

namespace torvek_testing {

namespace {

CTKPoint256 absoluteOf(const RoadLevelModel::Unit& u, TKRelPoint p) {
    return u.code.opGetAbsPoint(p, TKRelPoint(u.extentX, u.extentY));
}

double sectorAngle(TKRelPoint a, TKRelPoint b) { return a.opGetAngle(b); }

}  // namespace

std::vector<STransLink> candidatesOnLink(const RoadLevelModel& level, int unitIndex, int linkIndex, int point,
                                         int fraction, bool goal, uint8_t firstIndex) {
    const auto& unit = level.units[static_cast<size_t>(unitIndex)];
    const auto& link = unit.links[static_cast<size_t>(linkIndex)];
    const auto& chain = unit.chains[static_cast<size_t>(link.chain)];
    double before = 0, length = 0;
    for (int p = link.firstPoint; p < link.lastPoint; ++p) {
        const double s = TKAbsPoint(absoluteOf(unit, chain.points[static_cast<size_t>(p)]))
                             .opGetDistance(TKAbsPoint(absoluteOf(unit, chain.points[static_cast<size_t>(p + 1)])));
        if (p < point) before += s;
        if (p == point) before += s * fraction * 0.01;
        length += s;
    }
    const TKRelPoint a = chain.points[static_cast<size_t>(point)];
    const TKRelPoint b = chain.points[static_cast<size_t>(point + 1)];
    const int forward = headingSector(sectorAngle(a, b));
    const int backward = fraction == 0 && point > link.firstPoint
                             ? headingSector(sectorAngle(a, chain.points[static_cast<size_t>(point - 1)]))
                             : (forward + 16) % 32;
    const bool alongAllowed = link.oneWay != 2 && link.oneWay != 3;
    const bool againstAllowed = link.oneWay != 1 && link.oneWay != 3;
    std::vector<STransLink> out(2);
    for (int k = 0; k < 2; ++k) {
        STransLink& c = out[static_cast<size_t>(k)];
        const bool isForward = k == 0;
        c.unit = unit.code;
        c.index = static_cast<uint8_t>(firstIndex + k);
        c.direction = 0;
        // The goal side travels the other way: a forward record's goal is reached from the far end.
        c.active = (isForward != goal ? alongAllowed : againstAllowed) ? 1 : 0;
        c.heading = static_cast<uint8_t>(isForward ? forward : backward);
        const int tail = isForward ? link.first : link.second;
        c.words[STransLink::kLink] = static_cast<uint16_t>(linkIndex);
        c.words[STransLink::kTailNode] = static_cast<uint16_t>(tail);
        c.words[STransLink::kChain] = static_cast<uint16_t>(link.chain);
        c.words[STransLink::kPoint] = static_cast<uint16_t>(point);
        c.words[STransLink::kFraction] = static_cast<uint16_t>(fraction);
        c.words[STransLink::kChain2] = static_cast<uint16_t>(link.chain);
        c.words[STransLink::kPoint2] = static_cast<uint16_t>(point);
        c.words[STransLink::kTailNode2] = static_cast<uint16_t>(tail);
        c.measure = static_cast<uint32_t>(std::lround(isForward ? length - before : before));
    }
    return out;
}

ReferenceSearch::ReferenceSearch(const RoadLevelModel& level, const TKPathCond& conditions, std::vector<int> units)
    : level_(level), conditions_(conditions), allowed_(level.units.size(), units.empty()) {
    for (int u : units) allowed_[static_cast<size_t>(u)] = true;
}

int ReferenceSearch::linkCost(const RoadLevelModel::Link& link, int32_t length) const {
    if (length == 0) length = link.length;
    const double f = link.linkKind >= 5 && link.linkKind <= 7 ? 1.2 : 1.0;
    if (conditions_.roadMode == 3) return static_cast<int>(f * length + 0.5);
    int k = conditions_.linkCosts[link.roadClass & 15];
    if (k == 0) k = 1;
    const int w = conditions_.widthCosts[link.widthClass & 3];
    return static_cast<int>(f * (length * 100.0 / k) * (w * 0.1) + 0.5);
}

bool ReferenceSearch::passable(int unit, int node, int entry) const {
    const auto& u = level_.units[static_cast<size_t>(unit)];
    const auto& link = u.links[static_cast<size_t>(u.nodes[static_cast<size_t>(node)].entries[static_cast<size_t>(entry)].link)];
    if (conditions_.roadClass7Mode == 3 && link.roadClass == 7) return false;
    if (conditions_.highwayMode == 3 && link.roadClass >= 8 && link.roadClass <= 14) return false;
    if (conditions_.ferryMode == 3 && link.roadClass == 15) return false;
    const int restriction = conditions_.nibbles & 15;
    if (restriction >= 2) return true;
    if (link.oneWay == 3) return false;
    // Leaving `node` along the link: against its point order when it is the link's second node.
    return node == link.first ? link.oneWay != 2 : link.oneWay != 1;
}

int64_t ReferenceSearch::cost(const std::vector<STransLink>& starts, const std::vector<STransLink>& goals) const {
    auto key = [](int unit, int node, int entry) { return (static_cast<uint64_t>(unit) << 32) | (static_cast<uint64_t>(node) << 8) | static_cast<uint64_t>(entry); };
    std::unordered_map<uint64_t, int64_t> best;
    using Item = std::pair<int64_t, uint64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    auto unitOf = [&](const CTKUnitCode& code) { return level_.unitIndex(code); };
    auto linkOf = [&](const STransLink& c) -> const RoadLevelModel::Link& {
        return level_.units[static_cast<size_t>(unitOf(c.unit))].links[c.words[STransLink::kLink]];
    };
    // The start record that seeded a directed link, and whether its travel runs in point order.
    std::unordered_map<uint64_t, std::pair<const STransLink*, bool>> seededBy;
    for (const STransLink& s : starts) {
        if (!s.active) continue;
        const int u = unitOf(s.unit);
        const auto& link = linkOf(s);
        const bool fromFirst = s.words[STransLink::kTailNode] == link.first;
        const int node = fromFirst ? link.first : link.second;
        const int entry = fromFirst ? link.firstEntry : link.secondEntry;
        if (linkFilter && !linkFilter(u, node, entry)) continue;
        const int64_t c = linkCost(link, static_cast<int32_t>(s.measure)) - linkCost(link, 0);
        const uint64_t k = key(u, node, entry);
        if (best.count(k)) continue;  // the first seed on a directed link
        best[k] = c;
        seededBy[k] = {&s, fromFirst};
        queue.push({c, k});
    }
    // Goal links: reached at the far end from the tail, then the remaining cost on the link.
    std::unordered_map<uint64_t, int64_t> remaining;
    std::unordered_map<uint64_t, const STransLink*> goalAt;
    for (const STransLink& g : goals) {
        if (!g.active) continue;
        const int u = unitOf(g.unit);
        const auto& link = linkOf(g);
        const bool tailFirst = g.words[STransLink::kTailNode] == link.first;
        const int node = tailFirst ? link.second : link.first;
        const int entry = tailFirst ? link.secondEntry : link.firstEntry;
        const uint64_t k = key(u, node, entry);
        if (!remaining.count(k)) {
            remaining[k] = linkCost(link, static_cast<int32_t>(g.measure));
            goalAt[k] = &g;
        }
    }
    const int restriction = conditions_.nibbles & 15;
    const bool turns = conditions_.turnCostMode != 1 && conditions_.roadMode != 3;
    // The answer is the cheapest of: every arrival onto a goal link over another link (a goal link
    // may be reached again after it was settled, when the route comes round onto its start
    // link), and a start seed's own link when the goal lies ahead of the start on it.
    bool found = false;
    int64_t answer = -1;
    auto offer = [&](uint64_t k, int64_t d) {
        const auto goal = remaining.find(k);
        if (goal == remaining.end()) return;
        if (!found || d + goal->second < answer) answer = d + goal->second;
        found = true;
    };
    auto position = [](const STransLink& c) { return c.words[STransLink::kPoint] * 1000 + c.words[STransLink::kFraction]; };
    for (const auto& [k, seed] : seededBy) {
        const auto goal = goalAt.find(k);
        if (goal == goalAt.end()) continue;
        const int s = position(*seed.first), g = position(*goal->second);
        if (seed.second ? g >= s : g <= s) offer(k, best[k]);
    }
    std::unordered_map<uint64_t, bool> done;
    while (!queue.empty()) {
        const auto [d, k] = queue.top();
        queue.pop();
        if (done[k]) continue;
        done[k] = true;
        const int unit = static_cast<int>(k >> 32), node = static_cast<int>((k >> 8) & 0xFFFFFF), entry = static_cast<int>(k & 0xFF);
        const auto& u = level_.units[static_cast<size_t>(unit)];
        const auto& e = u.nodes[static_cast<size_t>(node)].entries[static_cast<size_t>(entry)];
        const auto& link = u.links[static_cast<size_t>(e.link)];
        const auto& far = u.nodes[static_cast<size_t>(e.farNode)];
        auto relax = [&](int nu, int nn, int nj, int64_t c) {
            if (!passable(nu, nn, nj)) return;
            if (linkFilter && !linkFilter(nu, nn, nj)) return;
            const uint64_t nk = key(nu, nn, nj);
            offer(nk, c);
            if (done[nk]) return;
            const auto it = best.find(nk);
            if (it == best.end() || c < it->second) {
                best[nk] = c;
                queue.push({c, nk});
            }
        };
        if (far.entries.size() <= 1) {
            // Only a border node with its counterpart inside the allowed units goes on.
            if (!far.border || far.counterpartUnit < 0 || !allowed_[static_cast<size_t>(far.counterpartUnit)]) continue;
            const int64_t carried = d + linkCost(link, 0);
            const auto& other = level_.units[static_cast<size_t>(far.counterpartUnit)].nodes[static_cast<size_t>(far.counterpartNode)];
            const uint8_t mask = other.entries.empty() ? 0 : other.entries[0].turnMask;
            for (size_t j = 0; j < other.entries.size(); ++j) {
                if (restriction == 0 && (mask & (1u << j))) continue;
                relax(far.counterpartUnit, far.counterpartNode, static_cast<int>(j), carried);
            }
            continue;
        }
        const int arrival = e.farNode == link.second ? link.secondEntry : link.firstEntry;
        const auto& a = far.entries[static_cast<size_t>(arrival)];
        for (size_t j = 0; j < far.entries.size(); ++j) {
            if (static_cast<int>(j) == arrival) continue;
            if (restriction == 0 && (a.turnMask & (1u << j))) continue;
            const int turn = turns ? conditions_.turnCosts[(far.entries[j].heading - a.heading + 32) % 32] : 0;
            relax(unit, e.farNode, static_cast<int>(j), d + linkCost(link, 0) + turn);
        }
    }
    return answer;
}

namespace {

// Metres east and north of a reference latitude's origin: plane enough for a few metres' test.
struct Plane {
    double perX, perY;
    explicit Plane(int32_t latitude) {
        const double metresPerDegree = 111320.0;
        const double phi = latitude / double(geostore::kUnitsPerDegree) * 3.14159265358979 / 180.0;
        perY = metresPerDegree / double(geostore::kUnitsPerDegree);
        perX = perY * std::cos(phi);
    }
};

// Distances to the polyline and the positions (metres along it) where a point lies on it.
class Polyline {
public:
    Polyline(const std::vector<CTKPoint256>& points, double tolerance)
        : points_(points), plane_(points.empty() ? 0 : points.front().y), tolerance_(tolerance) {
        along_.assign(points.size(), 0.0);
        for (size_t i = 1; i < points.size(); ++i) along_[i] = along_[i - 1] + length(i - 1);
    }
    // The first and last position where the point lies within the tolerance; false when nowhere.
    bool positions(const CTKPoint256& p, double& first, double& last) const {
        bool found = false;
        for (size_t i = 0; i + 1 < points_.size(); ++i) {
            double t = 0;
            if (distance(i, p, t) > tolerance_) continue;
            const double at = along_[i] + t;
            if (!found) first = at;
            last = at;
            found = true;
        }
        if (points_.size() == 1 && distanceTo(points_[0], p) <= tolerance_) {
            first = last = 0;
            found = true;
        }
        return found;
    }

private:
    double dx(const CTKPoint256& a, const CTKPoint256& b) const { return (double(b.x) - a.x) * plane_.perX; }
    double dy(const CTKPoint256& a, const CTKPoint256& b) const { return (double(b.y) - a.y) * plane_.perY; }
    double distanceTo(const CTKPoint256& a, const CTKPoint256& b) const { return std::hypot(dx(a, b), dy(a, b)); }
    double length(size_t i) const { return distanceTo(points_[i], points_[i + 1]); }
    // Distance from p to segment i, and in t the metres along the segment of the nearest point.
    double distance(size_t i, const CTKPoint256& p, double& t) const {
        const CTKPoint256& a = points_[i];
        const CTKPoint256& b = points_[i + 1];
        const double ux = dx(a, b), uy = dy(a, b), px = dx(a, p), py = dy(a, p);
        const double l2 = ux * ux + uy * uy;
        double f = l2 > 0 ? (px * ux + py * uy) / l2 : 0;
        f = std::clamp(f, 0.0, 1.0);
        t = f * std::sqrt(l2);
        return std::hypot(px - f * ux, py - f * uy);
    }

    const std::vector<CTKPoint256>& points_;
    Plane plane_;
    double tolerance_;
    std::vector<double> along_;
};

}  // namespace

int64_t routeCostOnLevel(const RoadLevelModel& level, const TKPathCond& conditions, const std::vector<CTKPoint256>& route,
                         const std::vector<STransLink>& starts, const std::vector<STransLink>& goals, double tolerance) {
    if (route.size() < 2) return -1;
    const Polyline line(route, tolerance);
    struct Place {
        bool known = false, on = false;
        double first = 0, last = 0;
    };
    std::vector<std::vector<Place>> places(level.units.size());
    auto place = [&](int unit, int node) -> const Place& {
        auto& row = places[static_cast<size_t>(unit)];
        if (row.empty()) row.resize(level.units[static_cast<size_t>(unit)].nodes.size());
        Place& p = row[static_cast<size_t>(node)];
        if (!p.known) {
            p.known = true;
            p.on = line.positions(level.units[static_cast<size_t>(unit)].nodes[static_cast<size_t>(node)].at, p.first, p.last);
        }
        return p;
    };
    auto isEndLink = [&](const std::vector<STransLink>& ends, int unit, int link) {
        for (const STransLink& c : ends) {
            if (c.active && level.unitIndex(c.unit) == unit && c.words[STransLink::kLink] == link) return true;
        }
        return false;
    };
    ReferenceSearch search(level, conditions);
    search.linkFilter = [&](int unit, int node, int entry) {
        const auto& u = level.units[static_cast<size_t>(unit)];
        const auto& e = u.nodes[static_cast<size_t>(node)].entries[static_cast<size_t>(entry)];
        const Place& tail = place(unit, node);
        const Place& far = place(unit, e.farNode);
        if (isEndLink(goals, unit, e.link) && tail.on) return true;
        if (isEndLink(starts, unit, e.link) && far.on) return true;
        if (!tail.on || !far.on || far.last <= tail.first) return false;
        // The middle of the link's shape: a link between two nodes of the route that is not
        // the route's own way between them leaves the polyline there.
        const auto& link = u.links[static_cast<size_t>(e.link)];
        const auto& chain = u.chains[static_cast<size_t>(link.chain)];
        const int m = std::min((link.firstPoint + link.lastPoint) / 2, link.lastPoint - 1);
        const CTKPoint256& a = chain.absolute[static_cast<size_t>(m)];
        const CTKPoint256& b = chain.absolute[static_cast<size_t>(m + 1)];
        double first = 0, last = 0;
        return line.positions(CTKPoint256((a.x + b.x) / 2, (a.y + b.y) / 2), first, last);
    };
    return search.cost(starts, goals);
}

RouteLegality routeLegalityOnLevel(const RoadLevelModel& level, const TKPathCond& conditions,
                                   const std::vector<CTKPoint256>& route, const std::vector<STransLink>& starts,
                                   const std::vector<STransLink>& goals, double tolerance) {
    // The walk would pass a route that turns back by the shorter way that leaves the loop out,
    // so a turn back is read off the route's shape first. The first and last pieces join the
    // route's points to the road and may run back along it by a rounding.
    size_t prev = 1;
    for (size_t i = 2; i + 2 < route.size(); ++i) {
        const double ax = double(route[i].x) - route[prev].x, ay = double(route[i].y) - route[prev].y;
        const double bx = double(route[i + 1].x) - route[i].x, by = double(route[i + 1].y) - route[i].y;
        if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) continue;
        if (ax * bx + ay * by < -0.996 * std::hypot(ax, ay) * std::hypot(bx, by)) return RouteLegality::TurnBack;
        prev = i;
    }
    if (routeCostOnLevel(level, conditions, route, starts, goals, tolerance) >= 0) return RouteLegality::Legal;
    // Set aside the turn masks (restriction 1), then the one-way codes too (2): the first
    // walk that succeeds names what the route broke.
    TKPathCond relaxed = conditions;
    relaxed.nibbles = static_cast<uint8_t>((relaxed.nibbles & 0xF0) | 1);
    if (routeCostOnLevel(level, relaxed, route, starts, goals, tolerance) >= 0) return RouteLegality::ForbiddenTurn;
    relaxed.nibbles = static_cast<uint8_t>((relaxed.nibbles & 0xF0) | 2);
    if (routeCostOnLevel(level, relaxed, route, starts, goals, tolerance) >= 0) return RouteLegality::OneWayAgainst;
    return RouteLegality::OffNetwork;
}

}  // namespace torvek_testing
