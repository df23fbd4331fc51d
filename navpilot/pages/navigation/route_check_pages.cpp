/*
 * Puts four pages for the route under guidance on the site: a menu, a walk along the route, a look
 * over the map and the erasing of the route. No route travels between them in the transition data:
 * the walk and the erasing each fetch it from the site's data objects, so a route erased by one is
 * gone for the other. In the walk, a button or a chosen row first changes the cursor, and
 * ShowCheckPosition then carries the cursor to the map, the mark and the column. Entry attaches
 * the column's control before the first placing; closing, or an entry that throws, detaches it.
 */
#include "navpilot/pages/navigation/route_check_pages.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_node_iterator.h"
#include "navpilot/pages/navigation/navigation_icons.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_layout.h"
#include "platform/com/exceptions.h"
#include "tripobj/tripobj_interfaces.h"

#include <QLoggingCategory>
#include <QWidget>

#include <exception>

namespace navpilot {

namespace {

// Messages below info level are off unless logging rules turn them on; the warnings written here
// pass.
Q_LOGGING_CATEGORY(lcRouteCheck, "torvek.navpilot.routecheck", QtInfoMsg)

// The heading's full turn as the page has always divided it.
constexpr double kFullTurn = 6.28318530716;

// The check buttons show their icon left of the text.
constexpr int kIconAndText = 3;
constexpr int kIconLeft = 0;

}  // namespace

PageTemplate RouteMenuTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationWideButton(kCheckRouteButtonId, "ルート確認", 40),
                            NavigationWideButton(kEraseRouteButtonId, "ルート消去", 84),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("ルート確認"),
                            NavigationAnchor(),
                        }};
}

// The step buttons fill the column's width: 95 + 4 + 95 = 194. The column ends at 54 + 120 = 174,
// and the button rows follow at 180 and 218, so a change in its height must move both rows.
PageTemplate RouteCheckViewTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            {kCheckListId, PageItemKind::Control, routepanel::kRoutePanelProgId, 8, 54, 194, 120},
                            {kPreviousPointButtonId, PageItemKind::Button, "前のポイントへ", 8, 180, 95, 32},
                            {kReverseButtonId, PageItemKind::Button, "逆方向", 8, 218, 95, 32},
                            {kForwardButtonId, PageItemKind::Button, "順方向", 107, 218, 95, 32},
                            {kNextPointButtonId, PageItemKind::Button, "次のポイントへ", 107, 180, 95, 32},
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("ルート確認"),
                            {kPageTextId, PageItemKind::Static, "設定中のルートを確認します。", 8, 32, 194, 20},
                        }};
}

// The text has the id -1 because no code of the page addresses it.
PageTemplate RouteMapCheckTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("ルート確認"),
                            {-1, PageItemKind::Static, "地図を移動してルートを確認します。", 8, 40, 194, 60},
                            NavigationAnchor(),
                        }};
}

// The text ends at 36 + 160 = 196, just above the button's 200; a longer warning needs both
// numbers changed.
PageTemplate RouteEraseTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationWideButton(kEraseRouteButtonId, "ルート消去の実行", 200),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("ルート消去"),
                            {kPageTextId, PageItemKind::Static,
                             "現在設定しているルートを消去します。\n消去をすると設定したルートが失われます。\n"
                             "設定済みのルートを保存するには「記録」で行ってください。\n"
                             "再度ルート走行をする場合は「新規ルート作成」を行ってください。",
                             8, 36, 194, 160},
                            NavigationAnchor(),
                        }};
}

// ---- NAVIGATION014

CNavigation014::CNavigation014(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, "NAVIGATION014", RouteMenuTemplate(), owner) {}

bool CNavigation014::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kCheckRouteButtonId, kEraseRouteButtonId, kBackButtonId});
    return true;
}

