#include "navpilot/pages/navigation/route_job_page.h"

#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/shell/page_keys.h"

#include <optional>
#include <utility>

// Leaving the page cancels its jobs and aborts the running search, which then ends as cancelled
// while the page goes back at once: the user never waits for an engine to wind down, and a job
// still queued skips its search.
namespace navpilot {

CRouteJobPage::CRouteJobPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CNavigationCommon(site, std::move(pageId), std::move(pageTemplate), owner) {}

// A search under way would hold the page's end until the engine finishes: it is stopped first.
CRouteJobPage::~CRouteJobPage() { StopWork(); }

void CRouteJobPage::StartJob(JobInput input) {
    input.entry = progress_.Begin();
    jobs_.Push(std::move(input), !IsWorkRunning());
    StartWork();
}

RouteJobResult CRouteJobPage::SearchRoute(const JobInput& input) {
    return RunRouteJob(input.list.get(), progress_.Callback(input.entry).get());
}

void CRouteJobPage::DoWork() {
    std::optional<JobInput> input = jobs_.Take();
    // The page was left before this job began: no one will see its route.
    if (IsWorkCanceled()) return;
    JobResult result;
    if (input)
        result = RunJob(*input);
    else
        result.job.status = kRouteJobNoInput;
    jobs_.Finish(std::move(result));
}

void CRouteJobPage::OnWorkDone() {
    std::optional<JobResult> result = jobs_.TakeResult();
    if (!result) return;
    jobStatus_ = result->job.status;
    errorCode_ = result->job.errorCode;
    if (jobStatus_ == kRouteJobDone) {
        OnRouteFound(*result);
        return;
    }
    CPageTransitionData data;
    data.SetString(keys::kErrorTitle, kRouteFailedTitle);
    data.SetString(keys::kErrorText, RouteJobErrorText(jobStatus_, errorCode_));
    GoToPage(kNavigationErrorPageId, data);
}

void CRouteJobPage::AbortWork() { progress_.Stop(); }

void CRouteJobPage::OnClosePage() {
    progress_.Stop();
    CNavigationCommon::OnClosePage();
}

bool CRouteJobPage::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

// The cancelled job's report finds another page current and goes nowhere.
void CRouteJobPage::OnBack() {
    progress_.Stop();
    GoBack();
}

}  // namespace navpilot
