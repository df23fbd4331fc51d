/*
 * Fills a document view with an embedded map control and keeps that control and the document in
 * step. Document changes arrive in OnUpdate as hint bits and are pushed into the control; the
 * control's events come back through the handlers wired in sinkEvents, which write to the
 * document. Two flags, movingCenter_ and adding_, mark calls the view makes itself, so that the
 * events they raise are not taken for the user's doing. Commands are registered in the
 * constructor, before OnCreate has made the control, so handlers look up the document and control
 * when they run.
 */
#include "installers/chartsetupce/app/chartsetce_view.h"

#include "chartview/chartview_ids.h"
#include "geostore/scale_level.h"
#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/properties_dialog.h"
#include "installers/chartsetupce/range_rules.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "programkit/control_helpers.h"
#include "programkit/map_control_library.h"

#include <QMenu>
#include <QResizeEvent>
#include <QString>

#include <algorithm>

namespace chartsetupce {
namespace {

namespace L = chartview::lumvix;
namespace E = chartview::lumvix_events;
namespace S = chartview::spot;

// Blue sits in the high byte and red in the low one: 0x8080FF is full red with half green and half
// blue.
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kPink = 0x8080FF;

// Unwraps an argument passed as a reference to another VARIANT. Handlers that clear their argument
// must clear the caller's variable, not the wrapper around it, so the inner pointer is returned
// when there is one. The result points into the event's own data and must not be kept after the
// event.
com::VARIANT* variantArg(control::EventArgs& e, uint32_t index) {
    com::VARIANT& raw = e.raw(index);
    if (raw.vt == (com::VT_VARIANT | com::VT_BYREF) && raw.pvarVal) return raw.pvarVal;
    return &raw;
}

// Accepts either a single object or an array of objects and gives a list for both. A null
// argument, another type or an empty object pointer gives an empty list, so callers can loop
// without testing.
std::vector<com::Ptr<com::IDispatch>> spotsOf(const com::VARIANT* value) {
    std::vector<com::Ptr<com::IDispatch>> spots;
    if (!value) return spots;
    if (value->vt == com::VT_DISPATCH) {
        if (value->pdispVal) spots.push_back(com::Ptr<com::IDispatch>(value->pdispVal));
        return spots;
    }
    // An array's type is the VT_ARRAY bit combined with its element type, so it is tested as a
    // bit; the equality test above cannot match an array.
    if (!(value->vt & com::VT_ARRAY)) return spots;
    for (const com::Variant& element : com::arrayElements(*value))
        if (element.vt == com::VT_DISPATCH || element.vt == com::VT_UNKNOWN)
            if (com::Ptr<com::IDispatch> spot = element.toDispatch()) spots.push_back(std::move(spot));
    return spots;
}

// The result has sixteen words whatever the array's length: missing elements stay zero and
// elements past the sixteenth are ignored.
std::array<uint16_t, 16> flagsOf(const com::Variant& block) {
    std::array<uint16_t, 16> flags{};
    const std::vector<com::Variant> elements = com::arrayElements(block);
    for (std::size_t i = 0; i < flags.size() && i < elements.size(); ++i)
        flags[i] = static_cast<uint16_t>(elements[i].toInt32());
    return flags;
}

// The control answers a view mask through an out argument.
std::array<uint16_t, 16> controlFlags(com::IDispatch* control, com::DISPID getter) {
    com::Variant out;
    com::call(control, getter, com::Variant::byRef(com::VT_VARIANT, &out));
    return flagsOf(out);
}

// The reverse of flagsOf. The array holds signed 16-bit values, so 0xFFFF travels as -1, and the
// cast in flagsOf turns it back into 0xFFFF.
com::Variant blockOf(const std::array<uint16_t, 16>& flags) {
    com::SafeArray a(com::VT_I2, 16, 0);
    for (int32_t i = 0; i < 16; ++i) a.set(i, com::Variant(static_cast<int16_t>(flags[static_cast<std::size_t>(i)])));
    return com::Variant(std::move(a));
}

}  // namespace

CChartSetCEView::CChartSetCEView() { registerCommands(); }

CChartSetCEView::~CChartSetCEView() = default;

// The cast is unchecked: this view may only be attached to a CChartSetCEDoc. A null document stays
// null, which is what callers test for.
CChartSetCEDoc* CChartSetCEView::GetDocument() const { return static_cast<CChartSetCEDoc*>(docview::View::GetDocument()); }

// Any failing step returns false. The control pointer is taken before sinkEvents runs, because the
// event handlers use control_.
bool CChartSetCEView::OnCreate(const docview::CreateContext& context) {
    if (!docview::View::OnCreate(context)) return false;
    torvek::ControlOptions options;
    options.id = kMapControlId;
    options.rect = rect();
    options.visible = true;
    site_ = torvek::CreateControlFromText(chartview::kLumvixProgId, this, options);
    if (!site_) return false;
    control_ = site_->dispatch();
    if (!control_) return false;
    // The zeros remain as the home position when there is no application object. The scale is
    // received here but only OnHome makes use of it.
    int32_t longitude = 0, latitude = 0, scale = 0;
    if (CChartSetCEApp* app = CChartSetCEApp::instance()) app->GetHomePosition(longitude, latitude, scale);
    torvek::MapControlSetHomeLongitude(longitude);
    torvek::MapControlSetHomeLatitude(latitude);
    com::putProperty(control_.get(), L::bDrawInterrupt, true);
    sinkEvents();
    return true;
}

// Keeps the control as large as the view. A resize can arrive before OnCreate has made the site,
// hence the test.
void CChartSetCEView::resizeEvent(QResizeEvent* event) {
    docview::View::resizeEvent(event);
    if (site_) site_->setRect(rect());
}

// Needs site_ to be set. Each lambda unpacks the event's arguments and passes them to a member;
// those that carry spots go through variantArg so that the member can empty the control's own
// variable.
void CChartSetCEView::sinkEvents() {
    using A = control::EventArgs;
    control::ControlSite& s = *site_;
    s.onEvent(E::CenterPosition, [this](A& e) { OnMapCenterPosition(e.value(0).toString(), e.value(1).toString()); });
    // The text is stored with the event's second argument first, the reverse of the order in which
    // they arrive.
    s.onEvent(E::MousePosition, [this](A& e) { mouse_ = e.value(1).toString() + " " + e.value(0).toString(); });
    s.onEvent(E::ScaleChanged, [this](A& e) { OnMapScaleChanged(e.value(0).toInt32()); });
    s.onEvent(E::AfterCreateSpotObject, [this](A& e) { OnMapAfterCreateSpotObject(variantArg(e, 0)); });
    s.onEvent(E::AfterModifySpotObject, [this](A& e) { OnMapAfterModifySpotObject(variantArg(e, 0)); });
    s.onEvent(E::BeforeOpenSpot, [this](A& e) { OnMapBeforeOpenSpot(variantArg(e, 0)); });
    s.onEvent(E::DrawComplete, [this](A&) {
        if (onDrawComplete) onDrawComplete();
    });
    s.onEvent(E::ContextMenu, [this](A& e) { OnMapContextMenu(e.value(0).toInt32(), e.value(1).toInt32()); });
}

void CChartSetCEView::OnInitialUpdate() { OnUpdate(nullptr, kHintAll, nullptr); }

// Runs inside OnUpdate's try block, so a property the control refuses ends the set-up and the rest
// of that update.
void CChartSetCEView::setUp() {
    com::IDispatch* c = control_.get();
    com::putProperty(c, L::EditMode, int16_t{1});
    com::putProperty(c, L::BackColor, int32_t{0x1000000});
    com::putProperty(c, L::bAutoRedirectScale, true);
    com::putProperty(c, L::bContainerMenu, true);
    com::putProperty(c, L::OLEDragMode, int16_t{1});
    com::putProperty(c, L::OLEDropMode, int16_t{2});
    const CChartSetCEApp* app = CChartSetCEApp::instance();
    // At 100 the control's own zoom is left untouched; any other value is applied to both axes
    // alike.
    if (app && app->Zoom() != 100) {
        com::putProperty(c, L::nZoomX, static_cast<int16_t>(app->Zoom()));
        com::putProperty(c, L::nZoomY, static_cast<int16_t>(app->Zoom()));
    }
}

// Hints are tested as bits, so a combined hint such as OnHome's centre and level is handled in one
// pass. When a control call throws an OleException, the steps already taken stay, the later ones
// in the block are skipped, and the status callback still runs.
void CChartSetCEView::OnUpdate(docview::View*, long hint, QObject*) {
    CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    if (!doc || !c) return;
    // A failed control call leaves the view as it was.
    try {
        if (hint == kHintAll) setUp();
        if (hint & kHintDisplay) ApplyDisplaySettings(c, doc->State().display, doc->State().palette);
        if (hint & kHintCenter) {
            // The control tells of each half of the move as it takes it; the document already
            // holds where the view goes.
            const int32_t lon = doc->CenterLongitude(), lat = doc->CenterLatitude();
            // Longitude is set first, so going from (10, 20) to (30, 40) the control may report
            // (30, 20) on the way. Without the flag OnMapCenterPosition would store that position
            // in the document and pass it on to the other views.
            movingCenter_ = true;
            try {
                com::putProperty(c, L::szLongitude, com::call(c, L::FormatLongitude, lon));
                com::putProperty(c, L::szLatitude, com::call(c, L::FormatLatitude, lat));
            } catch (...) {
                // Cleared before the exception leaves; if it stayed set, OnMapCenterPosition would
                // ignore every later move by the user.
                movingCenter_ = false;
                throw;
            }
            movingCenter_ = false;
        }
        if (hint & kHintLevel) {
            // The scales are compared as control masks, and SetScale is called only when they
            // differ, so asking for the level already shown causes no scale change.
            const uint32_t want = ControlScaleMask(doc->ViewLevel());
            if (RealScaleToControlMask(com::getProperty(c, L::nRealScale).toInt32()) != want)
                com::call(c, L::SetScale, static_cast<int32_t>(want));
        }
        if (hint & kHintRange) drawRange();
        if (hint != kHintAll) com::call(c, L::Refresh);
    } catch (const com::OleException&) {
    }
    if (hint == kHintAll && site_) site_->setRect(rect());
    if (onStatusChanged) onStatusChanged();
}

// Rebuilds from nothing: all spots are deleted, then the rectangle is added again if the document
// can be saved. OnUpdate has already checked the document and the control, and it also catches
// what is thrown here.
void CChartSetCEView::drawRange() {
    CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    com::call(c, L::DeleteSpotAll);
    // Reset before the early return and before AddRectangle, so that both a document without a
    // drawable range and a failed call leave 0, meaning no rectangle.
    rangeSpot_ = 0;
    if (!doc->CanSave()) return;
    // Colour mode 1 draws grey; any other mode, including the 8 that OnToggleColor switches to,
    // draws pink.
    const int32_t colour = doc->ColorMode() == 1 ? kGrey : kPink;
    com::putProperty(c, L::LineWidth, int16_t{2});
    com::putProperty(c, L::FillStyle, int32_t{7});
    com::putProperty(c, L::ForeColor, colour);
    com::putProperty(c, L::LineColor, colour);
    const MapRange& r = doc->Range();
    // OnMapAfterCreateSpotObject discards new spots unless this flag is set. Without it the range
    // rectangle would be dropped as if the user had drawn it.
    adding_ = true;
    try {
        rangeSpot_ = com::call(c, L::AddRectangle, r.west, r.south, r.east, r.north).toInt32();
    } catch (...) {
        // Cleared on failure too, or spots the user draws afterwards would no longer be discarded.
        adding_ = false;
        throw;
    }
    adding_ = false;
}

// One code, looked up from the position, yields both names, which are joined without a space,
// unlike the status text. The control must exist, and errors from it pass to the caller. When both
// names are empty the result is empty, and setRangeTitle then keeps the old title.
std::string CChartSetCEView::PlaceName(int32_t longitude, int32_t latitude) const {
    com::IDispatch* c = control_.get();
    const int32_t code = com::call(c, L::GetPrefCode, longitude, latitude).toInt32();
    return com::call(c, L::GetPrefName, code).toString() + com::call(c, L::GetCityName, code).toString();
}

void CChartSetCEView::setRangeTitle(const std::string& place) {
    // Where the map names no place the document keeps the title it has.
    if (CChartSetCEDoc* doc = GetDocument(); doc && !place.empty()) doc->SetRangeTitle(place);
}

// Returns 0 when there is no control or the call fails. The update handlers test their level
// against this mask, so 0 disables all the level and scale commands.
uint32_t CChartSetCEView::ScaleMaskHere() const {
    if (!control_) return 0;
    try {
        return static_cast<uint32_t>(com::call(control_.get(), L::GetScaleMask).toInt32());
    } catch (const com::OleException&) {
        return 0;
    }
}

// The centre comes from the document, the scale from the control. Texts are filled one after
// another, so if a call fails the earlier ones are still returned and the later ones stay empty.
StatusTexts CChartSetCEView::GetStatusTexts() const {
    StatusTexts texts;
    const CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    if (!doc || !c) return texts;
    try {
        const int32_t lon = doc->CenterLongitude(), lat = doc->CenterLatitude();
        const int32_t code = com::call(c, L::GetPrefCode, lon, lat).toInt32();
        texts.place = com::call(c, L::GetPrefName, code).toString() + " " + com::call(c, L::GetCityName, code).toString();
        texts.scale = geostore::ScaleName(com::getProperty(c, L::nRealScale).toInt32(), geostore::ScaleNaming::CameraStatus);
        texts.coordinates = com::call(c, L::FormatLatitude, lat).toString() + " " + com::call(c, L::FormatLongitude, lon).toString();
    } catch (const com::OleException&) {
    }
    return texts;
}

// ---- events ---------------------------------------------------------------------------------------

void CChartSetCEView::OnMapCenterPosition(const std::string& longitude, const std::string& latitude) {
    CChartSetCEDoc* doc = GetDocument();
    if (!doc || !control_ || movingCenter_) return;
    // The event carries formatted text while the document holds integers; these calls undo the
    // Format calls that OnUpdate makes.
    const int32_t lon = com::call(control_.get(), L::ConvertLongitude, longitude).toInt32();
    const int32_t lat = com::call(control_.get(), L::ConvertLatitude, latitude).toInt32();
    // The other views are told only when SetCenter reports a change. This view names itself as the
    // sender because its control is already at the new centre.
    if (doc->SetCenter(lon, lat)) doc->UpdateAllViews(this, kHintCenter);
    if (onStatusChanged) onStatusChanged();
}

void CChartSetCEView::OnMapScaleChanged(int32_t mask) {
    CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    if (!doc || !c) return;
    const int32_t realScale = com::getProperty(c, L::nRealScale).toInt32();
    // The view's level follows the control, so that a link to the level shown moves nothing.
    doc->SetRealScale(realScale);
    if (onStatusChanged) onStatusChanged();
    // When the reported mask matches the real scale, the vector flags are left as they are.
    // Otherwise they are adjusted to the reported scale below.
    if (static_cast<uint32_t>(mask) == RealScaleToControlMask(realScale)) return;
    std::array<uint16_t, 16> vector = controlFlags(c, L::GetVectorFlags);
    // Only word 1 depends on the scale; the other fifteen go back exactly as they were read.
    vector[1] = VectorMaskWordForScale(static_cast<uint32_t>(mask));
    com::call(c, L::SetVectorFlags, blockOf(vector));
}

void CChartSetCEView::OnMapAfterCreateSpotObject(com::VARIANT* spots) {
    // Only the range rectangle lives on this map: what the user draws is dropped.
    if (spots && !adding_) com::VariantClear(spots);
}

// Called when the user has moved or resized the rectangle. Spots that cannot give their bounds are
// passed over, and the first one that can sets the range and ends the loop.
void CChartSetCEView::OnMapAfterModifySpotObject(com::VARIANT* spots) {
    CChartSetCEDoc* doc = GetDocument();
    if (!doc) return;
    for (const com::Ptr<com::IDispatch>& spot : spotsOf(spots)) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        if (!com::call(spot.get(), S::GetWholeRect, com::Variant::ref(&left), com::Variant::ref(&top),
                       com::Variant::ref(&right), com::Variant::ref(&bottom))
                 .toBool())
            continue;
        // The edges may come swapped, so each pair is sorted: left 50 and right 10 become west 10
        // and east 50. The members are in the order west, south, east, north.
        const MapRange range{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
        doc->SetMapRange(range);
        // Added in 64 bits because the sum of two valid coordinates may not fit in 32:
        // 1,500,000,000 + 1,600,000,000 is beyond the int32 limit, while half of it,
        // 1,550,000,000, fits again.
        setRangeTitle(PlaceName(static_cast<int32_t>((int64_t{range.west} + range.east) / 2),
                                     static_cast<int32_t>((int64_t{range.south} + range.north) / 2)));
        break;
    }
}

// Shows the range's own properties in place of opening the spot. The argument is emptied whether
// or not the dialog appeared.
void CChartSetCEView::OnMapBeforeOpenSpot(com::VARIANT* spots) {
    CChartSetCEDoc* doc = GetDocument();
    if (doc && doc->HasRange()) OnProperties();
    if (spots) com::VariantClear(spots);
}

void CChartSetCEView::OnMapContextMenu(int32_t x, int32_t y) {
    QMenu menu(this);
    FillContextMenu(menu);
    QWidget* map = site_ ? site_->widget() : nullptr;
    // The event's coordinates are relative to the control's widget; the view itself is the
    // fallback when there is none.
    const QPoint at = (map ? map : static_cast<QWidget*>(this))->mapToGlobal(QPoint(x, y));
    if (QAction* chosen = ui::runMenu(menu, at)) {
        // FillContextMenu stores each command id in the action's data. An action without one gives
        // 0 and is ignored; the others go through the normal command route.
        const unsigned id = chosen->data().toUInt();
        if (id) OnCmdMsg(id);
    }
}

// Each item's state is asked from the command's update handler while the menu is being filled, so
// it holds for that moment only and the menu has to be refilled for each showing.
void CChartSetCEView::FillContextMenu(QMenu& menu) {
    auto add = [&](unsigned id, const char* text) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setData(id);
        docview::CommandUi ui(id);
        OnUpdateCmdUi(ui);
        action->setEnabled(ui.enabled());
        // Only items whose update handler set a check state become checkable; the others stay
        // plain entries.
        if (ui.checked()) {
            action->setCheckable(true);
            action->setChecked(*ui.checked() == 1);
        }
    };
    add(ID_HOME, "ホーム(&H)");
    add(ID_JUMP_TO_RANGE, "選択範囲へジャンプ(&J)");
    menu.addSeparator();
    // The id encodes the level as an offset from ID_SCALE_FIRST, and registerCommands subtracts it
    // again: level 3 becomes ID_SCALE_FIRST + 3 and returns as 3. The ids must therefore stay
    // consecutive.
    for (int32_t level = 0; level < 12; ++level)
        add(ID_SCALE_FIRST + static_cast<unsigned>(level),
            geostore::ScaleName(GetMomScaleFromScaleLevel(level), geostore::ScaleNaming::CameraLevels).c_str());
}

