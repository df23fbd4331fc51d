/*
 * Shows a fixed note while the keyboard moves the map behind it; the base does the key work, and
 * this page only chooses the key mode and answers the back command.
 */
#include "navpilot/pages/navigation/map_reference_page.h"

namespace navpilot {

PageTemplate MapReferenceTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("地図参照"),
                            {-1, PageItemKind::Static, kMapReferenceNote, 8, 40, kPageBodyWidth, 120},
                            NavigationAnchor(),
                        }};
}

CNavigation02::CNavigation02(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kMapReferencePageId, MapReferenceTemplate(), owner) {}

bool CNavigation02::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    LayoutBelow(kLayoutAnchorId);
    // The base starts in kKeyModeZoom, in which the arrows do not scroll; this page needs the
    // wider mode for them.
    SetKeyMode(kKeyModeZoomAndScroll);
    return true;
}

bool CNavigation02::OnCommand(int32_t id) {
    // A released Esc arrives here with the same id as the button.
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

void CNavigation02::OnBack() { GoBack(); }

}  // namespace navpilot
