/*
 * Turns the outcome of a route calculation into pages: a result page with list and map, and two
 * plain failure pages. In the result page, creation connects the buttons and the list's event,
 * entry takes the route from the transition data into resultRoute_ and list_, and the later
 * commands and events work from these two members. showRoute is the one way to the map overlay,
 * used by entry to draw and by the way back to clear. The site's system and data objects are
 * fetched anew in each method and tested for null before use.
 */
#include "navpilot/pages/route/route_result_pages.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "tripobj/tripobj_interfaces.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QLoggingCategory>
#include <QObject>

#include <exception>

// Settled here: a failing call on the route list control fails the entry with the page's error
// text, and does nothing in a command or an event; a result page entered without a route lists
// nothing and clears the map's route, and "完了" then hands guidance no route; when "完了" cannot
// put the route in force the user is told and the route mode stays.

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRouteResult, "torvek.navpilot.routepages.result", QtInfoMsg)

namespace P = routepanel::route_panel;

// Top to bottom in design units: title 0 to 28, prompt 34 to 98, list 100 to 244, buttons 256 to
// 286 of 300. The foot is spelled out here instead of coming from AddRouteFoot, with "完了" as the
// default button.
PageTemplate route32Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "ルート計算結果", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kRoutePromptId,
                                  "ルート計算が終わりました。\n地図上にルートを表示します。\n"
                                  "地点をクリックするとその場所に移動します。",
                                  8, 34, kPageBodyWidth, 64),
                       PageItem{kRouteListId, PageItemKind::Control, routepanel::kRoutePanelProgId, 0, 100, kPageDesignWidth,
                                144, 0},
                       RouteButton(kRouteBackId, kRouteBackText, kPageBackX, 256, 68, 30),
                       RouteButton(kRouteNextId, "完了", kPageForwardX, 256, 68, 30, kItemDefaultButton),
                   }};
    return t;
}

// "%TITLE" and "%TEXT" are placeholders that CRoute33::OnEnterPage replaces. The text label ends
// at 34 + 120 = 154, just above the point list at 160.
PageTemplate route33Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "%TITLE", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kRoutePromptId, "%TEXT", 8, 34, kPageBodyWidth, 120),
                       RoutePointListItem(160, 80),
                   }};
    AddRouteFoot(t);
    return t;
}

// The message has id -1, so no method of the page addresses it and its text stays fixed. It ends
// at 34 + 60 = 94, above the point list at 100.
PageTemplate route11112Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "%sの計算に失敗", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(-1, "ルート計算に失敗しました。条件を設定しなおしてルート計算してください。", 8, 34,
                                  kPageBodyWidth, 60),
                   }};
    AddRouteFoot(t);
    t.items.push_back(RoutePointListItem(100, 140));
    return t;
}

// Null when the site has no data objects; the entry then sets no picture and the erase handler
// paints nothing.
CSkinTable* resultSkinOf(const CPageSite* site) { return DataOf(site) ? DataOf(site)->skinTable : nullptr; }

}  // namespace

// ---- ROUTE32

CRoute32::CRoute32(CPageSite* site, RouteEditState* state, QObject* owner)
    : CPageView(kRouteResultPageId, route32Template(), owner), site_(site), state_(state) {}

// Neither site nor state: this is why OnDone tests state_ before it reads the points.
CRoute32::CRoute32() : CRoute32(nullptr, nullptr, nullptr) {}

// DestroyPage is called here and not left to the base destructor, which runs when skin_,
// commands_, title_ and list_ are already gone. The list reference and the title painter's hold go
// after the window.
CRoute32::~CRoute32() {
    DestroyPage();
    list_ = nullptr;
    title_.Detach();
}

