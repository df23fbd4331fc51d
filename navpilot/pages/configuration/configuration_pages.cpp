/*
 * Builds the layouts of the configuration menu and its simple settings pages and moves each
 * setting between the site's shared objects and the page's radio buttons. On entry a page turns
 * the stored value into a button index, lays itself out and then selects the button. The forward
 * button reaches OnDone through OnCommand; there the groups are read again, the values stored or
 * applied, and the message that enters navigation mode is posted last. Leaving a page only copies
 * the buttons into its members, so nothing is stored without OnDone. The site and its objects may
 * be null, and each access checks for that.
 */
#include "navpilot/pages/configuration/configuration_pages.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/widget_ids.h"
#include "webconnect/webconnect_interfaces.h"

#include <QLoggingCategory>
#include <QStatusBar>

#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcConfigurationPages, "torvek.navpilot.configurationpages", QtInfoMsg)

constexpr const char* kBackText = "< 戻る(&B)";
constexpr const char* kNextText = "次へ >";
constexpr const char* kDoneText = "完了";

// The title, the page's own controls, then the anchor and the two buttons at the bottom.
PageTemplate settingsTemplate(const char* title, std::vector<PageItem> body, const char* forwardText) {
    // The page is 300 high and the body belongs between the title, which ends at 28, and the
    // anchor at 244. The tallest body here, the navigation page's, ends at 206 + 32 = 238.
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items.push_back({kPageTitleId, PageItemKind::Static, title, 0, 0, kPageDesignWidth, 28});
    // The body was taken by value, so its items can be moved out instead of copied.
    for (PageItem& item : body) t.items.push_back(std::move(item));
    t.items.push_back({kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4});
    t.items.push_back({kBackButtonId, PageItemKind::Button, kBackText, kPageBackX, 256, 68, 30});
    t.items.push_back({kNextButtonId, PageItemKind::Button, forwardText, kPageForwardX, 256, 68, 30});
    return t;
}

// The buttons of one group need consecutive ids counted up from the group's id, because the pages
// address a group by its first id and a zero-based index. Only the first button carries the group
// flag, which is what separates two groups on the same page.
PageItem radio(int32_t id, const char* text, int32_t x, int32_t y, int32_t width, bool first, int32_t height = 22) {
    return {id, PageItemKind::Button, text, x, y, width, height, kItemRadio | (first ? kItemGroup : 0u)};
}

// The index a flag shows as: the first button says the flag holds.
int32_t indexOf(bool firstButtonHolds) { return firstButtonHolds ? 0 : 1; }

}  // namespace

// ---- templates

PageTemplate ConfigurationMenuTemplate() {
    // The order must match kMenuTargets, since the index of the chosen button picks the target
    // there: the fourth text, index 3, leads to "CONFIGURATION04".
    static constexpr const char* kTexts[] = {"ＧＰＳアンテナ設定",   "ナビゲーション設定", "パソコン設定",
                                             "画面色設定（昼・夜）", "表示設定",           "インターネット接続設定"};
    std::vector<PageItem> body{{kPageTextId, PageItemKind::Static, "各機能の設定をします。", 8, 34, kPageBodyWidth, 20}};
    // The buttons are 30 apart and 22 high, so the sixth, i = 5, starts at 60 + 150 = 210 and ends
    // at 232, just above the anchor at 244. A seventh would run into the anchor and the buttons
    // below it.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTexts)); ++i)
        body.push_back(radio(kMenuGroupId + i, kTexts[i], 16, 60 + 30 * i, kPageChoiceWidth, i == 0));
    return settingsTemplate("環境設定", std::move(body), kNextText);
}

