#pragma once
// The kinds of modal work a test must never run for real: a modal dialog, a file chooser, a drag
// and a popup menu each spin a nested event loop that waits for a user. Callers run them through
// here; a test puts one process-wide hook in place of the run and answers for the user. An empty
// function restores the real run.
#include "torvekui_export.h"

#include <QtCore/qnamespace.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QDrag;
class QMenu;
class QObject;
class QPoint;
class QWidget;

namespace ui {

// ---- modal dialogs
// Runs the dialog modally and answers its result (QDialog::Accepted, Rejected or the code given
// to done()). Without a GUI application nothing is shown and the answer is Rejected.
TORVEKUI_EXPORT int runDialog(QDialog& dialog);
// The hook gets the dialog instead and drives it directly (fills fields, clicks buttons); what it
// answers is the dialog's result.
using DialogHook = std::function<int(QDialog& dialog)>;
TORVEKUI_EXPORT void setDialogHook(DialogHook hook);

// ---- file choosers
// What the user is asked for: one existing file, any number of existing files, a file to save to
// (a new name or one to replace, after the user confirms) or an existing folder.
enum class FileChoice { Open, OpenMany, Save, Folder };
struct FileChooserRequest {
    FileChoice choice = FileChoice::Open;
    std::string title;          // "" gives the dialog's own
    // Where it starts: the nearest folder of the path that exists (a folder not made yet opens
    // on its parent); "" for the current folder.
    std::string folder;
    // The name filters in the programs' form "description|patterns|...||" (file_filter.h); Qt's
    // form "description (patterns);;..." is taken as it stands. "" shows every file.
    std::string filter;
    // Given in lower case to a typed file name without one ("TXT", no dot); "" for none.
    std::string defaultSuffix;
    // The name it proposes in `folder` (a save's name, the current file); "" for none.
    std::string fileName;
    // The name filter shown first, counted from 1; 0 (or one past the last) shows the first.
    int filterIndex = 0;
    QWidget* owner = nullptr;
    // A status line under the folders that shows what is selected (selectionStatusText); a folder
    // choice's selection is the folder shown while no folder in it is picked.
    bool selectionStatus = false;
};
// The status line of a selected path: the path, cut after kSelectionStatusLength characters and
// then followed by "..." when it is longer. Characters, not bytes: a cut never splits one.
inline constexpr int kSelectionStatusLength = 62;
TORVEKUI_EXPORT std::string selectionStatusText(const std::string& path);
// Shows the file dialog modally (through runDialog) and answers the paths chosen: at most one,
// except for OpenMany; none when cancelled. Without a GUI application nothing is shown and
// nothing is chosen.
TORVEKUI_EXPORT std::vector<std::string> chooseFiles(const FileChooserRequest& request);
// The one path chosen, "" for none.
TORVEKUI_EXPORT std::string chooseFile(const FileChooserRequest& request);
// The hook answers the paths in place of the user. As from the dialog, an empty path is no choice
// and a choice of one path keeps only the first.
using FileChooserHook = std::function<std::vector<std::string>(const FileChooserRequest& request)>;
TORVEKUI_EXPORT void setFileChooserHook(FileChooserHook hook);

// ---- drags
// Runs a prepared drag offering `actions` and answers the action the target took (IgnoreAction
// when it was dropped nowhere or cancelled). `defaultAction` is QDrag's proposed action.
TORVEKUI_EXPORT Qt::DropAction runDrag(QDrag& drag, Qt::DropActions actions,
                                       Qt::DropAction defaultAction = Qt::IgnoreAction);
// The hook answers the action done in place of the user's drop.
using DragHook = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)>;
TORVEKUI_EXPORT void setDragHook(DragHook hook);

// ---- popup menus
// One entry of a menu as the user would see it: submenus' entries follow their submenu's own
// entry with a depth one larger.
struct MenuItem {
    std::string text;  // without the mnemonic's '&'
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool separator = false;
    bool submenu = false;
    int depth = 0;
    QAction* action = nullptr;
};
// The menu's entries in the order shown (hidden entries left out).
TORVEKUI_EXPORT std::vector<MenuItem> menuItems(const QMenu& menu);

// Shows the menu at a screen point and answers the chosen action, null for none. Without a GUI
// application nothing is shown and the answer is none.
TORVEKUI_EXPORT QAction* runMenu(QMenu& menu, const QPoint& screenPoint);
// The hook sees the entries and answers the index of the one chosen, or -1 for none. As with a
// user, a disabled entry, a separator or a submenu's own entry chooses nothing; a chosen action
// is triggered (a checkable one toggles) before runMenu answers it.
using MenuHook = std::function<int(const std::vector<MenuItem>& items)>;
TORVEKUI_EXPORT void setMenuHook(MenuHook hook);

// ---- what arrives from outside while the user is in a dialog
// A link or command that another program hands over, or anything else that would change the windows,
// views or menus under an open dialog, runs through here: at once when no modal dialog, pop-up menu or
// nested event loop is open; otherwise when the last of them has returned, in the order asked. The
// menu or view that opened the dialog is still on the stack below its loop and must find itself as it
// left itself. An act whose `context` is gone by then is dropped. A program whose main window is
// itself a modal dialog never gets its acts run: such a program does not use this.
TORVEKUI_EXPORT void runOutsideDialogs(QObject* context, std::function<void()> act);
// True while a modal dialog, a pop-up menu or a nested event loop is open.
TORVEKUI_EXPORT bool dialogsOpen();
// The program is ending (its session ended it): what still waits is dropped, never run on the way out.
// Answers how many acts were dropped.
TORVEKUI_EXPORT size_t dropWaitingActs();
// After a program's main window was brought to the front for another start: the dialog or menu the
// user has open comes in front of it again, never left hidden behind its own program.
TORVEKUI_EXPORT void raiseOpenDialogs();

}  // namespace ui