// The base has to build the items first, because the skin, the button commands and the list event
// all attach to them. Connecting here and not on entry keeps a second entry from connecting the
// handlers twice.
bool CRoute32::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    skin_ =
        std::make_unique<CPageSkin>(resultSkinOf(site_), [this](QPainter& painter) { return OnEraseBackground(painter); });
    skin_->Attach(*this);
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteNextId) OnDone();
        if (id == kRouteBackId) OnBack();
    });
    // A missing list control does not fail the creation; OnEnterPage finds it missing and reports
    // the error text.
    if (control::ControlSite* list = GetControlSite(kRouteListId))
        list->onEvent(routepanel::route_panel_events::SelChanged, [this](control::EventArgs&) { OnRouteSelChanged(); });
    return true;
}

bool CRoute32::OnEnterPage(CPageTransitionData* incoming) {
    if (!CPageView::OnEnterPage(incoming)) return false;
    title_.Attach(GetItem(kRouteTitleId));
    // Stored before the list is checked, so even an entry that fails below replaces the route of
    // the entry before.
    resultRoute_ = IncomingObject<corebag::IObjectCollection>(incoming, keys::kRouteContainer);
    const control::ControlSite* list = GetControlSite(kRouteListId);
    list_ = list ? list->dispatch() : nullptr;
    if (!list_) {
        SetErrorText(kNoRouteListText);
        return false;
    }
    try {
        // Without a route the list stays empty (the control refuses none).
        if (resultRoute_)
            com::call(list_.get(), P::SetCurrentContainer, com::Variant(static_cast<com::IUnknown*>(resultRoute_.get())));
    } catch (const std::exception& e) {
        qCWarning(lcRouteResult) << "route list:" << e.what();
        SetErrorText(kNoRouteListText);
        // With list_ null, a later selection event returns at once in OnRouteSelChanged.
        list_ = nullptr;
        return false;
    }
    LayOutRoutePage(*this, kRouteListId, {kRoutePromptId, kRouteListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    // Comes after the list has accepted the route, so a refused route is never drawn. A null route
    // passes here too and clears the map.
    showRoute(resultRoute_.get());
    if (CSkinTable* skin = resultSkinOf(site_)) SetBackgroundPicture(skin->GetBackgroundBitmap(0));
    return true;
}

// Drops only the control reference, so selection events after this do nothing. The map overlay is
// not touched: going back clears it in OnBack, going forward leaves the route drawn.
void CRoute32::OnLeavePage(CPageTransitionData* outgoing) {
    CPageView::OnLeavePage(outgoing);
    list_ = nullptr;
}

// Wraps the route in a guided route because that is what the overlay takes; null runs the same
// path. A route that fails in SetRoute is logged, and the overlay is still handed the local
// object. The map is refreshed in each case, even without an overlay.
void CRoute32::showRoute(corebag::IObjectCollection* route) {
    PageSystemObjects* system = SystemOf(site_);
    if (system && system->routeOverlay) {
        // The overlay keeps its own reference to the route; this guided route lives for the call.
        CGuideRoute shown;
        try {
            shown.SetRoute(route);
        } catch (const std::exception& e) {
            qCWarning(lcRouteResult) << "route on the map:" << e.what();
        }
        system->routeOverlay->SetRoute(&shown);
    }
    RefreshMap(site_);
}

// The overlay is cleared before the page is left, since OnLeavePage does not do it.
void CRoute32::OnBack() {
    showRoute(nullptr);
    GoBack();
}

// Works in a fixed order: edited points to the holder, calculated route to the guided route,
// guidance restart, then the message to the frame. A throw from either of the first two shows the
// error text and returns, so guidance is not restarted and the mode does not change.
void CRoute32::OnDone() {
    PageSystemObjects* system = SystemOf(site_);
    PageDataObjects* data = DataOf(site_);
    try {
        // Without an edit state or without points the holder is handed null; the step is not
        // skipped.
        if (data && data->routeHolder)
            data->routeHolder->Attach(state_ && state_->points ? static_cast<com::IUnknown*>(state_->points.get())
                                                               : nullptr);
        if (data && data->guideRoute) data->guideRoute->SetRoute(resultRoute_.get());
    } catch (const std::exception& e) {
        qCWarning(lcRouteResult) << "route in force:" << e.what();
        ui::messageBox(kRouteNotSetText, ui::Buttons::Ok);
        return;
    }
    // Must follow the assignment above: guidance is given the shared guideRoute object, which by
    // now holds the new route.
    if (system && system->routeGuide && data && data->guideRoute) system->routeGuide->SetRoute(data->guideRoute);
    // Reached also when the holder, the guided route or guidance is absent, as each of those steps
    // is skipped on its own.
    PostUserMessage(keys::kEnterNavigationMessage);
}

// Asks the list for its selected item and moves the map only if that item offers a node
// collection; otherwise the centre stays. Does nothing before a successful entry, after leaving,
// or without a map pane.
void CRoute32::OnRouteSelChanged() {
    CMapPaneControl* pane = SystemOf(site_) ? SystemOf(site_)->mapPane : nullptr;
    if (!list_ || !pane) return;
    try {
        const com::Ptr<com::IUnknown> item = com::call(list_.get(), P::GetSelectedItem).toUnknown();
        const com::Ptr<tripobj::INodeCollection> nodes = item.query<tripobj::INodeCollection>();
        if (!nodes) return;
        tripobj::ROUTENODE first{};
        // The index counts from 1, so this is the section's first node. A failing call ends in the
        // catch below, before the map is moved.
        com::check(nodes->get_Item(1, &first));
        // Longitude comes first and latitude second; swapping them would still compile and move
        // the map to a wrong place.
        pane->MoveTo(CNaviPoint{first.Longitude, first.Latitude});
    } catch (const std::exception& e) {
        // An event of the list: the map stays where it is.
        qCWarning(lcRouteResult) << "route section selection:" << e.what();
    }
}

// Called through the function handed to the skin in CreatePage. False without a skin table or when
// the background is not drawn.
bool CRoute32::OnEraseBackground(QPainter& painter) {
    CSkinTable* skin = resultSkinOf(site_);
    return skin && DrawPageBackground(*this, painter, *skin, kRouteBackground);
}

// ---- ROUTE33

CRoute33::CRoute33(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, kRouteNoResultPageId, route33Template(), owner) {}

CRoute33::CRoute33() : CRoute33(nullptr, nullptr, nullptr) {}

// Takes the window down while commands_ still exists, as in CRoute32.
CRoute33::~CRoute33() { DestroyPage(); }

// Of the foot's buttons only the back one is answered here.
bool CRoute33::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteBackId) GoBack();
    });
    return true;
}

