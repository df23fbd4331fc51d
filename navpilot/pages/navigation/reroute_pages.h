#pragma once
// The reroute of the navigation mode, for a vehicle that has left its route: "NAVIGATION012"
// offers a new route from the vehicle through the route points not yet reached ("全ルート計算",
// method 0) or a route back to the old one at a return point ("復帰ルート計算", method 1);
// "NAVIGATION01211" calculates it as a route job and "NAVIGATION012111" puts it under guidance.
// A failed job opens "NAVIGATION0C1". The search's progress shows on the calculation page's bar,
// and its "戻る" stops the search.
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/route_job_page.h"

namespace navpilot {

inline constexpr const char* kRerouteMenuPageId = "NAVIGATION012";
inline constexpr int32_t kRerouteMenuTemplateId = 1031;
inline constexpr const char* kReroutePageId = "NAVIGATION01211";
inline constexpr int32_t kRerouteTemplateId = 1037;
inline constexpr const char* kRerouteDonePageId = "NAVIGATION012111";
inline constexpr int32_t kRerouteDoneTemplateId = 1048;

inline constexpr int32_t kRerouteButtonId = 1066;
inline constexpr int32_t kReturnRouteButtonId = 1065;

inline constexpr int32_t kRerouteFull = 0;
inline constexpr int32_t kRerouteReturn = 1;

inline constexpr const char* kRerouteVehicleName = "現在位置（ルートから外れた自車位置）";
inline constexpr const char* kRerouteReturnName = "現在位置（復帰位置）";
inline constexpr const char* kRerouteFailedMessage = "リルートできません。";

PageTemplate RerouteMenuTemplate();
PageTemplate RerouteTemplate();
PageTemplate RerouteDoneTemplate();

// "全ルート計算" for method 0, "復帰ルート計算" for any other.
const char* RerouteMethodWord(int32_t method);

class CNavigation012 : public CNavigationCommon {
public:
    CNavigation012(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnReroute();
    void OnReturnRoute();
    void OnBack();
    // Puts the vehicle's node bag, the return position's route-point bag and the method into data;
    // false when a bag cannot be made or there is no route under guidance.
    bool PrepareReroute(CPageTransitionData* data, int32_t method);

private:
    void start(int32_t method);
};

class CNavigation01211 : public CRouteJobPage {
public:
    CNavigation01211(CPageSite* site, QObject* owner);
    ~CNavigation01211() override;

    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;

    int32_t GetRerouteMethod() const { return rerouteMethod_; }
    const CRouteHolder& GetNewRoutePoints() const { return newRoutePoints_; }
    const CGuideRoute& GetNewRoute() const { return newRoute_; }

protected:
    JobResult RunJob(const JobInput& input) override;
    void OnRouteFound(JobResult& result) override;

private:
    int32_t rerouteMethod_ = kRerouteFull;
    com::Ptr<corebag::ICoreBag> currentPosition_;
    com::Ptr<corebag::ICoreBag> returnPosition_;
    CRouteHolder newRoutePoints_;
    CGuideRoute newRoute_;
};

class CNavigation012111 : public CNavigationCommon {
public:
    CNavigation012111(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnDone();
};

}  // namespace navpilot
