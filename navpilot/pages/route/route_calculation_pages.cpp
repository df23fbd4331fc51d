#include "navpilot/pages/route/route_calculation_pages.h"

#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/pages/route/route_result_pages.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

#include <QLoggingCategory>
#include <QObject>

#include <exception>
#include <iterator>
#include <optional>

// Settled here: a page left before its job began runs no search (nobody would see the route); a
// search that is running when its page is left (Back, or any other way) is aborted and ends as
// cancelled while the page goes back at once, and its completion goes nowhere.

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRouteCalculation, "torvek.navpilot.routepages.calculation", QtInfoMsg)

constexpr int32_t kUnuseHighwayRadioId = 1128;

PageTemplate route3Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "ルート計算", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kRoutePromptId, "ルート計算をします。\n計算条件を指定してください。", 8, 34, kPageBodyWidth, 40),
                       RouteLabel(-1, "高速道路", 16, 80, kPageChoiceWidth, 20),
                       RouteButton(kUseHighwayRadioId, "使う", 32, 102, kPageDesignWidth - 48, 22, kItemRadio | kItemGroup),
                       RouteButton(kUnuseHighwayRadioId, "使わない", 32, 126, kPageDesignWidth - 48, 22, kItemRadio),
                       RoutePointListItem(154, 86),
                   }};
    AddRouteFoot(t);
    return t;
}

PageTemplate route31Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kRouteTitleId, "ルート計算中", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kRoutePromptId, "ルート計算中です。", 8, 34, kPageBodyWidth, 40),
                       RoutePointListItem(80, 160),
                   }};
    AddRouteFoot(t);
    return t;
}

// The wizard's value v of key as the condition v + 1, when v is below count.
void readCondition(const CPageTransitionData* incoming, const char* key, int32_t count, int32_t& condition) {
    const int32_t v = incoming ? incoming->GetLong(key) : 0;
    if (v >= 0 && v < count) condition = v + 1;
}

}  // namespace

std::mutex& RouteEngineLock() {
    static std::mutex lock;
    return lock;
}

void ReadRouteConditions(const CPageTransitionData* incoming, RouteConditions& conditions) {
    readCondition(incoming, keys::kHighway, 3, conditions.highway);
    readCondition(incoming, keys::kPublic, 4, conditions.publicRoads);
    readCondition(incoming, keys::kFerry, 2, conditions.ferry);
    readCondition(incoming, keys::kHier, 3, conditions.hier);
    readCondition(incoming, keys::kRest, 2, conditions.rest);
}

// ---- ROUTE3

CRoute3::CRoute3(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, "ROUTE3", route3Template(), owner) {}

CRoute3::CRoute3() : CRoute3(nullptr, nullptr, nullptr) {}

CRoute3::~CRoute3() { DestroyPage(); }

bool CRoute3::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteNextId) OnNext();
        if (id == kRouteBackId) GoBack();
    });
    return true;
}

bool CRoute3::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    choice_ = IncomingChoice(incoming, 0);
    LayOutRoutePage(*this, kRouteAnchorId, {kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    SetRadioSelection(kUseHighwayRadioId, choice_);
    return true;
}

void CRoute3::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    choice_ = GetRadioSelection(kUseHighwayRadioId);
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, choice_);
}

void CRoute3::OnNext() {
    choice_ = GetRadioSelection(kUseHighwayRadioId);
    // The wizard's values, which "ROUTE31" turns into the engine's (each plus one): highways
    // preferred or not used, wide public roads, no ferries, the detailed hierarchy, rest areas.
    CPageTransitionData data;
    data.SetLong(keys::kHighway, choice_ == 1 ? 2 : 1);
    data.SetLong(keys::kPublic, 2);
    data.SetLong(keys::kFerry, 0);
    data.SetLong(keys::kHier, 0);
    data.SetLong(keys::kRest, 1);
    GoToPage(kRouteCalculationPageId, data);
}

// ---- ROUTE31

CRoute31::CRoute31(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, kRouteCalculationPageId, route31Template(), owner) {}

CRoute31::CRoute31() : CRoute31(nullptr, nullptr, nullptr) {}

