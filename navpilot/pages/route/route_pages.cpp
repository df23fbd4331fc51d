/*
 * Drives the wizard pages that start a route edit, ask how to find a point, take one from the map
 * centre and ask about further stopovers. The opening page begins the edit in the shared state,
 * and the later pages rely on that having succeeded. Pages with radio buttons share one scheme:
 * the choice is read as an index on Next, stored in the transition data on leaving and restored
 * from it on entry. The map page instead builds a point and hands it to AddRoutePoint, which picks
 * the next page by the phase.
 */
#include "navpilot/pages/route/route_pages.h"

#include "appservices/appservices_interfaces.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"

#include <QLoggingCategory>
#include <QObject>
#include <QWidget>

#include <exception>

// Settled here: "はい" on the stopover question has no point to take, so it takes nothing and the
// page stays; the home and GPS buttons always move the map (the pane has no lock); a point is
// named "ホーム" only when the map centre is exactly the home point the page last moved to.

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRouteWizard, "torvek.navpilot.routepages.wizard", QtInfoMsg)

constexpr int32_t kTitleId = kRouteTitleId;
constexpr int32_t kTextId = kRoutePromptId;
constexpr int32_t kAnchorId = kRouteAnchorId;
constexpr int32_t kBackId = kRouteBackId;
constexpr int32_t kNextId = kRouteNextId;

constexpr int32_t kEditRadioId = 1039;
constexpr int32_t kHomeTextId = 1042;
constexpr int32_t kGpsTextId = 1043;
constexpr int32_t kYesRadioId = 1048;
constexpr int32_t kNoRadioId = 1049;
// An index counted from kYesRadioId, not a control id: "はい" is 0 and "いいえ" is 1.
constexpr int32_t kNo = 1;

// The order must match the radio buttons of the template, because the selected index picks the
// target. In route1Template the third button, "地図で直接選ぶ", has index 2 and so leads to "ROUTE12".
constexpr const char* kRoute1Targets[] = {"ROUTE11", "ROUTE13", "ROUTE12"};
constexpr const char* kRoute11Targets[] = {"ROUTE111", "ROUTE112", "ROUTE113", "ROUTE15"};
// The last value says whether the prompt carries "%CURR": only the title does on this page, while
// on "ROUTE11" the prompt does too.
constexpr RouteWizardPage kRoute1{"ROUTE1", 1001, 1028, kRoute1Targets, false};
constexpr RouteWizardPage kRoute11{"ROUTE11", 1002, 1017, kRoute11Targets, true};

PageTemplate route0Template() {
    // The two radios stay adjacent with the group flag on the first, since OnNext reads their
    // order: 0 makes a new route, 1 edits the set one.
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteButton(kNewRouteRadioId, "新しいルートを作成", 16, 100, kPageChoiceWidth, 24, kItemRadio | kItemGroup),
                       RouteButton(kEditRadioId, "設定したルートを編集", 16, 128, kPageChoiceWidth, 24, kItemRadio),
                       RouteLabel(kTitleId, "ルート作成・編集", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kTextId,
                             "新しくルートを作成したり、設定されているルートの編集が行えます。\n"
                             "ルートの編集では立寄地の追加や削除が行えます。",
                             8, 34, kPageBodyWidth, 60),
                   }};
    AddRouteFoot(t);
    return t;
}

PageTemplate route1Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteButton(1028, "検索して探す", 16, 78, kPageChoiceWidth, 22, kItemRadio | kItemGroup),
                       RouteButton(1026, "お気に入りから選ぶ", 16, 102, kPageChoiceWidth, 22, kItemRadio),
                       RouteButton(1018, "地図で直接選ぶ", 16, 126, kPageChoiceWidth, 22, kItemRadio),
                       RouteLabel(kTextId, "ルートを設定します。\n探す方法を選択してください。", 8, 34, kPageBodyWidth, 40),
                       RouteLabel(kTitleId, "%CURRの設定", 0, 0, kPageDesignWidth, 28),
                   }};
    AddRouteFoot(t);
    // The list runs from 154 to 240 and so ends above the anchor at 244. The other templates here
    // with a point list end it at 240 as well; a changed top needs a changed height.
    t.items.push_back(RoutePointListItem(154, 86));
    return t;
}

PageTemplate route11Template() {
    // "%CURR" is filled in on entry: in phase 1 the title becomes "目的地を探す".
    PageTemplate t{
        kPageDesignWidth,
        300,
        {
            RouteButton(1017, "文字で検索する", 16, 76, kPageChoiceWidth, 22, kItemRadio | kItemGroup),
            RouteButton(1016, "住所から探す", 16, 98, kPageChoiceWidth, 22, kItemRadio),
            RouteButton(1020, "施設から探す", 16, 120, kPageChoiceWidth, 22, kItemRadio),
            RouteButton(1021, "検索履歴から探す", 16, 142, kPageChoiceWidth, 22, kItemRadio),
            RouteLabel(kTitleId, "%CURRを探す", 0, 0, kPageDesignWidth, 28),
            RouteLabel(kTextId, "ルートの%CURRの計算をします。\n計算する方法を指定してください。", 8, 34, kPageBodyWidth, 40),
        }};
    AddRouteFoot(t);
    t.items.push_back(RoutePointListItem(168, 72));
    return t;
}

