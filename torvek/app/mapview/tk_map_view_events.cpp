// The map control's events reach the view's handlers through the control site, by dispatch id.
#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/variant.h"
#include "torvek/app/mapview/tk_map_view.h"

namespace torvek {

namespace {

namespace E = chartview::lumvix_events;

// The variant a by-reference VARIANT argument points at; a control that passes the value itself
// hands the handler that argument, so writing to it is harmless.
com::VARIANT* variantArg(control::EventArgs& e, uint32_t index) {
    // The handler gets a pointer that is never null: either the control's own variant, through
    // which it can answer, or the address of the argument itself. The type must match VT_VARIANT |
    // VT_BYREF exactly and the inner pointer must be set before it is followed.
    com::VARIANT& raw = e.raw(index);
    if (raw.vt == (com::VT_VARIANT | com::VT_BYREF) && raw.pvarVal)
        return raw.pvarVal;
    return &raw;
}

// Gives null unless the argument is a by-reference string, so a handler has to check the pointer
// before reading or replacing the text.
com::BSTR* bstrArg(control::EventArgs& e, uint32_t index) {
    com::VARIANT& raw = e.raw(index);
    return raw.vt == (com::VT_BSTR | com::VT_BYREF) ? raw.pbstrVal : nullptr;
}

// Gives null unless the argument is a by-reference boolean; a plain boolean value offers nowhere
// to write an answer back.
com::VARIANT_BOOL* boolArg(control::EventArgs& e, uint32_t index) {
    com::VARIANT& raw = e.raw(index);
    return raw.vt == (com::VT_BOOL | com::VT_BYREF) ? raw.pboolVal : nullptr;
}

}  // namespace

// Registers one closure per event id on the control site. It dereferences site_ without a check,
// so the site must exist before this is called. The closures hold a raw this and run later, which
// means they are only valid while the view lives.
void CTKMapView::sinkEvents() {
    control::ControlSite& s = *site_;
    using A = control::EventArgs;
    auto i16 = [](A& e, uint32_t i) { return e.value(i).toInt16(); };
    auto i32 = [](A& e, uint32_t i) { return e.value(i).toInt32(); };
    auto r4 = [](A& e, uint32_t i) { return e.value(i).toFloat(); };
    auto r8 = [](A& e, uint32_t i) { return e.value(i).toDouble(); };
    auto text = [](A& e, uint32_t i) { return e.value(i).toString(); };
    // One-array events share their shape.
    auto spots = [this, &s](com::DISPID id, void (CTKMapView::*handler)(com::VARIANT*)) {
        // The pointer names the base member, but calling a virtual function through it still
        // dispatches by the object's type, so an override in a derived view is what runs.
        s.onEvent(id, [this, handler](A& e) { (this->*handler)(variantArg(e, 0)); });
    };
    auto none = [this, &s](com::DISPID id, void (CTKMapView::*handler)()) {
        s.onEvent(id, [this, handler](A&) { (this->*handler)(); });
    };
    auto mouse = [this, &s, i16, i32](com::DISPID id, void (CTKMapView::*handler)(int16_t, int16_t, int32_t, int32_t)) {
        // The stored closure copies the handler and the converters, since the locals of sinkEvents
        // are gone when an event fires. The reference s is used only during registration and is
        // not kept.
        s.onEvent(id, [=, this](A& e) { (this->*handler)(i16(e, 0), i16(e, 1), i32(e, 2), i32(e, 3)); });
    };
    auto position = [this, &s, text](com::DISPID id,
                                      void (CTKMapView::*handler)(const std::string&, const std::string&)) {
        // Both strings are temporaries that last until the handler returns; a handler that needs
        // one later must copy it.
        s.onEvent(id, [=, this](A& e) { (this->*handler)(text(e, 0), text(e, 1)); });
    };

    none(E::Click, &CTKMapView::OnMapClick);
    none(E::DblClick, &CTKMapView::OnMapDblClick);
    mouse(E::MouseMove, &CTKMapView::OnMapMouseMove);
    // Description (index 1) and cancelDisplay (index 6) go out as pointers so the handler can
    // write to them, and either may be null. The other five arguments are converted copies.
    s.onEvent(E::Error, [=, this](A& e) {
        OnMapError(i16(e, 0), bstrArg(e, 1), i32(e, 2), text(e, 3), text(e, 4), i32(e, 5), boolArg(e, 6));
    });
    s.onEvent(E::DistanceFromHome, [=, this](A& e) { OnMapDistanceFromHome(r8(e, 0)); });
    s.onEvent(E::ScaleChanged, [=, this](A& e) { OnMapScaleChanged(i32(e, 0)); });
    spots(E::AfterCreateSpotObject, &CTKMapView::OnMapAfterCreateSpotObject);
    spots(E::BeforeDeleteSpotObject, &CTKMapView::OnMapBeforeDeleteSpotObject);
    spots(E::BeforeModifySpotObject, &CTKMapView::OnMapBeforeModifySpotObject);
    spots(E::AfterModifySpotObject, &CTKMapView::OnMapAfterModifySpotObject);
    spots(E::BeforeOpenSpot, &CTKMapView::OnMapBeforeOpenSpot);
    spots(E::AfterSelect, &CTKMapView::OnMapAfterSelect);
    spots(E::AfterDeSelect, &CTKMapView::OnMapAfterDeSelect);
    // The variant here is an answer, not a list of spots: a handler writes to it to reply. The
    // shared helper fits because the event also has a single variant argument.
    spots(E::QueryCreateNewSpot, &CTKMapView::OnMapQueryCreateNewSpot);
    s.onEvent(E::OLEDragDrop, [=, this](A& e) {
        OnMapOLEDragDrop(variantArg(e, 0), i32(e, 1), i16(e, 2), i16(e, 3), r4(e, 4), r4(e, 5));
    });
    // Takes the arguments of OLEDragDrop in the same order plus the drag state at index 6.
    // Positions are floats here, while the mouse events carry 32-bit integers.
    s.onEvent(E::OLEDragOver, [=, this](A& e) {
        OnMapOLEDragOver(variantArg(e, 0), i32(e, 1), i16(e, 2), i16(e, 3), r4(e, 4), r4(e, 5), i16(e, 6));
    });
    s.onEvent(E::OLEStartDrag, [=, this](A& e) { OnMapOLEStartDrag(variantArg(e, 0), i32(e, 1)); });
    s.onEvent(E::OLECompleteDrag, [=, this](A& e) { OnMapOLECompleteDrag(i32(e, 0)); });
    s.onEvent(E::ContextMenu, [=, this](A& e) {
        OnMapContextMenu(i32(e, 0), i32(e, 1), variantArg(e, 2), i32(e, 3), i32(e, 4));
    });
    none(E::DrawComplete, &CTKMapView::OnMapDrawComplete);
    s.onEvent(E::CreatingDistance, [=, this](A& e) { OnMapCreatingDistance(r8(e, 0), r8(e, 1)); });
    s.onEvent(E::CreatingSurface, [=, this](A& e) { OnMapCreatingSurface(r8(e, 0)); });
    spots(E::BeforeGrouping, &CTKMapView::OnMapBeforeGrouping);
    spots(E::BeforeUngrouping, &CTKMapView::OnMapBeforeUngrouping);
    s.onEvent(E::BeforeEditUndo, [=, this](A& e) { OnMapBeforeEditUndo(i32(e, 0), variantArg(e, 1)); });
    none(E::AfterSelectionChanged, &CTKMapView::OnMapAfterSelectionChanged);
    none(E::DrawBegin, &CTKMapView::OnMapDrawBegin);
    none(E::AfterResetMap, &CTKMapView::OnMapAfterResetMap);
    none(E::AfterSetMapData, &CTKMapView::OnMapAfterSetMapData);
    s.onEvent(E::AfterSelectArea,
              [=, this](A& e) { OnMapAfterSelectArea(i32(e, 0), i32(e, 1), i32(e, 2), i32(e, 3)); });
    position(E::ClickedPosition, &CTKMapView::OnMapClickedPosition);
    position(E::CenterPosition, &CTKMapView::OnMapCenterPosition);
    mouse(E::MouseDown, &CTKMapView::OnMapMouseDown);
    mouse(E::MouseUp, &CTKMapView::OnMapMouseUp);
    position(E::MousePosition, &CTKMapView::OnMapMousePosition);
}

}  // namespace torvek
