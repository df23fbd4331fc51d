/*
 * A menu bar whose buttons are the popups of a loaded menu resource. Loading moves each popup from
 * a temporary menu to the bar and tags its action with its place in the resource, the number by
 * which open popups and buttons are later looked up.
 */
#include "torvek/app/menu_bar.h"

#include "torvek/app/frame_bars.h"

#include "platform/ui/message_box.h"
#include "torvek/app/cool_menu_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace torvek {

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("MenuBar"));
    // The bar lives in the window's top row on every desktop, never in a global menu.
    setNativeMenuBar(false);
    // The keyboard rules: Alt gives the keyboard to the buttons, whatever the desktop's style says.
    setStyle(CCoolMenuManager::MenuStyle());
    RefreshMenuFont();
}

// True while a button is current but its popup is not showing; a button without a menu counts too.
bool CMenuBar::IsHot() const {
    QAction* active = activeAction();
    return hasFocus() && active && !(active->menu() && active->menu()->isVisible());
}

int CMenuBar::OpenPosition() const {
    QAction* active = activeAction();
    if (!active || !active->menu() || !active->menu()->isVisible())
        return -1;
    return active->property("menuPosition").toInt();
}

void CMenuBar::RefreshMenuFont() { setFont(QApplication::font("QMenuBar")); }

void CMenuBar::keyPressEvent(QKeyEvent* event) {
    // A letter or digit that is no button's mnemonic, with the buttons hot: a beep, and they stay hot.
    const QString text = event->text();
    if (IsHot() && text.size() == 1 && text[0].isLetterOrNumber() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        bool mnemonic = false;
        for (QAction* button : actions()) {
            const QString title = button->text();
            const qsizetype amp = title.indexOf(QLatin1Char('&'));
            // With "&File", amp is 0 and 'F' matches a typed 'f'; the size check covers a title
            // ending in '&'.
            if (amp >= 0 && amp + 1 < title.size() && title[amp + 1].toUpper() == text[0].toUpper())
                mnemonic = true;
        }
        if (!mnemonic) {
            ui::beep();
            event->accept();
            return;
        }
    }
    QMenuBar::keyPressEvent(event);
}

bool CMenuBar::event(QEvent* event) {
    // The bar carries a font set explicitly, so a new application font has to be fetched again.
    if (event->type() == QEvent::ApplicationFontChange)
        RefreshMenuFont();
    return QMenuBar::event(event);
}

bool CMenuBar::LoadMenuResource(unsigned menuId) {
    // Qualified, since the plain name would find this method; a failed load leaves the old buttons
    // and menuId_ as they were.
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
        // Skipped items are counted too: popup, separator, popup gives the buttons positions 0 and
        // 2.
        const int at = position++;
        if (!popup || item->text().isEmpty())
            continue;
        // Owned by the bar, the popup outlives the resource deleted below; passing its flags keeps
        // it a popup window.
        popup->setParent(this, popup->windowFlags());
        popup->menuAction()->setProperty("menuPosition", at);
        addAction(popup->menuAction());
        if (prepare_) {
            // The lambda receives itself to recurse, preparing each menu before its submenus.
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
