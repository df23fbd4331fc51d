#pragma once
// CRouteJobPage: the base of the navigation mode's route-job progress pages (the recalculation's
// and the reroute's). Each entry hands one prepared route-point list to a route job on the page's
// worker; the search's progress shows on the page's bar; leaving the page in any way, "戻る" or the
// program's end stops the search; a job that ends with a route goes to the page's done step, any
// other to the error page "NAVIGATION0C1" with the route engine's text.
//
// Threads: the input is made on the GUI thread at entry, where guidance changes what it is made
// of; RunJob runs on the worker and touches only its input. A job's completion acts only on the
// entry that started it (the page manager hands on only the latest job's report, and only while
// its page is current). A page derived from this one stops its work in its own destructor, while
// its RunJob still exists.
#include "navpilot/core/guide_route.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/route_job.h"
#include "navpilot/pages/navigation/route_job_progress.h"

#include <cstdint>
#include <string>

namespace navpilot {

class CRouteJobPage : public CNavigationCommon {
public:
    CRouteJobPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    ~CRouteJobPage() override;

    // However the page is left, its search stops: nobody would see its route.
    void OnClosePage() override;
    void AbortWork() override;
    void DoWork() override;
    void OnWorkDone() override;
    // Only a job the page stopped as it was left is cancelled: nothing is left to do.
    void OnWorkCanceled() override {}
    bool OnCommand(int32_t id) override;
    // Stops the search and goes back.
    void OnBack();

    int32_t GetJobStatus() const { return jobStatus_; }
    int32_t GetErrorCode() const { return errorCode_; }
    const RouteJobProgress& GetProgress() const { return progress_; }

protected:
    struct JobInput {
        com::Ptr<com::IUnknown> list;  // none: the input was not made
        int32_t status = kRouteJobNoInput;  // what a page that does not search without a list answers
        uint64_t entry = 0;                 // the entry's number for its progress reports
    };
    struct JobResult {
        RouteJobResult job;
        CGuideRoute route;  // of a page that builds the guided route's tables on the worker
    };

    // GUI thread, at entry once the page shows its texts: queues the job of input and starts it.
    void StartJob(JobInput input);
    // Worker: the route of input, by SearchRoute and whatever the page adds.
    virtual JobResult RunJob(const JobInput& input) = 0;
    // GUI thread: the job of the current entry found its route (status 0).
    virtual void OnRouteFound(JobResult& result) = 0;
    // Worker: the route engine's search of the input list, reporting to the page's progress.
    RouteJobResult SearchRoute(const JobInput& input);

private:
    int32_t jobStatus_ = 0;
    int32_t errorCode_ = 0;
    RouteJobSlots<JobInput, JobResult> jobs_;
    RouteJobProgress progress_{*this, kPageProgressId, 0};
};

}  // namespace navpilot
