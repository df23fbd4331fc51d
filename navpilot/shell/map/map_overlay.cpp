/*
 * Turns the centre mark, the guided route and a track log into spot objects, adds them to the map
 * control by dispatch calls and deletes them again by handle. Each Update builds spots, hands them
 * to the control and writes the returned handles into the placement it was given; Remove reads
 * those handles back and empties the record. Update does not first delete what an earlier Update
 * placed, so Remove has to run between the two. The placement must be of the kind the overlay's
 * own CreatePlacement makes, since static_cast does not check it.
 */
#include "navpilot/shell/map/map_overlay.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/spot_conversions.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"

#include <algorithm>
#include <cmath>

namespace navpilot {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;

// Scale divisor and spacing unit of the track thinning.
constexpr int32_t kThinningScaleStep = 3125;
constexpr int32_t kSpacingUnit = 2048;

com::Variant coordinates(std::span<const int32_t> values) { return com::Variant(com::SafeArray::fromInt32s(values)); }
com::Variant coordinates(std::initializer_list<int32_t> values) {
    return coordinates(std::span<const int32_t>(values.begin(), values.size()));
}

struct Pixel {
    int32_t x, y;
};
struct Position {
    int32_t longitude, latitude;
};

// Map position to container pixels and back, through the control (it knows its view).
Pixel toPixel(com::IDispatch* map, Position p) {
    // The control writes its answer over these two variants, so they serve as input and output and
    // have to outlive the call.
    com::Variant x(p.longitude), y(p.latitude);
    com::call(map, L::ExchangeCoordinate, com::Variant::byRef(com::VT_VARIANT, &x),
              com::Variant::byRef(com::VT_VARIANT, &y));
    return {x.toInt32(), y.toInt32()};
}

Position toPosition(com::IDispatch* map, Pixel p) {
    com::Variant x(p.x), y(p.y);
    com::call(map, L::ExchangePoint, com::Variant::byRef(com::VT_VARIANT, &x), com::Variant::byRef(com::VT_VARIANT, &y));
    return {x.toInt32(), y.toInt32()};
}

void deleteSpot(com::IDispatch* map, int32_t handle) {
    com::call(map, L::DeleteSpotAt, handle);  // its answer tells nothing the overlay can act on
}

com::Ptr<com::IDispatch> focusOf(com::IDispatch* map, COverlayPlacement* placement) {
    auto* single = static_cast<CSingleHandlePlacement*>(placement);
    if (!single || single->handle == 0) return nullptr;
    com::Variant spot = com::call(map, L::GetSpotObjectFromHandle, single->handle);
    com::Ptr<com::IUnknown> object = spot.toUnknown();
    return object.query<com::IDispatch>();
}

}  // namespace

com::Ptr<com::IDispatch> NewSpotObject() {
    return com::tryCreateInstance<com::IDispatch>(chartview::kSpotObjectProgId, com::CLSCTX_THIS_MACHINE);
}

void RemoveSingleSpot(com::IDispatch* map, COverlayPlacement* placement) {
    auto* single = static_cast<CSingleHandlePlacement*>(placement);
    // The placed flag makes a second Remove, or one before the first Update, do nothing.
    if (!single || !single->placed) return;
    deleteSpot(map, single->handle);
    single->handle = 0;
    single->placed = false;
}

void PlaceSingleSpot(com::IDispatch* map, COverlayPlacement* placement, com::IDispatch* spot) {
    auto* single = static_cast<CSingleHandlePlacement*>(placement);
    const int32_t handle = com::call(map, L::AddSpotObject, spot).toInt32();
    if (!single) return;
    // The old handle is overwritten, so a spot still recorded here could no longer be deleted.
    single->handle = handle;
    single->placed = handle != 0;
}

// ---- centre mark

