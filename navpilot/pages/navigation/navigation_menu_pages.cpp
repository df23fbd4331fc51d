/*
 * Builds the navigation menu and the genre list of the nearby search, and turns their button
 * presses into page changes. On entry the menu asks the site's data objects whether a route and a
 * driven track exist and enables its buttons accordingly; its commands then lead on with empty
 * transition data. The genre page adds one list button per entry of kNearbyGenres, so a list
 * command converts straight into a table index. StartSearch joins that entry with the map centre
 * of the moment and hands position, code and radius to the search page.
 */
#include "navpilot/pages/navigation/navigation_menu_pages.h"

#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/nearby_search_page.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"

#include <QWidget>

#include <exception>

namespace navpilot {

PageTemplate NavigationMenuTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationTitle("ナビゲーションメニュー"),
                            NavigationWideButton(kMenuNearbyButtonId, "周辺検索をする", 40),
                            NavigationWideButton(kMenuRerouteButtonId, "リルートをする", 84),
                            NavigationWideButton(kMenuRouteButtonId, "設定ルートを見る", 128),
                            NavigationWideButton(kMenuTrackButtonId, "走行軌跡を見る", 172),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationAnchor(),
                        }};
}

PageTemplate NearbyGenreTemplate() {
    // The three hidden buttons are markers that give the list its start, step and end. Tops of 64
    // and 100 make a step of 36, and 208 lies four steps below the start. The marker width ends at
    // kPageDesignWidth - 48, which leaves a gap of 4 before the arrows at kPageDesignWidth - 44.
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationTitle("周辺検索"),
                            {kPromptId, PageItemKind::Static, "表示したいジャンルを選択してください。", 8, 32, kPageBodyWidth, 30},
                            // The nine genres outgrow the list's place: △ and ▽ reach the rest by the
                            // pointer, as on the results page.
                            {kScrollUpButtonId, PageItemKind::Button, "△", kPageDesignWidth - 44, 64, 40, 40},
                            {kScrollDownButtonId, PageItemKind::Button, "▽", kPageDesignWidth - 44, 208, 40, 40},
                            {kListStartMarkerId, PageItemKind::Button, "ボタンリスト開始", 8, 64, kPageDesignWidth - 56, 32, kItemHidden},
                            {kListStepMarkerId, PageItemKind::Button, "ボタンリスト間隔", 8, 100, kPageDesignWidth - 56, 32, kItemHidden},
                            {kListEndMarkerId, PageItemKind::Button, "ボタンリスト終了", 8, 208, kPageDesignWidth - 56, 32, kItemHidden},
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationAnchor(),
                        }};
}

// ---- the menu ---------------------------------------------------------------------------------

CNavigation01::CNavigation01(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kNavigationMenuPageId, NavigationMenuTemplate(), owner) {}

bool CNavigation01::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kPageTitleId, kMenuNearbyButtonId, kMenuRerouteButtonId, kMenuTrackButtonId, kMenuRouteButtonId,
                    kBackButtonId});
    // A missing site, data object, holder or log counts as having nothing, so the buttons that
    // need it end up disabled instead of the entry failing.
    const PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    const bool hasRoute = data && data->routeHolder && data->routeHolder->GetCollection();
    const bool hasTrack = data && data->drivenTrackLog && data->drivenTrackLog->GetCount() > 0;
    // The states are set once per entry, and OnCommand does not test them again.
    if (QWidget* w = GetItem(kMenuRerouteButtonId)) w->setEnabled(hasRoute);
    if (QWidget* w = GetItem(kMenuRouteButtonId)) w->setEnabled(hasRoute);
    if (QWidget* w = GetItem(kMenuTrackButtonId)) w->setEnabled(hasTrack);
    return true;
}

bool CNavigation01::OnCommand(int32_t id) {
    switch (id) {
    case kMenuNearbyButtonId: GoToPage(kNearbyGenrePageId, CPageTransitionData{}); return true;
    case kMenuRerouteButtonId: GoToPage(kRerouteMenuPageId, CPageTransitionData{}); return true;
    case kMenuTrackButtonId: GoToPage(kTrackMenuPageId, CPageTransitionData{}); return true;
    case kMenuRouteButtonId: GoToPage(kRouteCheckPageId, CPageTransitionData{}); return true;
    case kBackButtonId: GoBack(); return true;
    default: return false;
    }
}

// ---- the genre list ---------------------------------------------------------------------------

CNavigation011::CNavigation011(CPageSite* site, QObject* owner)
    : CNavigationListPage(site, kNearbyGenrePageId, NearbyGenreTemplate(), owner) {}

bool CNavigation011::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kPageTitleId, kPromptId, kListStartMarkerId, kScrollUpButtonId, kScrollDownButtonId, kBackButtonId});
    SetupScrollArrows();
    if (!CreateList()) return false;
    // Table order is what ties a button to its genre: StartSearch uses the button's position as
    // the index, so leaving out or reordering items here would start the wrong search.
    for (const NearbyGenre& genre : kNearbyGenres) AddItem(genre.text);
    ShowList();
    return true;
}

bool CNavigation011::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    // Arrows are served first, since they move the list and must not be read as a genre.
    if (OnScrollCommand(id)) return true;
    if (id < kFirstListCommand || id > kLastListCommand) return false;
    // The first list command gives index 0, the next one 1. The press counts as handled even when
    // StartSearch returns false.
    StartSearch(id - kFirstListCommand);
    return true;
}

bool CNavigation011::StartSearch(int32_t index) {
    // With nine genres the valid indexes are 0 to 8, so index 9 is turned away before the table is
    // read.
    if (index < 0 || index >= static_cast<int32_t>(kNearbyGenres.size())) return false;
    CMapPaneControl* pane = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->mapPane : nullptr;
    if (!pane) return false;
    com::Ptr<corebag::ICoreBag> bag;
    try {
        CNaviPoint centre;
        pane->GetCenter(centre);
        com::Ptr<com::IUnknown> node = CreateNodeBag(kSearchCentreName, centre, false);
        if (node) bag = node.query<corebag::ICoreBag>();
    } catch (const std::exception&) {
        // A map that cannot tell its centre, or no bag: the press does nothing.
    }
    if (!bag) return false;
    const NearbyGenre& genre = kNearbyGenres[static_cast<size_t>(index)];
    CPageTransitionData data;
    // The first genre, for example, sends code TK0A01 and radius 1000; the search page matches the
    // code as a prefix and widens the radius itself.
    data.SetObject(keys::kSearchPosition, bag.get());
    data.SetString(keys::kSearchGenreCode, genre.code);
    data.SetLong(keys::kSearchRadius, genre.radius);
    GoToPage(kNearbySearchPageId, data);
    return true;
}

}  // namespace navpilot
