#include "navpilot/pages/navigation/recalculation_pages.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/navigation/page_text.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

// An entry without the spot or a position bag makes no list: its job ends with status 2.
namespace navpilot {

namespace {

constexpr int32_t kSpotTextId = kPageTextId;

// The spot and its word in the title and the text of a recalculation page.
void showSpot(CPageView& page, com::IUnknown* spot, const CPageSite* site) {
    const std::string name = SpotNameOf(spot);
    const std::string word = RoutePointWord(site);
    ReplaceItemPlaceholders(page, kSpotTextId, {{"%TARGET", name}, {"%POSITION", word}});
    ReplaceItemPlaceholders(page, kPageTitleId, {{"%POSITION", word}});
}

void layOut(CPageView& page, int32_t button) {
    page.LayoutBelow(kLayoutAnchorId);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kSpotTextId, kPageTitleId, button});
}

// The progress page's bar: the room between its text and the anchor.
void layOutProgress(CPageView& page) {
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kPageProgressId});
}

// A new list [first, spot] with the default conditions.
com::Ptr<com::IUnknown> newTwoPointList(com::IUnknown* first, com::IUnknown* spot) {
    com::Ptr<com::IUnknown> list = CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    if (!items) return nullptr;
    com::check(items->AddTail(first));
    com::check(items->AddTail(spot));
    return list;
}

}  // namespace

PageTemplate RecalculationTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("ルートの%POSITIONに設定中"),
                            {kSpotTextId, PageItemKind::Static, "「%TARGET」を\nルートの%POSITIONに設定中です。", 8,
                             40, kPageBodyWidth, 120},
                            {kPageProgressId, PageItemKind::Progress, "", 8, 200, kPageBodyWidth, 16},
                            NavigationAnchor(),
                        }};
}

PageTemplate RecalculationDoneTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kNextButtonId, "完了"),
                            NavigationTitle("ルートの%POSITIONに設定完了"),
                            {kSpotTextId, PageItemKind::Static, "「%TARGET」を\nルートの%POSITIONに設定しました。", 8,
                             40, kPageBodyWidth, 120},
                            NavigationAnchor(),
                        }};
}

std::string SpotNameOf(com::IUnknown* spot) {
    auto bag = com::Ptr<com::IUnknown>(spot).query<corebag::ICoreBag>();
    if (!bag) return {};
    com::Variant name;
    bag->Read(routekey::Name, name.put(), nullptr);
    try {
        return name.toString();
    } catch (const com::OleException&) {
        return {};
    }
}

const char* RoutePointWord(const CPageSite* site) {
    PageDataObjects* data = DataOf(site);
    return data && data->routeHolder && data->routeHolder->GetCollection() ? kStopoverWord : kGoalWord;
}

// ---- NAVIGATION0111111

CNavigation0111111::CNavigation0111111(CPageSite* site, QObject* owner)
    : CRouteJobPage(site, kRecalculationPageId, RecalculationTemplate(), owner) {}

// Its RunJob may be running on the worker: the work stops while the page is whole.
CNavigation0111111::~CNavigation0111111() { StopWork(); }

bool CNavigation0111111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    spotObject_ = IncomingObject<com::IDispatch>(incoming, keys::kSpotObject);
    currentPosition_ = IncomingObject<corebag::ICoreBag>(incoming, keys::kCurrentPosition);
    onRoutePosition_ = IncomingObject<corebag::ICoreBag>(incoming, keys::kOnRoutePosition);
    layOut(*this, kBackButtonId);
    layOutProgress(*this);

    // The search hits leave the map: the spot is now on its way into the route.
    if (PageSystemObjects* system = SystemOf(GetSite()); system && system->spotOverlay)
        system->spotOverlay->SetCollection(nullptr);
    RefreshMap(GetSite());
    showSpot(*this, spotObject_.get(), GetSite());

    // The list is made here, where guidance runs, so the job reads nothing guidance changes.
    JobInput input;
    try {
        input.list = BuildInputRoute();
    } catch (...) {
        input.list = nullptr;  // the job ends with "ルートデータに問題があります。"
    }
    StartJob(std::move(input));
    return true;
}

com::Ptr<com::IUnknown> CNavigation0111111::BuildInputRoute() {
    if (!spotObject_ || !currentPosition_ || !onRoutePosition_) return nullptr;
    com::IUnknown* spot = spotObject_.get();
    com::IUnknown* current = currentPosition_.get();
    PageSystemObjects* system = SystemOf(GetSite());
    PageDataObjects* data = DataOf(GetSite());
    CRouteHolder* holder = data ? data->routeHolder : nullptr;
    if (!holder || !holder->GetCollection()) return newTwoPointList(current, spot);

    const int32_t state = system && system->routeGuide ? system->routeGuide->GetGuideState() : kGuideNoRoute;
    if (state == kGuideEnded) return newTwoPointList(current, spot);
    if (!data->guideRoute) return nullptr;
    // Driving on the route the new list starts where the vehicle last was on it; otherwise at the
    // vehicle. Either way the route points still ahead follow the spot.
    com::IUnknown* first = state == kGuideOnRoute ? static_cast<com::IUnknown*>(onRoutePosition_.get()) : current;
    CRouteHolder edited;
    if (!CRouteHolder::InsertNodeAtRoutePoint(*holder, *data->guideRoute, first, onRoutePosition_.get(), spot,
                                              edited))
        return nullptr;
    return com::Ptr<com::IUnknown>(edited.GetCollection());
}

// Without a list the engine is still made: a missing engine is reported before a missing list.
CRouteJobPage::JobResult CNavigation0111111::RunJob(const JobInput& input) {
    JobResult result;
    result.job = SearchRoute(input);
    return result;
}

void CNavigation0111111::OnRouteFound(JobResult& result) {
    inputRoute_ = result.job.input.query<corebag::IObjectCollection2>();
    outputRoute_ = result.job.route.query<corebag::IObjectCollection>();
    CPageTransitionData data;
    data.SetObject(keys::kSpotObject, spotObject_.get());
    data.SetObject(keys::kRouteContainer, outputRoute_.get());
    data.SetObject(keys::kInputRouteContainer, inputRoute_.get());
    GoToPage(kRecalculationDonePageId, data);
}

void CNavigation0111111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    outgoing->SetLong(keys::kSkipBack, 0);
    outgoing->SetObject(keys::kSpotObject, spotObject_.get());
    outgoing->SetObject(keys::kCurrentPosition, currentPosition_.get());
    outgoing->SetObject(keys::kOnRoutePosition, onRoutePosition_.get());
}

// ---- NAVIGATION01111111

CNavigation01111111::CNavigation01111111(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kRecalculationDonePageId, RecalculationDoneTemplate(), owner) {}

bool CNavigation01111111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    auto spot = IncomingObject<corebag::ICoreBag>(incoming, keys::kSpotObject);
    auto route = IncomingObject<corebag::IObjectCollection>(incoming, keys::kRouteContainer);
    auto input = IncomingObject<corebag::IObjectCollection>(incoming, keys::kInputRouteContainer);
    layOut(*this, kNextButtonId);
    // The word before the new list is current: the same as the page before showed.
    showSpot(*this, spot.get(), GetSite());

    if (!PutRouteInForce(GetSite(), input.get(), route.get())) return false;
    RefreshMap(GetSite());
    return true;
}

bool CNavigation01111111::OnCommand(int32_t id) {
    if (id != kNextButtonId) return false;
    OnDone();
    return true;
}

void CNavigation01111111::OnDone() { ReturnToMark(); }

}  // namespace navpilot
