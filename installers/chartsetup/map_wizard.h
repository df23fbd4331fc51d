#pragma once
// The install wizard: the disc and its prefectures to install, the parent folder on the disk and
// the title of the new map set, which names the folder the finish button makes. While the user
// chooses it estimates the bytes needed and holds them against the free space of the target.
#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/size_estimate.h"

#include <QWizard>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace devsync {
class VolumeSource;
}

namespace chartsetup {

class CMapWizardSheet;

// The folder dialog titled `title`, starting in `start`, run through ui::runDialog: the chosen
// folder, "" when cancelled. With `selectionStatus` a status line shows the folder selected.
std::string ChooseFolder(QWidget* parent, const char* title, const std::string& start, bool selectionStatus = false);

// The title of the dialog that picks a folder to install from.
inline constexpr const char* kChooseSourceTitle = "インストール元のフォルダを指定して下さい。";
inline constexpr const char* kNotInstallableFolderText = "選択されたフォルダからはインストールできません。";
inline constexpr const char* kSourceAsDestinationText = "インストール元のフォルダにはインストールできません。";
// Under the sizes while the destination's free space is less than what the install takes.
inline constexpr const char* kNotEnoughRoomText =
    "空き容量が所要量より少ないため、このフォルダにはインストールできません。";

class CMapWizardPage1 final : public QWizardPage {
public:
    explicit CMapWizardPage1(CMapWizardSheet& sheet);
    QLabel* Picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* picture_ = nullptr;
};

class CMapWizardPage2 final : public QWizardPage {
public:
    explicit CMapWizardPage2(CMapWizardSheet& sheet);
    void initializePage() override;
    bool isComplete() const override;

    QComboBox* Drives() const { return drives_; }
    QPushButton* Folder() const { return folder_; }
    QListWidget* Prefectures() const { return list_; }
    QPushButton* SelectAll() const { return all_; }
    QPushButton* SelectNone() const { return none_; }
    QLineEdit* SizeText() const { return size_; }

    // Fills the prefecture list from the sheet's source folder; whether it holds any item.
    bool FillPrefectures();
    // Another drive chosen in the list.
    void OnDriveChosen(int index);
    // フォルダ...: a folder holding a map disc's files joins the list as a source and is chosen;
    // another is refused with a message naming it.
    void OnChooseFolder();
    // After any check or uncheck.
    void OnChecksChanged();

private:
    void setAll(bool checked);

    CMapWizardSheet& sheet_;
    QComboBox* drives_ = nullptr;
    QPushButton* folder_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QLineEdit* size_ = nullptr;
    bool filling_ = false;
};

class CMapWizardPage3 final : public QWizardPage {
public:
    explicit CMapWizardPage3(CMapWizardSheet& sheet);
    void initializePage() override;
    bool isComplete() const override;

    QLineEdit* Destination() const { return edit_; }
    QPushButton* Browse() const { return browse_; }
    QLabel* FreeText() const { return free_; }
    QLabel* NeededText() const { return needed_; }
    uint64_t FreeBytes() const { return freeBytes_; }
    // What the install takes out of the destination's free space (InstallBytesOnDisk).
    uint64_t NeededBytes() const { return neededBytes_; }

    void OnBrowse();

private:
    void onDestinationChanged();

    CMapWizardSheet& sheet_;
    QLineEdit* edit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLabel* free_ = nullptr;
    QLabel* needed_ = nullptr;
    QLabel* short_ = nullptr;
    uint64_t freeBytes_ = 0;
    uint64_t neededBytes_ = 0;
};

class CMapWizardPage4 final : public QWizardPage {
public:
    explicit CMapWizardPage4(CMapWizardSheet& sheet);
    void initializePage() override;
    bool isComplete() const override;
    // The finish button: makes or confirms the folder and runs the sheet's install; false stays on
    // the page (a folder refused or not made, an install that failed).
    bool validatePage() override;

    QLineEdit* Title() const { return title_; }
    QLabel* FolderText() const { return folder_; }

private:
    CMapWizardSheet& sheet_;
    QLineEdit* title_ = nullptr;
    QLabel* folder_ = nullptr;
};

// What the install run at the finish button came to: the map set installed or the run cancelled
// (the wizard ends either way), or failed (after its message the wizard stays on its last page
// with every choice kept, to try again or to cancel).
enum class InstallOutcome { Installed, Cancelled, Failed };

class CMapWizardSheet final : public QWizard {
public:
    using VolumeFactory = std::function<std::unique_ptr<devsync::VolumeSource>()>;
    // `volumes` lists the mounted volumes (the system's when empty); those whose drive type is
    // CD-ROM are offered as sources.
    CMapWizardSheet(QWidget* parent, std::string destination, VolumeFactory volumes = {});
    ~CMapWizardSheet() override;

    // The mount points of the CD-ROM drives, in mount order.
    std::vector<std::string> CdRomDrives() const;

    // The folders the user picked as sources, listed after the drives (kept by the caller from
    // one install to the next).
    std::vector<std::string> PickedFolders;
    std::string SourceFolder;
    std::string Destination;
    bool FolderCreated = false;
    PrefectureSet Chosen;
    uint64_t EstimatedSize = 0;
    MapSetEntry SourceEntry;
    InstallSizeEstimator Estimator;
    // Runs the install once the finish button has made or confirmed the folder (`Destination` is
    // that folder then); without it the wizard only ends.
    std::function<InstallOutcome(CMapWizardSheet&)> Install;
    InstallOutcome Outcome = InstallOutcome::Cancelled;

    CMapWizardPage1* Page1() const { return page1_; }
    CMapWizardPage2* Page2() const { return page2_; }
    CMapWizardPage3* Page3() const { return page3_; }
    CMapWizardPage4* Page4() const { return page4_; }

private:
    VolumeFactory volumes_;
    CMapWizardPage1* page1_ = nullptr;
    CMapWizardPage2* page2_ = nullptr;
    CMapWizardPage3* page3_ = nullptr;
    CMapWizardPage4* page4_ = nullptr;
};

// What the install the sheet describes takes out of the free space of a disk that allocates in
// units of `blockBytes` (0 when unknown): every file it writes in whole units (the disc's files
// copied whole, or the new control file at the estimated size with the size table that steers it)
// and the map set's folder; 0 while nothing is chosen. Many a map is a few blocks over its bytes.
uint64_t InstallBytesOnDisk(const CMapWizardSheet& sheet, uint64_t blockBytes);

}  // namespace chartsetup
