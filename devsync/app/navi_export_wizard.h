#pragma once
// CNaviExportSheet: the wizard that writes points, routes or a track of the user's database to a
// car-navigation card. Page 305 the kind and model, 306 the database (the shared database page),
// 307 the selection beside the map (spots, the route editor or the track objects), for points the
// points page 308 (group name, the list with marks beside a map, the point dialog and the mark
// pickers), and the destination page 309 that ends every kind. The rules live in NaviExportModel;
// the pages only show it.
//
// The sheet, its drive dialog and its context menus run through ui::runDialog and ui::runMenu, so
// tests drive them without a modal loop.
#include "devsync/app/navi_export_model.h"
#include "devsync/app/navi_sheet.h"

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QGridLayout;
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

// Reported (for the scenario tests) whenever the selection page lists the database's rows: the
// number.
inline constexpr const char* kEventExportSpots = "export-spots";

class CNaviExportSheet : public CNaviSheet {
public:
    enum PageId : int {
        kPageKind = 305,
        kPageDatabase = 306,
        kPageSelect = 307,
        kPagePoints = 308,
        kPageDestination = 309
    };
    // Controls and commands, named by their number.
    enum ControlId : int {
        kIdFromMap = 1000,
        kIdFromSpot = 1001,
        kIdNewRoute = 1002,
        kIdRename = 1003,
        kIdDeleteRoute = 1004,
        kIdUp = 1005,
        kIdDown = 1006,
        kIdDeletePoint = 1007,
        kIdPath = 1008,
        kIdGroupName = 1009,
        kIdPoints = 1021,
        kIdRoutes = 1022,
        kIdSpots = 1023,
        kIdMap = 1026,
        kIdTree = 1027,
        kIdList = 1028,
    };
    enum MenuId : int {
        kMenuPointList = 132,
        kCmdPointInfo = 800,
        kCmdMark = 801,
        kCmdMark3d = 802,
        kMenuSpots = 133,
        kMenuRoutes = 134,
        kMenuPoints = 135,
        kCmdAddToRoute = 803,
        kCmdNewRoute = 804,
        kCmdDeleteRoute = 805,
        kCmdUp = 808,
        kCmdDown = 809,
        kCmdDeletePoint = 810,
        kCmdRename = 811,
    };

    CNaviExportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl,
                     QWidget* parent = nullptr);
    // Closes the database the wizard opened, if it is still open.
    ~CNaviExportSheet() override;

    NaviExportModel& Model() { return model_; }

    // Page 305.
    QListWidget* KindList() const { return kinds_; }
    QRadioButton* ModelButton(int id) const;
    // Page 306 is the shared DatabasePage.
    // Page 307.
    QLabel* ListCaption() const { return caption_; }
    QTreeWidget* SpotList() const { return spots_; }
    QListWidget* RouteList() const { return routes_; }
    QListWidget* PointList() const { return points_; }
    QPushButton* Button(int id) const;
    com::IDispatch* Map() const;
    com::IDispatch* Tree() const;
    QWidget* TreeWidget() const;
    // A command of page 307 (button or menu number), as the user would run it.
    void RunCommand(int command);
    // The context menu of a list (133, 134 or 135) at its current selection.
    void ShowMenu(int menu);
    // The DEL key on the route list or the point list.
    void DeleteKey(QListWidget* list);
    // Page 308.
    QLineEdit* GroupEdit() const { return group_; }
    QTreeWidget* PointTable() const { return pointTable_; }
    // The map beside the point list, centred on the point chosen.
    com::IDispatch* PointMap() const;
    // A command of the point list (800 to 802), on its selected rows; a refused one beeps.
    void RunPointCommand(int command);
    // The point list's context menu at its selection.
    void ShowPointMenu();
    // Page 309.
    QLineEdit* PathEdit() const { return path_; }
    // 参照...: the drive dialog (SelectDrive) starting on the card drive known.
    void OnBrowseDrive();

    int nextId() const override;
    // Next runs the page's checks; on page 309 Finish writes the file.
    bool validateCurrentPage() override;
    void reject() override;

private:
    class KindPage;
    class SelectPage;
    class PointsPage;
    class DestinationPage;
    friend class KindPage;
    friend class SelectPage;
    friend class PointsPage;
    friend class DestinationPage;

    void ShowKind();
    void LayOutSelection();
    void FillSpots();
    void FillRoutes();
    void FillPoints();
    void UpdateCommands();
    void CentreOn(int32_t longitude, int32_t latitude, com::IDispatch* map = nullptr);
    std::size_t SelectedSpotCount() const;
    bool LeaveSelection();
    void FillPointTable();
    std::vector<std::size_t> SelectedPoints() const;

    NaviExportModel model_;
    int lastId_ = -1;
    bool filling_ = false;

    QListWidget* kinds_ = nullptr;
    QRadioButton* modelButtons_[3] = {};
    QLabel* caption_ = nullptr;
    QTreeWidget* spots_ = nullptr;
    QListWidget* routes_ = nullptr;
    QListWidget* points_ = nullptr;
    QGridLayout* selectGrid_ = nullptr;
    QWidget* listBox_ = nullptr;
    QWidget* mapBox_ = nullptr;
    QWidget* routeBox_ = nullptr;
    QPushButton* buttons_[8] = {};
    QWidget* mapFrame_ = nullptr;
    QWidget* treeFrame_ = nullptr;
    QWidget* listFrame_ = nullptr;
    QWidget* pointMapFrame_ = nullptr;
    control::ControlSite* map_ = nullptr;
    control::ControlSite* pointMap_ = nullptr;
    control::ControlSite* tree_ = nullptr;
    control::ControlSite* list_ = nullptr;
    std::vector<NaviExportSpot> rows_;
    QLineEdit* group_ = nullptr;
    QTreeWidget* pointTable_ = nullptr;
    QLineEdit* path_ = nullptr;
};

// The main dialog's 書き出す (car navigation): runs the wizard over the dialog; true for Finish.
bool RunNaviExportWizard(CDevSyncDlg& dialog);

}  // namespace devsync
