/*
 * Asks for a database path with a modal Qt dialog filled from the request; while a hook is set,
 * its answer is returned instead and no dialog is built.
 */
#include "torvek/app/frame/database_file_dialog.h"

#include "platform/ui/file_filter.h"

#include <QFileDialog>

#include <filesystem>

namespace torvek {
namespace {

DatabaseFileDialogHook& hook() {
    static DatabaseFileDialogHook h;
    return h;
}

}  // namespace

// An empty hook brings the real dialog back.
void SetDatabaseFileDialogHook(DatabaseFileDialogHook h) { hook() = std::move(h); }

std::optional<std::string> RunDatabaseFileDialog(QWidget* owner, const DatabaseFileDialog& request) {
    if (hook())
        return hook()(request);
    const std::filesystem::path initial(request.initialPath);
    QFileDialog dialog(owner, QString::fromStdString(request.title),
                       QString::fromStdString(initial.parent_path().string()),
                       QString::fromStdString(ui::nameFiltersOf(request.filter)));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    const std::string name = initial.filename().string();
    if (name.find('*') == std::string::npos)
        dialog.selectFile(QString::fromStdString(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace torvek
