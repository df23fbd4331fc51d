#pragma once
// "NAVIGATION0C1": the error page of the navigation mode. A page whose work failed opens it with a
// title and a text under "DATA.ERRORTITLE" and "DATA.ERRORTEXT"; it shows them until the user goes
// back with "戻る" (or Esc).
#include "navpilot/pages/navigation/navigation_common.h"

namespace navpilot {

inline constexpr const char* kNavigationErrorPageId = "NAVIGATION0C1";
inline constexpr int32_t kNavigationErrorTemplateId = 1092;
// The static that carries the error text.
inline constexpr int32_t kErrorTextId = 1041;

// The page's controls: the title "%TITLE", the text "%TEXT", the anchor and "戻る".
PageTemplate NavigationErrorTemplate();

class CNavigation0C1 : public CNavigationCommon {
public:
    CNavigation0C1(CPageSite* site, QObject* owner);

    // Puts the title and the text into their placeholders, each in its own control only.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnBack();
};

}  // namespace navpilot