// ---- commands -------------------------------------------------------------------------------------

void CChartSetCEView::registerCommands() {
    onCommand(ID_SELECT, [this] { OnSelect(); });
    // These commands choose which levels belong to the range, whereas the ID_SCALE ones below
    // change the level being viewed. The level is captured by value because the lambdas run long
    // after the loop.
    for (unsigned id = ID_LEVEL_FIRST; id <= ID_LEVEL_LAST; ++id) {
        const int level = static_cast<int>(id - ID_LEVEL_FIRST);
        onCommand(id, [this, level] { OnToggleLevel(level); });
        onUpdate(id, [this, level](docview::CommandUi& ui) {
            // Enabled only where the map offers this level, checked when its bit is in the
            // document's mask: level 3 tests bit 1 << 3, which is 8.
            ui.Enable((ScaleMaskHere() & ControlScaleMask(level)) != 0);
            ui.SetCheck(GetDocument() && (GetDocument()->LevelMask() & (1u << level)) ? 1 : 0);
        });
    }
    onCommand(ID_COLOR_MODE, [this] { OnToggleColor(); });
    onUpdate(ID_COLOR_MODE, [this](docview::CommandUi& ui) {
        const CChartSetCEApp* app = CChartSetCEApp::instance();
        // A stored colour of -1 means the mode cannot be switched; OnToggleColor makes the same
        // test.
        ui.Enable(app && app->Settings().color != -1);
        ui.SetCheck(GetDocument() && GetDocument()->ColorMode() == 8 ? 1 : 0);
    });
    for (unsigned id = ID_SCALE_FIRST; id <= ID_SCALE_LAST; ++id) {
        const int level = static_cast<int>(id - ID_SCALE_FIRST);
        onCommand(id, [this, level] {
            if (CChartSetCEDoc* doc = GetDocument()) {
                doc->SetViewLevel(level);
                // With no sender named, this view is updated as well, and its OnUpdate is what
                // actually moves the control to the new level.
                doc->UpdateAllViews(nullptr, kHintLevel);
            }
        });
        onUpdate(id, [this, level](docview::CommandUi& ui) {
            ui.Enable((ScaleMaskHere() & ControlScaleMask(level)) != 0);
            // No level equals -1, so a missing control or a failed read leaves every scale
            // unchecked.
            int32_t shown = -1;
            try {
                if (control_) shown = RealScaleToLevel(com::getProperty(control_.get(), L::nRealScale).toInt32());
            } catch (const com::OleException&) {
            }
            ui.SetCheck(shown == level ? 1 : 0);
        });
    }
    onCommand(ID_HOME, [this] { OnHome(); });
    // Takes the centre from the control, not from the document, and gives it both to the
    // application and to the control library, whose copy OnCreate had set at the start. The home
    // scale is not changed.
    onCommand(ID_SET_HOME, [this] {
        if (!control_) return;
        com::IDispatch* c = control_.get();
        const int32_t lon = com::call(c, L::ConvertLongitude, com::getProperty(c, L::szLongitude)).toInt32();
        const int32_t lat = com::call(c, L::ConvertLatitude, com::getProperty(c, L::szLatitude)).toInt32();
        if (CChartSetCEApp* app = CChartSetCEApp::instance()) app->SetHomePosition(lon, lat);
        torvek::MapControlSetHomeLongitude(lon);
        torvek::MapControlSetHomeLatitude(lat);
    });
    onCommand(ID_JUMP_TO_RANGE, [this] {
        CChartSetCEDoc* doc = GetDocument();
        if (!doc) return;
        const MapRange& r = doc->Range();
        if (doc->SetCenter(static_cast<int32_t>((int64_t{r.west} + r.east) / 2),
                           static_cast<int32_t>((int64_t{r.south} + r.north) / 2)))
            doc->UpdateAllViews(nullptr, kHintCenter);
    });
    // The same test decides whether drawRange draws the rectangle, so these commands are enabled
    // only for a range that can be shown.
    auto needsRange = [this](docview::CommandUi& ui) { ui.Enable(GetDocument() && GetDocument()->CanSave()); };
    onUpdate(ID_JUMP_TO_RANGE, needsRange);
    onCommand(ID_PROPERTIES, [this] { OnProperties(); });
    onUpdate(ID_PROPERTIES, needsRange);
    onCommand(ID_DISPLAY_SETTINGS, [this] {
        CChartSetCEDoc* doc = GetDocument();
        com::IDispatch* c = control_.get();
        // The control runs its own property sheet. When that returns false, nothing is read back
        // and document and defaults stay as they were.
        if (!doc || !c || !com::call(c, L::DoPropertySheet).toBool()) return;
        // The range rectangle is itself a spot, so spots are switched back on whatever the sheet
        // chose, and the flag read below records that.
        com::putProperty(c, L::bDispSpot, true);
        PackageSettings d = doc->State().display;
        auto flag = [&](com::DISPID id, uint32_t bit) {
            if (com::getProperty(c, id).toBool())
                d.flags |= bit;
            else
                d.flags &= ~bit;
        };
        flag(L::bInvertColor, PackageSettings::kInvertColor);
        flag(L::bHasCharEdge, PackageSettings::kHasCharEdge);
        flag(L::bDispChar, PackageSettings::kDispChar);
        flag(L::bDispMark, PackageSettings::kDispMark);
        flag(L::bDispSpot, PackageSettings::kDispSpot);
        d.dispKunsen = static_cast<int16_t>(com::getProperty(c, L::bDispKunsen).toBool());
        d.printQuality = static_cast<uint16_t>(com::getProperty(c, L::PrintQuality).toInt32());
        d.ditherPattern = static_cast<int16_t>(com::getProperty(c, L::DitherPattern).toInt32());
        d.charFlags = controlFlags(c, L::GetCharFlags);
        d.markFlags = controlFlags(c, L::GetMarkFlags);
        d.vectorFlags = controlFlags(c, L::GetVectorFlags);
        const com::Variant font = com::getProperty(c, L::Font);
        if (font.vt == com::VT_DISPATCH && font.pdispVal) {
            const com::FontDescription f = com::fontDescriptionOf(font.pdispVal);
            const std::u16string face = QString::fromStdString(f.name).toStdU16String();
            // Cleared first so that a shorter name leaves no tail of the old one, and copied up to
            // one unit less than the array holds, which keeps a terminating zero even when a long
            // name is cut.
            d.faceName.fill(0);
            std::copy_n(face.begin(), std::min(face.size(), d.faceName.size() - 1), d.faceName.begin());
            // The size is kept as the raw integer of a COM currency value, which counts
            // ten-thousandths: 9 points is 90000.
            d.fontSize = static_cast<uint64_t>(f.size.int64);
            d.fontWeight = static_cast<uint16_t>(f.weight);
            d.fontCharSet = static_cast<uint16_t>(f.charset);
            auto set = [&](bool on, uint32_t bit) { d.flags = on ? d.flags | bit : d.flags & ~bit; };
            set(f.italic, PackageSettings::kFontItalic);
            set(f.underline, PackageSettings::kFontUnderline);
            set(f.strikethrough, PackageSettings::kFontStrikeOut);
        }
        // Starts from the document's palette, so entries the control does not return keep their
        // colours.
        std::array<uint32_t, 256> palette = doc->State().palette;
        if (control::LOGPALETTE* set = torvek::GetControlColorSet(c)) {
            for (uint32_t i = 0; i < set->palNumEntries && i < 256; ++i) {
                const control::PALETTEENTRY& e = set->palPalEntry[i];
                // Red goes into the lowest byte: red 0x10, green 0x20 and blue 0x30 give
                // 0x02302010.
                palette[i] = 0x02000000u | uint32_t{e.peBlue} << 16 | uint32_t{e.peGreen} << 8 | e.peRed;
            }
            // The colour set is allocated for the caller, who has to free it once the entries are
            // copied.
            com::CoTaskMemFree(set);
        }
        // Compared before the document is overwritten; afterwards the two would always be equal.
        const bool changed = !(d == doc->State().display) || palette != doc->State().palette;
        doc->State().display = d;
        doc->State().palette = palette;
        // The application takes these values as defaults even if nothing changed or the document
        // has no range to save.
        if (CChartSetCEApp* app = CChartSetCEApp::instance()) app->TakeDefaults(d, palette);
        if (changed && doc->CanSave()) {
            doc->SetModifiedFlag(true);
            doc->UpdateAllViews(nullptr, kHintDisplay);
        }
    });
}

