#pragma once
// "ROUTE1111": the text search prepared on "ROUTE111". The page picks the directory that serves
// the place and field of the restriction bag, turns the bag into a restriction set and runs the
// directory's search on the page worker, showing the directory's status text and progress while it
// works. It ends on the results page "ROUTE11111" or on the route error page "ROUTE33" ("検索失敗").
// A web directory that asks to connect gets the program's internet connection object's dial-up.
//
// Threads: DoWork and the directory's reports (the status callback and the connection sink) run on
// the page worker; everything else on the GUI thread. The callback changes the widgets only through
// queued calls, and only for the entry whose job it reports on. The sink's dial-up runs on the GUI
// thread while the worker waits for its answer; a cancelled job stops waiting with a refusal, so
// the worker never waits on a GUI thread that waits for it. lock_ guards the job's input and
// outcome, the flags and the error text; the status callback keeps the directory's searching
// object, which "< 戻る(&B)", a mode change and the program's end abort through it.
#include "appservices/spot_directory.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/pages/navigation/spot_search_status.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_page_template.h"
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace navpilot {

inline constexpr const char* kSearchJobPageId = "ROUTE1111";
inline constexpr int32_t kSearchJobTemplateId = 1013;
inline constexpr const char* kSearchResultsPageId = "ROUTE11111";

inline constexpr int32_t kSearchStatusId = -1;
inline constexpr int32_t kSearchProgressId = 1166;

inline constexpr const char* kSearchFailedTitle = "検索失敗";
inline constexpr const char* kSearchErrorText = "エラーが発生しました";
inline constexpr const char* kDialUpRefusedText = "接続操作を中断しました。検索を中止します。";

// The directories by place and field.
inline constexpr const char* kVenueDirectoryProgId = spotdirs::kVenueDirectoryProgId;
inline constexpr const char* kStreetDirectoryProgId = spotdirs::kStreetDirectoryProgId;
inline constexpr const char* kWebDirectoryProgId = spotdirs::kTorvekWebDirectoryProgId;
inline constexpr const char* kTownPageDirectoryProgId = spotdirs::kTownPageDirectoryProgId;

PageTemplate SearchJobTemplate();

class CRoute1111 : public CRouteCommon {
public:
    CRoute1111(CPageSite* site, RouteEditState* state, QObject* owner);
    // For dynamic creation only.
    CRoute1111();
    ~CRoute1111() override;

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // The family entry, the restriction bag, the layout, then the search started.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Going back from a later page passes over this page.
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnClosePage() override;
    // True while no search runs; else the search is aborted (when the directory gave a way to)
    // and cancelled, and the mode stays.
    bool CanLeaveMode() override;
    void DoWork() override;
    void OnWorkDone() override;
    void OnWorkCanceled() override;
    void AbortWork() override;
    // Cancels the job and aborts the directory's search when it can be.
    void OnBack();

    // The directory's ProgID for the bag's "Place" and "Field"; empty when no directory serves it.
    static std::string ChooseDirectory(corebag::ICoreBag& restriction);
    // A new restriction set of the bag (free it with ReleaseRestrictionSet); null when the bag
    // holds no search. A bag entry that does not convert raises its com::OleException.
    static spotdir::RESTRICTIONSET* BuildRestrictionSet(corebag::ICoreBag& restriction);
    static void ReleaseRestrictionSet(spotdir::RESTRICTIONSET* set);

    // For the tests: the callback the page hands to the directories.
    spotdir::ISpotSearchStatusCallback* GetStatusCallback() const;
    bool HoldsSearching() const;

private:
    class SearchConnectSink;
    friend class SearchConnectSink;

    struct Outcome {
        com::Ptr<spotdir::ISpotContainer> result;
        bool failed = false;
        bool stopped = false;
        std::string errorText;
    };

    bool runSearch(corebag::ICoreBag* restriction, uint64_t entry);
    void abortSearch();
    // Worker: asks the GUI thread to dial up and waits for its answer; false when refused, when
    // there is no connection object or when the job is cancelled meanwhile.
    bool dialUp(uint64_t entry, com::HRESULT* failure);
    void setFailure(const std::string& text);
    // Queued onto the GUI thread for the entry's widgets.
    void showStart(uint64_t entry, bool abortable);
    void showProgress(uint64_t entry, uint32_t progress, uint32_t maximum, std::string text);

    // GUI thread.
    uint64_t entry_ = 0;
    std::unique_ptr<QObject> gui_;
    std::unique_ptr<QObject> commands_;

    // Shared with the worker, under lock_.
    mutable std::mutex lock_;
    com::Ptr<corebag::ICoreBag> restriction_;
    uint64_t jobEntry_ = 0;
    Outcome outcome_;

    std::unique_ptr<SpotSearchStatus> callback_;
};

}  // namespace navpilot