bool CNavigation014::OnCommand(int32_t id) {
    switch (id) {
    case kCheckRouteButtonId: OnCheckRoute(); return true;
    case kEraseRouteButtonId: OnEraseRoute(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

// The data is empty because the check page reads the route from the site, not from what it is
// handed.
void CNavigation014::OnCheckRoute() { GoToPage(kRouteCheckViewPageId, CPageTransitionData()); }
void CNavigation014::OnEraseRoute() { GoToPage(kRouteErasePageId, CPageTransitionData()); }
void CNavigation014::OnBack() { GoBack(); }

// ---- NAVIGATION0141

CNavigation0141::CNavigation0141(CPageSite* site, QObject* owner)
    : CNavigation0141(site, RouteCheckViewTemplate(), owner) {}

// Lets a derived page bring its own template while the page id stays that of the check view; the
// public constructor comes through here too.
CNavigation0141::CNavigation0141(CPageSite* site, PageTemplate pageTemplate, QObject* owner)
    : CNavigationCommon(site, kRouteCheckViewPageId, std::move(pageTemplate), owner) {}

// Destroys the page while routeList and cursor still exist and virtual calls still reach this
// class; in a base destructor neither would hold.
CNavigation0141::~CNavigation0141() { DestroyPage(); }

bool CNavigation0141::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    // The base creates the window first; without it there is no control to listen to.
    if (!CNavigationCommon::CreatePage(parent, rect, controlId)) return false;
    // The site goes with the window, and its events with it.
    if (control::ControlSite* list = GetControlSite(kCheckListId))
        list->onEvent(routepanel::route_panel_events::SelChanged,
                      [this](control::EventArgs&) { OnRouteListSelChanged(); });
    return true;
}

// Nothing is cached: each caller asks again, so a route released since the last call counts as
// none. A non-null answer also means that GetRoute() is non-null, which callers rely on without
// checking.
const CGuideRoute* CNavigation0141::guidedRoute() const {
    const PageDataObjects* data = DataOf(GetSite());
    return data && data->guideRoute && data->guideRoute->GetRoute() ? data->guideRoute : nullptr;
}

// The cast also turns away an item that is not a CTransparentButton. Both checks come before the
// first setter, so a button is not left with only part of its icon settings.
bool CNavigation0141::SetButtonIcon(int32_t controlId, int32_t iconId) {
    auto* button = dynamic_cast<CTransparentButton*>(GetItem(controlId));
    const QImage* icon = NavigationIcon(iconId);
    if (!button || !icon) return false;
    button->SetImage(icon);
    button->SetImagePosition(kIconLeft);
    button->SetContent(kIconAndText);
    return true;
}

bool CNavigation0141::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    SetButtonIcon(kReverseButtonId, kScrollUpIcon);
    SetButtonIcon(kForwardButtonId, kScrollDownIcon);
    const control::ControlSite* list = GetControlSite(kCheckListId);
    // A missing control is attached as null, so the one test below covers both a template without
    // the column and a control without a dispatch.
    routeList.attach(list ? list->dispatch() : nullptr);
    if (!routeList.dispatch()) {
        SetErrorText(kNoCheckListText);
        return false;
    }
    // Having no route does not fail the entry: the column and the layout are still set up, and
    // only the stepping is switched off.
    const CGuideRoute* route = guidedRoute();
    try {
        if (route) routeList.SetCurrentContainer(route->GetRoute());
        LayoutBelow(kCheckListId);
        AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                       {kPageTitleId, kPageTextId, kCheckListId, kPreviousPointButtonId, kReverseButtonId,
                        kForwardButtonId, kNextPointButtonId, kBackButtonId});
        if (route) {
            // The walk starts at distance 0, the route's start, on each entry; a position from an
            // earlier visit is not resumed.
            cursor.Set(*route, route->GetPositionAtDistance(0));
            // Shown before the first placing, so that the refresh after it draws the mark.
            const PageSystemObjects* system = SystemOf(GetSite());
            if (system && system->mapPane && system->secondVehicleOverlay)
                system->mapPane->SetOverlayVisible(system->secondVehicleOverlay, true);
            ShowCheckPosition();
        } else {
            // No route, no position: the map stays where it is and there is nothing to step along.
            for (int32_t id : {kPreviousPointButtonId, kReverseButtonId, kForwardButtonId, kNextPointButtonId})
                if (QWidget* w = GetItem(id)) w->setEnabled(false);
        }
    } catch (const std::exception& e) {
        qCWarning(lcRouteCheck) << "entry:" << e.what();
        // A refused entry lets go of the control, as OnClosePage does for a page that was open.
        routeList.detach();
        return false;
    }
    // Enter steps forward.
    SetInitialControl(kForwardButtonId);
    return true;
}

