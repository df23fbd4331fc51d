#pragma once
// CAddressDataDialog: the address page. The disc offers the address data in two editions, each
// one whole file (told apart by their data level); applying copies the chosen one into the
// destination folder under the installed name, replacing the edition installed before.
#include "installers/contentsetup/data_install.h"
#include "platform/registry/registry.h"

#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace contentsetup {

inline constexpr const char* kSameFolderMessage = "インストール元フォルダとインストール先フォルダを同じにすることはできません。";
// The folder browsers' titles: a window title is one line, and this system has no drive letters.
inline constexpr const char* kSourceBrowseTitle = "インストール元フォルダを選択してください。";
// A source folder chosen that holds none of the data the page installs (the path of what is missing).
inline constexpr const char* kNoAddressDataMessage =
    "'%s'に住所データがありません。\nインストール元のフォルダを確認してください。";
inline constexpr const char* kNoGuideDataMessage =
    "'%s'に施設データがありません。\nインストール元のフォルダを確認してください。";
inline constexpr const char* kDestinationBrowseTitle = "インストールするフォルダを選択してください。";
inline constexpr const char* kInstallingTitle = "データをインストールしています...";
inline constexpr const char* kAddressInstallQuestion =
    "データをHDにインストールします。\nファイルサイズが大きいため\nインストールに時間がかかる恐れがあります。\n\nデータのインストールを行い"
    "ますか？";

class CAddressDataDialog final : public QWidget {
public:
    CAddressDataDialog(QWidget* mainWindow, QWidget* parent);

    void OnInitDialog();
    // The edition in the folder's file: its data level, 0 when missing or not address data.
    int LevelOf(const std::string& folder, const std::string& fileName) const;
    void ShowSource();
    void ShowInstalled();
    void ShowApply();
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnApply();
    // The page's close step: the disc's path into the registry, and the installed data's while it is there.
    // The store's status of the first write it did not take, ERROR_SUCCESS when it took both.
    registry::Status SaveLocations();

    const std::string& Source() const { return source_; }
    const std::string& Destination() const { return destination_; }
    QRadioButton* DetailedRadio() const { return detailed_; }
    QRadioButton* StandardRadio() const { return standard_; }
    QPushButton* ApplyButton() const { return apply_; }
    // Test seam: sees the copy's progress and may cancel it, as the progress window's Cancel does.
    void setCopyObserverForTests(ByteProgress observer) { copyObserver_ = std::move(observer); }

private:
    void showMembers();

    QWidget* mainWindow_;
    std::string source_, destination_;
    // The installed data the address directory is sent to when the page's destination holds none:
    // what the page started on, then what it last installed.
    std::string lastInstalled_;
    std::string detailedFile_, standardFile_, installedFile_;
    int detailedSize_ = 0, standardSize_ = 0;
    int installedLevel_ = 0;
    QLineEdit* sourceEdit_ = nullptr;
    QLineEdit* destinationEdit_ = nullptr;
    QPushButton* browseSource_ = nullptr;
    QPushButton* browseDestination_ = nullptr;
    QRadioButton* standard_ = nullptr;
    QRadioButton* detailed_ = nullptr;
    QLabel* standardText_ = nullptr;
    QLabel* detailedText_ = nullptr;
    QPushButton* apply_ = nullptr;
    ByteProgress copyObserver_;
};

// Disables the main window for a scope and, however the scope ends, enables it again and brings
// it to the front.
class MainWindowDisabled {
public:
    explicit MainWindowDisabled(QWidget* mainWindow);
    ~MainWindowDisabled();
    MainWindowDisabled(const MainWindowDisabled&) = delete;
    MainWindowDisabled& operator=(const MainWindowDisabled&) = delete;

private:
    QWidget* window_;
};

}  // namespace contentsetup
