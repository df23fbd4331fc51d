#include "navpilot/core/guide_route.h"

#include "geostore/geodesy.h"
#include "navpilot/core/map_matcher.h"
#include "navpilot/core/route_node_iterator.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRouteDump, "torvek.navpilot.route", QtInfoMsg)

// A turn between these angles is announced (degrees clockwise, 180 straight on).
constexpr int32_t kRightTurnFrom = 30, kTurnSplit = 180, kLeftTurnTo = 330;

com::Variant readBag(com::IUnknown* object, const char* name) {
    com::Variant value;  // every read starts empty, never from an earlier section's value
    if (auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>()) bag->Read(name, value.put(), nullptr);
    return value;
}

}  // namespace

// The announcements were tuned to the suite's Hubeny distance.
double MetreDistance(CNaviPoint p1, CNaviPoint p2) { return geodesy::hubenyMetres(p1.x, p1.y, p2.x, p2.y); }

CNaviPoint PointAtDistance(int32_t d, CNaviPoint p1, CNaviPoint p2) {
    const int64_t dx = int64_t(p2.x) - p1.x;
    const int64_t dy = int64_t(p2.y) - p1.y;
    if (dx == 0) return {p1.x, dy < 0 ? p1.y - d : p1.y + d};
    if (dy == 0) return {dx < 0 ? p1.x - d : p1.x + d, p1.y};
    const double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    return {static_cast<int32_t>(p1.x + d * double(dx) / length), static_cast<int32_t>(p1.y + d * double(dy) / length)};
}

// ---- route and tables

void CGuideRoute::SetRoute(com::IUnknown* object) {
    com::Ptr<corebag::IObjectCollection2> held;
    if (object) {
        const com::HRESULT hr = object->QueryInterface(corebag::IObjectCollection2::iid, held.putVoid());
        if (com::FAILED(hr) && hr != com::E_NOINTERFACE) {
            route = nullptr;
            throw com::OleException(hr);
        }
    }
    route = std::move(held);
    BuildTables();
}

corebag::IObjectCollection2& CGuideRoute::Route() const {
    if (!route) throw com::OleException(com::E_POINTER);
    return *route;
}

com::Ptr<corebag::IObjectCollection> CGuideRoute::Collection() const {
    return com::Ptr<corebag::IObjectCollection>(&Route());
}

void CGuideRoute::BuildTables() {
    if (!route) {
        distanceTable.clear();
        metreTable.clear();
        return;
    }
    CRouteNodeIterator nodes(Collection());
    const auto n = static_cast<std::size_t>(std::max(nodes.CountNodes(), 0));
    distanceTable.assign(n, 0.0);
    metreTable.assign(n, 0.0);
    if (!nodes.Next()) return;
    double planar = 0, metres = 0;
    CNaviPoint a, b;
    for (std::size_t k = 1; k < n && nodes.Next(&a, &b); ++k) {
        planar += PointDistance(a, b);
        metres += MetreDistance(a, b);
        distanceTable[k] = planar;
        metreTable[k] = metres;
    }
}

// ---- plain access

int32_t CGuideRoute::GetSectionCount() const {
    int32_t count = 0;
    com::check(Route().get_Count(&count));
    return count;
}

com::IUnknown* CGuideRoute::GetSection(int32_t s) const {
    com::Ptr<com::IUnknown> item;
    com::check(Route().get_Item(s + 1, item.put()));
    return item.get();  // the route keeps it alive
}

int32_t CGuideRoute::SectionNodeCount(int32_t s) const {
    return NodeCountOf(RouteSectionNodes(&Route(), s).get());
}

bool CGuideRoute::SectionIsFixed(int32_t s) const { return readBag(GetSection(s), "IsFixed").lVal != 0; }

bool CGuideRoute::GetNode(int32_t k, tripobj::ROUTENODE& node) const {
    if (k < 0) return false;
    const int32_t count = GetSectionCount();
    for (int32_t s = 0; s < count; ++s) {
        auto nodes = RouteSectionNodes(&Route(), s);
        const int32_t c = NodeCountOf(nodes.get());
        if (k < c) {
            com::check(nodes->get_Item(k + 1, &node));
            return true;
        }
        k -= c;
    }
    return false;
}