void CMarkOverlay::Update(com::IDispatch* map, COverlayPlacement* placement) {
    auto* list = static_cast<CHandleListPlacement*>(placement);
    if (!list) return;
    com::Ptr<com::IDispatch> spots[3] = {NewSpotObject(), NewSpotObject(), NewSpotObject()};

    int32_t longitude = 0, latitude = 0;
    com::call(map, L::GetCenter, com::Variant::byRef(com::VT_I4, &longitude), com::Variant::byRef(com::VT_I4, &latitude));
    // The centre goes to pixels, the shapes are laid out there, and each corner is turned back
    // into a map position below: this gives the mark the same pixel size at every scale.
    const Pixel c = toPixel(map, {longitude, latitude});

    struct Shape {
        com::DISPID create;
        Pixel a, b;
    };
    // With the centre at pixel (400, 300) the circle's box runs from (368, 268) to (432, 332) and
    // the upright arm from (400, 284) to (400, 316).
    const Shape shapes[3] = {
        {S::CreateEllipse, {c.x - kCircleRadius, c.y - kCircleRadius}, {c.x + kCircleRadius, c.y + kCircleRadius}},
        {S::CreatePolyline, {c.x, c.y - kCrossArm}, {c.x, c.y + kCrossArm}},
        {S::CreatePolyline, {c.x + kCrossArm, c.y}, {c.x - kCrossArm, c.y}},
    };
    for (int i = 0; i < 3; ++i) {
        bool made = false;
        if (spots[i]) {
            const Position a = toPosition(map, shapes[i].a), b = toPosition(map, shapes[i].b);
            made = com::call(spots[i].get(), shapes[i].create,
                             coordinates({a.longitude, a.latitude, b.longitude, b.latitude}))
                       .toBool();
        }
        int32_t handle = 0;
        if (made) {
            com::putProperty(spots[i].get(), S::LineColor, int32_t(kColor));
            com::putProperty(spots[i].get(), S::DrawWidth, kDrawWidth);
            // A new spot fills solid: the ring must leave the map under it visible.
            if (i == 0) com::putProperty(spots[i].get(), S::FillStyle, int32_t(chartview::lumvixFillStyleTransparent));
            handle = com::call(map, L::AddSpotObject, spots[i].get()).toInt32();
        }
        if (handle == 0) {
            // Half a mark misleads: take back what this pass placed.
            Remove(map, placement);
            return;
        }
        // Recorded at once, so that when a later shape fails, Remove finds this one.
        list->handles.push_back(handle);
        list->placed = true;
    }
}

void CMarkOverlay::Remove(com::IDispatch* map, COverlayPlacement* placement) {
    auto* list = static_cast<CHandleListPlacement*>(placement);
    if (!list) return;
    std::vector<int32_t> handles;
    // The record is emptied before the first delete, so a call that throws midway leaves no handle
    // for a later Remove to delete again.
    handles.swap(list->handles);
    list->placed = false;
    for (int32_t handle : handles) deleteSpot(map, handle);
}

// ---- route

void CRouteOverlay::SetRoute(const CGuideRoute* guided) {
    route.SetRoute(guided ? guided->GetRoute() : nullptr);
    redrawMode = kRedrawOnce;
}

void CRouteOverlay::Update(com::IDispatch* map, COverlayPlacement* placement) {
    if (!route.GetRoute()) return;
    com::Ptr<com::IDispatch> spot;
    if (!MakeRouteSpotFromTripObject(route.GetRoute(), spot)) return;
    PlaceSingleSpot(map, placement, spot.get());

    // The goal: the route's last node, marked by one dot over another (a dot keeps its size at
    // every scale; the spot object refuses a row of fewer than two points, so the goal is given
    // twice).
    auto* placed = dynamic_cast<CRoutePlacement*>(placement);
    // The goal handles need a CRoutePlacement; with another kind of placement, or fewer than two
    // nodes, the route stays without a goal mark.
    tripobj::ROUTENODE goal{};
    // The distance table is taken to have one entry per node, so the last node's index is its size
    // minus one.
    const std::size_t nodes = route.DistanceTable().size();
    if (!placed || nodes < 2 || !route.GetNode(static_cast<int32_t>(nodes - 1), goal)) return;
    const int32_t goalX = goal.Longitude, goalY = goal.Latitude;
    struct Dot {
        int32_t size;
        COLORREF fill, edge;
        int32_t edgeWidth;
    };
    for (const Dot& dot : {Dot{kGoalRingSize, kGoalRingFill, kGoalRingEdge, kGoalRingEdgeWidth},
                           Dot{kGoalCentreSize, kGoalCentre, kGoalCentre, 0}}) {
        com::Ptr<com::IDispatch> mark = NewSpotObject();
        // A return here keeps what is already added: its handles are recorded, so Remove still
        // deletes it.
        if (!mark || !com::call(mark.get(), S::CreatePolypoints, coordinates({goalX, goalY, goalX, goalY})).toBool())
            return;
        com::putProperty(mark.get(), S::EdgeBegin, int32_t(chartview::lumvixEdgeEllipse));
        com::putProperty(mark.get(), S::EdgeEnd, int32_t(chartview::lumvixEdgeNone));
        com::putProperty(mark.get(), S::EdgeBeginWidth, dot.size);
        com::putProperty(mark.get(), S::EdgeBeginHeight, dot.size);
        com::putProperty(mark.get(), S::ForeColor, int32_t(dot.fill));
        com::putProperty(mark.get(), S::LineColor, int32_t(dot.edge));
        com::putProperty(mark.get(), S::DrawWidth, dot.edgeWidth);
        com::putProperty(mark.get(), S::FillStyle, int32_t(chartview::lumvixFillStyleSolid));
        const int32_t handle = com::call(map, L::AddSpotObject, mark.get()).toInt32();
        if (handle != 0) placed->goalHandles.push_back(handle);
    }
}

