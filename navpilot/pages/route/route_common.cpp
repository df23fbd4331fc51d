/*
 * Gives the route wizard's pages their common ground: the skinned background, the hosted list of
 * route points, the points on the map and the stepwise adding of points. The pages share one
 * RouteEditState, whose phase decides what a new point is and which page follows. AddRoutePoint
 * appends the point and moves on; OnLeavePage then writes an undo record, and an OnEnterPage that
 * receives such a record takes the point out again and restores the phase.
 */
#include "navpilot/pages/route/route_common.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/navi_point.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QLoggingCategory>

#include <exception>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRoutePages, "torvek.navpilot.routepages", QtInfoMsg)

namespace P2 = routepanel::route_panel2;

}  // namespace

// False means the key is empty, null or not convertible to a 32-bit integer; *out is then left
// untouched, so callers must test the result.
bool ReadBagCoordinate(corebag::ICoreBag& bag, const char* key, int32_t* out) {
    const com::Variant value = readKey(bag, key);
    if (value.isEmpty() || value.isNull()) return false;
    com::Variant converted(value);
    if (com::FAILED(converted.tryChangeType(com::VT_I4))) return false;
    *out = converted.lVal;
    return true;
}

// Constructing a page puts the shared phase back to the start and clears the changed flag, while
// the points stay. Pages therefore have to be made before the editing begins, not in the middle of
// it.
CRouteCommon::CRouteCommon(CPageSite* site, RouteEditState* state, std::string pageId, PageTemplate pageTemplate,
                           QObject* owner)
    : CPageView(std::move(pageId), std::move(pageTemplate), owner), site_(site), state_(state) {
    if (state_) {
        state_->phase = kPhaseStart;
        state_->changed = false;
    }
}

// A page made this way has no state, so its OnEnterPage refuses the entry.
CRouteCommon::CRouteCommon() : CRouteCommon(nullptr, nullptr, "CRouteCommon", PageTemplate{}, nullptr) {}

// CRoute3 and CRoute31 call DestroyPage in their own destructors too, so it must bear being called
// again here.
CRouteCommon::~CRouteCommon() {
    // The hosted list goes with the window, before the reference the page holds on it.
    DestroyPage();
    pointList_ = nullptr;
}

bool CRouteCommon::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    // The base creates the window and its items first; the skin and the list's event handler
    // attach to them.
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    CSkinTable* skin = site_ && site_->dataObjects ? site_->dataObjects->skinTable : nullptr;
    skin_ = std::make_unique<CPageSkin>(skin, [this](QPainter& painter) { return OnEraseBackground(painter); });
    skin_->Attach(*this);
    if (control::ControlSite* list = GetControlSite(kRoutePointListId))
        list->onEvent(routepanel::route_panel2_events::FireSelChanged,
                      [this](control::EventArgs&) { OnRoutePointSelChanged(); });
    return true;
}

bool CRouteCommon::OnEnterPage(CPageTransitionData* incoming) {
    selectionCentre_.reset();
    try {
        if (!state_) throw com::OleException(com::E_POINTER);
        title_.Attach(GetItem(kRouteTitleId));
        const control::ControlSite* list = GetControlSite(kRoutePointListId);
        pointList_ = list ? list->object() : nullptr;
        if (!pointList_) {
            SetErrorText(kNoPointListText);
            return false;
        }
        // Done before the list receives the points, so that it shows them without the one taken
        // back. Only the record's type is tested, not its value; a record without an object
        // removes nothing.
        if (incoming && incoming->GetValue(keys::kMoveBack).type() == com::VT_I4)
            RemoveRoutePoint(incoming->GetObject(keys::kRouteEditObject));
        // The type is checked because GetLong gives 0 for a missing key, which would otherwise
        // overwrite the phase.
        if (incoming && incoming->GetValue(keys::kChangePhase).type() == com::VT_I4)
            state_->phase = incoming->GetLong(keys::kChangePhase);

        com::Ptr<com::IDispatch> control = pointList_.query<com::IDispatch>();
        if (!control) throw com::OleException(com::E_NOINTERFACE);
        com::call(control.get(), P2::SetCurrentContainer,
                  com::Variant(static_cast<com::IUnknown*>(state_->points.get())), int32_t{0});
        // Set on each entry that gets this far, so a derived page that wants another setting has
        // to apply it after calling this method.
        com::putProperty(control.get(), P2::DragDrop, false);
        showPointsOnMap();
        return true;
    } catch (...) {
        // The page manager reports a refused entry (with the page's error text, else its own).
        return false;
    }
}