// The texts travel in the transition data under kErrorTitle and kErrorText. Without incoming data
// both strings are empty, so the placeholders are still replaced and never shown to the user.
bool CRoute33::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    const std::string title = incoming ? incoming->GetString(keys::kErrorTitle) : std::string();
    const std::string text = incoming ? incoming->GetString(keys::kErrorText) : std::string();
    LayOutRoutePage(*this, kRouteAnchorId,
                    {kRoutePromptId, kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    ReplaceItemText(kRouteTitleId, "%TITLE", title);
    ReplaceItemText(kRoutePromptId, "%TEXT", text);
    return true;
}

// ---- ROUTE11112

CRoute11112::CRoute11112(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, "ROUTE11112", route11112Template(), owner) {}

CRoute11112::CRoute11112() : CRoute11112(nullptr, nullptr, nullptr) {}

CRoute11112::~CRoute11112() { DestroyPage(); }

// Same wiring as CRoute33: the back button returns to the page before, and no other id is
// answered.
bool CRoute11112::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteBackId) GoBack();
    });
    return true;
}

bool CRoute11112::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    // kRoutePromptId is not in this list, unlike in CRoute33, because the message label of this
    // template has id -1.
    LayOutRoutePage(*this, kRouteAnchorId, {kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    // The title holds no "%CURR" and stays as it stands.
    ShowPhaseLabel(kRouteTitleId);
    return true;
}

}  // namespace navpilot