PageTemplate route12Template() {
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteLabel(kTitleId, "%CURRを地図で直接選ぶ", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kTextId, "地図を直接移動して%CURRを指定してください。", 8, 34, kPageBodyWidth, 36),
                       RouteButton(kHomeButtonId, "ホーム(&H)", 8, 74, 72, 28),
                       RouteLabel(kHomeTextId, "ホームポジションに設定されている地点に移動します。", 84, 74,
                                  kPageDesignWidth - 88, 48),
                       RouteButton(kGpsButtonId, "ＧＰＳ(&G)", 8, 126, 72, 28),
                       RouteLabel(kGpsTextId, "現在の走行中の位置に移動します。", 84, 126, kPageDesignWidth - 88, 32),
                       RoutePointListItem(162, 78),
                   }};
    AddRouteFoot(t);
    return t;
}

PageTemplate route2Template() {
    // The title and prompt have no "%CURR", so this page's entry replaces no label.
    PageTemplate t{kPageDesignWidth,
                   300,
                   {
                       RouteButton(kYesRadioId, "はい", 16, 78, kPageChoiceWidth, 22, kItemRadio | kItemGroup),
                       RouteButton(kNoRadioId, "いいえ", 16, 102, kPageChoiceWidth, 22, kItemRadio),
                       RouteLabel(kTitleId, "立寄地の追加？", 0, 0, kPageDesignWidth, 28),
                       RouteLabel(kTextId, "さらに、立寄地を追加しますか？", 8, 34, kPageBodyWidth, 36),
                       RoutePointListItem(130, 110),
                   }};
    AddRouteFoot(t);
    return t;
}

// These helpers test each step of the way to the object, because a page made by its default
// constructor has no site at all.
CSkinTable* skinOf(CPageSite* site) { return site && site->dataObjects ? site->dataObjects->skinTable : nullptr; }
CMapPaneControl* paneOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->mapPane : nullptr;
}

// A home position value as a 32-bit integer, converted from another type.
bool toLong(const com::Variant& value, int32_t* out) {
    // Works on a copy, so the caller's value keeps its type; out is written only after the
    // conversion succeeded.
    com::Variant converted(value);
    if (com::FAILED(converted.tryChangeType(com::VT_I4))) return false;
    *out = converted.lVal;
    return true;
}

}  // namespace

// ---- ROUTE0

CRoute0::CRoute0(CPageSite* site, RouteEditState* state, QObject* owner)
    : CPageView("ROUTE0", route0Template(), owner), site_(site), state_(state) {}

CRoute0::CRoute0() : CRoute0(nullptr, nullptr, nullptr) {}

CRoute0::~CRoute0() {
    DestroyPage();
    title_.Detach();
}

bool CRoute0::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    // The skin calls back into this page to paint. The page owns it through skin_, so the captured
    // pointer lasts as long as the skin does.
    skin_ =
        std::make_unique<CPageSkin>(skinOf(site_), [this](QPainter& painter) { return OnEraseBackground(painter); });
    skin_->Attach(*this);
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kNextId) OnNext();
        if (id == kBackId) OnBack();
    });
    return true;
}

bool CRoute0::OnEnterPage(CPageTransitionData* incoming) {
    if (!CPageView::OnEnterPage(incoming)) return false;
    title_.Attach(GetItem(kTitleId));
    // The first visit finds no stored choice and selects "新しいルートを作成", index 0.
    option_ = IncomingChoice(incoming, 0);
    LayOutRoutePage(*this, kAnchorId, {kTextId, kBackId, kNextId, kTitleId});
    SetRadioSelection(kNewRouteRadioId, option_);
    if (CSkinTable* skin = skinOf(site_)) SetBackgroundPicture(skin->GetBackgroundBitmap(0));
    return true;
}

void CRoute0::OnLeavePage(CPageTransitionData* outgoing) {
    // Read from the buttons again, since the user may leave by Back after changing the choice, and
    // that path does not go through OnNext.
    option_ = GetRadioSelection(kNewRouteRadioId);
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, option_);
}

