#pragma once
// What the map control's parts see of it: its dispatch and event interfaces and LumvixHost, the
// window of a part onto the control (its core, its control framework side, its identity). A part's
// header includes this file (never lumvix_control.h, which includes the parts); lumvix_control.h
// says what a part class provides.
#include "chartview/chartview_ids.h"
#include "chartview/control/map_core.h"
#include "platform/com/control/control.h"

namespace chartview {

// The control's dispatch and event interfaces (members by the ids of chartview_ids.h).
struct DLumvix : com::IDispatch {
    static constexpr com::IID iid = DIID__DLumvix;
};
struct DLumvixEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DLumvixEvents;
};

// What a part sees of the control.
class LumvixHost {
public:
    virtual MapCore& mapCore() = 0;
    virtual control::ControlCore& controlCore() = 0;
    // The control's identity (what hosts hold), for events that pass the control or its spots.
    virtual com::IUnknown* controlIdentity() = 0;
    // The spots painted over a picture of the map by the spot part (nothing without one): the
    // drawing part calls it for its passes, Picture and IViewObject::Draw.
    // With `routesApart` the route spots are left out: paintRouteSpots draws them alone, under the
    // map's names (true when it drew any).
    virtual void paintSpots(QPainter& painter, const QRect& bounds, const PixelModel& model,
                            const control::ContinueDraw& more, bool routesApart = false) = 0;
    virtual bool paintRouteSpots(QPainter& painter, const QRect& bounds, const PixelModel& model) = 0;
    // The same a part at a time, for the window's picture: the spots from position from of the
    // drawing order, until more stops it; answers the position reached, below which the spots stay
    // drawn while spotDrawGeneration() stays; spotsToDraw() positions in all.
    virtual size_t paintSpotsFrom(QPainter& painter, const QRect& bounds, const PixelModel& model, size_t from,
                                  const control::ContinueDraw& more, bool routesApart = false) = 0;
    virtual size_t spotsToDraw() = 0;
    virtual uint64_t spotDrawGeneration() = 0;
    // The fill style new spots take (the control's FillStyle, any of lumvixFillStyles).
    virtual int16_t newSpotFillStyle() const = 0;

protected:
    ~LumvixHost() = default;
};

}  // namespace chartview

