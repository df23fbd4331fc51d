/*
 * Shows a failure's title and text and waits for the user to go back. The template carries
 * placeholders that entry replaces with the strings from the transition data. The foot button and
 * a released Esc, which the base turns into the same command, both end in OnBack.
 */
#include "navpilot/pages/navigation/error_page.h"

#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_transition_data.h"

namespace navpilot {

PageTemplate NavigationErrorTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationFootButton(kBackButtonId, "戻る"),
                            NavigationTitle("%TITLE"),
                            NavigationAnchor(),
                            {kErrorTextId, PageItemKind::Static, "%TEXT", 8, 40, kPageBodyWidth, 196},
                        }};
}

CNavigation0C1::CNavigation0C1(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kNavigationErrorPageId, NavigationErrorTemplate(), owner) {}

bool CNavigation0C1::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    // Entry without transition data, or a null pointer, gives empty strings, so the placeholders
    // are still replaced and never stay on screen.
    const std::string title = incoming ? incoming->GetString(keys::kErrorTitle) : std::string();
    const std::string text = incoming ? incoming->GetString(keys::kErrorText) : std::string();
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kErrorTextId, kBackButtonId, kPageTitleId});
    ReplaceItemText(kPageTitleId, "%TITLE", title);
    ReplaceItemText(kErrorTextId, "%TEXT", text);
    return true;
}

bool CNavigation0C1::OnCommand(int32_t id) {
    // Any other id is reported as not handled.
    if (id != kBackButtonId) return false;
    OnBack();
    return true;
}

void CNavigation0C1::OnBack() { GoBack(); }

}  // namespace navpilot
