/*
 * Builds the drive dialog and the database page, and looks up the product folders that wizards
 * start in or copy to. The dialog fills a combo box, adds the stored folder, preselects an entry
 * and returns the chosen path, or nothing. The page keeps its state in a model: typing, a click in
 * the recent list and the file chooser each put a path there, and Next opens it. Folder lookups go
 * through a COM object; the page's browse button uses them with a message on failure, and the
 * pictures lookup turns a failure into a reason instead.
 */
#include "devsync/app/shared_pages.h"

#include "appservices/appservices_interfaces.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/files/drive_combo.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>

namespace devsync {

// The stored folder is added before the entries are read back, so the returned index counts it
// too. An empty `stored` adds nothing.
int ListStoredCard(DriveCombo* combo, const std::string& stored) {
    if (!stored.empty()) combo->AddFolder(stored);
    std::vector<std::string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->GetItemText(i));
    return InitialDriveIndex(entries, stored);
}

std::optional<std::string> SelectDrive(QWidget* parent, const std::string& stored, std::unique_ptr<VolumeSource> source) {
    QDialog dialog(parent);
    dialog.setObjectName(QString::number(kIdSelectDriveDialog));
    dialog.setWindowTitle(QString::fromUtf8(kSelectDriveTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* combo = new DriveCombo(&dialog, std::move(source));
    combo->setObjectName(QString::number(kIdDriveCombo));
    combo->AttachSystemImageList();
    combo->setMinimumWidth(260);
    combo->FillDrives();
    // Runs after FillDrives because the index is a position in the list as it stands at this
    // moment.
    combo->setCurrentIndex(ListStoredCard(combo, stored));
    row->addWidget(combo, 1);
    row->addWidget(NewCardFolderButton(&dialog, combo));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (ui::runDialog(dialog) != QDialog::Accepted) return std::nullopt;
    const int chosen = combo->currentIndex();
    // A combo box without entries has index -1, so OK on an empty list ends like Cancel.
    if (chosen < 0) return std::nullopt;
    return combo->GetItemText(chosen);
}

std::string DatabaseFileFilter() { return "データベースファイル (*.dbm)"; }

CDatabasePage::CDatabasePage(UserDatabaseEngine& engine, RecentDatabaseList& recent, QWidget* parent)
    : QWizardPage(parent), model_(engine, recent) {
    auto* grid = new QGridLayout(this);
    picture_ = new QLabel(this);
    picture_->setObjectName(QString::number(kIdPicture));
    picture_->setMinimumSize(120, 160);
    grid->addWidget(picture_, 0, 0, 4, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("データベースファイル"), this), 0, 1, 1, 2);
    path_ = new QLineEdit(this);
    path_->setObjectName(QString::number(kIdPath));
    grid->addWidget(path_, 1, 1);
    browse_ = new QPushButton(QString::fromUtf8("参照..."), this);
    browse_->setObjectName(QString::number(kIdBrowse));
    grid->addWidget(browse_, 1, 2);
    grid->addWidget(new QLabel(QString::fromUtf8("最近使ったデータベース"), this), 2, 1, 1, 2);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kIdRecent));
    grid->addWidget(list_, 3, 1, 1, 2);
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Row -1 means no current row and must not reach the cast to size_t, where it would become a
    // huge index.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        model_.ChooseRecent(static_cast<size_t>(row));
        path_->setText(toQString(model_.path()));
    });
    // textEdited fires for the user's typing only, not for setText, so code that fills the edit
    // has to update the model itself.
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.SetPath(text.toStdString()); });
    FillRecent();
}

CDatabasePage::~CDatabasePage() = default;

void CDatabasePage::FillRecent() {
    // Without the block, rebuilding the list could fire currentRowChanged and overwrite the path
    // as if the user had picked an entry.
    list_->blockSignals(true);
    list_->clear();
    for (const std::string& entry : model_.RecentEntries()) {
        // Passing list_ appends the item and hands over its ownership. Rows follow the order of
        // RecentEntries, and the row number is what ChooseRecent receives.
        auto* item = new QListWidgetItem(toQString(RecentDatabaseList::DisplayName(entry)), list_);
        item->setToolTip(toQString(entry));
    }
    list_->setCurrentRow(-1);
    list_->blockSignals(false);
}

std::optional<std::string> AskTorvekFolder(TorvekFolderKind kind, bool tell) {
    com::Ptr<appservices::ITorvekFolder> folders;
    try {
        folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    } catch (const std::exception&) {
    }
    // A thrown creation error leaves the pointer null, so both kinds of failure end here.
    if (!folders) {
        if (tell)
            ui::messageBox(PartMissingText("Torvekのフォルダを調べることが", "TorvekFolderObject"), ui::Buttons::Ok,
                           ui::Icon::Warning);
        return std::nullopt;
    }
    com::Bstr folder;
    const com::HRESULT hr = kind == TorvekFolderKind::Pictures  ? folders->get_PicturesFolder(folder.put())
                            : kind == TorvekFolderKind::Databases ? folders->get_DatabasesFolder(folder.put())
                                                                  : folders->get_HelpFolder(folder.put());
    // An empty string, unlike nullopt, says the object exists but gave no folder; OnBrowse then
    // still opens the chooser.
    if (com::FAILED(hr)) return std::string();
    return folder.str();
}

PicturesFolder AskPicturesFolder() {
    const std::optional<std::string> folder = AskTorvekFolder(TorvekFolderKind::Pictures, false);
    if (folder && !folder->empty()) return PicturesFolder(*folder);
    // An unreadable store makes the object's class unknown too: the store is the one to mend.
    std::string detail;
    if (registry::verifyStore(registry::HKEY_LOCAL_MACHINE, &detail) != registry::ERROR_SUCCESS) {
        while (detail.ends_with("。")) detail.resize(detail.size() - std::string_view("。").size());
        return PicturesFolder({}, "Torvekの登録情報を読めません: " + detail);
    }
    // Reached only with a readable store: nullopt means the object could not be made, while an
    // empty folder falls through to the last reason.
    if (!folder) return PicturesFolder({}, "Torvekの部品（TorvekFolderObject）が見つかりません");
    return PicturesFolder({}, "Torvekの登録情報に画像フォルダがありません");
}

void CDatabasePage::OnBrowse() {
    const std::optional<std::string> folder = AskTorvekFolder(TorvekFolderKind::Databases, true);
    if (!folder) return;
    const std::string chosen =
        ui::chooseFile({.title = "データベースを開く", .folder = *folder, .filter = DatabaseFileFilter(), .owner = this});
    if (chosen.empty()) return;
    model_.SetPath(chosen);
    path_->setText(toQString(chosen));
}

// QWizard calls this on the way forward, not on Back, so a path typed earlier survives a step back
// to this page.
void CDatabasePage::initializePage() {
    model_.EnterForward();
    path_->clear();
    FillRecent();
}

// The edit's text is handed over once more, so what is visible is what gets opened. Afterwards the
// edit shows the model's path, and on failure the wizard stays here with the recent list refilled.
bool CDatabasePage::validatePage() {
    model_.SetPath(path_->text().toStdString());
    const bool ok = model_.Next();
    path_->setText(toQString(model_.path()));
    if (!ok) FillRecent();
    return ok;
}

}  // namespace devsync
