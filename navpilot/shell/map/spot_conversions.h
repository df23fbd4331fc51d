#pragma once
// Conversions between NavPilot's own forms of a track and a route (the core's track log, the
// route object of the route search) and the spot objects that the map control, the user's spot
// database and the record directory hold: a track is a polypoints spot, a route a route spot whose
// map object is a route of route nodes.
//
// The route conversions work on the map objects behind the spots, in this process: the route and
// its route nodes carry attributes that automation does not reach.
//
// Every function catches every failure inside it and answers false; an out reference is set only
// on success, so on failure the caller's reference keeps what it held.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <cstdint>

class CMomRoute;

namespace navpilot {

class CTrackLog;

// A new polypoints spot of all points of the log, oldest first, at and labelled with the newest
// point ("YYYY/MM/DD hh,mm,ss"). Fails for fewer than two points (the spot refuses them).
bool MakeTrackSpot(const CTrackLog* log, com::Ptr<com::IDispatch>& spot);
// Appends the spot's coordinates to the log as points without time, direction or velocity. The
// log is not cleared first; points appended before a failure stay.
bool LoadTrackFromSpot(com::IDispatch* spot, CTrackLog* log);
// A new route object of the route spot's nodes: one section from every node or fixed point, its
// properties those of that node, with the route's conditions in trip values. Refuses a spot whose
// map object is not a route.
bool MakeTripObjectFromRouteSpot(com::IDispatch* spot, com::Ptr<com::IUnknown>& route);
// A new route spot of the route object's nodes, styled as NavPilot draws routes. The first node of
// every section is a node carrying the section's properties, so that the spot reads back into the
// same sections.
bool MakeRouteSpotFromTripObject(com::IUnknown* route, com::Ptr<com::IDispatch>& spot);
// Writes the route object's conditions into the map route's path condition.
bool ApplyTripConditions(com::IUnknown* route, CMomRoute* mapRoute);

// Style values of the spots made here.
inline constexpr int32_t kTrackEdgeSize = 250;
inline constexpr int32_t kRouteEdgeSize = 500;
inline constexpr int32_t kRouteLineColor = 0xFFFFFF;
inline constexpr int32_t kRouteBackColor = 0x000000;
inline constexpr int32_t kRouteDrawWidth = 100;

}  // namespace navpilot
