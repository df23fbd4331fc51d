#pragma once
// The record wizard's database pages: "RECORD02111" stores the guided route or the driven track in
// the user's spot database under a typed name, beside the list of what the database holds of that
// kind; "RECORD02211" lists the database's routes or tracks, previews the selected one on the map
// and hands it on; "RECORD01C0" shows a track taken from a file or the database for confirmation.
//
// The list is the directory list control (1039) over the record directory, which keeps the database
// open while the page is current; a store opens it once more, through the database engine, only for
// the store itself. GUI thread only.
#include "navpilot/core/guide_route.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/record/record_transfer.h"
#include "navpilot/shell/directory_link.h"
#include "platform/com/unknown.h"
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>
#include <string>

namespace navpilot {

inline constexpr const char* kRecordStorePageId = "RECORD02111";
inline constexpr const char* kRecordPickPageId = "RECORD02211";

inline constexpr int32_t kDatabaseListId = 1039;
inline constexpr int32_t kSpotNameEditId = 1173;
inline constexpr int32_t kSpotNameLabelId = 1176;
inline constexpr int32_t kDatabaseListLabelId = 1174;

inline constexpr const char* kRecordDirectoryProgId = spotdirs::kRecordDirectoryProgId;
inline constexpr const char* kNoRecordDirectoryText = "データベースディレクトリサービスがありません。";
inline constexpr const char* kDatabaseNotOpenedText = "データベースがオープンできません。";
inline constexpr const char* kNoDatabaseListText = "ＳＰＯＴＰＩＣＫがありません。";
inline constexpr const char* kRoutePreviewFailedText = "ルートの読み込みに失敗しました。";
inline constexpr const char* kTrackPreviewFailedText = "軌跡の読み込みに失敗しました。";

// How pages that show a whole track draw it on the driven track's overlay.
inline constexpr int32_t kWholeTrackSpacing = 460800;
inline constexpr int32_t kWholeTrackMaxPoints = 3000;

PageTemplate RecordStoreTemplate();
PageTemplate RecordPickTemplate();
PageTemplate RecordTrackPreviewTemplate();

// Shows a track of the page's own on the driven track's overlay, whole, and puts the overlay back.
class CWholeTrackView {
public:
    // Saves the overlay's spacing and maximum points, then draws the log whole, centred.
    void Show(const CPageSite* site, const CTrackLog* log);
    // The saved values and the driven track again; nothing when Show was not called.
    void Restore(const CPageSite* site);

private:
    bool shown_ = false;
    int32_t spacing_ = 0;
    int32_t maxPoints_ = 0;
};

// Both list pages: the record directory in the link, the database opened in it and shown in the
// list control, the container of the task's data type opened.
class CRecordDatabasePage : public CRecordCommon {
public:
    CRecordDatabasePage(CPageSite* site, const char* pageId, PageTemplate pageTemplate, QObject* owner);
    ~CRecordDatabasePage() override;
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    void OnClosePage() override;
    const RecordTask& GetTask() const { return task_; }
    com::IUnknown* GetList() const { return list_.get(); }

protected:
    // False with the page's error text (none when the folder's path cannot be made); whatever was
    // taken is let go first.
    bool OpenDatabaseList();
    void CloseDatabaseList();
    virtual void OnListSelChanged() {}

    RecordTask task_;
    CDirectoryLink link_;
    com::Ptr<com::IUnknown> list_;
    com::Ptr<com::IUnknown> database_;  // the directory's IDBOperation while the file is open
};

// "RECORD02111": the store.
class CRecord02111 : public CRecordDatabasePage {
public:
    CRecord02111(CPageSite* site, QObject* owner);
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;
    void OnNext();

private:
    // The spot of the task's object under the name; none when it cannot be made.
    com::Ptr<com::IUnknown> makeSpot(const std::string& name) const;
    bool store(const std::string& name) const;
    void updateNext();
    std::string name_;
};

// "RECORD02211": the pick.
class CRecord02211 : public CRecordDatabasePage {
public:
    CRecord02211(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnClosePage() override;
    bool OnCommand(int32_t id) override;
    // Shows the selected item on the map; Next follows whether it could.
    void Preview();
    com::IUnknown* GetChosen() const { return chosen_.get(); }
    const CTrackLog& GetPreviewTrack() const { return track_; }

private:
    void OnListSelChanged() override;
    com::Ptr<com::IUnknown> chosen_;
    bool previewed_ = false;
    CGuideRoute route_;
    CTrackLog track_;
    CWholeTrackView view_;
};

// "RECORD01C0": the track for confirmation. The driven track itself never changes here.
class CRecord01C0 : public CRecordCommon {
public:
    CRecord01C0(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnClosePage() override;
    bool OnCommand(int32_t id) override;
    const CTrackLog& GetTrack() const { return track_; }

private:
    CTrackLog track_;
    CWholeTrackView view_;
};

}  // namespace navpilot
