/*
 * Shows the facilities found as a button list and on the map, then asks whether the chosen one
 * joins the route. The results page takes the collection and the search position from the
 * transition data, and a list command picks the collection item at the same place for the
 * confirmation page. That page moves the map to the facility, fills its name and role into the
 * texts, and on yes sends facility, current position and last on-route position to the
 * recalculation page. Both pages write their inputs back when they are left, under the keys they
 * read on entry.
 */
#include "navpilot/pages/navigation/nearby_result_pages.h"

#include "navpilot/core/navi_point.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/navigation_icons.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/exceptions.h"

#include <QAbstractButton>
#include <QWidget>

#include <exception>

namespace navpilot {

namespace {

constexpr std::string_view kTargetPlaceholder = "%TARGET";
constexpr std::string_view kPositionPlaceholder = "%POSITION";

CMapPaneControl* mapPaneOf(CPageSite* site) { return site && site->systemObjects ? site->systemObjects->mapPane : nullptr; }
CSpotOverlay* spotOverlayOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->spotOverlay : nullptr;
}

// Yields null for missing data, a missing object or an object without the bag interface, so
// callers test one pointer.
com::Ptr<corebag::ICoreBag> bagIn(CPageTransitionData* data, const char* key) {
    com::IUnknown* object = data ? data->GetObject(key) : nullptr;
    return object ? com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>() : nullptr;
}

int32_t readLong(corebag::ICoreBag& bag, const char* key) {
    com::Variant value = readKey(bag, key);
    // The member lVal is valid only for VT_I4, so another type is converted before it is read.
    if (value.vt != com::VT_I4) value.changeType(com::VT_I4);
    return value.lVal;
}

std::string readText(corebag::ICoreBag& bag, const char* key) {
    const com::Variant value = readKey(bag, key);
    try {
        return value.toString();
    } catch (const std::exception&) {
        // A name that is no text and converts to none shows as nothing.
        return {};
    }
}

// Shows the set (none clears) with every item's label and redraws the map.
void showSpots(CPageSite* site, com::IUnknown* spots, int32_t count) {
    // Item flags count from 0, unlike the collection's get_Item, which counts from 1. The map is
    // redrawn even without an overlay.
    CSpotOverlay* overlay = spotOverlayOf(site);
    if (overlay) {
        overlay->SetCollection(spots);
        for (int32_t i = 0; i < count; ++i) overlay->SetItemFlag(i, 1);
    }
    if (CMapPaneControl* pane = mapPaneOf(site)) pane->Refresh();
}

}  // namespace

std::string ReplacePlaceholders(std::string_view text, std::string_view target, std::string_view position) {
    std::string out;
    out.reserve(text.size() + target.size() + position.size());
    for (size_t i = 0; i < text.size();) {
        // A match skips the whole placeholder, 7 bytes for %TARGET and 9 for %POSITION, and the
        // scan goes on in text, never in out. A facility named "%POSITION" therefore appears
        // literally.
        if (text.substr(i).starts_with(kTargetPlaceholder)) {
            out += target;
            i += kTargetPlaceholder.size();
        } else if (text.substr(i).starts_with(kPositionPlaceholder)) {
            out += position;
            i += kPositionPlaceholder.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

PageTemplate NearbyListTemplate() {
    // Start and step markers at 36 and 72 give rows 36 apart. The lower arrow spans 196 to 236,
    // and the end marker at 204 with height 32 ends at 236 as well.
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationTitle("周辺検索結果"),
                            {kScrollUpButtonId, PageItemKind::Button, "△", kPageDesignWidth - 44, 36, 40, 40},
                            {kScrollDownButtonId, PageItemKind::Button, "▽", kPageDesignWidth - 44, 196, 40, 40},
                            {kListStartMarkerId, PageItemKind::Button, "ボタンリスト開始", 8, 36, kPageDesignWidth - 56, 32, kItemHidden},
                            {kListStepMarkerId, PageItemKind::Button, "ボタンリスト間隔", 8, 72, kPageDesignWidth - 56, 32, kItemHidden},
                            {kListEndMarkerId, PageItemKind::Button, "ボタンリスト終了", 8, 204, kPageDesignWidth - 56, 32, kItemHidden},
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationAnchor(),
                        }};
}

PageTemplate NearbyConfirmTemplate() {
    // The placeholders stay in these texts until OnEnterPage of the confirmation page replaces
    // them.
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationTitle("ルートの%POSITIONへに設定"),
                            {kQuestionId, PageItemKind::Static, "「%TARGET」を\nルートの%POSITIONに設定しますか？", 8, 40,
                             kPageBodyWidth, 100},
                            NavigationWideButton(kYesButtonId, "はい", 150),
                            NavigationWideButton(kNoButtonId, "いいえ", 194),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationAnchor(),
                        }};
}