// The phase recorded is the one in which the point was added, since AddRoutePoint leaves
// state_->phase alone and hands the next phase over in its own data.
void CRouteCommon::OnLeavePage(CPageTransitionData* outgoing) {
    if (!state_ || !state_->changed || !outgoing) return;
    outgoing->SetLong(keys::kMoveBack, 1);
    outgoing->SetObject(keys::kRouteEditObject, state_->lastAdded.get());
    // Cleared so that one added point gives one undo record; leaving again without a new point
    // writes none.
    state_->changed = false;
    outgoing->SetLong(keys::kChangePhase, state_->phase);
}

// Throws when there is no collection or the append fails. The caller keeps lastAdded and changed
// up to date.
com::Ptr<com::IUnknown> CRouteCommon::AppendRoutePoint(com::IUnknown* point) {
    if (!state_ || !state_->points) throw com::OleException(com::E_POINTER);
    com::check(state_->points->AddTail(point));
    return com::Ptr<com::IUnknown>(point);
}

void CRouteCommon::RemoveRoutePoint(com::IUnknown* point) {
    if (!point || !state_ || !state_->points) return;
    int32_t count = 0;
    com::check(state_->points->get_Count(&count));
    // The collection counts from 1. The loop ends at the first match, because Remove shifts the
    // later points down and the count read above no longer holds.
    for (int32_t index = 1; index <= count; ++index) {
        com::Ptr<com::IUnknown> item;
        com::check(state_->points->get_Item(index, item.put()));
        if (com::sameObject(item.get(), point)) {
            com::check(state_->points->Remove(index));
            return;
        }
    }
}

// The shared collection itself, not a copy: whatever a caller writes into it is seen by the other
// pages. CRoute31 makes its own copy for its job.
com::Ptr<corebag::IObjectCollection> CRouteCommon::GetRoutePoints() const {
    if (!state_) return nullptr;
    return com::Ptr<corebag::IObjectCollection>(state_->points);
}

void CRouteCommon::AddRoutePoint(CPageTransitionData& outgoing, com::IUnknown* point) {
    if (!state_) return;
    switch (state_->phase) {
    case kPhaseStart:
        AppendRoutePoint(point);
        state_->lastAdded = point;
        // Set before GoToPage, because OnLeavePage reads lastAdded and changed to build the undo
        // record.
        state_->changed = true;
        outgoing.SetLong(keys::kChangePhase, kPhaseDestination);
        GoToPage(kAfterStartPageId, outgoing);
        break;
    case kPhaseDestination:
        AppendRoutePoint(point);
        state_->lastAdded = point;
        state_->changed = true;
        GoToPage(kAfterDestinationPageId, outgoing);
        break;
    case kPhaseFurtherPoint:
        // The route editor is the marked page: no undo record is left on the way back to it.
        AppendRoutePoint(point);
        state_->lastAdded = point;
        ReturnToMark();
        break;
    default: break;
    }
    showPointsOnMap();
}

// Forgets the previous centre first, so that without a map pane no stale one is left for
// TakeSpotAtMapCentre.
void CRouteCommon::MoveMapToSelection(const CNaviPoint& position) {
    selectionCentre_.reset();
    CMapPaneControl* pane = site_ && site_->systemObjects ? site_->systemObjects->mapPane : nullptr;
    if (!pane) return;
    pane->MoveTo(position);
    CNaviPoint centre;
    // The centre is read back instead of taking the position asked for, as the two may differ. If
    // 1000 was asked for and the map reports 998, then 998 is remembered, and finding 998 later
    // does not count as a move.
    pane->GetCenter(centre);
    selectionCentre_ = centre;
}

