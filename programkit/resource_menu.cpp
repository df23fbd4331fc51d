/*
 * Maps resource ids to builder functions in one table shared by the whole process. Showing a menu
 * runs its builder afresh, so each popup gets its own table.
 */
#include "programkit/resource_menu.h"

#include "uicontrols/spotpick/context_menu.h"

#include <map>

namespace torvek {

namespace {

std::map<int, MenuTableBuilder>& menus() {
    static std::map<int, MenuTableBuilder> table;
    return table;
}

}  // namespace

void registerResourceMenu(int resourceId, MenuTableBuilder builder) {
    if (builder)
        menus()[resourceId] = std::move(builder);
    else
        menus().erase(resourceId);
}

bool TrackResourceMenu(QWidget* window, int resourceId, int subMenu, std::optional<QPoint> screenPoint,
                       QWidget* owner) {
    auto it = menus().find(resourceId);
    if (it == menus().end()) return false;
    std::unique_ptr<dirclient::ContextMenuTable> table = it->second();
    // Checked before the table is moved away; valid indexes run from 0 to count() - 1.
    if (!table || subMenu < 0 || subMenu >= table->count()) return false;
    dirclient::TrackContextMenu(window, std::move(table), subMenu, screenPoint, owner);
    return true;
}

}  // namespace torvek
