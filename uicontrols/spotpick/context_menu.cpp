#include "uicontrols/spotpick/context_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace dirclient {

ContextMenuTable::ContextMenuTable() = default;

ContextMenuTable::~ContextMenuTable() { qDeleteAll(popups_); }

QMenu* ContextMenuTable::addPopup(const QString& title) {
    auto* popup = new QMenu(title);
    popups_.append(popup);
    return popup;
}

QMenu* ContextMenuTable::popup(int index) const {
    return index >= 0 && index < popups_.size() ? popups_[index] : nullptr;
}

int ContextMenuTable::count() const { return static_cast<int>(popups_.size()); }

QAction* addMenuCommand(QMenu* popup, const QString& text, int commandId) {
    QAction* action = popup->addAction(text);
    action->setData(commandId);
    return action;
}

QPoint contextMenuPosition(QWidget* window, std::optional<QPoint> screenPoint) {
    if (!screenPoint) return QCursor::pos();
    if (*screenPoint == kKeyboardMenuPoint && window) return window->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5);
    return *screenPoint;
}

void TrackContextMenu(QWidget* window, std::unique_ptr<ContextMenuTable> menu, int popupIndex,
                      std::optional<QPoint> screenPoint, QWidget* owner) {
    QMenu* popup = menu ? menu->popup(popupIndex) : nullptr;
    if (!popup || !window) return;
    QPointer<QWidget> ownerWidget = owner ? owner : window->window();
    auto* target = dynamic_cast<ContextMenuOwner*>(ownerWidget.data());
    if (target) target->initMenuPopup(popup, popupIndex);

    // The table goes on the next turn of the event loop after the popup hides. A command may open
    // a modal dialog, whose loop would run that turn while the menu's own code is still on the
    // stack below `triggered`: so the command, too, waits for the next turn, when the menu has
    // returned. Only its id travels; the owner is the call's context, so an owner that is gone by
    // then receives nothing.
    ContextMenuTable* table = menu.release();
    QObject::connect(popup, &QMenu::triggered, popup, [ownerWidget, target](QAction* action) {
        if (!ownerWidget || !target || !action) return;
        const int commandId = action->data().toInt();
        QMetaObject::invokeMethod(
            ownerWidget.data(), [target, commandId] { target->onMenuCommand(commandId); }, Qt::QueuedConnection);
    });
    QObject::connect(popup, &QMenu::aboutToHide, popup, [table] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [table] { delete table; }, Qt::QueuedConnection);
    });
    popup->popup(contextMenuPosition(window, screenPoint));
}

}  // namespace dirclient