void CRoute0::OnNext() {
    option_ = GetRadioSelection(kNewRouteRadioId);
    // An index other than these two starts no edit and shows no message.
    if (option_ != 0 && option_ != 1) return;
    const CRouteHolder* holder = nullptr;
    // For a new route the holder stays null, which makes Begin open an empty list. Editing while
    // the holder has no route also succeeds, and "ROUTE4" then opens with no points.
    if (option_ == 1 && site_ && site_->dataObjects) holder = site_->dataObjects->routeHolder;
    bool begun = false;
    try {
        // A missing state, a refusal by Begin and an exception all leave begun false, so the three
        // end in the same message and no page switch.
        begun = state_ && state_->Begin(holder);
    } catch (const std::exception& e) { qCWarning(lcRouteWizard) << "route edit:" << e.what(); }
    if (!begun) {
        ui::messageBox(kRouteNotCreatedText, ui::Buttons::Ok);
        return;
    }
    // Only reached with an open edit: both targets work on the list Begin has just put into the
    // state.
    GoToPage(option_ == 0 ? "ROUTE1" : "ROUTE4", CPageTransitionData{});
}

// The wizard starts here, so Back leaves the route mode by message, where the later pages call
// GoBack.
void CRoute0::OnBack() { PostUserMessage(keys::kEnterNavigationMessage); }

bool CRoute0::OnEraseBackground(QPainter& painter) {
    // Without a skin the answer is false, meaning nothing was painted here.
    CSkinTable* skin = skinOf(site_);
    return skin && DrawPageBackground(*this, painter, *skin, kRouteBackground);
}

// ---- ROUTE1, ROUTE11

CRouteWizardPage::CRouteWizardPage(CPageSite* site, RouteEditState* state, const RouteWizardPage& page,
                                   PageTemplate pageTemplate, QObject* owner)
    : CRouteCommon(site, state, page.pageId, std::move(pageTemplate), owner), page_(page) {}

CRouteWizardPage::~CRouteWizardPage() { DestroyPage(); }

bool CRouteWizardPage::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kNextId) OnNext();
        if (id == kBackId) OnBack();
    });
    return true;
}

bool CRouteWizardPage::OnEnterPage(CPageTransitionData* incoming) {
    // The base entry runs first because it settles the phase, including the undo after coming
    // back, and ShowPhaseLabel reads that phase further down.
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    option_ = IncomingChoice(incoming, 0);
    LayOutRoutePage(*this, kAnchorId, {kTextId, kRoutePointListId, kBackId, kNextId, kTitleId});
    SetRadioSelection(page_.firstRadioId, option_);
    ShowPhaseLabel(kTitleId);
    if (page_.promptHasPhase) ShowPhaseLabel(kTextId);
    return true;
}

void CRouteWizardPage::OnLeavePage(CPageTransitionData* outgoing) {
    // The base's undo record and the choice below go into the same transition data, so coming back
    // restores both the phase and the selected button.
    CRouteCommon::OnLeavePage(outgoing);
    option_ = GetRadioSelection(page_.firstRadioId);
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, option_);
}

void CRouteWizardPage::OnNext() {
    option_ = GetRadioSelection(page_.firstRadioId);
    // Guards the array access: "ROUTE1" accepts 0 to 2 and "ROUTE11" 0 to 3; any other index
    // leaves the page open.
    if (option_ < 0 || option_ >= static_cast<int32_t>(page_.targets.size())) return;
    GoToPage(page_.targets[option_], CPageTransitionData{});
}

void CRouteWizardPage::OnBack() { GoBack(); }

CRoute1::CRoute1(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteWizardPage(site, state, kRoute1, route1Template(), owner) {}

CRoute11::CRoute11(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteWizardPage(site, state, kRoute11, route11Template(), owner) {}

// ---- ROUTE12

CRoute12::CRoute12(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, "ROUTE12", route12Template(), owner) {}

CRoute12::CRoute12() : CRoute12(nullptr, nullptr, nullptr) {}

CRoute12::~CRoute12() { DestroyPage(); }

bool CRoute12::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { onCommand(id); });
    return true;
}

bool CRoute12::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    LayOutRoutePage(*this, kAnchorId, {kTextId, kRoutePointListId, kBackId, kNextId, kTitleId});
    ShowPhaseLabel(kTitleId);
    ShowPhaseLabel(kTextId);
    UpdateGpsButton();
    // The centre mark is shown as the last step, so an entry refused by the base does not switch
    // it on. OnClosePage switches it off again.
    showMark(true);
    return true;
}

void CRoute12::OnClosePage() {
    showMark(false);
    CRouteCommon::OnClosePage();
}

// The guide can gain or lose its position while the page is open, so the button is checked again
// on each update and not just on entry.
void CRoute12::OnUpdatePage() { UpdateGpsButton(); }

void CRoute12::UpdateGpsButton() {
    QWidget* gps = GetItem(kGpsButtonId);
    const CRouteGuide* guide = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->routeGuide : nullptr;
    if (gps) gps->setEnabled(guide && guide->HasRawPosition());
}