CNaviPointEx CGuideRoute::GetNodeRecord(int32_t k) const {
    tripobj::ROUTENODE node;
    if (!GetNode(k, node)) return {};
    return {PointOf(node), k, 0};
}

// ---- distances

int32_t CGuideRoute::GetTotalDistance() const {
    return distanceTable.empty() ? 0 : static_cast<int32_t>(distanceTable.back());
}

int32_t CGuideRoute::GetDistanceAt(const CNaviPointEx& record) const {
    if (record.nodeIndex < 0 || static_cast<std::size_t>(record.nodeIndex) >= distanceTable.size()) return 0;
    return static_cast<int32_t>(distanceTable[static_cast<std::size_t>(record.nodeIndex)] + record.nodeDistance);
}

double CGuideRoute::GetMetresAt(const CNaviPointEx& record) const {
    Route();
    if (record.nodeIndex < 0 || static_cast<std::size_t>(record.nodeIndex) >= metreTable.size()) return 0.0;
    tripobj::ROUTENODE node;
    if (!GetNode(record.nodeIndex, node)) return 0.0;
    return metreTable[static_cast<std::size_t>(record.nodeIndex)] + MetreDistance(PointOf(node), record);
}

int32_t CGuideRoute::GetDistanceBetween(const CNaviPointEx& a, const CNaviPointEx& b) const {
    return GetDistanceAt(a) - GetDistanceAt(b);
}

double CGuideRoute::GetMetresBetween(const CNaviPointEx& a, const CNaviPointEx& b) const {
    return GetMetresAt(a) - GetMetresAt(b);
}

// ---- positions

CNaviPointEx CGuideRoute::GetPositionAtDistance(int32_t d) const {
    Route();
    std::size_t i = 1;
    while (i < distanceTable.size() && !(d < distanceTable[i])) ++i;
    if (i >= distanceTable.size()) return {};
    const auto offset = static_cast<int32_t>(d - distanceTable[i - 1]);
    CRouteNodeIterator nodes(Collection());
    nodes.Seek(static_cast<int32_t>(i - 1));
    CNaviPoint a, b;
    nodes.Next(&a);
    nodes.Next(&a, &b);
    return {PointAtDistance(offset, a, b), static_cast<int32_t>(i - 1), offset};
}

bool SegmentNearPosition(CNaviPoint a, CNaviPoint b, CNaviPoint position) {
    const int64_t left = int64_t{position.x} - kRouteSearchBox, right = int64_t{position.x} + kRouteSearchBox;
    const int64_t bottom = int64_t{position.y} - kRouteSearchBox, top = int64_t{position.y} + kRouteSearchBox;
    const bool overlapX = std::min(a.x, b.x) <= right && std::max(a.x, b.x) >= left;
    const bool overlapY = std::min(a.y, b.y) <= top && std::max(a.y, b.y) >= bottom;
    return overlapX && overlapY;
}

bool CGuideRoute::ClipSegment(const CNaviPointEx& from, const CNaviPointEx& to, CNaviPoint& a, CNaviPoint& b,
                              int32_t k) {
    bool inside = true;
    if (k < from.nodeIndex) {
        inside = false;
    } else if (k == from.nodeIndex) {
        a = from;
    }
    if (k > to.nodeIndex) {
        inside = false;
    } else if (k == to.nodeIndex) {
        b = to;
    }
    return inside;
}

CNaviPointEx CGuideRoute::FindNearestPoint(CNaviPoint position, bool anywhere, const CNaviPointEx& from,
                                           const CNaviPointEx& to) const {
    CNaviPointEx result;
    bool found = false;
    int32_t best = 0;
    // From the end toward the start: an equal distance replaces the best, so of equally near
    // segments the one nearest the start wins.
    CRouteNodeIterator nodes(Collection());
    nodes.SeekLast();
    nodes.Prev();
    CNaviPoint a, b;
    int32_t index = 0;
    while (nodes.Prev(&a, &b, &index)) {
        const int32_t k = index - 1;
        if (a.x == b.x && a.y == b.y) continue;
        if (!anywhere && !SegmentNearPosition(a, b, position)) continue;
        const CNaviPoint start = a;
        if (!ClipSegment(from, to, a, b, k)) continue;
        const CNaviPoint foot = NearestPointOnSegment(position, a, b);
        const auto distance = static_cast<int32_t>(PointDistance(position, foot));
        if (!found || distance <= best) {
            found = true;
            best = distance;
            result = {foot, k, static_cast<int32_t>(PointDistance(start, foot))};
        }
    }
    return result;
}

