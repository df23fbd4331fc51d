// Which GeoStore class stands for each spot kind, and the shapes the creating methods make.
#include "chartview/spot_shapes.h"

#include "chartview/chartview_ids.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"

#include <algorithm>

namespace chartview {

namespace {

// The box through two corners, anchored at its north-west corner.
CMomRectangle* boxOf(const Positions& p) {
    // Only the first two positions count, and they may be any opposite corners in either order:
    // (10, 20) and (30, 50) give west 10, east 30, south 20, north 50, so the box is anchored at
    // (10, 50) with width 20 and height 30.
    const int32_t west = std::min(p[0].first, p[1].first), east = std::max(p[0].first, p[1].first);
    const int32_t south = std::min(p[0].second, p[1].second), north = std::max(p[0].second, p[1].second);
    // The subtraction is done unsigned because corners far apart on either side of zero could
    // overflow a signed difference, which is undefined behaviour.
    const uint32_t width = static_cast<uint32_t>(east) - static_cast<uint32_t>(west);
    const uint32_t height = static_cast<uint32_t>(north) - static_cast<uint32_t>(south);
    return new CMomRectangle(new CMomPoint256(west, north), new CMomSize256(static_cast<int32_t>(width),
                                                                             static_cast<int32_t>(height)),
                             0x20);
}

// An owning array of 1/256 points.
CMomPointArray* pointsOf(const Positions& p) {
    auto* points = new CMomPointArray();
    for (const auto& [x, y] : p) points->Add(new CMomPoint256(x, y));
    return points;
}

// A route whose nodes lie at the positions: each a fixed node to be searched to the next, under
// conditions that are all 0.
CMomRoute* routeOf(const Positions& p) {
    auto* nodes = new CMomPointArray();
    for (const auto& [x, y] : p) {
        auto* node = new CMomRouteNode();
        node->x = x;
        node->y = y;
        nodes->Add(node);
    }
    auto* route = new CMomRoute(nodes, 0);
    // This has to stay a reference: the zeros must land in the route's own conditions, not in a
    // copy.
    TKPathCond& c = route->GetPathCond();
    c.roadMode = c.turnCostMode = c.linkCostMode = c.hierarchyMode = 0;
    c.highwayMode = c.ferryMode = c.roadClass7Mode = c.nibbles = 0;
    return route;
}

}  // namespace

// Builds a new object for the caller from longitude-latitude pairs, or returns null when the type
// cannot be made from positions (texts, pictures, none) or there are too few. Both count checks
// run before anything is allocated, so a null return leaves nothing behind.
CMomObject* makeShape(int32_t type, const Positions& positions) {
    // Two is the floor for every type here; boxOf relies on it, since it reads p[0] and p[1]
    // unchecked.
    if (positions.size() < 2) return nullptr;
    switch (type) {
    case lumvixObjectRectangle:
        return new CMomRectangleObject(boxOf(positions), 0);
    case lumvixObjectEllipse:
        return new CMomEllipseObject(boxOf(positions), 0);
    case lumvixObjectPolyline:
        return new CMomPolyline(pointsOf(positions), 0);
    case lumvixObjectPolygon:
        // A polygon needs one more than the common floor, the same 3 that fewestPoints gives.
        if (positions.size() < 3) return nullptr;
        return new CMomPolygon(pointsOf(positions), 0);
    case lumvixObjectPolypoints:
        return new CMomPolypoints(pointsOf(positions), 0, 0, 0);
    case lumvixObjectRoute:
        return routeOf(positions);
    default:
        return nullptr;
    }
}

bool shapeFitsType(int32_t type, CMomObject* object) {
    // No object fits only lumvixObjectNone; the reverse holds too, as an object paired with that
    // type falls to the default and is refused.
    if (!object) return type == lumvixObjectNone;
    switch (type) {
    case lumvixObjectRectangle:
        return object->GetMomName() == CMomRectangleObject::GetStaticName();
    case lumvixObjectEllipse:
        return object->GetMomName() == CMomEllipseObject::GetStaticName();
    case lumvixObjectPolyline:
        return object->GetMomName() == CMomPolyline::GetStaticName();
    case lumvixObjectPolygon:
        return object->GetMomName() == CMomPolygon::GetStaticName();
    case lumvixObjectPolypoints:
        return object->GetMomName() == CMomPolypoints::GetStaticName();
    case lumvixObjectRoute:
        return object->GetMomName() == CMomRoute::GetStaticName();
    case lumvixObjectPicture:
    case lumvixObjectFixedPicture: {
        // Any picture object: a paper-sized one is a fixed picture, a map-sized one a picture.
        auto* picture = dynamic_cast<CMomBitmap*>(object);
        // A failed cast gives null and so false. Otherwise the flag must agree with the type: a
        // fixed picture offered as lumvixObjectPicture compares true with false and is refused.
        return picture && picture->IsFixed() == (type == lumvixObjectFixedPicture);
    }
    case lumvixObjectText:
    case lumvixObjectTextWithoutArrow:
        // The name check must come first, because the static_cast below does no checking of its
        // own.
        if (object->GetMomName() != CMomString::GetStaticName()) return false;
        return static_cast<CMomString*>(object)->IsArrowed() == (type == lumvixObjectText);
    default:
        return false;
    }
}

// Gives the minimum for types built on a point list, in step with makeShape; 0 means the type has
// no such list, as with rectangles and ellipses, which are held as a box.
int32_t fewestPoints(int32_t type) {
    switch (type) {
    case lumvixObjectPolyline:
    case lumvixObjectPolypoints:
    case lumvixObjectRoute:
        return 2;
    case lumvixObjectPolygon:
        return 3;
    default:
        return 0;
    }
}

}  // namespace chartview
