#pragma once
// The file dialogs of the database commands: a save dialog for a new database and an open dialog
// for an existing one. Tests put a hook in place of the dialog.
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace torvek {

struct DatabaseFileDialog {
    bool save = false;           // a save dialog that asks before replacing a file
    std::string title;
    std::string initialPath;     // a folder and a name (or a pattern such as "*.dbm")
    std::string defaultSuffix;   // without the dot
    std::string filter;          // "text|pattern|text|pattern||"
};

// The chosen file, or nothing when the user cancelled.
using DatabaseFileDialogHook = std::function<std::optional<std::string>(const DatabaseFileDialog&)>;
void SetDatabaseFileDialogHook(DatabaseFileDialogHook hook);
std::optional<std::string> RunDatabaseFileDialog(QWidget* owner, const DatabaseFileDialog& request);

}  // namespace torvek