// Two groups share this page, so "first" is true twice: once for the matching pair and once for
// the centring pair. The ids 1081 and 1082, then 1083 and 1084, leave no gap, so neither group can
// grow without new ids.
PageTemplate NavigationSettingsTemplate() {
    return settingsTemplate(
        "ナビゲーション設定",
        {
            {1042, PageItemKind::Static, "マップマッチング", 8, 30, kPageBodyWidth, 16},
            {kPageTextId, PageItemKind::Static, "ナビゲーション画面で走行時に、自車位置を道路上に合わせることです。", 8,
             46, kPageBodyWidth, 42},
            radio(kMatchingGroupId, "合わせる", 16, 88, 90, true),
            radio(kMatchingGroupId + 1, "合わせない", 110, 88, 92, false),
            {1043, PageItemKind::Static, "センタリング", 8, 112, kPageBodyWidth, 16},
            {kSecondTextId, PageItemKind::Static, "ナビゲーション画面で走行時に、自車位置を元にセンタリングします。", 8,
             128, kPageBodyWidth, 42},
            // Each of the long choices takes two lines.
            radio(kCenteringGroupId, "常に自車位置を中心に地図を移動する", 16, 172, kPageChoiceWidth + 8, true, 32),
            radio(kCenteringGroupId + 1, "画面の隅に移動したときだけ中心に移動する。", 16, 206, kPageChoiceWidth + 8, false,
                  32),
        },
        kDoneText);
}

// In both groups the refusing button comes first, the reverse of the other pages. CConfiguration03
// negates the flags to suit, so swapping these buttons means changing its entry and OnDone as
// well.
PageTemplate ComputerSettingsTemplate() {
    return settingsTemplate("パソコン設定",
                            {
                                {kPageTextId, PageItemKind::Static, "ナビゲーションモード中の\nスクリーンセーバー", 8, 34,
                                 kPageBodyWidth, 34},
                                radio(kScreenSaverGroupId, "スクリーンセーバを禁止", 16, 70, kPageChoiceWidth, true),
                                radio(kScreenSaverGroupId + 1, "スクリーンセーバを使用", 16, 94, kPageChoiceWidth, false),
                                {kSecondTextId, PageItemKind::Static, "ナビゲーション中の\nサスペンド", 8, 126, kPageBodyWidth, 34},
                                radio(kSuspendGroupId, "サスペンドを禁止", 16, 162, kPageChoiceWidth, true),
                                radio(kSuspendGroupId + 1, "サスペンドを許可", 16, 186, kPageChoiceWidth, false),
                            },
                            kDoneText);
}

PageTemplate ColorSettingsTemplate() {
    return settingsTemplate("画面色設定",
                            {
                                {kPageTextId, PageItemKind::Static, "画面の表示色を設定します。", 8, 34, kPageBodyWidth, 20},
                                radio(kSchemeGroupId, "昼", 16, 64, kPageChoiceWidth, true),
                                radio(kSchemeGroupId + 1, "夜", 16, 92, kPageChoiceWidth, false),
                            },
                            kDoneText);
}

PageTemplate DisplaySettingsTemplate() {
    return settingsTemplate(
        "表示設定",
        {
            {kPageTextId, PageItemKind::Static, "ステータスバーの表示・非表示の設定します。", 8, 34, kPageBodyWidth, 32},
            radio(kStatusBarGroupId, "表示", 16, 70, kPageChoiceWidth, true),
            radio(kStatusBarGroupId + 1, "非表示", 16, 98, kPageChoiceWidth, false),
        },
        kDoneText);
}

// There is no radio group here; the single button has its own id, which CConfiguration06 handles
// before the common buttons.
PageTemplate ConnectionSettingsTemplate() {
    return settingsTemplate("インターネット接続設定",
                            {
                                {kPageTextId, PageItemKind::Static,
                                 "インターネットへの接続の設定をします。設定ボタンを押すと設定ダイアログが表示されます。",
                                 8, 34, kPageBodyWidth, 60},
                                {kConnectionSettingsId, PageItemKind::Button, "接続設定", 16, 104, 100, 30},
                            },
                            kDoneText);
}

// ---- the settings pages' common part