// Reads the home position from the settings service and moves the map there. The tests run in
// order and stop at the first failure: no service, a failed call, or a longitude or latitude that
// does not convert. Each of these shows the message and leaves the map where it is.
void CRoute12::OnHome() {
    CNaviPoint home;
    bool read = false;
    try {
        const auto settings = com::tryCreateInstance<appservices::ICommonSettings>(appservices::kCommonSettingsProgId,
                                                                                   com::CLSCTX_THIS_MACHINE);
        com::Variant longitude, latitude;
        read = settings && com::SUCCEEDED(settings->GetHomePosition(&longitude, &latitude)) &&
               toLong(longitude, &home.x) && toLong(latitude, &home.y);
    } catch (const std::exception& e) { qCWarning(lcRouteWizard) << "home position:" << e.what(); }
    if (!read) {
        ui::messageBox(kNoHomePositionText, ui::Buttons::Ok);
        return;
    }
    // Stored only once both coordinates were read. If just the longitude converts, the half-filled
    // local is dropped and OnNext goes on comparing with the earlier home_.
    home_ = home;
    if (CMapPaneControl* pane = paneOf(GetSite())) pane->MoveTo(home_);
}

void CRoute12::OnGps() {
    const CRouteGuide* guide = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->routeGuide : nullptr;
    CMapPaneControl* pane = paneOf(GetSite());
    // home_ is left alone, so a point taken here gets its name from the place text unless it lies
    // exactly on the home point.
    if (guide && pane) pane->MoveTo(guide->GetRawPosition());
}

void CRoute12::OnNext() {
    CMapPaneControl* pane = paneOf(GetSite());
    if (!pane) return;
    try {
        CNaviPoint centre;
        // The centre is asked of the map at the moment of Next, so any move the user made after
        // the home or GPS button counts.
        pane->GetCenter(centre);
        std::string name;
        // Both coordinates must be equal. With home_ at (1000, 2000), a centre of (1000, 2000)
        // gets the home name, while (1001, 2000) gets the text of the place.
        if (centre.x == home_.x && centre.y == home_.y) name = kHomePointName;
        else pane->GetPlaceText(name);
        const com::Ptr<com::IUnknown> point = CreateNodeBag(name, centre, false);
        // Without a point the wizard must not advance, so the page stays and the phase is
        // unchanged.
        if (!point) return;
        CPageTransitionData outgoing;
        // No GoToPage here: AddRoutePoint makes the switch itself, to "ROUTE1" after a start and
        // to "ROUTE3" after a destination.
        AddRoutePoint(outgoing, point.get());
    } catch (const std::exception& e) {
        // The point is not taken; the page stays.
        qCWarning(lcRouteWizard) << "map point:" << e.what();
    }
}

void CRoute12::onCommand(int32_t id) {
    switch (id) {
    case kHomeButtonId: OnHome(); break;
    case kGpsButtonId: OnGps(); break;
    case kNextId: OnNext(); break;
    case kBackId: GoBack(); break;
    default: break;
    }
}

void CRoute12::showMark(bool visible) {
    CMapPaneControl* pane = paneOf(GetSite());
    CMarkOverlay* mark = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->markOverlay : nullptr;
    // Pane and overlay are both needed; the refresh follows the change so that the map is drawn
    // with the new visibility.
    if (!pane || !mark) return;
    pane->SetOverlayVisible(mark, visible);
    pane->Refresh();
}

// ---- ROUTE2

CRoute2::CRoute2(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, "ROUTE2", route2Template(), owner) {}

CRoute2::CRoute2() : CRoute2(nullptr, nullptr, nullptr) {}

CRoute2::~CRoute2() { DestroyPage(); }

bool CRoute2::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kNextId) OnNext();
        if (id == kBackId) GoBack();
    });
    return true;
}

bool CRoute2::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    // The first visit preselects "いいえ", so pressing Next straight away goes on to the conditions.
    choice_ = IncomingChoice(incoming, kNo);
    LayOutRoutePage(*this, kAnchorId, {kRoutePointListId, kBackId, kNextId, kTitleId});
    SetRadioSelection(kYesRadioId, choice_);
    return true;
}

void CRoute2::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    // Kept for the way back: returning from the next page selects the button the user left, in
    // place of the default.
    choice_ = GetRadioSelection(kYesRadioId);
    if (outgoing) outgoing->SetLong(keys::kGroup1Select, choice_);
}

void CRoute2::OnNext() {
    choice_ = GetRadioSelection(kYesRadioId);
    // "はい" would take a further stopover, but this page has none to take: it stays.
    if (choice_ == kNo) GoToPage(kAfterDestinationPageId, CPageTransitionData{});
}

}  // namespace navpilot
