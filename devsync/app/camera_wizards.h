#pragma once
// The camera functions' windows: the map-set deletion dialog, the camera export wizard and the
// camera import wizard. The rules are camera_models.h's; these classes only show them.
#include "devsync/app/camera_models.h"
#include "devsync/app/navi_sheet.h"
#include "devsync/app/shared_pages.h"

#include <QDialog>
#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace control {
class ControlSite;
}

namespace devsync {

class CDevSyncApp;
class DriveCombo;
class VolumeSource;

// Reported (for the scenario tests) whenever the camera export's spot page lists spots: the number.
inline constexpr const char* kEventCameraSpots = "camera-spots";

// What the camera windows are given besides the program's state.
struct CameraWindowOptions {
    // The volumes the drive lists and the camera folder search see (the system's when null).
    std::function<std::unique_ptr<VolumeSource>()> volumes;
    // The database the import writes once it is open.
    std::function<std::unique_ptr<CameraSpotStore>()> store;
    // The engine control holding the user's database (the main dialog's): the export's spot page
    // hosts the kind tree and the spot list over it.
    com::IDispatch* engineControl = nullptr;
    // The export's free-space reader (the volume's when empty).
    FreeSpaceFunction freeSpace;
    // The import's home position; the common settings object's when empty.
    std::function<bool(int32_t&, int32_t&)> homePosition;
    // The folder the import copies pictures below; the folder object's when empty.
    std::function<std::string()> picturesFolder;
};

// The drive list 4008 and the map sets of the chosen drive as 160 × 120 pictures.
class MapSetChooser : public QWidget {
public:
    MapSetChooser(CDevSyncApp& app, std::unique_ptr<VolumeSource> volumes, QWidget* parent = nullptr);
    // Fills the drive list starting on the camera drive and lists that drive's sets.
    void Fill();
    // Lists the sets of the chosen drive; 429 and an empty list when it is no camera card.
    void OnDriveChanged();
    // The set when exactly one is selected.
    const CameraMapSet* Selected() const;
    // Removes the selected set's item.
    void RemoveSelected();
    DriveCombo* Drives() const { return drives_; }
    QPushButton* FolderButton() const { return folderButton_; }
    QListWidget* List() const { return list_; }
    const std::vector<CameraMapSet>& sets() const { return sets_; }

private:
    CDevSyncApp& app_;
    DriveCombo* drives_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<CameraMapSet> sets_;
};

// Dialog 328.
class CMapDeleteDlg : public QDialog {
public:
    enum Id : int { kIdWholeMap = 1000, kIdRelatedOnly = 1001, kIdClose = 2 };
    CMapDeleteDlg(CDevSyncApp& app, CameraWindowOptions options, QWidget* parent = nullptr);
    MapSetChooser* Chooser() const { return chooser_; }
    void OnWholeMap();
    void OnRelatedOnly();

private:
    MapSetChooser* chooser_ = nullptr;
};

// The picture list page of both wizards: list 1021, 追加... 1000, 削除 1001, description 1008,
// thumbnail 4007 and the map.
class CameraPicturePage : public QWizardPage {
public:
    enum Id : int { kIdList = 1021, kIdAdd = 1000, kIdRemove = 1001, kIdDescription = 1008, kIdThumbnail = 4007 };
    // `add` appends files to the model's list (with or without the area test).
    using AddFunction = std::function<void(const std::vector<std::string>&)>;
    CameraPicturePage(CDevSyncApp& app, PictureFileList& list, AddFunction add, const CameraWindowOptions& options,
                      bool homeWhenNoPosition, QWidget* parent = nullptr);
    ~CameraPicturePage() override;

    void OnAdd();
    void OnRemove();
    void OnChoose(int row);
    void Refill();
    // What Next or Finish does beyond the list, and the page that follows (-1: the last page).
    std::function<bool()> onValidate;
    int nextPage = -1;
    int nextId() const override { return nextPage; }
    bool validatePage() override { return !onValidate || onValidate(); }
    QListWidget* List() const { return list_; }
    QLineEdit* Description() const { return description_; }
    QLabel* Thumbnail() const { return thumbnail_; }
    // Where the map was last centred (1/256 arc-second).
    std::optional<std::pair<int32_t, int32_t>> mapCenter() const { return center_; }

private:
    void CenterMap(int32_t longitude, int32_t latitude);

    CDevSyncApp& app_;
    PictureFileList& files_;
    AddFunction add_;
    const CameraWindowOptions& options_;
    bool homeWhenNoPosition_;
    QListWidget* list_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    std::unique_ptr<control::ControlSite> map_;
    std::optional<std::pair<int32_t, int32_t>> center_;
};

// The spot page lists the spots the way the navigation export's selection page does: the kind tree
// beside it narrows the database list hidden behind it, and the page shows what that list holds.
class CCameraExportSheet : public CNaviSheet {
public:
    enum PageId : int { kPageMapSet = 1, kPageSource, kPageDatabase, kPagePictures, kPageSpots };
    // The kind tree and the hidden list of the spot page.
    enum ControlId : int { kIdTree = 1027, kIdList = 1028 };
    CCameraExportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options,
                       QWidget* parent = nullptr);
    ~CCameraExportSheet() override;
    CameraExportModel& Model() { return model_; }
    UserDatabaseEngine& engine() { return engine_; }
    const CameraWindowOptions& options() const { return options_; }
    CDevSyncApp& app() { return app_; }
    com::IDispatch* engineControl() const { return engineControl_; }
    // The export ended (done or stopped): the database is closed.
    void Ended();

    // The spot page's kind tree and the list it narrows (null when they could not be made).
    com::IDispatch* KindTree() const { return DispatchOf(lists_.tree); }
    QWidget* KindTreeWidget() const;
    com::IDispatch* HiddenList() const { return DispatchOf(lists_.list); }
    // The hidden list shows every kind's spots again.
    void ListEveryKind() { ListSpotsOfEveryKind(HiddenList()); }
    // The spot objects the hidden list holds now.
    std::vector<com::Ptr<com::IDispatch>> ListedSpots() const;

private:
    CameraWindowOptions options_;
    CameraExportModel model_;
    KindLists lists_;
};

class CCameraImportSheet : public QWizard {
public:
    enum PageId : int { kPagePictures = 1, kPageDatabase, kPageAttribute };
    CCameraImportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options,
                       QWidget* parent = nullptr);
    ~CCameraImportSheet() override;
    CameraImportModel& Model() { return model_; }
    UserDatabaseEngine& engine() { return engine_; }
    const CameraWindowOptions& options() const { return options_; }
    CDevSyncApp& app() { return app_; }
    // The database page's path, for the attribute page's caption.
    std::string DatabasePath() const;

private:
    CDevSyncApp& app_;
    UserDatabaseEngine& engine_;
    CameraWindowOptions options_;
    CameraImportModel model_;
};

// Shows the windows from the main dialog (modal through ui::runDialog).
void RunMapDeleteDialog(CDevSyncApp& app, CameraWindowOptions options, QWidget* parent);
void RunCameraExport(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options, QWidget* parent);
void RunCameraImport(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options, QWidget* parent);

}  // namespace devsync