bool CConfigurationSettingsPage::OnCommand(int32_t id) {
    // Back never calls OnDone, so whatever the buttons show is not written to the settings.
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    if (id == kNextButtonId) {
        OnDone();
        return true;
    }
    // Other ids, such as those of the radio buttons, are left unhandled; the pages read their
    // groups when they need them, not on each click.
    return false;
}

// Returns null without a site or without its data block. The pages then show the indices they
// already hold, and OnDone stores nothing but still leaves for navigation mode.
NaviSettings* CConfigurationSettingsPage::naviSettings() const {
    return GetSite() && GetSite()->dataObjects ? &GetSite()->dataObjects->naviSettings : nullptr;
}

PcSettings* CConfigurationSettingsPage::pcSettings() const {
    return GetSite() && GetSite()->dataObjects ? &GetSite()->dataObjects->pcSettings : nullptr;
}

// Can also be null when the data block exists, because the block holds only a pointer to the skin
// table, while the other two settings are members of the block itself.
CSkinTable* CConfigurationSettingsPage::skinTable() const {
    return GetSite() && GetSite()->dataObjects ? GetSite()->dataObjects->skinTable : nullptr;
}

// ---- "CONFIGURATION0"

CConfiguration0::CConfiguration0(CPageSite* site, QObject* owner)
    : CConfigurationCommon(site, kConfigurationMenuPageId, ConfigurationMenuTemplate(), owner) {}

// The earlier choice comes from the transition data, not from the member, so entering without data
// selects the first button even if the page object has been used before.
bool CConfiguration0::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    selection_ = incoming ? incoming->GetLong(keys::kGroup1Select) : 0;
    LayOutPage();
    SetRadioSelection(kMenuGroupId, selection_);
    return true;
}

void CConfiguration0::OnLeavePage(CPageTransitionData* outgoing) {
    // Read before the null check, so GetSelection also reports the last choice when there is no
    // transition data to fill.
    selection_ = GetRadioSelection(kMenuGroupId);
    if (!outgoing) return;
    outgoing->SetLong(keys::kGroup1Select, selection_);
    outgoing->SetLong(keys::kBackMark, 1);
}

bool CConfiguration0::OnCommand(int32_t id) {
    if (id == kNextButtonId) {
        OnNext();
        return true;
    }
    if (id == kBackButtonId) {
        // The menu does not use GoBack: its Back button leaves the configuration mode for
        // navigation mode, whatever page came before.
        PostUserMessage(keys::kEnterNavigationMessage);
        return true;
    }
    return false;
}

void CConfiguration0::OnNext() {
    selection_ = GetRadioSelection(kMenuGroupId);
    // The index goes straight into kMenuTargets, so anything outside 0 to 5 has to stop here; the
    // page then simply stays. Index 2, for example, leads to "CONFIGURATION03".
    if (selection_ < 0 || selection_ >= static_cast<int32_t>(std::size(kMenuTargets))) return;
    GoToPage(kMenuTargets[selection_], CPageTransitionData{});
}

// ---- "CONFIGURATION02"

CConfiguration02::CConfiguration02(CPageSite* site, QObject* owner)
    : CConfigurationSettingsPage(site, "CONFIGURATION02", NavigationSettingsTemplate(), owner) {}

bool CConfiguration02::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    // The stored settings win over the members. Only without a data block do the indices of the
    // last visit, or the initial zeros, remain in use.
    if (const NaviSettings* navi = naviSettings()) {
        matching_ = indexOf(navi->matching);
        centering_ = indexOf(navi->centering);
    }
    LayOutPage({kSecondTextId});
    SetRadioSelection(kMatchingGroupId, matching_);
    SetRadioSelection(kCenteringGroupId, centering_);
    return true;
}

// Keeps the indices in the page object only. Nothing goes into the transition data, because the
// next entry takes the values from the settings again.
void CConfiguration02::OnLeavePage(CPageTransitionData*) { readGroups(); }

void CConfiguration02::readGroups() {
    matching_ = GetRadioSelection(kMatchingGroupId);
    centering_ = GetRadioSelection(kCenteringGroupId);
}

