#include "navpilot/pages/navigation/map_reference_page.h"

namespace navpilot {

PageTemplate MapReferenceTemplate() {
    return PageTemplate{240,
                        300,
                        {
                            {kBackButtonId, PageItemKind::Button, "戻る", 160, 256, 72, 36},
                            {kPageTitleId, PageItemKind::Static, "地図参照", 0, 0, 240, 28},
                            {-1, PageItemKind::Static, kMapReferenceNote, 8, 40, 224, 120},
                            {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, 240, 4},
                        }};
}

CNavigation02::CNavigation02(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kMapReferencePageId, MapReferenceTemplate(), owner) {}

bool CNavigation02::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayoutBelow(kLayoutAnchorId);
    SetKeyMode(kKeyModeZoomAndScroll);
    return true;
}

bool CNavigation02::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

void CNavigation02::OnBack() { GoBack(); }

}  // namespace navpilot
