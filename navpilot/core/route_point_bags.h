#pragma once
// Route-point lists: an object collection of property bags, one per point of a route being edited
// (start, stopovers, goal, temporary points such as the current position), whose own bag carries
// the five route conditions the route engine reads. The same list is the route engine's search
// input, what the route pages show and what the car-navigation exchange reads and writes.
//
// Keys of the list's own bag: the conditions below (32-bit integers) and "Name".
// Keys of a node bag (a CoreBagObject, or a spot object standing in its place):
//   "Name"      text      the point's display name
//   "Longitude" VT_I4     1/256 arc-second (CNaviPoint::x)
//   "Latitude"  VT_I4     1/256 arc-second (CNaviPoint::y)
//   "Icon"      any       written only by CopyNodeBag
//   "TEMPNODE"  VT_I4 = 1 only on a temporary point, which every rebuild of the list drops
// A route-point bag adds a position on the guided route:
//   "ROUTEPOINT"            VT_I4 = 1  readers test only that it is a 32-bit integer
//   "DISTANCEFROMNODESTART" VT_I4      CNaviPointEx::nodeDistance
//   "NODEINDEX"             VT_I4      CNaviPointEx::nodeIndex
//
// Objects are made by ProgID. Arguments that should be property bags and are none (or answer no
// ICoreBag) raise com::OleException(E_POINTER); a value that does not convert raises the
// conversion's com::OleException. Results of single reads and writes are not looked at: a locked
// bag leaves a key unwritten without a report.
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/navi_point.h"

#include <string_view>

namespace navpilot {

inline constexpr const char* kObjectCollectionProgId = "qRC.Cartix.Core.ObjectCollection.5";
inline constexpr const char* kCoreBagObjectProgId = "qRC.Cartix.Core.CoreBagObject.5";
inline constexpr const char* kTripObjectProgId = "qRC.Cartix.Route.TripObject.5";
inline constexpr const char* kRouteSectionProgId = "qRC.Cartix.Route.RouteSection.5";

namespace routekey {
inline constexpr const char* Highway = "Highway";
inline constexpr const char* Public = "Public";
inline constexpr const char* Ferry = "Ferry";
inline constexpr const char* Hier = "Hier";
inline constexpr const char* Rest = "Rest";
inline constexpr const char* Name = "Name";
inline constexpr const char* Longitude = "Longitude";
inline constexpr const char* Latitude = "Latitude";
inline constexpr const char* Icon = "Icon";
inline constexpr const char* TempNode = "TEMPNODE";
inline constexpr const char* RoutePoint = "ROUTEPOINT";
inline constexpr const char* DistanceFromNodeStart = "DISTANCEFROMNODESTART";
inline constexpr const char* NodeIndex = "NODEINDEX";
}  // namespace routekey

// The names of the five route conditions in the order they are written.
inline constexpr const char* kRouteConditionKeys[] = {routekey::Highway, routekey::Public, routekey::Ferry,
                                                      routekey::Hier, routekey::Rest};

// A new empty list with the default conditions, or none when the object cannot be made.
com::Ptr<com::IUnknown> CreateObjectCollection();
// Writes the default conditions into the object's bag: highways preferred, wide public roads, no
// ferries, the default hierarchy, rest areas as by default.
bool SetDefaultConditions(com::IUnknown* object);
// Copies the five conditions unchanged from the source's bag (a list or a route object, which keeps
// those of its search) to the destination's.
bool CopyConditions(com::IUnknown* source, com::IUnknown* destination);

// A new node bag (Name, Longitude, Latitude, and TEMPNODE when temporary), or none.
com::Ptr<com::IUnknown> CreateNodeBag(std::string_view name, CNaviPoint point, bool temporary);
// A node bag that also carries the position on the route, or none.
com::Ptr<corebag::ICoreBag> CreateRoutePointBag(const CNaviPointEx& position, std::string_view name, bool temporary);
// The position a route-point bag carries; the empty record for a bag without ROUTEPOINT.
CNaviPointEx ReadRoutePointBag(corebag::ICoreBag* bag);
// A fresh copy of a point (a new spot object when asSpot, else a new CoreBagObject) with the
// source's Name, Longitude, Latitude and Icon as the source reads them, and nothing else.
// Raises com::OleException when the new object cannot be made.
com::Ptr<com::IUnknown> CopyNodeBag(com::IUnknown* source, bool asSpot);
// A route object that owes nothing to the road network: one section of one node per point, in
// list order, with the point's Name, Longitude and Latitude. No IsFixed, no conditions. Raises
// NaviError 0 (no route object), 1 (a point without a bag) or 2 (no section).
com::Ptr<corebag::IObjectCollection2> BuildStraightRoute(com::IUnknown* routePoints);

}  // namespace navpilot