// The groups are read here and not left to OnLeavePage, since the settings must be stored before
// the message starts the change of mode.
void CConfiguration02::OnDone() {
    readGroups();
    if (NaviSettings* navi = naviSettings()) {
        // Index 0 stores true and any other index false, the inverse of indexOf. Choosing the
        // second matching button gives matching_ = 1, so false is stored, and the next entry shows
        // index 1 again.
        navi->matching = matching_ == 0;
        navi->centering = centering_ == 0;
    }
    PostUserMessage(keys::kEnterNavigationMessage);
}

// ---- "CONFIGURATION03"

CConfiguration03::CConfiguration03(CPageSite* site, QObject* owner)
    : CConfigurationSettingsPage(site, "CONFIGURATION03", ComputerSettingsTemplate(), owner) {}

bool CConfiguration03::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    // Here the first button refuses: "禁止".
    if (const PcSettings* pc = pcSettings()) {
        // The flag means that the screen saver is allowed, while the first button forbids it,
        // hence the negation. A stored true becomes indexOf(false) = 1, which selects
        // "スクリーンセーバを使用".
        screenSaver_ = indexOf(!pc->screenSaver);
        suspend_ = indexOf(!pc->suspend);
    }
    LayOutPage({kSecondTextId});
    SetRadioSelection(kScreenSaverGroupId, screenSaver_);
    SetRadioSelection(kSuspendGroupId, suspend_);
    return true;
}

void CConfiguration03::OnLeavePage(CPageTransitionData*) { readGroups(); }

// Shared by OnLeavePage and OnDone so that both groups are always read together.
void CConfiguration03::readGroups() {
    screenSaver_ = GetRadioSelection(kScreenSaverGroupId);
    suspend_ = GetRadioSelection(kSuspendGroupId);
}

void CConfiguration03::OnDone() {
    readGroups();
    if (PcSettings* pc = pcSettings()) {
        // Undoes the negation made on entry: index 0 forbids and stores false, index 1 allows and
        // stores true.
        pc->screenSaver = screenSaver_ != 0;
        pc->suspend = suspend_ != 0;
    }
    PostUserMessage(keys::kEnterNavigationMessage);
}

// ---- "CONFIGURATION04"

CConfiguration04::CConfiguration04(CPageSite* site, QObject* owner)
    : CConfigurationSettingsPage(site, "CONFIGURATION04", ColorSettingsTemplate(), owner) {}

bool CConfiguration04::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    LayOutPage();
    // Only the day and night schemes have a button. With any other scheme, or without a skin
    // table, scheme_ keeps its earlier value, which is -1 on a new page.
    if (const CSkinTable* skin = skinTable()) {
        if (skin->currentScheme == CSkinTable::kDayScheme) scheme_ = 0;
        else if (skin->currentScheme == CSkinTable::kNightScheme) scheme_ = 1;
    }
    SetRadioSelection(kSchemeGroupId, scheme_);
    return true;
}

// Unlike the menu, this page puts only the mark into the data and not its index; on the way back
// the selection is taken from the skin's current scheme.
void CConfiguration04::OnLeavePage(CPageTransitionData* outgoing) {
    scheme_ = GetRadioSelection(kSchemeGroupId);
    if (outgoing) outgoing->SetLong(keys::kBackMark, 1);
}

