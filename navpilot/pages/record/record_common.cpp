/*
 * Both constructors reach CWizardPageCommon with the record background; the default one delegates
 * with a null site and owner.
 */
#include "navpilot/pages/record/record_common.h"

namespace navpilot {

CRecordCommon::CRecordCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CWizardPageCommon(site, std::move(pageId), std::move(pageTemplate), owner, kRecordBackground) {}

CRecordCommon::CRecordCommon() : CRecordCommon(nullptr, "CRecordCommon", PageTemplate{}, nullptr) {}

}  // namespace navpilot
