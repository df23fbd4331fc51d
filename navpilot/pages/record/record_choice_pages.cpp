/*
 * Pages with two radio buttons that lead through the record function, all run by CRecordChoicePage
 * from a constant RecordChoice table. The table gives the texts, the control IDs and the target
 * page of each button; RecordChoiceTemplate turns it into a window. A readWrite of 0 or more makes
 * a storage-kind page, which also lists file formats and passes the direction and data type on.
 * The selection is read from the window on Next and on leaving, and travels in the transition data
 * so that it can be set again on entry.
 */
#include "navpilot/pages/record/record_choice_pages.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_transition_data.h"

#include <string>

namespace navpilot {

namespace {

// The second button of the storage-kind pages (the first is the group's number).
constexpr int32_t kFileButtonId = 1175;

// IDs, texts and targets are matched by index, so they must be kept in the same order: button 0
// leads to targets[0]. The two -1 values say that this page settles neither direction nor data
// type.
constexpr RecordChoice kRecord0Choice{kRecordMenuPageId,
                                      1049,
                                      "記録",
                                      "ルートと軌跡の書き出しと読み込みを行います。",
                                      {1083, 1084},
                                      {"書き出し", "読み込み"},
                                      {"RECORD01", "RECORD02"},
                                      -1,
                                      -1};
constexpr RecordChoice kRecord01Choice{"RECORD01",
                                       1051,
                                       "書き出し",
                                       "ルートまたは軌跡の書き出しをします。\nルートか軌跡を選択してください。",
                                       {1084, 1085},
                                       {"ルートの書き出し", "軌跡の書き出し"},
                                       {"RECORD021", "RECORD011"},
                                       -1,
                                       -1};
constexpr RecordChoice kRecord02Choice{"RECORD02",
                                       1068,
                                       "読み込み",
                                       "ルートまたは軌跡の読み込みをします。\nルートか軌跡を選択してください。",
                                       {1084, 1085},
                                       {"ルートの読み込み", "軌跡の読み込み"},
                                       {"RECORD022", "RECORD012"},
                                       -1,
                                       -1};
// All four storage-kind tables lead to the same two pages, so the last two values are what tells
// those pages whether to export or import, and a route or a track.
constexpr RecordChoice kRecord021Choice{"RECORD021",
                                        1073,
                                        "ルートの書き出し",
                                        "書き出すルートの形式を選択してください。",
                                        {1040, kFileButtonId},
                                        {"データベース", "ファイル"},
                                        {kRecordDatabasePageId, kRecordFilePageId},
                                        kRecordExport,
                                        kRecordRoute};
constexpr RecordChoice kRecord011Choice{"RECORD011",
                                        1050,
                                        "軌跡の書き出し",
                                        "軌跡の書き出し形式を選択します。",
                                        {1040, kFileButtonId},
                                        {"データベース", "ファイル"},
                                        {kRecordDatabasePageId, kRecordFilePageId},
                                        kRecordExport,
                                        kRecordTrack};
constexpr RecordChoice kRecord022Choice{"RECORD022",
                                        1076,
                                        "ルート読み込み",
                                        "読み込むルートの形式を選択してください。",
                                        {1040, kFileButtonId},
                                        {"データベース", "ファイル"},
                                        {kRecordDatabasePageId, kRecordFilePageId},
                                        kRecordImport,
                                        kRecordRoute};
constexpr RecordChoice kRecord012Choice{"RECORD012",
                                        1055,
                                        "軌跡の読み込み",
                                        "軌跡の読み込み形式を選択します。",
                                        {1040, kFileButtonId},
                                        {"データベース", "ファイル"},
                                        {kRecordDatabasePageId, kRecordFilePageId},
                                        kRecordImport,
                                        kRecordTrack};

// Used both to build the item and to find the text to replace, so the two can't drift apart.
const char* fileFormatsPlaceholder(const RecordChoice& choice) {
    return choice.dataType == kRecordTrack ? kTrackFormatsPlaceholder : kRouteFormatsPlaceholder;
}

}  // namespace

// The storage-kind page fits a format list under each button: button at 84 to 106, list at 108 to
// 136, second button at 138 to 160, list at 162 to 222, all above the anchor at 244. Without lists
// the second button moves up to 114.
PageTemplate RecordChoiceTemplate(const RecordChoice& choice) {
    const bool storage = choice.readWrite >= 0;
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items.push_back({kPageTitleId, PageItemKind::Static, choice.title, 0, 0, kPageDesignWidth, 28});
    t.items.push_back({kPageTextId, PageItemKind::Static, choice.text, 8, 34, kPageBodyWidth, 44});
    // Only the first button carries kItemGroup; the second joins its group, and the selection is
    // read and set through radioIds[0].
    t.items.push_back({choice.radioIds[0], PageItemKind::Button, choice.radioTexts[0], 16, 84, kPageChoiceWidth, 22,
                       kItemRadio | kItemGroup});
    if (storage)
        t.items.push_back({kDatabaseFormatsId, PageItemKind::Static, kDatabaseFormatsPlaceholder, 36, 108,
                           kPageDesignWidth - 44, 28});
    const int32_t secondTop = storage ? 138 : 114;
    t.items.push_back(
        {choice.radioIds[1], PageItemKind::Button, choice.radioTexts[1], 16, secondTop, kPageChoiceWidth, 22, kItemRadio});
    if (storage)
        t.items.push_back({kFileFormatsId, PageItemKind::Static, fileFormatsPlaceholder(choice), 36, 162,
                           kPageDesignWidth - 44, 60});
    t.items.push_back({kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4});
    t.items.push_back({kBackButtonId, PageItemKind::Button, kRecordBackText, kPageBackX, 256, 68, 30});
    t.items.push_back({kNextButtonId, PageItemKind::Button, kRecordNextText, kPageForwardX, 256, 68, 30});
    return t;
}

// The template is made from the parameter because the base is constructed before choice_.
CRecordChoicePage::CRecordChoicePage(CPageSite* site, const RecordChoice& choice, QObject* owner)
    : CRecordCommon(site, choice.pageId, RecordChoiceTemplate(choice), owner), choice_(choice) {}

bool CRecordChoicePage::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    // Without incoming data the first button is selected.
    selection_ = incoming ? incoming->GetLong(keys::kGroup1Select) : 0;
    if (IsStorageKindPage()) {
        LayOutPage({kDatabaseFormatsId, kFileFormatsId});
        // The window is made from the template on every entry: the lists are filled each time.
        ReplaceItemText(kDatabaseFormatsId, kDatabaseFormatsPlaceholder, kDatabaseFormats);
        // The placeholder must be the one the template used for this data type, or the text to
        // replace isn't there.
        ReplaceItemText(kFileFormatsId, fileFormatsPlaceholder(choice_),
                        choice_.dataType == kRecordTrack ? kTrackFileFormats : kRouteFileFormats);
    } else {
        LayOutPage();
    }
    SetRadioSelection(choice_.radioIds[0], selection_);
    return true;
}

