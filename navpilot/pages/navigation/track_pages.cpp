#include "navpilot/pages/navigation/track_pages.h"

#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/shell/map/map_overlay.h"

namespace navpilot {

namespace {

PageItem backButton() { return {kBackButtonId, PageItemKind::Button, "戻る", 160, 256, 72, 36}; }
PageItem anchor() { return {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, 240, 4}; }
PageItem title(const char* text) { return {kPageTitleId, PageItemKind::Static, text, 0, 0, 240, 28}; }

}  // namespace

PageTemplate TrackMenuTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            {kShowTrackButtonId, PageItemKind::Button, "軌跡表示", 8, 40, 224, 36},
                            {kEraseTrackButtonId, PageItemKind::Button, "軌跡消去", 8, 84, 224, 36},
                            backButton(),
                            title("軌跡確認"),
                            anchor(),
                        }};
}

PageTemplate TrackViewTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            backButton(),
                            title("軌跡表示"),
                            {kPageTextId, PageItemKind::Static,
                             "現在記録している全ての軌跡を表示します。\nカーソルキーで地図を移動させてください。", 8, 40,
                             224, 120},
                            anchor(),
                        }};
}

PageTemplate TrackEraseTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            {kEraseTrackButtonId, PageItemKind::Button, "軌跡消去の実行", 8, 200, 224, 36},
                            backButton(),
                            title("軌跡消去"),
                            {kPageTextId, PageItemKind::Static,
                             "現在記録している軌跡をクリアします。\nクリアすると記録中のすべての軌跡が失われます。\n"
                             "軌跡を保存するには「記録」で行ってください。",
                             8, 40, 224, 150},
                            anchor(),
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

void CNavigation013::OnShowTrack() { GoToPage(kTrackViewPageId, CPageTransitionData()); }
void CNavigation013::OnEraseTrack() { GoToPage(kTrackErasePageId, CPageTransitionData()); }
void CNavigation013::OnBack() { GoBack(); }

// ---- the two views

CTrackViewPage::CTrackViewPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CNavigationCommon(site, std::move(pageId), std::move(pageTemplate), owner) {}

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

void CNavigation0132::OnEraseTrack() {
    PageDataObjects* data = DataOf(GetSite());
    if (data && data->drivenTrackLog) data->drivenTrackLog->Clear();
    RefreshMap(GetSite());
    ReturnToMark();
}

void CNavigation0132::OnBack() { GoBack(); }

}  // namespace navpilot
