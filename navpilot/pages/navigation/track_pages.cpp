/*
 * Three pages around the drive track: a menu, a view of the whole track, and a view that can erase
 * it. The menu only opens the other two. Both views call showWholeTrack when they are entered,
 * which saves the shared track overlay's spacing and point limit and puts in the values of the
 * views; OnClosePage puts the saved ones back. The overlay belongs to the page system, so whatever
 * a view leaves changed in it shows on the map outside these pages too.
 */
#include "navpilot/pages/navigation/track_pages.h"

#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/shell/map/map_overlay.h"

namespace navpilot {

PageTemplate TrackMenuTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationWideButton(kShowTrackButtonId, "軌跡表示", 40),
                            NavigationWideButton(kEraseTrackButtonId, "軌跡消去", 84),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("軌跡確認"),
                            NavigationAnchor(),
                        }};
}

PageTemplate TrackViewTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("軌跡表示"),
                            {kPageTextId, PageItemKind::Static,
                             "現在記録している全ての軌跡を表示します。\nカーソルキーで地図を移動させてください。", 8, 40,
                             kPageBodyWidth, 120},
                            NavigationAnchor(),
                        }};
}

// The run button has the same control ID as the menu's second button: there it opens this page,
// here it erases. The text spans 40 to 190, so the button at 200 clears it by 10; a longer text
// needs both numbers moved.
PageTemplate TrackEraseTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationWideButton(kEraseTrackButtonId, "軌跡消去の実行", 200),
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("軌跡消去"),
                            {kPageTextId, PageItemKind::Static,
                             "現在記録している軌跡をクリアします。\nクリアすると記録中のすべての軌跡が失われます。\n"
                             "軌跡を保存するには「記録」で行ってください。",
                             8, 40, kPageBodyWidth, 150},
                            NavigationAnchor(),
                        }};
}

// ---- NAVIGATION013

CNavigation013::CNavigation013(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kTrackMenuPageId, TrackMenuTemplate(), owner) {}

bool CNavigation013::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kShowTrackButtonId, kEraseTrackButtonId, kBackButtonId});
    return true;
}

bool CNavigation013::OnCommand(int32_t id) {
    switch (id) {
    case kShowTrackButtonId: OnShowTrack(); return true;
    case kEraseTrackButtonId: OnEraseTrack(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

// The transition data goes empty because the views take the track and its overlay from the site,
// not from the menu.
void CNavigation013::OnShowTrack() { GoToPage(kTrackViewPageId, CPageTransitionData()); }
void CNavigation013::OnEraseTrack() { GoToPage(kTrackErasePageId, CPageTransitionData()); }
void CNavigation013::OnBack() { GoBack(); }

// ---- the two views

CTrackViewPage::CTrackViewPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CNavigationCommon(site, std::move(pageId), std::move(pageTemplate), owner) {}

// Call it once per entry. The earlier values must be read before the new ones are set, and a
// second call before OnClosePage would save 460800 and 3000 as the earlier values, so closing
// would no longer bring the real ones back. Without an overlay nothing is saved and only the map
// is refreshed.
void CTrackViewPage::showWholeTrack() {
    PageSystemObjects* system = SystemOf(GetSite());
    if (CTrackOverlay* overlay = system ? system->drivenTrackOverlay : nullptr) {
        savedSpacing = overlay->GetSpacing();
        savedMaxPoints = overlay->GetMaxPoints();
        saved_ = true;
        overlay->SetSpacing(kTrackViewSpacing);
        overlay->SetMaxPoints(kTrackViewMaxPoints);
        overlay->centerRequest = 1;
    }
    RefreshMap(GetSite());
}

void CTrackViewPage::OnClosePage() {
    PageSystemObjects* system = SystemOf(GetSite());
    // saved_ guards the restore: on a page closed before showWholeTrack found an overlay, the
    // fields still hold 0 and would be written as spacing and limit. Clearing it keeps a repeated
    // close from overwriting values set in the meantime.
    if (CTrackOverlay* overlay = system ? system->drivenTrackOverlay : nullptr; overlay && saved_) {
        overlay->SetSpacing(savedSpacing);
        overlay->SetMaxPoints(savedMaxPoints);
        saved_ = false;
    }
    RefreshMap(GetSite());
}

// ---- NAVIGATION0131

CNavigation0131::CNavigation0131(CPageSite* site, QObject* owner)
    : CTrackViewPage(site, kTrackViewPageId, TrackViewTemplate(), owner) {}

bool CNavigation0131::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kPageTextId, kBackButtonId});
    // Only this view sets the key mode; its text tells the user to move the map with the cursor
    // keys.
    SetKeyMode(kKeyModeZoomAndScroll);
    showWholeTrack();
    return true;
}

bool CNavigation0131::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

void CNavigation0131::OnBack() { GoBack(); }

// ---- NAVIGATION0132

CNavigation0132::CNavigation0132(CPageSite* site, QObject* owner)
    : CTrackViewPage(site, kTrackErasePageId, TrackEraseTemplate(), owner) {}

bool CNavigation0132::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayOutBelowAnchor(*this, {kPageTitleId, kPageTextId, kEraseTrackButtonId, kBackButtonId});
    showWholeTrack();
    return true;
}

bool CNavigation0132::OnCommand(int32_t id) {
    switch (id) {
    case kEraseTrackButtonId: OnEraseTrack(); return true;
    case kBackButtonId: OnBack(); return true;
    default: return false;
    }
}

// Clears the log in place, so the overlay drawing it keeps its pointer; the refresh then redraws
// the map. It leaves through ReturnToMark, to the page that set kBackMark, while OnBack uses
// GoBack. Without a log the page still refreshes and leaves.
void CNavigation0132::OnEraseTrack() {
    PageDataObjects* data = DataOf(GetSite());
    if (data && data->drivenTrackLog) data->drivenTrackLog->Clear();
    RefreshMap(GetSite());
    ReturnToMark();
}

void CNavigation0132::OnBack() { GoBack(); }

}  // namespace navpilot