// Turns the visible part of the map into the document's range. SelectRange may also alter the
// level mask, so both results are stored. If it finds nothing, a warning is shown and the document
// is not touched.
void CChartSetCEView::OnSelect() {
    CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    if (!doc || !c) return;
    int32_t west = 0, north = 0, east = 0, south = 0;
    // The control answers in the order west, north, east, south, while SelectRange below takes
    // west, south, east, north.
    com::call(c, L::GetMapRect, com::Variant::ref(&west), com::Variant::ref(&north), com::Variant::ref(&east),
              com::Variant::ref(&south));
    const SelectResult result = SelectRange({west, south, east, north}, doc->LevelMask(), ScaleMaskHere());
    if (!result.found) {
        ui::messageBox(kNoMapAtScale, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    doc->SetLevelMask(result.levelMask);
    doc->SetMapRange(result.range);
    const MapRange& r = result.range;
    setRangeTitle(PlaceName(static_cast<int32_t>((int64_t{r.west} + r.east) / 2),
                                 static_cast<int32_t>((int64_t{r.south} + r.north) / 2)));
}

// Marks the document modified without the CanSave test of OnToggleColor, so that removing the last
// level counts as a change too.
void CChartSetCEView::OnToggleLevel(int level) {
    CChartSetCEDoc* doc = GetDocument();
    if (!doc) return;
    doc->SetLevelMask(ToggleLevel(doc->LevelMask(), level));
    doc->SetModifiedFlag(true);
    // The rectangle is drawn only while some level is selected.
    doc->UpdateAllViews(nullptr, kHintRange);
}

void CChartSetCEView::OnToggleColor() {
    CChartSetCEDoc* doc = GetDocument();
    CChartSetCEApp* app = CChartSetCEApp::instance();
    if (!doc || !app || app->Settings().color == -1) return;
    // Mode 8 goes to 1 and anything else to 8. The choice is also kept in the application's
    // settings.
    doc->SetColorMode(doc->ColorMode() == 8 ? 1 : 8);
    app->Settings().color = doc->ColorMode();
    if (doc->CanSave()) doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, kHintRange);
}

void CChartSetCEView::OnProperties() {
    CChartSetCEDoc* doc = GetDocument();
    com::IDispatch* c = control_.get();
    if (!doc || !c) return;
    // The document composes the text but leaves the formatting of coordinates to the control,
    // through these two callbacks.
    const std::string info = doc->InformationText(
        [c](int32_t lon) { return com::call(c, L::FormatLongitude, lon).toString(); },
        [c](int32_t lat) { return com::call(c, L::FormatLatitude, lat).toString(); });
    CMapPropertiesDialog dialog(this);
    dialog.SetContent(doc->GetTitle(), info);
    ui::runDialog(dialog);
}

// Unlike the jump to the range, this updates the views even when the document's centre did not
// change. The stored home scale is a real scale, so it is converted to a level first.
void CChartSetCEView::OnHome() {
    CChartSetCEDoc* doc = GetDocument();
    CChartSetCEApp* app = CChartSetCEApp::instance();
    if (!doc || !app) return;
    int32_t lon = 0, lat = 0, scale = 0;
    app->GetHomePosition(lon, lat, scale);
    doc->SetCenter(lon, lat);
    doc->SetViewLevel(RealScaleToLevel(scale));
    doc->UpdateAllViews(nullptr, kHintCenter | kHintLevel);
}

}  // namespace chartsetupce