void CNavigation0141::OnClosePage() {
    const PageSystemObjects* system = SystemOf(GetSite());
    if (system && system->mapPane && system->secondVehicleOverlay) {
        system->mapPane->SetOverlayVisible(system->secondVehicleOverlay, false);
        // A hidden overlay's spot goes only when the overlay is rebuilt.
        system->secondVehicleOverlay->redrawMode = kRedrawOnce;
        // A failed redraw is only logged, so that the column is still detached below.
        try {
            RefreshMap(GetSite());
        } catch (const std::exception& e) {
            qCWarning(lcRouteCheck) << "closing:" << e.what();
        }
    }
    routeList.detach();
}

bool CNavigation0141::OnCommand(int32_t id) {
    switch (id) {
    case kForwardButtonId: OnForward(); return true;
    case kReverseButtonId: OnReverse(); return true;
    case kPreviousPointButtonId: OnPreviousPoint(); return true;
    // The number 1040 is also kEraseRouteButtonId. The two do not clash because they stand on
    // different pages, and each page's OnCommand reads only its own ids.
    case kNextPointButtonId: OnNextPoint(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

// The cursor's moves work out the new position completely before taking it over, so a route that
// throws during the calculation leaves the cursor unchanged. The body stands in this source file,
// so calls from another one would not link.
template <class Move>
void CNavigation0141::moveCursor(Move move) {
    const CGuideRoute* route = guidedRoute();
    if (!route) return;
    try {
        move(*route);
        ShowCheckPosition();
    } catch (const std::exception& e) {
        qCWarning(lcRouteCheck) << "step:" << e.what();
    }
}

// The step grows with the map's scale, read anew at each press, so zooming changes the next step.
// The cursor keeps the result within the route: on a route of 1000, a step of 100 from 950 wants
// 1050, is held to 1000 and lands on the last node.
void CNavigation0141::OnForward() {
    const PageSystemObjects* system = SystemOf(GetSite());
    if (!system || !system->mapPane) return;
    moveCursor([&](const CGuideRoute& route) { cursor.StepForward(route, system->mapPane->GetScale()); });
}

void CNavigation0141::OnReverse() {
    const PageSystemObjects* system = SystemOf(GetSite());
    if (!system || !system->mapPane) return;
    // The same step taken backwards stops at the start: 100 back from 30 gives -70, which is held
    // to 0.
    moveCursor([&](const CGuideRoute& route) { cursor.StepBackward(route, system->mapPane->GetScale()); });
}

// A jump goes by sections and needs no scale, so unlike the steps it also works without a map
// pane.
void CNavigation0141::OnPreviousPoint() {
    moveCursor([&](const CGuideRoute& route) { cursor.PreviousItemPoint(route); });
}

void CNavigation0141::OnNextPoint() {
    moveCursor([&](const CGuideRoute& route) { cursor.NextItemPoint(route); });
}

void CNavigation0141::OnBack() { GoBack(); }

void CNavigation0141::ShowCheckPosition() {
    const CGuideRoute* route = guidedRoute();
    if (!route) return;
    const CNaviPointEx p = cursor;
    // The heading of the cursor's segment; at the last node, that of the last segment.
    CRouteNodeIterator nodes{com::Ptr<corebag::IObjectCollection>(route->GetRoute())};
    const int32_t count = nodes.CountNodes();
    // A segment is named by its first node, and the last node begins none. With 5 nodes, index 2
    // seeks 2, but index 4 fails 4 < 4 and seeks 3, the start of the last segment.
    nodes.Seek(p.nodeIndex < count - 1 ? p.nodeIndex : p.nodeIndex - 1);
    CNaviPoint a, b;
    int16_t heading = 0;
    // Turns radians into whole degrees, cutting the fraction: 0.785 gives 44.98 and so 44. If the
    // nodes cannot be read, the heading stays 0.
    if (nodes.Next(&a) && nodes.Next(&a, &b))
        heading = static_cast<int16_t>(static_cast<int32_t>(CalcHeading(a, b) * 360 / kFullTurn));

    const PageSystemObjects* system = SystemOf(GetSite());
    if (system && system->mapPane) system->mapPane->MoveTo(p);
    if (system && system->secondVehicleOverlay) {
        CTrackPoint mark;
        // Only the CNaviPoint part is assigned; the node index and distance do not go to the
        // overlay, and the direction is set separately.
        static_cast<CNaviPoint&>(mark) = p;
        mark.direction = heading;
        system->secondVehicleOverlay->SetPosition(mark);
    }
    // Comes after both the map and the mark have been placed, so a single refresh shows them
    // together.
    RefreshMap(GetSite());
    if (routeList.dispatch()) routeList.SetPoint(p.nodeIndex, p.nodeDistance);
}

// Changes the cursor only on a match and draws nothing; the caller must follow with
// ShowCheckPosition.
bool CNavigation0141::SelectSection(com::IUnknown* section) {
    const CGuideRoute* route = guidedRoute();
    if (!route || !section) return false;
    // Sections are compared by COM identity, since two interface pointers to one object may differ
    // in value. The index found is what GetItemPoint needs to give the section's start.
    for (int32_t s = 0; s < route->GetSectionCount(); ++s)
        if (com::sameObject(route->GetSection(s), section)) {
            cursor.Set(*route, route->GetItemPoint(s));
            return true;
        }
    return false;
}

// Runs inside the control's event, so exceptions derived from std::exception are stopped here and
// do not travel back into the control.
void CNavigation0141::OnRouteListSelChanged() {
    try {
        if (!routeList.dispatch()) return;
        // A selected row that is not a node collection is no section to go to, and the mark stays.
        const auto section = routeList.GetSelectedItem().query<tripobj::INodeCollection>();
        if (section && SelectSection(section.get())) ShowCheckPosition();
    } catch (const std::exception& e) {
        // An event of the column: the mark stays where it was.
        qCWarning(lcRouteCheck) << "route selection:" << e.what();
    }
}

// ---- NAVIGATION0142

CNavigation0142::CNavigation0142(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kRouteMapCheckPageId, RouteMapCheckTemplate(), owner) {}

bool CNavigation0142::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    // The type is tested before the value is read: without incoming data, or with anything but a
    // VT_I4 under the key, the selection becomes 0. The initial -1 therefore lasts only until the
    // first entry.
    group1Select = incoming && incoming->GetValue(keys::kGroup1Select).type() == com::VT_I4
                       ? incoming->GetLong(keys::kGroup1Select)
                       : 0;
    LayoutBelow(kLayoutAnchorId);
    return true;
}

void CNavigation0142::OnLeavePage(CPageTransitionData* outgoing) {
    // Hands on the value taken at entry under the same key; nothing on this page changes it in
    // between.
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, group1Select);
}

bool CNavigation0142::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

void CNavigation0142::OnBack() { GoBack(); }

// ---- NAVIGATION0143

CNavigation0143::CNavigation0143(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kRouteErasePageId, RouteEraseTemplate(), owner) {}

bool CNavigation0143::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kPageTextId, kEraseRouteButtonId, kBackButtonId});
    return true;
}

