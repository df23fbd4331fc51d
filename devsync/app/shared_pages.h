#pragma once
// What the wizards share besides the main dialog: their texts as the widgets take them, the drive
// selection dialog and the database page of the wizards that open the user's database.
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/user_database.h"
#include "devsync/files/card_folder_button.h"

#include <QWizardPage>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace devsync {

class VolumeSource;

inline constexpr const char* kSelectDriveTitle = "ドライブ選択";
inline constexpr int kIdSelectDriveDialog = 4023;
inline constexpr int kIdDriveCombo = 4008;

// A UTF-8 text as the widgets take it.
inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The product folders the wizards start in.
enum class TorvekFolderKind { Pictures, Databases, Help };
// One of the product's folders, asked of its folder object: nothing when the object cannot be made
// (after the message "TorvekFolderObjectの作成に失敗した" when `tell` is set), "" when it does not
// answer.
std::optional<std::string> AskTorvekFolder(TorvekFolderKind kind, bool tell);
// The folder the imports copy pictures below, asked of the folder object without a message; when it
// gives none, why in the user's words: the machine store cannot be read (its file and why), the
// folder object is not registered, or the store names no install root or pictures folder.
PicturesFolder AskPicturesFolder();

class DriveCombo;

// A stored card (a profile's drive) that is a folder rather than a listed volume: listed too, when
// it may stand for a card. Answers InitialDriveIndex over the list then.
int ListStoredCard(DriveCombo* combo, const std::string& stored);

// The drive dialog: the card volumes and the folders the user chose (and `stored` when it is such
// a folder), starting on `stored` (see InitialDriveIndex). The chosen entry's path with its
// trailing "/", nothing when cancelled or when nothing is listed. The dialog runs through
// ui::runDialog; a null source lists the system's volumes.
std::optional<std::string> SelectDrive(QWidget* parent, const std::string& stored,
                                       std::unique_ptr<VolumeSource> source = nullptr);

// The filter text "データベースファイル (*.dbm)|*.dbm||" in the file dialog's form.
std::string DatabaseFileFilter();

// The database page: path 1008, 参照... 1000, recent list 1021 and the picture slot each wizard fills.
class CDatabasePage : public QWizardPage {
public:
    enum Id : int { kIdPath = 1008, kIdBrowse = 1000, kIdRecent = 1021, kIdPicture = 1020 };

    CDatabasePage(UserDatabaseEngine& engine, RecentDatabaseList& recent, QWidget* parent = nullptr);
    ~CDatabasePage() override;

    // The wizard's picture beside the lists.
    QLabel* Picture() const { return picture_; }
    QLineEdit* PathEdit() const { return path_; }
    QListWidget* RecentList() const { return list_; }
    const DatabasePageModel& Model() const { return model_; }

    // 参照...: the databases folder, the file chooser (ui::chooseFiles), the chosen path into the edit.
    void OnBrowse();

    // Entered forward: the path is cleared and the recent list filled again.
    void initializePage() override;
    // Next: the path's checks and the open.
    bool validatePage() override;

private:
    void FillRecent();

    DatabasePageModel model_;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* picture_ = nullptr;
};

}  // namespace devsync
