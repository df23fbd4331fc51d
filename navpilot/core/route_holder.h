#pragma once
// CRouteHolder: one route-point list (route_point_bags.h) — the start, stopovers and goal of a
// route, with the route conditions on the list itself. The frame keeps the current route's list in
// one; pages, route jobs and the car-navigation exchange make their own for lists they build or
// pass on.
//
// An edit never changes a list in place: it builds a new list and attaches it to a destination
// holder, so a list handed to the route engine or to a page stays as it was. Copying a holder
// shares its list.
//
// Failed component calls raise com::OleException, a list or point that cannot be made NaviError;
// nothing here catches them. A holder has no lock: one thread at a time (the GUI thread, or a page
// job's worker while the job runs).
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace navpilot {

class CGuideRoute;

class CRouteHolder {
public:
    CRouteHolder() = default;
    CRouteHolder(const CRouteHolder&) = default;
    CRouteHolder& operator=(const CRouteHolder&) = default;
    virtual ~CRouteHolder() = default;

    // ---- plain access
    // Holds the object's IObjectCollection2 in place of the old list; none releases. An object
    // that is no collection leaves the holder empty without an error; any other failing query
    // leaves it empty and raises.
    void Attach(com::IUnknown* list);
    void Release() { collection = nullptr; }
    // No reference added; none when the holder is empty.
    corebag::IObjectCollection2* GetCollection() const { return collection.get(); }
    // Raises E_POINTER when empty.
    int32_t GetCount() const;
    // Point index (0-based) with its name (UTF-8); false on an empty holder, outputs untouched.
    bool GetRoutePoint(int32_t index, std::string& name, CNaviPoint& point) const;
    // Names the list (the frame names the current list before the route is saved).
    bool SetRouteName(std::string_view name);

    // ---- rebuilding
    // The route points of the guided route, in route order, named as the route names its
    // sections, with the conditions of the route's search. The new list is complete before it
    // replaces the held one: on a failure the old list stays.
    bool BuildFromGuideRoute(const CGuideRoute& route);
    // A new list of spot objects, one per point, with this list's conditions, attached to
    // destination; this list is unchanged.
    bool ConvertToSpots(CRouteHolder& destination) const;

    // ---- edits from a position on the guided route
    // The route-point bag carries the position; its leg (the last route point at or before it)
    // decides which of the source's points remain: those after the leg, temporary ones dropped.
    // Source and destination may be the same holder. False, with destination unchanged, when the
    // new list (or a point it starts with) cannot be made.
    static bool InsertAtRoutePoint(const CRouteHolder& source, const CGuideRoute& route, com::IUnknown* first,
                                   corebag::ICoreBag* routePointBag, CRouteHolder& destination);
    static bool InsertNodeAtRoutePoint(const CRouteHolder& source, const CGuideRoute& route, com::IUnknown* first,
                                       corebag::ICoreBag* routePointBag, com::IUnknown* second,
                                       CRouteHolder& destination);
    // Adds a temporary return point "復帰地点" at the start of the section after the position's.
    static bool InsertReturnPoint(const CRouteHolder& source, const CGuideRoute& route, com::IUnknown* first,
                                  corebag::ICoreBag* routePointBag, CRouteHolder& destination);
    // Starts the list at a temporary point "現在位置" at the position.
    static bool InsertCurrentPosition(const CRouteHolder& source, const CGuideRoute& route,
                                      const CNaviPointEx& position, CRouteHolder& destination);

    // ---- building blocks
    // A new list: first, second (when given), then the source's points after leg (all for -1),
    // with the source list's conditions (defaults when the source has none).
    static bool RebuildFrom(const CRouteHolder& source, com::IUnknown* first, int32_t leg, com::IUnknown* second,
                            CRouteHolder& destination);
    // Fresh node bags of the source's points from..to (0-based, to inclusive and clipped to the
    // list), temporary points skipped, appended to destination. A source of none raises E_POINTER.
    static bool CopyRoutePoints(int32_t from, int32_t to, corebag::IObjectCollection* source,
                                corebag::IObjectCollection2* destination);
    // One line per point, "name, longitude,latitude", to the "torvek.navpilot.routepoints" debug
    // log, which is off unless enabled: positions are the user's.
    static void DumpRoutePoints(corebag::IObjectCollection* list);

    static constexpr int32_t kToEnd = std::numeric_limits<int32_t>::max();

private:
    com::Ptr<corebag::IObjectCollection2> collection;
};

}  // namespace navpilot
