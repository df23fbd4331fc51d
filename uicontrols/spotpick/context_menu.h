#pragma once
// Context menus of the side panes and the directory controls' hosts: a table of popups the caller
// builds (what a menu resource held), one of them shown at a point, and an owner that prepares the
// popup before it shows and receives the command chosen from it.
//
// Each command is a QAction whose data() is its command id (addMenuCommand). The popup opens
// without a nested event loop: TrackContextMenu returns at once, the table is destroyed once the
// popup has closed, and the chosen command reaches the owner on a later turn of the event loop,
// after the menu has closed and returned (a command may run a modal dialog).
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace dirclient {

// What a window that owns context menus does with them. A QWidget that derives from this is an
// owner; TrackContextMenu finds it by its widget.
class ContextMenuOwner {
public:
    // Before the popup at `popupIndex` of its table shows: enable, check or rename its items.
    virtual void initMenuPopup(QMenu* popup, int popupIndex) = 0;
    // The command the user chose from it.
    virtual void onMenuCommand(int commandId) = 0;

protected:
    ~ContextMenuOwner() = default;
};

// The popups of one context menu, in order; the table owns them.
class ContextMenuTable {
public:
    ContextMenuTable();
    ~ContextMenuTable();
    ContextMenuTable(const ContextMenuTable&) = delete;
    ContextMenuTable& operator=(const ContextMenuTable&) = delete;

    // A new empty popup at the end of the table.
    QMenu* addPopup(const QString& title = QString());
    QMenu* popup(int index) const;
    int count() const;

private:
    QList<QMenu*> popups_;
};

// A command item of a popup: its text and command id.
QAction* addMenuCommand(QMenu* popup, const QString& text, int commandId);

// The point (-1, -1) a host passes when the menu was asked for from the keyboard.
inline constexpr QPoint kKeyboardMenuPoint{-1, -1};

// Shows popup `popupIndex` of `menu` for `window`: at `screenPoint` (screen coordinates); at the
// cursor when there is none; for kKeyboardMenuPoint 5 pixels right of and below the window's client
// origin. `owner` (null: the window's top-level window) is asked to prepare the popup before it
// shows and receives the chosen command; a window that is no ContextMenuOwner prepares nothing and
// receives nothing. The table is destroyed when the popup closes, or at once when there is no such
// popup.
void TrackContextMenu(QWidget* window, std::unique_ptr<ContextMenuTable> menu, int popupIndex,
                      std::optional<QPoint> screenPoint = std::nullopt, QWidget* owner = nullptr);

// Where TrackContextMenu places a popup for these arguments.
QPoint contextMenuPosition(QWidget* window, std::optional<QPoint> screenPoint);

}  // namespace dirclient
