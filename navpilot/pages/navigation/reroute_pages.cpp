/*
 * Carries a reroute from its menu through the route search to the page that puts the result in
 * force. CNavigation012 packs the vehicle's position, a return point and the method into the
 * transition data; CNavigation01211 makes an edited route-point list from them on entry and runs
 * the search as a job; CNavigation012111 applies the list and route it is handed. The method
 * number travels along because it picks both the edit and the wording. Guidance objects are read
 * before the job starts, and RunJob takes the list, or the reason there is none, from its input.
 */
#include "navpilot/pages/navigation/reroute_pages.h"

#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/navigation/page_text.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"

namespace navpilot {

namespace {

// Overwrites the marker in the controls themselves, so a second call with another method changes
// nothing unless the template's text has been set again.
void showMethod(CPageView& page, int32_t method) {
    const Placeholders word{{"%METHOD", RerouteMethodWord(method)}};
    ReplaceItemPlaceholders(page, kPageTitleId, word);
    ReplaceItemPlaceholders(page, kPageTextId, word);
}

}  // namespace

// Any value other than kRerouteFull gets the return-route word, the same split by which
// CNavigation01211::OnEnterPage picks its edit, so wording and calculation agree.
const char* RerouteMethodWord(int32_t method) { return method == kRerouteFull ? "全ルート計算" : "復帰ルート計算"; }

PageTemplate RerouteMenuTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationWideButton(kRerouteButtonId, "リルート実行", 40),
                            NavigationWideButton(kReturnRouteButtonId, "復帰ルート計算", 84),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("リルート"),
                            NavigationAnchor(),
                        }};
}

// One template serves both methods: showMethod fills the markers on entry, so kRerouteFull gives
// the title "全ルート計算" and the text "全ルート計算中です。".
PageTemplate RerouteTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("%METHOD"),
                            {kPageTextId, PageItemKind::Static, "%METHOD中です。", 8, 40, kPageBodyWidth, 120},
                            {kPageProgressId, PageItemKind::Progress, "", 8, 200, kPageBodyWidth, 16},
                            NavigationAnchor(),
                        }};
}

// Filled the same way as the progress page: kRerouteReturn turns the title into "復帰ルート計算完了".
PageTemplate RerouteDoneTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kNextButtonId, "完了"),
                            NavigationTitle("%METHOD完了"),
                            {kPageTextId, PageItemKind::Static, "%METHODが終わりました。\nナビゲーションに戻ります。",
                             8, 40, kPageBodyWidth, 120},
                            NavigationAnchor(),
                        }};
}

// ---- NAVIGATION012

CNavigation012::CNavigation012(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kRerouteMenuPageId, RerouteMenuTemplate(), owner) {}

bool CNavigation012::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kReturnRouteButtonId, kRerouteButtonId, kBackButtonId});
    return true;
}

