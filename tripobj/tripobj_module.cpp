// The TripObj server library: the route and its sections. The type library is registered by the
// route class itself, so the classes carry no Version value.
#include "platform/com/server.h"
#include "tripobj/route_section.h"
#include "tripobj/trip_object.h"

// Created aggregated or not.
TORVEK_COM_SERVER(nullptr, com::Aggregatable<tripobj::TripObject>, com::Aggregatable<tripobj::RouteSection>)
