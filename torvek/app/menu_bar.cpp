#include "torvek/app/menu_bar.h"

#include "torvek/app/frame_bars.h"

#include <QMenu>

namespace torvek {

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("MenuBar"));
    // The bar lives in the window's top row on every desktop, never in a global menu.
    setNativeMenuBar(false);
}

bool CMenuBar::LoadMenuResource(unsigned menuId) {
    QMenu* resource = torvek::LoadMenuResource(menuId, this);
    if (!resource)
        return false;
    // The previous menu's popups go with their buttons.
    for (QAction* button : actions()) {
        removeAction(button);
        if (QMenu* popup = button->menu(); popup && popup->parent() == this)
            popup->deleteLater();
    }
    int position = 0;
    for (QAction* item : resource->actions()) {
        QMenu* popup = item->menu();
        const int at = position++;
        if (!popup || item->text().isEmpty())
            continue;
        popup->setParent(this, popup->windowFlags());
        popup->menuAction()->setProperty("menuPosition", at);
        addAction(popup->menuAction());
        if (prepare_) {
            const auto prepareTree = [this](auto& self, QMenu* menu) -> void {
                prepare_(menu);
                for (QAction* sub : menu->actions()) {
                    if (sub->menu())
                        self(self, sub->menu());
                }
            };
            prepareTree(prepareTree, popup);
        }
    }
    delete resource;
    menuId_ = menuId;
    return true;
}

QAction* CMenuBar::ButtonAt(int position) const {
    for (QAction* button : actions()) {
        if (button->property("menuPosition").toInt() == position)
            return button;
    }
    return nullptr;
}

}  // namespace torvek