CNaviPointEx CGuideRoute::ProjectOnWholeRoute(CNaviPoint position) const {
    return FindNearestPoint(position, true, GetItemPoint(0), GetWaypoint(GetWaypointCount() - 1));
}

// ---- route points, item points, sections and turns

int32_t CGuideRoute::GetWaypointCount() const {
    const int32_t count = GetSectionCount();
    int32_t fixed = 0;
    for (int32_t s = 0; s < count; ++s)
        if (SectionIsFixed(s)) ++fixed;
    return fixed;
}

CNaviPointEx CGuideRoute::GetWaypoint(int32_t n) const {
    const int32_t count = GetSectionCount();
    if (n < 0) return {};
    int32_t seen = 0, before = 0;
    for (int32_t s = 0; s < count; ++s) {
        if (SectionIsFixed(s)) {
            if (seen == n) {
                tripobj::ROUTENODE node;
                com::check(RouteSectionNodes(&Route(), s)->get_Item(1, &node));
                return {PointOf(node), before, 0};
            }
            ++seen;
        }
        before += SectionNodeCount(s);
    }
    return {};
}

void CGuideRoute::LocateNode(const CNaviPointEx& record, int32_t* ordinal, int32_t* section, int32_t* firstNode) const {
    const int32_t count = GetSectionCount();
    int32_t remaining = record.nodeIndex, seen = 0, before = 0;
    for (int32_t s = 0; s < count; ++s) {
        if (SectionIsFixed(s)) ++seen;
        const int32_t c = SectionNodeCount(s);
        if (remaining - c < 0) {
            if (ordinal) *ordinal = seen - 1;
            if (section) *section = s;
            if (firstNode) *firstNode = before;
            return;
        }
        remaining -= c;
        before += c;
    }
    // Beyond the last node: as for the last node.
    if (before > 0 && record.nodeIndex >= before) LocateNode(CNaviPointEx({}, before - 1, 0), ordinal, section, firstNode);
}

int32_t CGuideRoute::GetWaypointIndexAt(const CNaviPointEx& record) const {
    int32_t ordinal = -1;
    LocateNode(record, &ordinal, nullptr, nullptr);
    return ordinal;
}

int32_t CGuideRoute::GetSectionIndexAt(const CNaviPointEx& record) const {
    int32_t section = 0;
    LocateNode(record, nullptr, &section, nullptr);
    return section;
}

CNaviPointEx CGuideRoute::GetNextWaypoint(const CNaviPointEx& record) const {
    int32_t next = GetWaypointIndexAt(record) + 1;
    const int32_t count = GetWaypointCount();
    if (next >= count) next = count - 1;
    return GetWaypoint(next);
}

CNaviPointEx CGuideRoute::GetItemPoint(int32_t s) const {
    const int32_t count = GetSectionCount();
    int32_t before = 0;
    for (int32_t i = 0; i < std::min(s, count); ++i) before += SectionNodeCount(i);
    com::Ptr<com::IUnknown> item;
    com::check(Route().get_Item(s + 1, item.put()));
    auto nodes = item.query<tripobj::INodeCollection>();
    if (!nodes) throw com::OleException(com::E_POINTER);
    tripobj::ROUTENODE node;
    com::check(nodes->get_Item(1, &node));
    return {PointOf(node), before, 0};
}

CNaviPointEx CGuideRoute::GetItemPointFrom(const CNaviPointEx& record, int32_t step) const {
    const int32_t s = GetSectionIndexAt(record) + step;
    return GetItemPoint(std::clamp(s, 0, std::max(GetSectionCount() - 1, 0)));
}

