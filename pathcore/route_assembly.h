#pragma once
// The rules the route assembly applies where the parts of a leg meet, shared by both result
// forms: whether a joint is a route node, and the turning round of a part built from the goal.
#include "pathcore/route_point.h"

class CMomPointArray;

// A joint is no node when the road class stays and the way runs straight on (the leaving heading
// within four sectors of the arriving one turned round); it answers the same read either way.
bool JointIsNode(int arrivingClass, int leavingClass, int arrivingHeading, int leavingHeading);
// Point order reversed and every point's arriving and leaving halves exchanged.
void ReverseRoutePoints(TKRoutePoint* points, int count);
// The same for route nodes; the one-way code, seen in the direction of travel, turns round too.
void ReverseRouteNodes(CMomPointArray* nodes);