bool CNavigation012::OnCommand(int32_t id) {
    switch (id) {
    case kRerouteButtonId: OnReroute(); return true;
    case kReturnRouteButtonId: OnReturnRoute(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

void CNavigation012::OnReroute() { start(kRerouteFull); }
void CNavigation012::OnReturnRoute() { start(kRerouteReturn); }
void CNavigation012::OnBack() { ReturnToMark(); }

// The page changes only once the data is complete; on a failure the message is shown and the user
// stays on the menu, free to choose again.
void CNavigation012::start(int32_t method) {
    CPageTransitionData data;
    if (!PrepareReroute(&data, method)) {
        ui::messageBox(kRerouteFailedMessage, ui::Buttons::Ok);
        return;
    }
    GoToPage(kReroutePageId, data);
}

// Both bags are made before the first write to data, so a failure to make either leaves data as it
// was. Exceptions end as false too.
bool CNavigation012::PrepareReroute(CPageTransitionData* data, int32_t method) {
    if (!data) return false;
    try {
        PageSystemObjects* system = SystemOf(GetSite());
        PageDataObjects* objects = DataOf(GetSite());
        CRouteGuide* guide = system ? system->routeGuide : nullptr;
        // The guide's raw position comes first; without one the centre of the map pane stands in
        // for the vehicle, and with neither there is nothing to route from.
        CNaviPoint vehicle;
        if (guide && guide->HasRawPosition())
            vehicle = guide->GetRawPosition();
        else if (system && system->mapPane)
            system->mapPane->GetCenter(vehicle);
        else
            return false;
        com::Ptr<com::IUnknown> node = CreateNodeBag(kRerouteVehicleName, vehicle, true);
        if (!node) return false;

        // Where the vehicle last was on the route; after a step off it, the route's first node.
        CNaviPointEx back;
        if (guide && guide->IsOnRoute()) {
            back = guide->GetLastPosition();
        } else {
            // The guided route is needed only on this branch; while on the route the guide's last
            // position is enough.
            if (!objects || !objects->guideRoute) return false;
            back = CNaviPointEx(objects->guideRoute->GetItemPoint(0), 0, 0);  // raises without a route
        }
        com::Ptr<corebag::ICoreBag> routePoint = CreateRoutePointBag(back, kRerouteReturnName, true);
        if (!routePoint) return false;

        // These three keys are what CNavigation01211 reads on entry; without either position it
        // builds no list.
        data->SetObject(keys::kCurrentPosition, node.get());
        data->SetObject(keys::kRetrivePosition, routePoint.get());
        data->SetLong(keys::kRerouteMethod, method);
        return true;
    } catch (...) {
        // Also reached when the guided route is empty and GetItemPoint raises, so start shows its
        // message instead of the exception leaving the command handler.
        return false;
    }
}

// ---- NAVIGATION01211

CNavigation01211::CNavigation01211(CPageSite* site, QObject* owner)
    : CRouteJobPage(site, kReroutePageId, RerouteTemplate(), owner) {}

// Its RunJob may be running on the worker: the work stops while the page is whole.
CNavigation01211::~CNavigation01211() { StopWork(); }

bool CNavigation01211::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    rerouteMethod_ = incoming ? incoming->GetLong(keys::kRerouteMethod) : kRerouteFull;
    currentPosition_ = IncomingObject<corebag::ICoreBag>(incoming, keys::kCurrentPosition);
    returnPosition_ = IncomingObject<corebag::ICoreBag>(incoming, keys::kRetrivePosition);
    LayOutBelowAnchor(*this, {kPageTitleId, kPageTextId, kPageProgressId, kBackButtonId});
    showMethod(*this, rerouteMethod_);

    // The holder edit reads the current list and the guided route: here, where guidance runs.
    JobInput input;
    // Three outcomes reach the job: a list, no list with kRouteJobNoInput when a precondition is
    // missing or the edit answers false, and no list with kRouteJobFailed when something raises.
    try {
        PageDataObjects* data = DataOf(GetSite());
        CRouteHolder edited;
        bool made = false;
        // Without a current list there is nothing to reroute: the input is not built.
        // Nor without the two positions the reroute page hands over.
        if (data && data->routeHolder && data->routeHolder->GetCollection() && data->guideRoute && currentPosition_ &&
            returnPosition_) {
            // Both edits take the same arguments and write to the separate holder edited, whose
            // collection becomes the job's input.
            made = rerouteMethod_ == kRerouteFull
                       ? CRouteHolder::InsertAtRoutePoint(*data->routeHolder, *data->guideRoute,
                                                          currentPosition_.get(), returnPosition_.get(), edited)
                       : CRouteHolder::InsertReturnPoint(*data->routeHolder, *data->guideRoute,
                                                         currentPosition_.get(), returnPosition_.get(), edited);
        }
        if (made) input.list = edited.GetCollection();
        // Set even when a list was made; RunJob looks at it only when the list is null.
        input.status = kRouteJobNoInput;
    } catch (...) {
        input.list = nullptr;
        input.status = kRouteJobFailed;
    }
    // Started on every path, even without a list, so a failed edit is reported through the job's
    // result like a failed search.
    StartJob(std::move(input));
    return true;
}

// Without a list the job ends with the edit's status and no engine is made.
CRouteJobPage::JobResult CNavigation01211::RunJob(const JobInput& input) {
    JobResult result;
    if (!input.list) {
        result.job.status = input.status;
        return result;
    }
    result.job = SearchRoute(input);
    if (result.job.status == kRouteJobDone) {
        // The distance tables are built here, off the GUI thread.
        try {
            // A route that raises here turns a finished search into a failed job, so a result that
            // still says kRouteJobDone has its route filled.
            result.route.SetRoute(result.job.route.get());
        } catch (...) {
            result.job.status = kRouteJobFailed;
        }
    }
    return result;
}

// The list and the route move into members first, and the data is filled from those: after the
// move result.route must not be read again.
void CNavigation01211::OnRouteFound(JobResult& result) {
    newRoutePoints_.Attach(result.job.input.get());
    newRoute_ = std::move(result.route);
    CPageTransitionData data;
    data.SetLong(keys::kRerouteMethod, rerouteMethod_);
    data.SetObject(keys::kInputRouteList, newRoutePoints_.GetCollection());
    data.SetObject(keys::kOutputRouteList, newRoute_.GetRoute());
    GoToPage(kRerouteDonePageId, data);
}

void CNavigation01211::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    outgoing->SetLong(keys::kSkipBack, 0);
    outgoing->SetLong(keys::kRerouteMethod, rerouteMethod_);
}

// ---- NAVIGATION012111

CNavigation012111::CNavigation012111(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kRerouteDonePageId, RerouteDoneTemplate(), owner) {}

bool CNavigation012111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    // Here the method only chooses the wording; the list and the route were already made by it.
    const int32_t method = incoming ? incoming->GetLong(keys::kRerouteMethod) : kRerouteFull;
    auto input = IncomingObject<corebag::IObjectCollection>(incoming, keys::kInputRouteList);
    auto route = IncomingObject<corebag::IObjectCollection>(incoming, keys::kOutputRouteList);
    LayOutBelowAnchor(*this, {kPageTitleId, kPageTextId, kNextButtonId});
    showMethod(*this, method);

    // The list and its route are handed over together, and the map is refreshed only after they
    // are in force; a refusal ends the entry with false and no refresh.
    if (!PutRouteInForce(GetSite(), input.get(), route.get())) return false;
    RefreshMap(GetSite());
    return true;
}

bool CNavigation012111::OnCommand(int32_t id) {
    if (id != kNextButtonId) return false;
    OnDone();
    return true;
}

void CNavigation012111::OnDone() { ReturnToMark(); }

}  // namespace navpilot
