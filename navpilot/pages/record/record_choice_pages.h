#pragma once
// The first steps of the record wizard: the record menu "RECORD0" (export or import), the choice of
// route or track for each ("RECORD01", "RECORD02") and the choice of database or file for each of
// the four combinations ("RECORD021" route export, "RECORD011" track export, "RECORD022" route
// import, "RECORD012" track import). Each page is one radio group and Back and Next; Next goes to
// the page the selection names, and the storage-kind pages hand on the task as "DATA.READWRITE"
// and "DATA.DATATYPE". A page keeps its selection only in its leave data, so the back stack brings
// the earlier choice back and forward navigation starts from the first button.
#include "navpilot/pages/record/record_common.h"

#include <cstdint>

namespace navpilot {

// The record menu, where the record mode starts.
inline constexpr const char* kRecordMenuPageId = "RECORD0";
// The location pages every export and import reaches: the database and the exchange file.
inline constexpr const char* kRecordDatabasePageId = "RECORD0211";
inline constexpr const char* kRecordFilePageId = "RECORD0212";

// The values of "DATA.READWRITE" and "DATA.DATATYPE".
inline constexpr int32_t kRecordExport = 0;
inline constexpr int32_t kRecordImport = 1;
inline constexpr int32_t kRecordRoute = 0;
inline constexpr int32_t kRecordTrack = 1;

// The statics of the storage-kind pages under the two buttons, listing the formats each covers.
inline constexpr int32_t kDatabaseFormatsId = 1176;
inline constexpr int32_t kFileFormatsId = 1174;
inline constexpr const char* kDatabaseFormatsPlaceholder = "%DBTYPELIST";
inline constexpr const char* kRouteFormatsPlaceholder = "%ROUTEFILETYPELIST";
inline constexpr const char* kTrackFormatsPlaceholder = "%TRACKFILETYPELIST";
inline constexpr const char* kDatabaseFormats = "Torvek III,IV,V データベース形式";
inline constexpr const char* kRouteFileFormats = "Nav Pilotルート形式\nロードディスク TypeII形式\nロードディスク Vol.1,2,3形式";
inline constexpr const char* kTrackFileFormats = "ロードディスク TypeII形式\nロードディスク Vol.1,2,3形式\nTorvek 軌跡テキスト形式";

// What sets one choice page apart.
struct RecordChoice {
    const char* pageId;
    int32_t dialogTemplate;  // the template's number, as the page registry lists it
    const char* title;
    const char* text;
    int32_t radioIds[2];  // the first starts the group
    const char* radioTexts[2];
    const char* targets[2];  // Next's page by the selection
    // The task a storage-kind page hands on; -1 on the other pages.
    int32_t readWrite;
    int32_t dataType;
};

// The page's controls: the title, the text, the two radio buttons (with the format lists under
// them on the storage-kind pages), the anchor, "< 戻る(&B)" and "次へ >".
PageTemplate RecordChoiceTemplate(const RecordChoice& choice);

class CRecordChoicePage : public CRecordCommon {
public:
    CRecordChoicePage(CPageSite* site, const RecordChoice& choice, QObject* owner);

    const RecordChoice& GetChoice() const { return choice_; }
    bool IsStorageKindPage() const { return choice_.readWrite >= 0; }
    int32_t GetSelection() const { return selection_; }

    // Selects the button "UI.GROUP1.SELECT" names (the first when the key is absent), lays the page
    // out and fills the format lists afresh.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Keeps the selection under "UI.GROUP1.SELECT".
    void OnLeavePage(CPageTransitionData* outgoing) override;
    bool OnCommand(int32_t id) override;

    // Goes to the selection's page with a new data of the task; nowhere without a selection.
    void OnNext();
    // Back to the previous page.
    virtual void OnBack();

private:
    RecordChoice choice_;
    int32_t selection_ = 0;
};

// "RECORD0": export or import. Back leaves the mode for the navigation mode; the page marks itself
// as the record menu on the back stack.
class CRecord0 : public CRecordChoicePage {
public:
    CRecord0(CPageSite* site, QObject* owner);
    void OnLeavePage(CPageTransitionData* outgoing) override;
    void OnBack() override;
};

// "RECORD01": export of the route or the track.
class CRecord01 : public CRecordChoicePage {
public:
    CRecord01(CPageSite* site, QObject* owner);
};

// "RECORD02": import of a route or a track.
class CRecord02 : public CRecordChoicePage {
public:
    CRecord02(CPageSite* site, QObject* owner);
};

// "RECORD021": the route export's database or file.
class CRecord021 : public CRecordChoicePage {
public:
    CRecord021(CPageSite* site, QObject* owner);
};

// "RECORD011": the track export's database or file.
class CRecord011 : public CRecordChoicePage {
public:
    CRecord011(CPageSite* site, QObject* owner);
};

// "RECORD022": the route import's database or file.
class CRecord022 : public CRecordChoicePage {
public:
    CRecord022(CPageSite* site, QObject* owner);
};

// "RECORD012": the track import's database or file.
class CRecord012 : public CRecordChoicePage {
public:
    CRecord012(CPageSite* site, QObject* owner);
};

}  // namespace navpilot
