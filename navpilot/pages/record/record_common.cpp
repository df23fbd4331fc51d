#include "navpilot/pages/record/record_common.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/pages/navigation/wizard_page_support.h"
#include "navpilot/shell/page_site.h"

#include <QObject>

namespace navpilot {

CRecordCommon::CRecordCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CPageView(std::move(pageId), std::move(pageTemplate), owner), site_(site) {}

CRecordCommon::CRecordCommon() : CRecordCommon(nullptr, "CRecordCommon", PageTemplate{}, nullptr) {}

CRecordCommon::~CRecordCommon() {
    // The window's buttons go back while the hooks of this class still stand.
    DestroyPage();
    title_.Detach();
}

bool CRecordCommon::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    CSkinTable* skin = site_ && site_->dataObjects ? site_->dataObjects->skinTable : nullptr;
    skin_ = std::make_unique<CPageSkin>(skin, [this](QPainter& painter) { return OnEraseBackground(painter); });
    skin_->Attach(*this);
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { OnCommand(id); });
    return true;
}

bool CRecordCommon::OnEnterPage(CPageTransitionData*) {
    if (QWidget* title = GetItem(kPageTitleId)) title_.Attach(title);
    return true;
}

void CRecordCommon::OnLeavePage(CPageTransitionData*) {}

bool CRecordCommon::OnCommand(int32_t) { return false; }

bool CRecordCommon::OnEraseBackground(QPainter& painter) {
    CSkinTable* skin = site_ && site_->dataObjects ? site_->dataObjects->skinTable : nullptr;
    return skin && DrawPageBackground(*this, painter, *skin, kRecordBackground);
}

void CRecordCommon::LayOutPage(std::initializer_list<int32_t> alsoStretched) { LayOutWizardPage(*this, alsoStretched); }

}  // namespace navpilot