// ---- the results ------------------------------------------------------------------------------

CNavigation01111::CNavigation01111(CPageSite* site, QObject* owner)
    : CNavigationListPage(site, kNearbyResultsPageId, NearbyListTemplate(), owner) {}

bool CNavigation01111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    SetupScrollArrows();
    // Both inputs are kept as members because OnCommand and OnLeavePage need them after the entry
    // has ended.
    collection_ = incoming ? com::Ptr<com::IUnknown>(incoming->GetObject(keys::kSpotCollection)) : nullptr;
    position_ = bagIn(incoming, keys::kSearchPosition);
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kPageTitleId, kListStartMarkerId, kScrollUpButtonId, kScrollDownButtonId, kBackButtonId});
    if (!CreateList()) return false;
    auto list = collection_.query<corebag::IObjectCollection>();
    int32_t count = 0;
    try {
        // The throw sends a wrong or missing collection down the same path as a failing call: the
        // handler clears the list and the entry fails.
        if (!list) throw com::OleException(com::E_NOINTERFACE);
        com::check(list->get_Count(&count));
        for (int32_t i = 1; i <= count; ++i) {
            com::Ptr<com::IUnknown> item;
            com::check(list->get_Item(i, item.put()));
            auto bag = item.query<corebag::ICoreBag>();
            // An item that is no bag still gets a button, with an empty label. Skipping it would
            // shift the later buttons against the collection, and OnCommand would pick the wrong
            // facility.
            AddItem(bag ? readText(*bag, routekey::Name) : std::string());
        }
    } catch (const std::exception&) {
        // The list the page was given is none it can show; the window goes, its buttons first.
        clearList();
        return false;
    }
    // Reached only once every item has been read, so a rejected collection never gets onto the
    // map.
    showSpots(GetSite(), collection_.get(), count);
    // Tab order: △, then the list buttons in order.
    QWidget* previous = GetItem(kScrollUpButtonId);
    // Positions without a button are skipped, and previous stays on the last widget found, so the
    // chain has no gap.
    for (int i = 0; i < kButtonCount; ++i) {
        if (QAbstractButton* button = GetButton(i)) {
            if (previous) QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
    ShowList();
    return true;
}

void CNavigation01111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    outgoing->SetObject(keys::kSpotCollection, collection_.get());
    outgoing->SetObject(keys::kSearchPosition, position_.get());
}

void CNavigation01111::OnClosePage() {
    CNavigationListPage::OnClosePage();
    // The marks leave the map with the page; a null set with count 0 clears the overlay.
    showSpots(GetSite(), nullptr, 0);
}

bool CNavigation01111::OnCommand(int32_t id) {
    switch (id) {
    case kBackButtonId: GoBack(); return true;
    default: break;
    }
    if (OnScrollCommand(id)) return true;
    if (id < kFirstListCommand || id > kLastListCommand) return false;
    auto list = collection_.query<corebag::IObjectCollection>();
    if (!list) return true;
    com::Ptr<com::IUnknown> item;
    // Buttons count from 0 and the collection from 1: the first list command fetches item 1. A
    // failed or empty fetch still counts as handled, and the page stays.
    if (com::FAILED(list->get_Item(id - kFirstListCommand + 1, item.put())) || !item) return true;
    auto bag = item.query<corebag::ICoreBag>();
    if (!bag) return true;
    CPageTransitionData data;
    data.SetObject(keys::kSpotObject, bag.get());
    data.SetObject(keys::kSearchPosition, position_.get());
    GoToPage(kNearbyConfirmPageId, data);
    return true;
}

