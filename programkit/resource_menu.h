#pragma once
// Context menus kept as data: a program registers, per menu resource id, a function that builds the
// menu's popups; TrackResourceMenu shows one popup of it by sub-menu index.
#include "programkit_export.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dirclient {
class ContextMenuTable;
}

namespace torvek {

using MenuTableBuilder = std::function<std::unique_ptr<dirclient::ContextMenuTable>()>;

// Makes the builder the menu of that resource id (replacing an earlier one; an empty one removes it).
PROGRAMKIT_EXPORT void registerResourceMenu(int resourceId, MenuTableBuilder builder);

// Shows popup `subMenu` of menu `resourceId` for `window`: at the screen point, at the cursor without
// one, 5 pixels right of and below the window's client origin for (-1, -1). Without an owner the
// window's main window prepares the popup and receives the command. False when the menu or the popup
// does not exist.
PROGRAMKIT_EXPORT bool TrackResourceMenu(QWidget* window, int resourceId, int subMenu,
                                         std::optional<QPoint> screenPoint = std::nullopt, QWidget* owner = nullptr);

}  // namespace torvek
