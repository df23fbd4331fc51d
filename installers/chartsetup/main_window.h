#pragma once
// ChartSetup's main window: a toolbar, the installed-map list over the prefectures of its
// selected set in a two-row splitter, and a status bar. Commands go to the active pane first,
// then to the window.
#include "installers/chartsetup/map_set_list.h"
#include "installers/chartsetup/map_wizard.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace devsync {
class VolumeSource;
}

namespace chartsetup {

class CChartSetupView;
class CMapListView;
class CPrefListView;

class CChartSetupWnd final : public QDialog {
public:
    explicit CChartSetupWnd(QWidget* parent = nullptr);
    ~CChartSetupWnd() override;

    // Builds the window's contents and fills the list; false (after its message) when the folder
    // object cannot be made, leaving the window empty.
    bool Initialize();

    MapSetList& List() { return list_; }
    CMapListView* MapView() const { return mapView_; }
    CPrefListView* PrefView() const { return prefView_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QAction* Action(int id) const;
    const std::string& LocalMapFolder() const { return localMapFolder_; }

    // Offers the command to the active pane, then handles it here.
    void Dispatch(int id);
    bool CommandEnabled(int id) const;
    // Enables every command's action by its rule (after each change of list, selection or pane).
    void UpdateCommands();
    void SetActivePane(CChartSetupView* pane);
    CChartSetupView* ActivePane() const { return activePane_; }
    void ShowPrefectures(std::optional<int> slot);

    void OnAdd();
    // Runs the install wizard, which installs the chosen map set at its finish button, and
    // registers the set installed.
    void OnInstall();
    // Where the wizard finds the CD-ROM drives (the system's volumes unless set).
    void SetVolumeSource(std::function<std::unique_ptr<devsync::VolumeSource>()> volumes) { volumes_ = std::move(volumes); }
    void OnHelp();
    void OnAbout();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QAction* makeAction(int id, const std::string& text);
    // The install of the wizard's choices into its destination: the copy or the jobs behind their
    // progress dialogs, the failure said with its reason, a folder the wizard made taken away again.
    InstallOutcome runInstall(CMapWizardSheet& sheet);
    void buildToolBar();

    MapSetList list_;
    std::string localMapFolder_;
    QToolBar* toolBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    CMapListView* mapView_ = nullptr;
    CPrefListView* prefView_ = nullptr;
    CChartSetupView* activePane_ = nullptr;
    std::map<int, QAction*> actions_;
    QWidget* focusBeforeSplitterDrag_ = nullptr;
    std::function<std::unique_ptr<devsync::VolumeSource>()> volumes_;
    // The folders picked as install sources, offered again by the next install.
    std::vector<std::string> pickedSources_;
};

}  // namespace chartsetup