// Adds the chosen spot to the route, first shifting it to the map's centre if the map was moved
// since. A spot without readable coordinates, or a missing map pane, adds nothing.
void CRouteCommon::TakeSpotAtMapCentre(com::IUnknown* spot) {
    CMapPaneControl* pane = site_ && site_->systemObjects ? site_->systemObjects->mapPane : nullptr;
    const com::Ptr<corebag::ICoreBag> bag = bagOf(spot);
    if (!pane || !bag) return;
    CNaviPoint centre;
    pane->GetCenter(centre);
    CNaviPoint position;
    if (!ReadBagCoordinate(*bag, "Longitude", &position.x) || !ReadBagCoordinate(*bag, "Latitude", &position.y)) return;
    // Compared with where the selection left the map: the control keeps a centre of its own for a
    // position it rounds or cannot show, and that is no move of the user's.
    const CNaviPoint shown = selectionCentre_.value_or(position);
    if (centre.x != shown.x || centre.y != shown.y) {
        // The user moved the map after choosing: the point is where the map now is.
        std::string name = readKey(*bag, "Name").toString();
        // The plus sign marks a shifted point: "Station" becomes "Station+".
        name += '+';
        const com::Ptr<com::IUnknown> object(spot);
        // The lock is lifted before the writes below, through the interface and the automation
        // property, whichever of them the object offers.
        if (const auto lock = object.query<corebag::ILockObject>()) com::check(lock->put_Lock(com::VARIANT_FALSE));
        if (const auto automation = object.query<com::IDispatch>())
            com::putProperty(automation.get(), chartview::spot::Lock, false);
        // The spot object itself is changed, so others that hold it see the new name and position
        // as well. A failed write throws before the point is added to the route.
        com::Variant values[] = {com::Variant(name), com::Variant(centre.x), com::Variant(centre.y)};
        com::check(bag->Write("Name", &values[0]));
        com::check(bag->Write("Longitude", &values[1]));
        com::check(bag->Write("Latitude", &values[2]));
    }
    CPageTransitionData outgoing;
    AddRoutePoint(outgoing, spot);
}

// Without a state, the label of the start phase is shown.
void CRouteCommon::ShowPhaseLabel(int32_t id) {
    ReplaceItemText(id, "%CURR", RouteEditState::PhaseLabel(state_ ? state_->phase : kPhaseStart));
}

// Centres the map on the selected route point. A row whose object has no bag or no readable
// coordinates leaves the map alone, and selectionCentre_ keeps its value.
void CRouteCommon::OnRoutePointSelChanged() {
    try {
        com::Ptr<com::IDispatch> control = pointList_.query<com::IDispatch>();
        CMapPaneControl* pane = site_ && site_->systemObjects ? site_->systemObjects->mapPane : nullptr;
        if (!control || !pane) return;
        // The selection is the list's row id, which its GetItem takes back.
        const int32_t row = com::call(control.get(), P2::GetSelectedIndex).toInt32();
        const com::Ptr<com::IUnknown> item = com::call(control.get(), P2::GetItem, row).toUnknown();
        const com::Ptr<corebag::ICoreBag> bag = item.query<corebag::ICoreBag>();
        if (!bag) return;
        CNaviPoint point;
        if (!ReadBagCoordinate(*bag, routekey::Longitude, &point.x) ||
            !ReadBagCoordinate(*bag, routekey::Latitude, &point.y))
            return;
        pane->MoveTo(point);
    } catch (const std::exception& e) {
        // An event of the list: the failure is noted and the map stays where it is.
        qCWarning(lcRoutePages) << "route point selection:" << e.what();
    }
}

// Returns false when there is no skin table, so nothing has been painted here.
bool CRouteCommon::OnEraseBackground(QPainter& painter) {
    CSkinTable* skin = site_ && site_->dataObjects ? site_->dataObjects->skinTable : nullptr;
    return skin && DrawPageBackground(*this, painter, *skin, kRouteBackground);
}

// The overlay gets its collection before the pane is refreshed, so the redraw already shows the
// current points. Without points it gets null.
void CRouteCommon::showPointsOnMap() {
    if (!site_ || !site_->systemObjects) return;
    if (CSpotOverlay* overlay = site_->systemObjects->routePointOverlay)
        overlay->SetCollection(state_ && state_->points ? static_cast<com::IUnknown*>(state_->points.get()) : nullptr);
    if (CMapPaneControl* pane = site_->systemObjects->mapPane) pane->Refresh();
}

}  // namespace navpilot
