/*
 * Asks the user for a database file to open or save and returns its path, or nothing when the
 * dialog ends without a choice. A hook, once set, answers the request in place of the dialog.
 * Otherwise the request's filter, with its parts separated by bars, is turned into Qt's form and a
 * QFileDialog is run.
 */
#include "torvek/app/database_file_dialog.h"

#include <QFileDialog>

#include <filesystem>

namespace torvek {
namespace {

DatabaseFileDialogHook& hook() {
    static DatabaseFileDialogHook h;
    return h;
}

}  // namespace

void SetDatabaseFileDialogHook(DatabaseFileDialogHook h) { hook() = std::move(h); }

// Texts and patterns alternate in the filter, and only the texts are kept, since Qt reads the
// patterns from their brackets. "A (*.a)|*.a|B (*.b)|*.b||" gives "A (*.a);;B (*.b)"; the first
// empty part ends the scan.
std::string DialogNameFilters(const std::string& filter) {
    std::string out;
    size_t pos = 0;
    bool isText = true;
    while (pos < filter.size()) {
        const size_t bar = filter.find('|', pos);
        const std::string part = filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        if (part.empty())
            break;
        if (isText) {
            if (!out.empty())
                out += ";;";
            out += part;
        }
        isText = !isText;
        if (bar == std::string::npos)
            break;
        pos = bar + 1;
    }
    return out;
}

std::optional<std::string> RunDatabaseFileDialog(QWidget* owner, const DatabaseFileDialog& request) {
    if (hook())
        return hook()(request);
    const std::filesystem::path initial(request.initialPath);
    QFileDialog dialog(owner, QString::fromStdString(request.title),
                       QString::fromStdString(initial.parent_path().string()),
                       QString::fromStdString(DialogNameFilters(request.filter)));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    const std::string name = initial.filename().string();
    // A name with a wildcard, such as "*.db", is a pattern and no file to preselect.
    if (name.find('*') == std::string::npos)
        dialog.selectFile(QString::fromStdString(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace torvek
