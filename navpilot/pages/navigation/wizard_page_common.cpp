/*
 * Base of the plain-button pages: it ties a page's window to the skin, the painted title and a
 * single command handler. CreatePage makes the window first and then hooks the skin and the button
 * clicks to it; OnEnterPage attaches the title, and a derived page calls LayOutPage for its
 * resizing rules. The hooks call back into this object, so they must not outlive it.
 */
#include "navpilot/pages/navigation/wizard_page_common.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/shell/page_site.h"

#include <QAbstractButton>
#include <QObject>

namespace navpilot {

std::unique_ptr<QObject> ConnectButtonCommands(CPageView& page, std::function<void(int32_t)> command) {
    if (!page.GetWindow()) return nullptr;
    auto context = std::make_unique<QObject>();
    for (const PageItem& item : page.GetTemplate().items) {
        if (item.kind != PageItemKind::Button) continue;
        auto* button = qobject_cast<QAbstractButton*>(page.GetItem(item.id));
        if (!button) continue;
        // The ID is copied for the lambda, which runs long after the loop's item reference is
        // gone.
        const int32_t id = item.id;
        QObject::connect(button, &QAbstractButton::clicked, context.get(), [command, id] { command(id); });
    }
    return context;
}

namespace {

// Null when the site, its data objects or the skin table is missing; callers must allow for that.
CSkinTable* skinOf(CPageSite* site) { return site && site->dataObjects ? site->dataObjects->skinTable : nullptr; }

}  // namespace

CWizardPageCommon::CWizardPageCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner,
                                     int backgroundKind)
    : CPageView(std::move(pageId), std::move(pageTemplate), owner), site_(site), backgroundKind_(backgroundKind) {}

CWizardPageCommon::~CWizardPageCommon() {
    // The window's buttons go back while the hooks of this class still stand.
    DestroyPage();
    title_.Detach();
}

// The hooks belong to one window, so each creation makes them anew; replacing commands_ deletes
// the old context and with it the old connections.
bool CWizardPageCommon::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    skin_ = std::make_unique<CPageSkin>(skinOf(site_), [this](QPainter& painter) { return OnEraseBackground(painter); });
    skin_->Attach(*this);
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { OnCommand(id); });
    return true;
}

bool CWizardPageCommon::OnEnterPage(CPageTransitionData*) {
    if (QWidget* title = GetItem(kPageTitleId)) title_.Attach(title);
    return true;
}

void CWizardPageCommon::OnLeavePage(CPageTransitionData*) {}

bool CWizardPageCommon::OnCommand(int32_t) { return false; }

bool CWizardPageCommon::OnEraseBackground(QPainter& painter) {
    CSkinTable* skin = skinOf(site_);
    return skin && DrawPageBackground(*this, painter, *skin, backgroundKind_);
}

// Order matters for the two buttons: the first rule ties their right edge to the pane's right
// edge, the last ties their left edge to it too. In a pane 50 wider both edges move by 50 and the
// width stays.
void CWizardPageCommon::LayOutPage(std::initializer_list<int32_t> alsoStretched) {
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kPageTextId, kBackButtonId, kNextButtonId, kPageTitleId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight, alsoStretched);
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kBackButtonId, kNextButtonId});
}

}  // namespace navpilot
