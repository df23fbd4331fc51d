#pragma once
// "NAVIGATION0111": the nearby search. While the page shows "検索中です" its worker asks the facility
// directory for facilities whose genre code begins with the chosen code around the search centre,
// doubling the radius until enough are found (more than 5 in the first two of at most seven
// searches, any afterwards). The nearest 12, nearest first, go to the results page; a failure goes
// to the error page with the reason.
//
// Threads: the job and the directory's reports (the page's status callback) run on the page worker;
// entry, completion, sorting and "中断" on the GUI thread. The job works on a copy of its entry's
// input and publishes its outcome under the page's lock when it ends; the callback changes the page
// only through queued calls, and only for the entry whose job it reports on. "中断" stops the
// running search (through the directory's searching object, which the status callback keeps while
// the search runs), cancels the job and goes back, and the program's end stops it the same way;
// the completion of a job the page has left reaches no page.
#include "appservices/spot_directory.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/spot_search_status.h"
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace navpilot {

inline constexpr const char* kNearbySearchPageId = "NAVIGATION0111";
inline constexpr int32_t kNearbySearchTemplateId = 1035;
inline constexpr const char* kNearbyResultsPageId = "NAVIGATION01111";
inline constexpr const char* kFacilityDirectoryProgId = spotdirs::kVenueDirectoryProgId;
inline constexpr const char* kGenreCodeProperty = "TK99GenreCode";

inline constexpr int32_t kNearbySearchAttempts = 7;
inline constexpr int32_t kNearbyResultLimit = 12;

inline constexpr const char* kNearbySearchFailedTitle = "検索に失敗しました。";
inline constexpr const char* kNoFacilityDirectoryText = "ＳＤｓ施設コンポーネントがありません。";
inline constexpr const char* kNearbySearchErrorText = "周辺検索に失敗しました。";
inline constexpr const char* kStopWithoutText = "エラーが発生しました";
inline constexpr const char* kNothingFoundText = "条件に該当するデータがありません。";

PageTemplate NearbySearchTemplate();

class CNavigation0111 : public CNavigationCommon {
public:
    CNavigation0111(CPageSite* site, QObject* owner);
    ~CNavigation0111() override;

    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void DoWork() override;
    void OnWorkDone() override;
    void OnWorkCanceled() override;
    void AbortWork() override;
    bool OnCommand(int32_t id) override;

    // The raw result in a new object collection of at most 12 spots, nearest to centre first
    // (planar distance in map units; equal distances keep the directory's order). Null without paths.
    static com::Ptr<corebag::IObjectCollection2> SortResultsByDistance(spotdir::ISpotContainer* raw,
                                                                      corebag::ICoreBag* centre);

    // The collection the last successful search handed on (kept until the next one replaces it).
    corebag::IObjectCollection2* GetSortedResult() const { return sorted_.get(); }
    // The status callback the page hands to the directory.
    spotdir::ISpotSearchStatusCallback* GetStatusCallback() const;

private:
    struct JobInput {
        com::Ptr<corebag::ICoreBag> position;
        std::string genreCode;
        int32_t radius = 0;
        uint64_t entry = 0;
    };
    struct JobOutput {
        com::Ptr<spotdir::ISpotContainer> raw;
        bool found = false;
        bool stopped = false;
        std::string errorText;
    };

    JobOutput runSearch(const JobInput& in);
    void enableAbort(bool enable);
    void abortSearch();

    // GUI thread.
    JobInput entered_;
    uint64_t entry_ = 0;
    bool abandoned_ = false;  // "中断" was pressed during this entry
    com::Ptr<corebag::IObjectCollection2> sorted_;
    std::unique_ptr<QObject> gui_;  // the queued calls of the callback run in its thread

    // Shared with the worker, under lock_.
    mutable std::mutex lock_;
    JobInput pending_;
    JobOutput outcome_;
    uint64_t searchEntry_ = 0;  // the entry whose search the directory reports on
    bool searchStopped_ = false;
    std::string stopText_;  // of the last stop report

    std::unique_ptr<SpotSearchStatus> callback_;
};

}  // namespace navpilot
