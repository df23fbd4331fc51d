/*
 * Passes the configuration pages' fixed background kind to the wizard page base and turns the
 * periodic refresh into a no-op for all of them.
 */
#include "navpilot/pages/configuration/configuration_common.h"

namespace navpilot {

CConfigurationCommon::CConfigurationCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CWizardPageCommon(site, std::move(pageId), std::move(pageTemplate), owner, kConfigurationBackground) {}

CConfigurationCommon::CConfigurationCommon() : CConfigurationCommon(nullptr, "CConfigurationCommon", PageTemplate{}, nullptr) {}

void CConfigurationCommon::OnUpdatePage() {}

}  // namespace navpilot