std::string CGuideRoute::GetSectionName(int32_t s) const {
    com::Variant name = readBag(GetSection(s), "Name");
    if (name.vt == com::VT_BSTR) return name.toString();
    com::Variant text;
    com::check(com::VariantChangeType(text.put(), &name, 0, com::VT_BSTR));
    return text.toString();
}

int32_t CGuideRoute::GetSectionLength(int32_t s) const {
    if (s >= GetSectionCount() - 1) return 0;
    return GetDistanceBetween(GetItemPoint(s + 1), GetItemPoint(s));
}

double CGuideRoute::GetSectionMetres(int32_t s) const {
    if (s >= GetSectionCount() - 1) return 0.0;
    return GetMetresBetween(GetItemPoint(s + 1), GetItemPoint(s));
}

int32_t CGuideRoute::GetTurnAngle(int32_t s) const {
    constexpr int32_t kStraightOn = 180;
    if (s >= GetSectionCount() - 1) return kStraightOn;
    com::IUnknown* section = GetSection(s);
    const com::Variant inAngle = readBag(section, "InAngle");
    const com::Variant outAngle = readBag(section, "OutAngle");
    if (inAngle.vt != com::VT_I4 || outAngle.vt != com::VT_I4) return kStraightOn;
    // The engine writes 255 for a heading it does not have: the road a route starts on exactly
    // at one of its nodes has no link arriving there, and the car was never turned onto it.
    const auto sector = [](int32_t code) { return code >= 0 && code < 32; };
    if (!sector(inAngle.lVal) || !sector(outAngle.lVal)) return kStraightOn;
    // Direction codes in 32 sectors of 11.25°; the division truncates toward zero.
    const int32_t in = (40 - inAngle.lVal) % 32;
    const int32_t out = (40 - outAngle.lVal) % 32;
    return ((out - in + 16) * 360 / 32 + 360) % 360;
}

int32_t CGuideRoute::ClassifyNode(const CNaviPointEx& record) const {
    int32_t remaining = record.nodeIndex;
    const int32_t count = GetSectionCount();
    for (int32_t i = 0; i < count; ++i) {
        const bool fixed = SectionIsFixed(i);
        if (remaining == 0) {
            if (fixed) return i == 0 ? kNodeStart : i == count - 1 ? kNodeGoal : kNodeStopover;
            const int32_t angle = GetTurnAngle(i);
            if (angle > kRightTurnFrom && angle < kTurnSplit) return kNodeRightTurn;
            if (angle > kTurnSplit && angle < kLeftTurnTo) return kNodeLeftTurn;
        }
        remaining -= SectionNodeCount(i);
    }
    return kNodeNothing;
}

void CGuideRoute::DumpRoute() const {
    if (!lcRouteDump().isDebugEnabled()) return;
    char line[160];
    qCDebug(lcRouteDump).noquote() << "////////////////////////////";
    {
        CRouteNodeIterator nodes(Collection());
        nodes.Next();
        CNaviPoint a, b;
        int32_t index = 0;
        while (nodes.Next(&a, &b, &index)) {
            std::snprintf(line, sizeof line, "%d:%d,%d ,%d", index, a.x, a.y,
                          static_cast<int>(CalcHeading(a, b) * 360 / kTwoPi));
            qCDebug(lcRouteDump).noquote() << line;
        }
    }
    qCDebug(lcRouteDump).noquote() << "////////////////////////////";
    int32_t number = 1;
    const int32_t count = GetSectionCount();
    for (int32_t s = 0; s < count; ++s) {
        qCDebug(lcRouteDump).noquote() << "-----";
        auto nodes = RouteSectionNodes(&Route(), s);
        const int32_t n = NodeCountOf(nodes.get());
        for (int32_t k = 1; k <= n; ++k) {
            tripobj::ROUTENODE node;
            com::check(nodes->get_Item(k, &node));
            std::snprintf(line, sizeof line, "%d,%d,%d", number++, node.Longitude, node.Latitude);
            qCDebug(lcRouteDump).noquote() << line;
        }
    }
    qCDebug(lcRouteDump).noquote() << "";
    qCDebug(lcRouteDump).noquote() << "";
}

}  // namespace navpilot
