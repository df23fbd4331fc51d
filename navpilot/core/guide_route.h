#pragma once
// The guided route: one route object with two tables — the distance along the route from the
// first node to every node, in map units and in metres — so that guidance compares positions along
// the route with one look-up per fix; and the questions asked of a route: the position at a
// distance, the nearest point of a stretch, route points (sections whose "IsFixed" is nonzero),
// item points (a section's first node), section names and lengths, and the turn at a section start.
//
// Positions along the route are CNaviPointEx records: nodeIndex the global index of the node the
// segment begins at, nodeDistance the map units from that node. The empty record (all zero) is
// what finds nothing.
//
// The tables describe the route as it was at the last SetRoute. Everything but SetRoute, GetRoute
// and ReleaseRoute throws com::OleException(E_POINTER) without a route, and the result of a failed
// call of the route's interfaces; callers catch at their message or component boundary.
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"
#include "tripobj/tripobj_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navpilot {

// Route segments within this many map units of a position (3.125 arc-seconds) either way count
// for a projection or a match on the route.
inline constexpr int32_t kRouteSearchBox = 800;
// Whether the bounding rectangle of segment a-b meets that square around the position (edges
// included).
bool SegmentNearPosition(CNaviPoint a, CNaviPoint b, CNaviPoint position);

// Node kinds of ClassifyNode.
enum NodeKind : int32_t {
    kNodeNothing = 0,
    kNodeStart = 1,
    kNodeStopover = 2,
    kNodeGoal = 3,
    kNodeLeftTurn = 4,
    kNodeRightTurn = 5,
};

// Metres between two points (Hubeny's formula on the Bessel 1841 ellipsoid).
double MetreDistance(CNaviPoint p1, CNaviPoint p2);
// The point at planar distance d from p1 toward p2 (beyond p2, or behind p1 for a negative d).
CNaviPoint PointAtDistance(int32_t d, CNaviPoint p1, CNaviPoint p2);

class CGuideRoute {
public:
    CGuideRoute() = default;
    CGuideRoute(const CGuideRoute&) = delete;
    CGuideRoute& operator=(const CGuideRoute&) = delete;
    CGuideRoute(CGuideRoute&&) = default;
    CGuideRoute& operator=(CGuideRoute&&) = default;
    virtual ~CGuideRoute() = default;

    // ---- route and tables
    // Holds the route (queried for its collection; an object that is none holds nothing) and
    // rebuilds the tables from its current nodes.
    void SetRoute(com::IUnknown* route);
    // Lets the route go; the tables stay.
    void ReleaseRoute() { route = nullptr; }
    corebag::IObjectCollection2* GetRoute() const { return route.get(); }

    // ---- plain access
    int32_t GetSectionCount() const;
    // Section s (0-based), no reference added.
    com::IUnknown* GetSection(int32_t s) const;
    // False when k lies beyond the last node (node then untouched).
    bool GetNode(int32_t k, tripobj::ROUTENODE& node) const;
    // {point of node k, k, 0}; the empty record for an index outside the route.
    CNaviPointEx GetNodeRecord(int32_t k) const;

    // ---- distances along the route (map units unless in metres)
    int32_t GetTotalDistance() const;  // 0 with empty tables
    int32_t GetDistanceAt(const CNaviPointEx& record) const;
    double GetMetresAt(const CNaviPointEx& record) const;
    // From b forward to a; negative when a lies behind b.
    int32_t GetDistanceBetween(const CNaviPointEx& a, const CNaviPointEx& b) const;
    double GetMetresBetween(const CNaviPointEx& a, const CNaviPointEx& b) const;
    const std::vector<double>& DistanceTable() const { return distanceTable; }
    const std::vector<double>& MetreTable() const { return metreTable; }

    // ---- positions
    // The position d map units from the start; the empty record at or beyond the end.
    CNaviPointEx GetPositionAtDistance(int32_t d) const;
    // The nearest point of the stretch from–to, among segments near the position.
    CNaviPointEx ProjectPosition(CNaviPoint position, const CNaviPointEx& from, const CNaviPointEx& to) const {
        return FindNearestPoint(position, false, from, to);
    }
    // The search itself: anywhere false looks only at segments within 800 map units of the
    // position. Of equally near segments the one nearest the start wins.
    CNaviPointEx FindNearestPoint(CNaviPoint position, bool anywhere, const CNaviPointEx& from,
                                  const CNaviPointEx& to) const;
    // The nearest point of the whole route, from the start's item point to the last route point.
    CNaviPointEx ProjectOnWholeRoute(CNaviPoint position) const;
    // Tests the segment starting at node k against the stretch from–to and cuts a and b to it.
    static bool ClipSegment(const CNaviPointEx& from, const CNaviPointEx& to, CNaviPoint& a, CNaviPoint& b, int32_t k);

    // ---- route points, item points, sections and turns
    int32_t GetWaypointCount() const;
    CNaviPointEx GetWaypoint(int32_t n) const;
    CNaviPointEx GetNextWaypoint(const CNaviPointEx& record) const;
    // The ordinal of the last route point at or before the record's section (-1 for none), the
    // section and its first node; beyond the last node, as for the last node.
    void LocateNode(const CNaviPointEx& record, int32_t* ordinal, int32_t* section, int32_t* firstNode) const;
    int32_t GetWaypointIndexAt(const CNaviPointEx& record) const;
    int32_t GetSectionIndexAt(const CNaviPointEx& record) const;
    CNaviPointEx GetItemPoint(int32_t s) const;
    CNaviPointEx GetItemPointFrom(const CNaviPointEx& record, int32_t step) const;
    CNaviPointEx GetNextItemPoint(const CNaviPointEx& record) const { return GetItemPointFrom(record, +1); }
    CNaviPointEx GetPreviousItemPoint(const CNaviPointEx& record) const { return GetItemPointFrom(record, -1); }
    // UTF-8; a value that is not text is converted.
    std::string GetSectionName(int32_t s) const;
    int32_t GetSectionLength(int32_t s) const;
    double GetSectionMetres(int32_t s) const;
    // Degrees 0 to 359 at the start of section s; 180 (no turn) for the last section and for a
    // section without both angle codes as 32-bit integers of 0 to 31.
    int32_t GetTurnAngle(int32_t s) const;
    int32_t ClassifyNode(const CNaviPointEx& record) const;

    // Writes the route to the "torvek.navpilot.route" debug log (off unless enabled).
    void DumpRoute() const;

private:
    void BuildTables();
    corebag::IObjectCollection2& Route() const;
    com::Ptr<corebag::IObjectCollection> Collection() const;
    int32_t SectionNodeCount(int32_t s) const;
    bool SectionIsFixed(int32_t s) const;

    com::Ptr<corebag::IObjectCollection2> route;
    std::vector<double> distanceTable;
    std::vector<double> metreTable;
};

}  // namespace navpilot
