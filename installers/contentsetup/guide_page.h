#pragma once
// CGuideDataDialog: the facility page. Facility data is installed genre by genre: the page lists
// the disc's genres not installed yet and the installed ones, estimates the size of a selection,
// copies selected genres into the installed database (made by the first install, deleted with its
// last genre) and removes them; at close it offers to compact the database when it changed.
#include "platform/registry/registry.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace contentsetup {

class CInstallProgressDialog;

inline constexpr const char* kOptimizeQuestion =
    "%sデータが変更されています。\n%sデータの最適化を行ないますか？\n\nデータの最適化は\nインストール済みのデータの大きさにより\nかなり時間"
    "が掛かる場合があります。\n\nまた、最適化を行なうと、\n１．検索パフォーマンスの向上\n２．ファイルサイズの縮小\nの効果が得られる可能性"
    "があります。\n";
inline constexpr const char* kOptimizeFailedMessage = "%sデータの最適化に失敗しました。";
inline constexpr const char* kOptimizeDoneMessage = "%sデータの最適化が終了しました。";
inline constexpr const char* kRemovingTitle = "データを削除しています...";
inline constexpr const char* kFacilityWord = "施設";

// One installed genre.
struct DataSetNames {
    std::string L1, L2, Name, GenreCode;
};

class CGuideDataDialog final : public QWidget {
public:
    CGuideDataDialog(QWidget* mainWindow, QWidget* parent);
    ~CGuideDataDialog() override;

    void OnInitDialog();
    void ReloadLists();
    void ShowInstallSize();
    void ShowRemoveSize();
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnInstall();
    void OnRemove();
    // The page's close step: the disc's path into the registry and the installed data's while it is
    // there; after changes, the compaction. The store's status of the first location write it did
    // not take, ERROR_SUCCESS when it took both.
    registry::Status SaveAndOptimize();

    const std::string& Source() const { return source_; }
    const std::string& Destination() const { return destination_; }
    const std::vector<DataSetNames>& InstalledGenres() const { return installedGenres_; }
    bool Changed() const { return changed_; }
    QTreeWidget* InstallableList() const { return installable_; }
    QTreeWidget* InstalledList() const { return installed_; }
    QPushButton* InstallButton() const { return install_; }
    QPushButton* RemoveButton() const { return remove_; }
    QLabel* InstallSizeLabel() const { return installSize_; }
    QLabel* RemoveSizeLabel() const { return removeSize_; }
    CInstallProgressDialog* Progress() const { return progress_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int64_t selectionSize(QTreeWidget* list, const std::string& path, QPushButton* button);
    std::vector<std::string> selectedNames(QTreeWidget* list) const;
    void browse(bool source);
    void showMembers();

    QWidget* mainWindow_;
    std::string source_, destination_, guideFile_;
    // The installed database the facility directory is sent to when the page's destination holds
    // none: what the page started on, then what it last installed into.
    std::string lastInstalled_;
    std::vector<DataSetNames> installedGenres_;
    std::unordered_map<std::string, int64_t> sizeCache_;
    int64_t installEstimate_ = 0;
    bool changed_ = false;
    QLineEdit* sourceEdit_ = nullptr;
    QLineEdit* destinationEdit_ = nullptr;
    QPushButton* browseSource_ = nullptr;
    QPushButton* browseDestination_ = nullptr;
    QTreeWidget* installable_ = nullptr;
    QTreeWidget* installed_ = nullptr;
    QLabel* installableLabel_ = nullptr;
    QLabel* installedLabel_ = nullptr;
    QLabel* installSize_ = nullptr;
    QLabel* removeSize_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* remove_ = nullptr;
    CInstallProgressDialog* progress_ = nullptr;
};

// "およそ %ldMB" for a size in bytes: 0 for nothing, otherwise whole MB but at least 1.
std::string SizeText(int64_t bytes);

}  // namespace contentsetup
