/*
 * Free functions for pages that don't share a base class: one turns button clicks into calls with
 * the control ID, the other sets the resizing rules. The caller must keep the returned object,
 * since deleting it ends the connections.
 */
#include "navpilot/pages/navigation/wizard_page_support.h"

#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/page_view.h"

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
        const int32_t id = item.id;
        QObject::connect(button, &QAbstractButton::clicked, context.get(), [command, id] { command(id); });
    }
    return context;
}

// The last call must name the same two buttons as the second: with both edges following the right
// side, they shift without growing.
void LayOutWizardPage(CPageView& page, std::initializer_list<int32_t> alsoStretched) {
    page.LayoutBelow(kLayoutAnchorId);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                        {kPageTextId, kBackButtonId, kNextButtonId, kPageTitleId});
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, alsoStretched);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kBackButtonId, kNextButtonId});
}

}  // namespace navpilot