// Stored under the key OnEnterPage reads, so the choice comes back when the page is entered with
// this data. It must run while the window still exists, as the radio buttons hold the current
// choice.
void CRecordChoicePage::OnLeavePage(CPageTransitionData* outgoing) {
    selection_ = GetRadioSelection(choice_.radioIds[0]);
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, selection_);
}

// Clicks on the radio buttons are not handled here and return false; their state is read when it
// is needed.
bool CRecordChoicePage::OnCommand(int32_t id) {
    if (id == kNextButtonId) {
        OnNext();
        return true;
    }
    if (id == kBackButtonId) {
        OnBack();
        return true;
    }
    return false;
}

void CRecordChoicePage::OnNext() {
    selection_ = GetRadioSelection(choice_.radioIds[0]);
    // The selection indexes the two targets, so any other answer, such as no button selected,
    // keeps the user on the page.
    if (selection_ != 0 && selection_ != 1) return;
    CPageTransitionData data;
    // On RECORD012 with the second button, for example, the file page is opened with kRecordImport
    // and kRecordTrack. The menus send empty data.
    if (IsStorageKindPage()) {
        data.SetLong(keys::kReadWrite, choice_.readWrite);
        data.SetLong(keys::kDataType, choice_.dataType);
    }
    GoToPage(choice_.targets[selection_], data);
}

void CRecordChoicePage::OnBack() { GoBack(); }

CRecord0::CRecord0(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord0Choice, owner) {}

// The mark makes this page the one ReturnToMark goes to. The base call comes first so that the
// selection is stored as well.
void CRecord0::OnLeavePage(CPageTransitionData* outgoing) {
    CRecordChoicePage::OnLeavePage(outgoing);
    if (outgoing) outgoing->SetLong(keys::kBackMark, 1);
}

// As the first page of the record function it posts a message to enter navigation instead of
// calling GoBack.
void CRecord0::OnBack() { PostUserMessage(keys::kEnterNavigationMessage); }

// These classes differ only in their table, so a changed text, target or data type belongs there.
CRecord01::CRecord01(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord01Choice, owner) {}
CRecord02::CRecord02(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord02Choice, owner) {}
CRecord021::CRecord021(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord021Choice, owner) {}
CRecord011::CRecord011(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord011Choice, owner) {}
CRecord022::CRecord022(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord022Choice, owner) {}
CRecord012::CRecord012(CPageSite* site, QObject* owner) : CRecordChoicePage(site, kRecord012Choice, owner) {}

}  // namespace navpilot