void CRouteOverlay::Remove(com::IDispatch* map, COverlayPlacement* placement) {
    if (auto* placed = dynamic_cast<CRoutePlacement*>(placement)) {
        std::vector<int32_t> handles;
        handles.swap(placed->goalHandles);
        for (int32_t handle : handles) deleteSpot(map, handle);
    }
    RemoveSingleSpot(map, placement);
}

com::Ptr<com::IDispatch> CRouteOverlay::GetFocusSpot(com::IDispatch* map, COverlayPlacement* placement) {
    return focusOf(map, placement);
}

// ---- track

int32_t ThinningDistance(int32_t spacing, int32_t realScale) {
    // The default spacing 460800 gives 225. At a real scale of 50000 the second factor is 16 and
    // the distance 3600; at a scale below 3125 it is 0, and then no point is too near.
    return (spacing / kSpacingUnit) * (realScale / kThinningScaleStep);
}

std::vector<int32_t> ThinTrack(const CTrackLog& log, int32_t maxPoints, int32_t spacing, int32_t realScale) {
    std::vector<int32_t> dots;
    const long n = log.GetCount();
    if (n <= 0) return dots;
    const long limit = std::min<long>(n, maxPoints);
    const double distance = ThinningDistance(spacing, realScale);
    CTrackPoint reference;
    log.GetPointFromOldest(reference, 0);
    // With a distance of 100, maxPoints 3 and five points at x = 0, 60, 120, 180, 250 on one line,
    // point 1 is too near, point 2 becomes the reference but is too old to show (5 - 2 is not
    // below 3), point 3 is only 60 from it, and point 4, at 130, is the single dot.
    for (long i = 1; i < n; ++i) {
        CTrackPoint p;
        log.GetPointFromOldest(p, i);
        const double dx = double(p.x) - reference.x, dy = double(p.y) - reference.y;
        const double d = std::trunc(std::sqrt(dx * dx + dy * dy));
        if (d < distance) continue;
        if (n - i < limit) {
            dots.push_back(p.x);
            dots.push_back(p.y);
        }
        // The reference moves on for points too old to show as well, so changing maxPoints alters
        // how far back the dots reach, not which points pass the distance test.
        reference = p;
    }
    return dots;
}

void CTrackOverlay::SetMarkColor(int32_t which, COLORREF colour) {
    if (which == kOutline) outlineColor = colour;
    else if (which == kFill) fillColor = colour;
}

void CTrackOverlay::Update(com::IDispatch* map, COverlayPlacement* placement) {
    if (!track || track->GetCount() <= 0) return;
    com::Ptr<com::IDispatch> spot = NewSpotObject();
    if (!spot) return;
    // Read anew at each Update, so zooming out widens the distance and thins the dots.
    const int32_t scale = com::getProperty(map, L::nRealScale).toInt32();
    const std::vector<int32_t> dots = ThinTrack(*track, maxPoints, spacing, scale);
    // A refused row returns before anything is added, and the placement stays as it was.
    if (!com::call(spot.get(), S::CreatePolypoints, coordinates(dots)).toBool()) return;
    com::putProperty(spot.get(), S::EdgeBegin, int32_t(chartview::lumvixEdgeEllipse));
    com::putProperty(spot.get(), S::EdgeEnd, int32_t(chartview::lumvixEdgeNone));
    com::putProperty(spot.get(), S::EdgeBeginWidth, markSize);
    com::putProperty(spot.get(), S::EdgeBeginHeight, markSize);
    com::putProperty(spot.get(), S::ForeColor, int32_t(fillColor));
    com::putProperty(spot.get(), S::LineColor, int32_t(outlineColor));
    com::putProperty(spot.get(), S::FillStyle, int32_t(chartview::lumvixFillStyleSolid));
    PlaceSingleSpot(map, placement, spot.get());
}

void CTrackOverlay::Remove(com::IDispatch* map, COverlayPlacement* placement) { RemoveSingleSpot(map, placement); }

// The dots form one spot, so the focus is the whole row and not a single point.
com::Ptr<com::IDispatch> CTrackOverlay::GetFocusSpot(com::IDispatch* map, COverlayPlacement* placement) {
    return focusOf(map, placement);
}

}  // namespace navpilot
