#include "navpilot/pages/navigation/recalculation_pages.h"

#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/navigation/page_text.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

// What the route jobs of these pages and of the reroute pages settle themselves:
// - the input list (or the reroute's holder edit) is made on the GUI thread at entry, where
//   guidance changes the holder, the guide state and the guided route; the job only creates the
//   engine and searches;
// - a job's completion acts only on the entry that started it (the page manager hands on only the
//   latest job's report, and only while its page is current);
// - the search reports its progress to the entry that started it; leaving the page ("戻る" or any
//   other way) cancels its jobs and aborts the running search, which then ends as cancelled while
//   the page goes back at once: the user never waits for an engine to wind down, and a job still
//   queued skips its search;
// - an entry without the spot or a position bag makes no list: status 2.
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
    return PageTemplate{240,
                        300,
                        {
                            {kBackButtonId, PageItemKind::Button, "戻る", 160, 256, 72, 36},
                            {kPageTitleId, PageItemKind::Static, "ルートの%POSITIONに設定中", 0, 0, 240, 28},
                            {kSpotTextId, PageItemKind::Static, "「%TARGET」を\nルートの%POSITIONに設定中です。", 8,
                             40, 224, 120},
                            {kPageProgressId, PageItemKind::Progress, "", 8, 200, 224, 16},
                            {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, 240, 4},
                        }};
}

PageTemplate RecalculationDoneTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            {kNextButtonId, PageItemKind::Button, "完了", 160, 256, 72, 36},
                            {kPageTitleId, PageItemKind::Static, "ルートの%POSITIONに設定完了", 0, 0, 240, 28},
                            {kSpotTextId, PageItemKind::Static, "「%TARGET」を\nルートの%POSITIONに設定しました。", 8,
                             40, 224, 120},
                            {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, 240, 4},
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
    : CNavigationCommon(site, kRecalculationPageId, RecalculationTemplate(), owner) {}

// A search under way would hold the page's end until the engine finishes: it is stopped first.
CNavigation0111111::~CNavigation0111111() {
    progress_.Stop();
    StopWork();
}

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
    input.entry = progress_.Begin();
    jobs_.Push(std::move(input), !IsWorkRunning());
    StartWork();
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

void CNavigation0111111::DoWork() {
    std::optional<JobInput> input = jobs_.Take();
    // The page was left before this job began: no one will see its route.
    if (IsWorkCanceled()) return;
    RouteJobResult result;
    if (input)
        result = RunRouteJob(input->list.get(), progress_.Callback(input->entry).get());
    else
        result.status = kRouteJobNoInput;
    jobs_.Finish(std::move(result));
}

void CNavigation0111111::OnWorkDone() {
    std::optional<RouteJobResult> result = jobs_.TakeResult();
    if (!result) return;
    jobStatus_ = result->status;
    errorCode_ = result->errorCode;
    if (jobStatus_ == kRouteJobDone) {
        inputRoute_ = result->input.query<corebag::IObjectCollection2>();
        outputRoute_ = result->route.query<corebag::IObjectCollection>();
        CPageTransitionData data;
        data.SetObject(keys::kSpotObject, spotObject_.get());
        data.SetObject(keys::kRouteContainer, outputRoute_.get());
        data.SetObject(keys::kInputRouteContainer, inputRoute_.get());
        GoToPage(kRecalculationDonePageId, data);
        return;
    }
    CPageTransitionData data;
    data.SetString(keys::kErrorTitle, kRouteFailedTitle);
    data.SetString(keys::kErrorText, RouteJobErrorText(jobStatus_, errorCode_));
    GoToPage(kNavigationErrorPageId, data);
}

void CNavigation0111111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    outgoing->SetLong(keys::kSkipBack, 0);
    outgoing->SetObject(keys::kSpotObject, spotObject_.get());
    outgoing->SetObject(keys::kCurrentPosition, currentPosition_.get());
    outgoing->SetObject(keys::kOnRoutePosition, onRoutePosition_.get());
}

void CNavigation0111111::OnClosePage() {
    progress_.Stop();
    CNavigationCommon::OnClosePage();
}

bool CNavigation0111111::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

// The cancelled job's report finds another page current and goes nowhere.
void CNavigation0111111::OnBack() {
    progress_.Stop();
    GoBack();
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