// ---- the confirmation -------------------------------------------------------------------------

CNavigation011111::CNavigation011111(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kNearbyConfirmPageId, NearbyConfirmTemplate(), owner) {}

bool CNavigation011111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    facility_ = incoming ? com::Ptr<com::IUnknown>(incoming->GetObject(keys::kSpotObject)) : nullptr;
    position_ = bagIn(incoming, keys::kSearchPosition);
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kQuestionId, kYesButtonId, kNoButtonId, kPageTitleId, kBackButtonId});
    auto bag = facility_.query<corebag::ICoreBag>();
    if (!bag) return false;
    std::string name;
    try {
        // The position is read before the map is moved, so a value that cannot be converted fails
        // the entry with the map where it was.
        const CNaviPoint point(readLong(*bag, routekey::Longitude), readLong(*bag, routekey::Latitude));
        name = readText(*bag, routekey::Name);
        if (CMapPaneControl* pane = mapPaneOf(GetSite())) pane->MoveTo(point);
    } catch (const std::exception&) {
        return false;
    }
    showSpots(GetSite(), facility_.get(), 1);
    const PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    // A route-point list in the holder means a route is already set, so the facility is offered as
    // a stopover; without one it is offered as the goal.
    const bool routeSet = data && data->routeHolder && data->routeHolder->GetCollection();
    const char* word = routeSet ? kStopoverWord : kGoalWord;
    for (int32_t id : {kPageTitleId, kQuestionId}) SetItemTextRedraw(id, ReplacePlaceholders(GetItemText(id), name, word));
    return true;
}

void CNavigation011111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    outgoing->SetObject(keys::kSpotObject, facility_.get());
    outgoing->SetObject(keys::kSearchPosition, position_.get());
}

bool CNavigation011111::OnCommand(int32_t id) {
    switch (id) {
    case kYesButtonId: OnYes(); return true;
    case kNoButtonId: ReturnToMark(); return true;
    case kBackButtonId: GoBack(); return true;
    default: return false;
    }
}

bool CNavigation011111::OnYes() {
    const CRouteGuide* guide = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->routeGuide : nullptr;
    try {
        // The current position comes from the first source that has one: the guide's position on
        // the route, then its raw position, then the search position this page was given. With
        // none of them the method returns false and the page stays.
        com::Ptr<corebag::ICoreBag> current;
        if (guide && guide->IsOnRoute())
            current = CreateNodeBag(kOnRouteCurrentName, guide->GetLastPosition(), true).query<corebag::ICoreBag>();
        else if (guide && guide->HasRawPosition())
            current = CreateNodeBag(kRawCurrentName, guide->GetRawPosition(), true).query<corebag::ICoreBag>();
        else
            current = position_;
        if (!current) return false;
        // Made in each case, also when the guide is off the route; without a guide a
        // default-constructed point stands in.
        com::Ptr<corebag::ICoreBag> onRoute =
            CreateRoutePointBag(guide ? guide->GetLastPosition() : CNaviPointEx(), kLastOnRouteName, true);
        if (!onRoute) return false;
        CPageTransitionData data;
        data.SetObject(keys::kSpotObject, facility_.get());
        data.SetObject(keys::kCurrentPosition, current.get());
        data.SetObject(keys::kOnRoutePosition, onRoute.get());
        GoToPage(kRecalculationPageId, data);
        return true;
    } catch (const std::exception&) {
        // No bag could be made: the page stays as it is.
        return false;
    }
}

}  // namespace navpilot
