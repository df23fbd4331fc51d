#pragma once
// "NAVIGATION02": the map reference page, a page with a note about the keys on which the arrows
// scroll the map and "+" and "-" zoom it. It is registered with the other pages; no page opens it.
#include "navpilot/pages/navigation/navigation_common.h"

namespace navpilot {

inline constexpr const char* kMapReferencePageId = "NAVIGATION02";
inline constexpr int32_t kMapReferenceTemplateId = 1046;

// The note as the page shows it (it names PageUp and PageDown, which do nothing here).
inline constexpr const char* kMapReferenceNote =
    "地図を参照します。\n\nリターンキー：戻る\nエスケープキー：戻る\nPageUp/Down：縮尺変更";

PageTemplate MapReferenceTemplate();

class CNavigation02 : public CNavigationCommon {
public:
    CNavigation02(CPageSite* site, QObject* owner);

    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnBack();
};

}  // namespace navpilot
