#pragma once
// CConfigurationCommon: the base of the configuration mode's pages, on which the user changes the
// program's settings. The settings live in the page site's data block (and the skin's scheme and
// the status bar's visibility), which the pages change in memory; the frame writes them to the
// profile when the program closes. Every page has the title painted over control 1019, the skin's
// background of kind 3 with its texts in the skin's colour 0, and the framework's plain buttons,
// whose clicks come to OnCommand. GUI thread only.
#include "navpilot/pages/navigation/wizard_page_common.h"

#include <string>

namespace navpilot {

// The skin's background kind of the configuration pages.
inline constexpr int kConfigurationBackground = 3;

class CConfigurationCommon : public CWizardPageCommon {
public:
    CConfigurationCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only: no site, no owner.
    CConfigurationCommon();

    // The periodic refresh changes nothing on a settings page.
    void OnUpdatePage() override;
};

}  // namespace navpilot