// A search under way would hold the page's end until the engine finishes: StopWork aborts it.
CRoute31::~CRoute31() {
    StopWork();
    DestroyPage();
}

bool CRoute31::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    // "次へ >" has nothing to do while the route is calculated.
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteBackId) OnBack();
    });
    return true;
}

bool CRoute31::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    ReadRouteConditions(incoming, conditions_);
    LayOutRoutePage(*this, kRouteAnchorId, {kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    JobInput input;
    try {
        input.list = prepareInput();
    } catch (const std::exception& e) {
        // The job then ends with "ルートデータに問題があります。".
        qCWarning(lcRouteCalculation) << "route input:" << e.what();
        input.list = nullptr;
    }
    input.entry = progress_.Begin();
    jobs_.Push(std::move(input), !IsWorkRunning());
    StartWork();
    return true;
}

com::Ptr<com::IUnknown> CRoute31::prepareInput() {
    com::Ptr<corebag::IObjectCollection> edited = GetRoutePoints();
    com::Ptr<corebag::ICoreBag> bag = edited.query<corebag::ICoreBag>();
    if (!edited || !bag) return nullptr;
    // The edited list keeps the conditions, also when the search then fails.
    const int32_t values[] = {conditions_.highway, conditions_.publicRoads, conditions_.ferry, conditions_.hier,
                              conditions_.rest};
    for (std::size_t i = 0; i < std::size(kRouteConditionKeys); ++i) {
        com::Variant value(values[i]);
        bag->Write(kRouteConditionKeys[i], &value);
    }
    // The job's own list: the same points and conditions, out of reach of the pages' edits.
    com::Ptr<com::IUnknown> copy = CreateObjectCollection();
    com::Ptr<corebag::IObjectCollection2> items = copy.query<corebag::IObjectCollection2>();
    if (!items || !CopyConditions(edited.get(), copy.get())) throw com::OleException(com::E_FAIL);
    int32_t count = 0;
    com::check(edited->get_Count(&count));
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> point;
        com::check(edited->get_Item(i, point.put()));
        com::check(items->AddTail(point.get()));
    }
    return copy;
}

void CRoute31::DoWork() {
    std::optional<JobInput> input = jobs_.Take();
    if (IsWorkCanceled()) return;
    RouteJobResult result;
    {
        std::lock_guard engine(RouteEngineLock());
        // Left while waiting for the engine: no one will see its route.
        if (IsWorkCanceled()) return;
        const uint64_t entry = input ? input->entry : 0;
        result = RunRouteJob(input ? input->list.get() : nullptr, progress_.Callback(entry).get());
    }
    jobs_.Finish(std::move(result));
}

void CRoute31::OnWorkDone() {
    std::optional<RouteJobResult> result = jobs_.TakeResult();
    if (!result) return;
    workResult_ = result->status;
    engineError_ = result->errorCode;
    if (workResult_ == kRouteJobDone) {
        resultRoute_ = result->route.query<corebag::IObjectCollection>();
        CPageTransitionData data;
        data.SetObject(keys::kRouteContainer, resultRoute_.get());
        GoToPage(kRouteResultPageId, data);
        return;
    }
    CPageTransitionData data;
    data.SetString(keys::kErrorTitle, kRouteFailedTitle);
    data.SetString(keys::kErrorText, RouteJobErrorText(workResult_, engineError_));
    GoToPage(kRouteNoResultPageId, data);
}

// Only a job the page stopped as it was left is cancelled: nothing is left to do.
void CRoute31::OnWorkCanceled() {}

void CRoute31::AbortWork() { progress_.Stop(); }

void CRoute31::OnClosePage() {
    progress_.Stop();
    CRouteCommon::OnClosePage();
}

// The cancelled job's report finds another page current and goes nowhere.
void CRoute31::OnBack() {
    progress_.Stop();
    GoBack();
}

void CRoute31::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    // Back from the result or the failure page passes over the calculation.
    if (outgoing) outgoing->SetLong(keys::kSkipBack, 0);
}

}  // namespace navpilot