void CConfiguration04::OnDone() {
    scheme_ = GetRadioSelection(kSchemeGroupId);
    if (CSkinTable* skin = skinTable()) {
        // With neither button selected, neither branch runs and the scheme stays as it is. The
        // steps below still run and apply the existing scheme once more.
        if (scheme_ == 0) skin->currentScheme = CSkinTable::kDayScheme;
        else if (scheme_ == 1) skin->currentScheme = CSkinTable::kNightScheme;
        // A skin table can only have come from a site with a data block, so GetSite() needs no
        // check here; systemObjects is a separate pointer and does. The scheme has to be set
        // first, because both the window colours and the map's code are taken from the skin.
        if (GetSite()->systemObjects) ApplyWindowColors(*skin, GetSite()->systemObjects->frameBars.mainFrame);
        CMapPaneControl* pane = GetSite()->systemObjects ? GetSite()->systemObjects->mapPane : nullptr;
        if (pane) {
            // A failure in the map pane is caught here so that the user still gets to navigation
            // mode; the scheme and the window colours are already in place by then.
            try {
                pane->SetColorSet(0, static_cast<int16_t>(skin->GetSchemeCode()));
            } catch (const std::exception& e) {
                // The pages follow the scheme all the same; the map keeps its colours.
                qCWarning(lcConfigurationPages) << "map colour set:" << e.what();
            }
        }
    }
    PostUserMessage(keys::kEnterNavigationMessage);
}

// ---- "CONFIGURATION05"

CConfiguration05::CConfiguration05(CPageSite* site, QObject* owner)
    : CConfigurationSettingsPage(site, "CONFIGURATION05", DisplaySettingsTemplate(), owner) {}

namespace {

// Null when the site, its system objects or the bar itself is missing; both callers handle that
// case.
QStatusBar* statusBarOf(const CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->frameBars.statusBar : nullptr;
}

}  // namespace

bool CConfiguration05::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    // The bar's own flag, not its window's: the frame may not be on the screen yet.
    const QStatusBar* bar = statusBarOf(GetSite());
    // Without a status bar this gives index 1, "非表示", since there is nothing on show.
    statusBar_ = indexOf(bar && !bar->isHidden());
    LayOutPage();
    SetRadioSelection(kStatusBarGroupId, statusBar_);
    return true;
}

// The index read here serves only the member: the next entry replaces it with the real state of
// the bar.
void CConfiguration05::OnLeavePage(CPageTransitionData*) { statusBar_ = GetRadioSelection(kStatusBarGroupId); }

void CConfiguration05::OnDone() {
    statusBar_ = GetRadioSelection(kStatusBarGroupId);
    // An index other than 0 or 1 leaves the bar alone. Without that test, no selection would count
    // as "非表示" and hide it.
    if (QStatusBar* bar = statusBarOf(GetSite()); bar && (statusBar_ == 0 || statusBar_ == 1))
        bar->setVisible(statusBar_ == 0);
    PostUserMessage(keys::kEnterNavigationMessage);
}

// ---- "CONFIGURATION06"

CConfiguration06::CConfiguration06(CPageSite* site, QObject* owner)
    : CConfigurationSettingsPage(site, "CONFIGURATION06", ConnectionSettingsTemplate(), owner) {}

bool CConfiguration06::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    LayOutPage();
    return true;
}

// The page's own button is handled first; Back and the forward button then go to the common
// handler, which must stay in the chain or neither would work.
bool CConfiguration06::OnCommand(int32_t id) {
    if (id == kConnectionSettingsId) {
        ShowConnectionSettings();
        return true;
    }
    return CConfigurationSettingsPage::OnCommand(id);
}

void CConfiguration06::ShowConnectionSettings() {
    // The object lives only for this call: the smart pointer releases it on return. If it cannot
    // be created the pointer is null, and the test below skips the call to Show.
    const com::Ptr<webconnect::IShowPropertySheet> sheet =
        com::tryCreateInstance<webconnect::IShowPropertySheet>(webconnect::kINetConnectProgId);
    // Needed as the out parameter of Show. Its value is not looked at afterwards, so a sheet that
    // reports false with a successful result brings up no message.
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    // Whether the sheet was shown is the object's own business; only a failing call is reported.
    if (!sheet || com::FAILED(sheet->Show(ui::widgetId(GetWindow()), &shown)))
        ui::messageBox(kNoPropertySheetText, ui::Buttons::Ok);
}

// The page has no setting of its own to store, so leaving is all that remains.
void CConfiguration06::OnDone() { PostUserMessage(keys::kEnterNavigationMessage); }

}  // namespace navpilot
