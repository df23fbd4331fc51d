#include "platform/ui/runners.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QMenu>
#include <QPoint>

#include <mutex>

namespace ui {
namespace {

// One lock for the three hooks: they are set by tests between runs, read once per run.
std::mutex g_runnersMutex;
DialogHook g_dialogHook;
DragHook g_dragHook;
MenuHook g_menuHook;

template <typename Hook>
Hook copyOf(const Hook& hook) {
    std::lock_guard lock(g_runnersMutex);
    return hook;
}

bool guiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void collect(const QMenu& menu, int depth, bool reachable, std::vector<MenuItem>& items) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        MenuItem item;
        item.text = action->text().remove(QLatin1Char('&')).toStdString();
        item.enabled = reachable && action->isEnabled() && menu.isEnabled();
        item.checkable = action->isCheckable();
        item.checked = action->isChecked();
        item.separator = action->isSeparator();
        item.depth = depth;
        item.action = action;
        QMenu* sub = action->menu();
        item.submenu = sub != nullptr;
        const bool open = item.enabled;
        items.push_back(std::move(item));
        if (sub) collect(*sub, depth + 1, open, items);
    }
}

}  // namespace

void setDialogHook(DialogHook hook) {
    std::lock_guard lock(g_runnersMutex);
    g_dialogHook = std::move(hook);
}

int runDialog(QDialog& dialog) {
    if (DialogHook hook = copyOf(g_dialogHook)) return hook(dialog);
    if (!guiApplication()) return QDialog::Rejected;
    return dialog.exec();
}

void setDragHook(DragHook hook) {
    std::lock_guard lock(g_runnersMutex);
    g_dragHook = std::move(hook);
}

Qt::DropAction runDrag(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) {
    if (DragHook hook = copyOf(g_dragHook)) return hook(drag, actions);
    if (!guiApplication()) return Qt::IgnoreAction;
    return drag.exec(actions, defaultAction);
}

std::vector<MenuItem> menuItems(const QMenu& menu) {
    std::vector<MenuItem> items;
    collect(menu, 0, true, items);
    return items;
}

void setMenuHook(MenuHook hook) {
    std::lock_guard lock(g_runnersMutex);
    g_menuHook = std::move(hook);
}

QAction* runMenu(QMenu& menu, const QPoint& screenPoint) {
    if (MenuHook hook = copyOf(g_menuHook)) {
        const std::vector<MenuItem> items = menuItems(menu);
        const int chosen = hook(items);
        if (chosen < 0 || static_cast<size_t>(chosen) >= items.size()) return nullptr;
        const MenuItem& item = items[static_cast<size_t>(chosen)];
        if (!item.enabled || item.separator || item.submenu) return nullptr;
        item.action->trigger();
        return item.action;
    }
    if (!guiApplication()) return nullptr;
    return menu.exec(screenPoint);
}

}  // namespace ui
