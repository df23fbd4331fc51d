#pragma once
// CNaviImportSheet: the wizard that reads a point, route or track file of a car-navigation card and
// stores what the user chooses in the user's database. Page 301 the kind and the file, 302 what the
// file holds beside the confirmation map, 303 the database (the shared database page), 304 the
// attribute the points go to. The rules live in NaviImportModel; the pages only show it.
//
// The sheet runs through ui::runDialog and asks for its file through ui::chooseFiles, so tests
// drive it without a modal loop.
#include "devsync/app/navi_import_model.h"
#include "devsync/app/navi_sheet.h"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace control {
class ControlSite;
}

namespace devsync {

// The test report's event of the file's list filled: "<event> <rows> <group caption>".
inline constexpr const char* kEventImportList = "import-list";

class CNaviImportSheet : public CNaviSheet {
public:
    enum PageId : int { kPageKind = 301, kPageList = 302, kPageDatabase = 303, kPageAttribute = 304 };
    // Controls, named by their number.
    enum ControlId : int { kIdBrowse = 1000, kIdPath = 1008, kIdList = 1021, kIdTree = 1024, kIdMap = 1026 };

    CNaviImportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl,
                     QWidget* parent = nullptr);
    // Closes the database the wizard opened, if it is still open.
    ~CNaviImportSheet() override;

    NaviImportModel& Model() { return model_; }

    // Page 1: 参照... (an existing file from the model's first folder, filter and extension) and
    // the controls.
    void OnBrowse();
    QListWidget* KindList() const { return kinds_; }
    QLineEdit* PathEdit() const { return path_; }
    // Page 2.
    QLabel* GroupLabel() const { return group_; }
    QLabel* ListTitle() const { return listTitle_; }
    QTreeWidget* ItemList() const { return items_; }
    // The hosted map control's automation object; null while it could not be made.
    com::IDispatch* Map() const;
    QWidget* MapWidget() const;
    // Page 3 (DatabasePage) and 4.
    QLabel* AttributeCaption() const { return attributeCaption_; }
    QTreeWidget* AttributeTree() const { return attributes_; }

    int nextId() const override;
    // Next runs the page's checks; on the last page (303 for routes and tracks, 304 for points)
    // Finish stores the choice, tells the user and closes the database.
    bool validateCurrentPage() override;

private:
    class KindPage;
    class ListPage;
    class AttributePage;
    friend class KindPage;
    friend class ListPage;
    friend class AttributePage;

    void FillList();
    // The database page shows the picture of the kind chosen.
    void ShowKindPicture();
    void EmptyList();
    void FillAttributes();
    void CentreOn(std::size_t row);
    bool Finish();

    NaviImportModel model_;
    QListWidget* kinds_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLabel* group_ = nullptr;
    QLabel* listTitle_ = nullptr;
    QTreeWidget* items_ = nullptr;
    QWidget* mapFrame_ = nullptr;
    control::ControlSite* map_ = nullptr;
    QLabel* attributeCaption_ = nullptr;
    QTreeWidget* attributes_ = nullptr;
};

// The main dialog's 読み込む (car navigation): runs the wizard over the dialog; true for Finish.
bool RunNaviImportWizard(CDevSyncDlg& dialog);

}  // namespace devsync