bool CNavigation0143::OnCommand(int32_t id) {
    switch (id) {
    case kEraseRouteButtonId: OnEraseRoute(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

// Erases at once, without a further question; the page's text is the warning. Objects the site
// lacks are skipped one by one, so the rest is still cleared.
void CNavigation0143::OnEraseRoute() {
    const PageSystemObjects* system = SystemOf(GetSite());
    PageDataObjects* data = DataOf(GetSite());
    if (data && data->routeHolder) data->routeHolder->Release();
    if (data && data->guideRoute) {
        // The route must be released before the next two calls: they hand the same, now empty,
        // guide route to the guidance and the overlay, which would otherwise be given the old
        // route again. From here on the check page's guidedRoute() answers null.
        data->guideRoute->ReleaseRoute();
        if (system && system->routeGuide) system->routeGuide->SetRoute(data->guideRoute);
        if (system && system->routeOverlay) system->routeOverlay->SetRoute(data->guideRoute);
    }
    // Redraws after the overlay has been given the empty route, so the map is drawn from the new
    // state.
    RefreshMap(GetSite());
    // Leaves by the marked page, whereas the back button takes the ordinary GoBack and keeps the
    // route.
    ReturnToMark();
}

void CNavigation0143::OnBack() { GoBack(); }

}  // namespace navpilot
