#pragma once
// The end of the record wizard's file transfers: the export run "RECORD02C1" and the import run
// "RECORD02C3", their outcome on the result page "RECORD02C2" or the error page "RECORD02C4", and
// the imported route shown on "RECORD02C0", offered on "RECORD02C01" and put under guidance on
// "RECORD02C011".
//
// The export writes on the page's worker from a snapshot the page takes on the GUI thread before
// the job starts (a copy of the guided route's route object, the route holder's points as the
// exchange file's record, a copy of the driven track): the GUI thread goes on changing the
// originals meanwhile. The import reads on the GUI thread once the (empty) job has reported.
#include "navpilot/core/guide_route.h"
#include "navpilot/pages/record/record_transfer.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace navpilot {

class CNaviFileExchange;
class CTrackLog;

inline constexpr const char* kRecordExportRunPageId = "RECORD02C1";
inline constexpr const char* kRecordResultPageId = "RECORD02C2";
inline constexpr const char* kRecordImportRunPageId = "RECORD02C3";
inline constexpr const char* kRecordErrorPageId = "RECORD02C4";
inline constexpr const char* kRecordRoutePreviewPageId = "RECORD02C0";
inline constexpr const char* kRecordRouteQuestionPageId = "RECORD02C01";
inline constexpr const char* kRecordRouteAdoptionPageId = "RECORD02C011";
inline constexpr const char* kRecordTrackPreviewPageId = "RECORD01C0";

// The answer group of "RECORD02C01".
inline constexpr int32_t kAdoptYesId = 1114;
inline constexpr int32_t kAdoptNoId = 1115;

// The name the export gives the track in an exchange file.
inline constexpr const char* kExportedTrackName = "軌跡";

// The exchange kind of an extension for the data type: 2 the .v01 container, 0 the plain file,
// -1 for a combination no row of the format table has. Extensions compare without regard to case.
int32_t ExchangeKindOf(int32_t dataType, const std::string& extension);

// Goes to the error page with the five keys, no object, no success and the transfer's error texts;
// an export the system refused (an error number other than 0) names the file and why.
void GoToTransferError(CPageView& page, const RecordTask& task, int error = 0);

// Both run pages: the title and text with the task's words, the buttons disabled, and a leave data
// that lets Back from the outcome page pass over the run.
class CRecordRunPage : public CRecordCommon {
public:
    CRecordRunPage(CPageSite* site, const char* pageId, QObject* owner);
    ~CRecordRunPage() override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnWorkCanceled() override {}
    const RecordTask& GetTask() const { return task_; }

protected:
    // Called on entry before the job starts.
    virtual void PrepareWork() {}
    RecordTask task_;
};

// "RECORD02C1": the export.
class CRecord02C1 : public CRecordRunPage {
public:
    CRecord02C1(CPageSite* site, QObject* owner);
    ~CRecord02C1() override;
    void DoWork() override;
    void OnWorkDone() override;

private:
    struct Snapshot;
    void PrepareWork() override;
    // *error: the system's error number of a write the target refused (a full card, a read-only
    // folder), else 0.
    bool write(const Snapshot& snapshot, int* error) const;

    std::unique_ptr<Snapshot> snapshot_;
    std::atomic<bool> written_{false};
    std::atomic<int> writeError_{0};
};

// "RECORD02C3": the import.
class CRecord02C3 : public CRecordRunPage {
public:
    CRecord02C3(CPageSite* site, QObject* owner);
    void OnWorkDone() override;
    bool OnCommand(int32_t id) override;
    // The object the last run read; none after a failure.
    com::IUnknown* GetObject() const { return object_.get(); }

private:
    com::Ptr<com::IUnknown> read() const;
    com::Ptr<com::IUnknown> object_;
};

// "RECORD02C2": the outcome of a transfer that ended.
class CRecord02C2 : public CRecordCommon {
public:
    CRecord02C2(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
};

// "RECORD02C4": a transfer that failed, with the texts it was given.
class CRecord02C4 : public CRecordCommon {
public:
    CRecord02C4(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
};

// "RECORD02C0": the imported route on the map, through a guided route of the page's own; the
// route overlay goes back to the guided route when the page closes.
class CRecord02C0 : public CRecordCommon {
public:
    CRecord02C0(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnClosePage() override;
    bool OnCommand(int32_t id) override;
    const CGuideRoute& GetPreviewRoute() const { return preview_; }

private:
    com::Ptr<com::IUnknown> route_;
    CGuideRoute preview_;
};

// "RECORD02C01": whether the route becomes the navigation's. The answer stays with the page.
class CRecord02C01 : public CRecordCommon {
public:
    CRecord02C01(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;
    int32_t GetAnswer() const { return answer_; }

private:
    com::Ptr<com::IUnknown> route_;
    int32_t answer_ = 0;
};

// "RECORD02C011": puts the route under guidance, all or nothing: when the route points cannot be
// rebuilt from it the guided route gets its previous route back and the page goes on to the error
// page.
class CRecord02C011 : public CRecordCommon {
public:
    CRecord02C011(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;

private:
    bool adopt(com::IUnknown* route);
    bool failed_ = false;
};

PageTemplate RecordRunTemplate();
PageTemplate RecordResultTemplate();
PageTemplate RecordErrorTemplate();
PageTemplate RecordRoutePreviewTemplate();
PageTemplate RecordRouteQuestionTemplate();
PageTemplate RecordRouteAdoptionTemplate();

}  // namespace navpilot
