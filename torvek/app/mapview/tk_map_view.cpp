/*
 * Hosts the map control in a view and drives it through its dispatch interface. Creation makes the
 * control, connects its events and keeps the interface; later operations fetch it through
 * needControl, which throws E_POINTER when there is none. Keys are first turned into commands and
 * then into scroll or scale calls. Scale changes read the control's current flag, convert it to a
 * level and write a neighbouring level back if the control offers it.
 */
#include "torvek/app/mapview/tk_map_view.h"

#include "appservices/coordinate_text_core.h"
#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"
#include "programkit/control_helpers.h"
#include "torvek/app/dialogs/scale_names.h"
#include "torvek/app/mapview/map_view_input.h"

#include <QKeyEvent>
#include <QResizeEvent>

#include <ctime>

namespace torvek {

namespace L = chartview::lumvix;

CTKMapView::CTKMapView() {
    // A click anywhere on the map (the control's window declines the focus) gives the view the
    // keyboard: the arrows scroll, Del deletes the selection, and text typed earlier into a field
    // elsewhere stops receiving keys.
    setFocusPolicy(Qt::ClickFocus);
    addEditCommands();
}

// Registers a handler and an update handler for every edit command. This runs in the constructor,
// before OnCreate has made the control, so the lambdas ask for the control when they run and not
// when they are registered.
void CTKMapView::addEditCommands() {
    struct EditCommand {
        unsigned id;
        com::DISPID action;
        com::DISPID query;
    };
    // Undo's query answers a count of steps, the others a truth value: both mean "enabled" above 0.
    static constexpr EditCommand kCommands[] = {
        {kCmdEditUndo, L::EditUndo, L::QueryEditUndo},       {kCmdEditCopy, L::EditCopy, L::QueryEditCopy},
        {kCmdEditCut, L::EditCut, L::QueryEditCut},          {kCmdEditPaste, L::EditPaste, L::QueryEditPaste},
        {kCmdEditDelete, L::EditDelete, L::QueryEditDelete},
    };
    for (const EditCommand& c : kCommands) {
        onCommand(c.id, [this, action = c.action] { com::call(needControl(), action); });
        onUpdate(c.id, [this, query = c.query](docview::CommandUi& ui) {
            const com::Variant answer = com::call(needControl(), query);
            // A COM true is stored as -1, which the test for above 0 would take as disabled, so
            // truth values are read separately from counts.
            ui.Enable(answer.vt == com::VT_BOOL ? answer.toBool() : answer.toInt32() > 0);
        });
    }
    onCommand(kCmdEditSelectAll, [this] {
        com::IDispatch* map = needControl();
        // The empty variant names no particular spot, so the call covers them all; ChangeDrawTool
        // clears the selection in the same way.
        com::call(map, L::SelectSpotObject, com::Variant());
        com::call(map, L::Refresh);
    });
    onUpdate(kCmdEditSelectAll, [this](docview::CommandUi& ui) {
        ui.Enable(com::call(needControl(), L::GetSpotObjectCount).toInt32() >= 1);
    });
}

CTKMapView::~CTKMapView() {
    // The interface is released before the site that hosts the control, as in the route bar.
    control_ = nullptr;
    site_.reset();
}

bool CTKMapView::OnCreate(const docview::CreateContext& context) {
    if (!docview::View::OnCreate(context))
        return false;
    ControlOptions options;
    options.id = kControlId;
    options.rect = rect();
    options.visible = true;
    site_ = CreateControlFromText(chartview::kLumvixProgId, this, options);
    if (!site_) {
        // The view stays usable without a map; every map operation then reports E_POINTER.
        ui::messageBox("地図ＯＣＸの作成に失敗しました。", ui::Buttons::Ok);
        return true;
    }
    // Events are connected before the interface is fetched, so they are in place even when the
    // method returns early below.
    sinkEvents();
    com::Ptr<com::IUnknown> object = site_->object();
    com::Ptr<com::IDispatch> dispatch;
    // A site without an object is treated like an object without IDispatch: the view is created
    // and control_ stays null. Any other failure is thrown to the caller.
    const com::HRESULT hr = object ? object->QueryInterface(com::IDispatch::iid, dispatch.putVoid()) : com::E_NOINTERFACE;
    if (hr == com::E_NOINTERFACE)
        return true;
    if (com::FAILED(hr))
        throw com::OleException(hr);
    control_ = dispatch;
    return true;
}

void CTKMapView::placeControl() {
    // A resize can arrive before OnCreate has made the site, or when the control could not be
    // made.
    if (site_)
        site_->setRect(rect());
}

void CTKMapView::resizeEvent(QResizeEvent* event) {
    docview::View::resizeEvent(event);
    placeControl();
}

void CTKMapView::keyPressEvent(QKeyEvent* event) {
    const MapKeyCommand command = MapKeyCommandOf(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    // A COM error must not unwind through the event loop: without a map (or with a failing one) the
    // key simply does nothing here and still takes its default course.
    try {
        switch (command.action) {
            case MapKeyAction::Scroll: ScrollByDirection(command.direction); break;
            case MapKeyAction::ScaleUp: ScaleUp(); break;
            case MapKeyAction::ScaleDown: ScaleDown(); break;
            case MapKeyAction::None: break;
        }
    } catch (const com::OleException&) {
    }
    docview::View::keyPressEvent(event);
}

void CTKMapView::GetMapCentre(com::IDispatch* map, int32_t& longitude, int32_t& latitude) {
    // The control writes its answer through these references, so both variables must stay alive
    // until the call returns.
    com::call(map, L::GetCenter, com::Variant::byRef(com::VT_I4, &longitude), com::Variant::byRef(com::VT_I4, &latitude));
}

// The pointer is borrowed: control_ keeps the reference, and callers must not release it.
com::IDispatch* CTKMapView::needControl() const {
    if (!control_)
        throw com::OleException(com::E_POINTER);
    return control_.get();
}

bool CTKMapView::IsScaleLevelAvailable(int32_t level) {
    const int32_t mask = com::call(needControl(), L::GetScaleMask).toInt32();
    // A level out of range has flag 0, so the test is false without a range check of its own.
    return (ScaleLevelToFlag(level) & mask) != 0;
}

void CTKMapView::SetScaleLevel(int32_t level) {
    // This check also stops scaling at both ends. ScaleDown at level 0 asks for -1, whose flag is
    // 0, and the scale stays as it is.
    if (IsScaleLevelAvailable(level))
        com::putProperty(needControl(), L::nScale, static_cast<int16_t>(level));
}

void CTKMapView::ScaleUp() {
    const int32_t level = ScaleFlagToLevel(com::call(needControl(), L::GetScale).toInt32());
    SetScaleLevel(level + 1);
}

void CTKMapView::ScaleDown() {
    const int32_t level = ScaleFlagToLevel(com::call(needControl(), L::GetScale).toInt32());
    SetScaleLevel(level - 1);
}

void CTKMapView::ScrollByDirection(int32_t direction) {
    ScrollOffset offset;
    // Rejects the -1 that a key command without a direction carries.
    if (!ScrollDirectionOffset(direction, offset))
        return;
    com::call(needControl(), L::PixelScroll, offset.x, offset.y, true);
}

int16_t CTKMapView::GetDrawTool() { return com::getProperty(needControl(), L::DrawTool).toInt16(); }

// Works as a switch: choosing the tool that is already active returns to browsing. The selection
// is dropped before the tool changes, and the refresh comes last so that the map is drawn once
// with both changes.
void CTKMapView::ChangeDrawTool(int16_t tool) {
    com::IDispatch* map = needControl();
    if (tool == GetDrawTool())
        tool = chartview::lumvixToolBrowse;
    com::call(map, L::DeSelectSpotObject, com::Variant());
    com::putProperty(map, L::DrawTool, tool);
    com::call(map, L::Refresh);
}

com::Ptr<com::IDispatch> CTKMapView::GetFirstSelectedSpot() {
    com::IDispatch* map = needControl();
    // Asking for the count first avoids fetching an array when nothing is selected; the caller
    // gets a null pointer.
    if (com::call(map, L::GetSelectedSpotObjectCount).toInt32() == 0)
        return {};
    const com::Variant spots = com::call(map, L::GetSelectedSpotObject);
    if ((spots.vt & com::VT_ARRAY) == 0 || !spots.parray)
        return {};
    const com::SafeArray array = com::SafeArray::copyOf(spots.parray);
    if (array.size() == 0)
        return {};
    // A SAFEARRAY need not start at index 0, so the first element is taken at the lower bound.
    const com::Variant first = array.at(array.lowerBound());
    com::Ptr<com::IDispatch> spot;
    if (first.vt == com::VT_DISPATCH && first.pdispVal)
        spot = com::Ptr<com::IDispatch>(first.pdispVal);
    return spot;
}

std::string CTKMapView::ExpandPrintTemplate(std::string_view templateText) {
    // Returns before needControl, so an empty template works without a map and does not throw.
    if (templateText.empty())
        return {};
    com::IDispatch* map = needControl();
    int32_t longitude = 0;
    int32_t latitude = 0;
    GetMapCentre(map, longitude, latitude);
    PrintTemplateValues values;
    values.centre = coordtext::formatCoordinate(longitude, coordtext::Axis::Longitude, coordtext::FractionUnit::Tenths) +
                    " " + coordtext::formatCoordinate(latitude, coordtext::Axis::Latitude, coordtext::FractionUnit::Tenths);
    // A flag that matches no level becomes -1, and its name is then "？".
    values.scaleName = std::string(ScaleLevelName(ScaleFlagToLevel(com::call(map, L::GetScale).toInt32())));
    values.landName = com::call(map, L::GetLandName).toString();
    // The clock is read once, so the date and the time in the text belong to the same moment even
    // around midnight.
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &values.now);
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    return torvek::ExpandPrintTemplate(templateText, values);
}

}  // namespace torvek
