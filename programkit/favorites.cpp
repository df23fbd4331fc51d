#include "programkit/favorites.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/url_opener.h"
#include "programkit/internet_shortcut.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace torvek {

namespace {

// A title may not leave its folder or hide the file.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

bool AddToFavorites(QWidget* owner, const std::string& url, std::string& title, std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = folder;
    if (folder.empty()) return false;
    if (!fs::is_directory(root, error)) {
        const int why = error ? error.value() : fs::exists(root, error) ? ENOTDIR : ENOENT;
        ui::messageBox(ipc::fileErrorMessage(kFavoriteNotWritten, folder, why), ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    std::vector<fs::path> folders{root};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, error)) {
        if (entry.is_directory(error)) folders.push_back(entry.path());
    }
    std::sort(folders.begin() + 1, folders.end());

    QDialog dialog(owner);
    dialog.setWindowTitle("お気に入りの追加");
    auto* form = new QFormLayout(&dialog);
    auto* titleEdit = new QLineEdit(QString::fromStdString(title));
    titleEdit->setObjectName("title");
    auto* folderList = new QComboBox;
    folderList->setObjectName("folder");
    for (const fs::path& path : folders) {
        const std::string shown = path == root ? std::string("お気に入り") : path.lexically_relative(root).string();
        folderList->addItem(QString::fromStdString(shown), QString::fromStdString(path.string()));
    }
    form->addRow("名前:", titleEdit);
    form->addRow("作成先:", folderList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (ui::runDialog(dialog) != QDialog::Accepted) return false;

    const std::string chosenTitle = titleEdit->text().trimmed().toStdString();
    if (!isPlainFileName(chosenTitle)) return false;
    const fs::path file = fs::path(folderList->currentData().toString().toStdString()) / (chosenTitle + ".url");
    if (!WriteInternetShortcut(url, file)) {
        ui::messageBox(ipc::fileErrorMessage(kFavoriteNotWritten, file.string(), errno), ui::Buttons::Ok,
                       ui::Icon::Warning);
        return false;
    }
    title = chosenTitle;
    folder = file.string();
    return true;
}

bool OrganizeFavorites(QWidget*, const std::string& favoritesFolder) {
    if (favoritesFolder.empty()) return false;
    return ui::openUrl(favoritesFolder);
}

void OpenSubscriptionsFolder(QWidget*) {}

void UpdateAllSubscriptions() {}

}  // namespace torvek
