#pragma once
// The last steps of the route wizard: the conditions page "ROUTE3" (may the route use highways?)
// and the calculation page "ROUTE31", which hands the edited points with the route conditions to
// the route engine on the page's worker and then opens the result page "ROUTE32" or the failure
// page "ROUTE33" (route_result_pages.h). While it calculates, the page's text shows the search's
// percentage (its template has no room for a bar), and Back stops the search.
//
// Threads: the conditions are written into the edited list on the GUI thread before a job starts;
// the job gets its own list of the same points and conditions, so the pages may go on showing and
// editing theirs. Each job holds the route engine lock around everything it does with the engine,
// so two calculations never run at once; a job started while another holds it waits. Only the
// completion of the job the current entry started is acted on (the page manager's job token).
#include "navpilot/pages/navigation/route_job.h"
#include "navpilot/pages/navigation/route_job_progress.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_page_template.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace navpilot {

// The one lock of the process around the route wizard's calculations.
std::mutex& RouteEngineLock();

inline constexpr const char* kRouteCalculationPageId = "ROUTE31";

// ROUTE3's group: "使う" (0) and "使わない" (1).
inline constexpr int32_t kUseHighwayRadioId = 1127;

class CRoute3 : public CRouteCommon {
public:
    CRoute3(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute3();
    ~CRoute3() override;

    int32_t GetHighwayChoice() const { return choice_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    // To "ROUTE31" with the conditions of the choice.
    void OnNext();

private:
    int32_t choice_ = 0;
    std::unique_ptr<QObject> commands_;
};

// The five conditions as the engine reads them; the engine's defaults until a calculation sets them.
struct RouteConditions {
    int32_t highway = pathfinder::CONDITION_HIGHWAY_DEFAULT;
    int32_t publicRoads = pathfinder::CONDITION_PUBLIC_DEFAULT;
    int32_t ferry = pathfinder::CONDITION_FERRY_DEFAULT;
    int32_t hier = pathfinder::CONDITION_HIER_DEFAULT;
    int32_t rest = pathfinder::CONDITION_REST_DEFAULT;
};

// Reads the wizard's transition data into the conditions: each key's integer v (0 when missing or
// of another type) gives v + 1 while v is in its range; a value outside keeps what was there.
void ReadRouteConditions(const CPageTransitionData* incoming, RouteConditions& conditions);

class CRoute31 : public CRouteCommon {
public:
    CRoute31(CPageSite* site, RouteEditState* state, QObject* owner);
    CRoute31();
    ~CRoute31() override;

    const RouteConditions& GetConditions() const { return conditions_; }
    int32_t GetWorkResult() const { return workResult_; }
    int32_t GetEngineError() const { return engineError_; }
    // The route of the last successful calculation.
    corebag::IObjectCollection* GetResultRoute() const { return resultRoute_.get(); }
    const RouteJobProgress& GetProgress() const { return progress_; }

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    // However the page is left, its search stops: nobody would see its route.
    void OnClosePage() override;
    void AbortWork() override;
    void DoWork() override;
    void OnWorkDone() override;
    void OnWorkCanceled() override;
    // Stops the search and goes back.
    void OnBack();

private:
    // The edited list with the conditions written into it, and a list of its points and
    // conditions for the job; none when there is no list with a bag to write them to.
    com::Ptr<com::IUnknown> prepareInput();

    struct JobInput {
        com::Ptr<com::IUnknown> list;
        uint64_t entry = 0;  // the entry's number for its progress reports
    };
    RouteJobSlots<JobInput, RouteJobResult> jobs_;
    RouteConditions conditions_;
    int32_t workResult_ = kRouteJobDone;
    int32_t engineError_ = 0;
    com::Ptr<corebag::IObjectCollection> resultRoute_;
    std::unique_ptr<QObject> commands_;
    RouteJobProgress progress_{*this, 0, kRoutePromptId};
};

}  // namespace navpilot
