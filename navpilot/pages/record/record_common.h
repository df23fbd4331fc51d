#pragma once
// CRecordCommon: the base of the record mode's pages, the wizard that exports the guided route or
// the driven track and imports a route or a track, through the user's spot database or exchange
// files. Every record page has the title painted over control 1019, the skin's background of kind 2
// with its texts in the skin's colour 0, and the framework's plain buttons, whose clicks come to
// OnCommand. The pages hand each other their task under the record keys of page_keys.h. GUI thread
// only.
#include "navpilot/pages/navigation/wizard_page_common.h"

#include <string>

namespace navpilot {

// The skin's background kind of the record pages.
inline constexpr int kRecordBackground = 2;

// The texts of the wizard's buttons.
inline constexpr const char* kRecordBackText = "< 戻る(&B)";
inline constexpr const char* kRecordNextText = "次へ >";
inline constexpr const char* kRecordDoneText = "完了";

class CRecordCommon : public CWizardPageCommon {
public:
    CRecordCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only: no site, no owner.
    CRecordCommon();
};

}  // namespace navpilot
