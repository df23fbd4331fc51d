#pragma once
// The recalculation of the navigation mode: a spot chosen in the nearby search becomes a point of
// the route at once. "NAVIGATION0111111" shows that the spot is being set while its route job
// asks the route engine for the new route; "NAVIGATION01111111" puts the new list and route in
// force and returns to the menu the task started from. A failed job opens "NAVIGATION0C1". The
// search's progress shows on the page's bar, and "戻る" stops the search.
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/route_job_page.h"

#include "corebag/corebag_interfaces.h"

namespace navpilot {

inline constexpr const char* kRecalculationPageId = "NAVIGATION0111111";
inline constexpr int32_t kRecalculationTemplateId = 1034;
inline constexpr const char* kRecalculationDonePageId = "NAVIGATION01111111";
inline constexpr int32_t kRecalculationDoneTemplateId = 1047;

// The route-point word: a spot added to an existing route is a stopover, else the goal.
inline constexpr const char* kStopoverWord = "立寄地";
inline constexpr const char* kGoalWord = "目的地";

PageTemplate RecalculationTemplate();
PageTemplate RecalculationDoneTemplate();

// The spot's "Name" as text: a value of another type converted, none (or one that does not
// convert) empty.
std::string SpotNameOf(com::IUnknown* spot);

class CNavigation0111111 : public CRouteJobPage {
public:
    CNavigation0111111(CPageSite* site, QObject* owner);
    ~CNavigation0111111() override;

    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // The new route-point list from the current list, the guide state and the entry's positions;
    // none when the entry lacks the spot or a position bag or an edit reports failure. Raises
    // what the list's objects raise. GUI thread: it reads the guidance objects.
    com::Ptr<com::IUnknown> BuildInputRoute();

    corebag::IObjectCollection2* GetInputRoute() const { return inputRoute_.get(); }
    corebag::IObjectCollection* GetOutputRoute() const { return outputRoute_.get(); }

protected:
    JobResult RunJob(const JobInput& input) override;
    void OnRouteFound(JobResult& result) override;

private:
    com::Ptr<corebag::ICoreBag> currentPosition_;
    com::Ptr<corebag::ICoreBag> onRoutePosition_;
    com::Ptr<com::IDispatch> spotObject_;
    com::Ptr<corebag::IObjectCollection2> inputRoute_;
    com::Ptr<corebag::IObjectCollection> outputRoute_;
};

class CNavigation01111111 : public CNavigationCommon {
public:
    CNavigation01111111(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnDone();
};

// The word for the spot: whether the current route-point holder of the site holds a list.
const char* RoutePointWord(const CPageSite* site);

}  // namespace navpilot
