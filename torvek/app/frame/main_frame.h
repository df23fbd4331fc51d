#pragma once
// The main program's single top-level window: the hub every view, bar and pane lives in. It holds
// the five service objects, the hidden database engine control and the view set for its whole
// life, keeps the "General" settings of the profile, and closes only when every document agrees.
// One frame exists per process (CMainFrame::Instance).
#include "appservices/appservices_interfaces.h"
#include "appservices/tk_link.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/frame.h"
#include "torvek/app/frame/frame_databases.h"
#include "torvek/app/frame/frame_navigation.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/view_host.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QIcon;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QToolBar;

namespace ui {
class ReBar;
}  // namespace ui

namespace appservices {
struct ICommonSettings;
struct IApplicationInfo;
struct IQuickLaunch;
struct ITorvekFolder;
}  // namespace appservices

namespace webconnect {
struct IINetConnect;
}  // namespace webconnect

namespace control {
class ControlSite;
}  // namespace control

class QMenu;

namespace appservices {
struct IApplication;
}  // namespace appservices

namespace torvek {

class CApplicationObject;
class CCoolMenuManager;
class CExplorerBar;
struct CFramePlugins;
class CRecentDatabaseList;
struct CToolbarExtension;
class CInfoChipPane;
class CTKUrl;
class CUIBarrierWnd;
class CViewSet;
struct ITKView;
struct ThrobberChoice;
struct WindowPlacementRecord;

// The frame's navigation commands (back, forward and the favourites list in frame_commands.h).
inline constexpr unsigned kCmdGoMapView = 32843;
// The full-history menu lists up to 19 entries; each has its command.
inline constexpr unsigned kHistoryFullLast = 32977;
inline constexpr const char* kStartPageAddress = "about:torvek.startpage";
inline constexpr const char* kCannotOpenLinkMessage = "リンク先のアプリケーションを起動できませんでした。";
// Organising the favourites when no file manager takes the folder (its path follows).
inline constexpr const char* kCannotOpenFavoritesMessage = "お気に入りのフォルダを開けませんでした。\n";
// Internet options when the desktop has no panel for them.
inline constexpr const char* kNoInternetOptionsMessage =
    "インターネット オプションはありません。\n"
    "インターネットへの接続には、デスクトップのネットワークの設定が使われます。";
inline constexpr const char* kMalformedMapLinkMessage = tklink::kMalformedMapLinkMessage;

inline constexpr const char* kMainWindowClass = "Torvek";
// The frame's menu, icon and window class icon.
inline constexpr int kMainFrameResourceId = 128;
inline constexpr int kEngineControlId = 59462;
inline constexpr const char* kGeneralSection = "General";
// The test report of the top rebar's layout (ReportBarLayout).
inline constexpr const char* kEventReBarLayout = "rebar-layout";
inline constexpr const char* kDefaultExplorerBar = "qRC.Torvek.Bands.SearchBand.5";

// The service objects by ProgID, in the order the frame makes them.
using appservices::kApplicationInfoProgId;
using appservices::kCommonSettingsProgId;
using appservices::kQuickLaunchProgId;

// The host of every view it makes. Of the registered view kinds (view_classes.h) it adds those it
// knows, in the order 1, 2, 0. The navigation with its history and address list, and the user
// database with its commands, are objects of their own the frame holds for its whole life and hands
// out (Navigation(), Databases()); the views reach them through their host the same way.
class CMainFrame : public docview::Frame, public dirclient::ContextMenuOwner, public ViewHost {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The process's frame; null before the first is made and after it is gone.
    static CMainFrame* Instance();

    // The window class "Torvek" (registered once per process), then the frame's creation in its
    // fixed order; false when the class could not be registered or a step of the creation failed
    // (that step's message shown). The caller deletes the frame then.
    bool Create();

    CViewSet& ViewSet() { return *views_; }
    // The view object of the kind's view (of the current view); null when there is none.
    com::Ptr<ITKView> GetViewObject(int kind) const;
    com::Ptr<ITKView> GetCurrentViewObject() const;
    // The frame's application object, with a reference for the caller.
    com::Ptr<appservices::IApplication> GetApplicationObject() const;

    // ---- the navigation and the user database, the objects that do them
    FrameNavigation& Navigation() override { return *navigation_; }
    FrameDatabases& Databases() override { return *databases_; }

    // The bottom bars and status pane 1 for the current kind of view and the database state.
    void UpdateViewBars();

    // ---- the info-chip pane (main_frame_info_chip.cpp)
    // Null before creation.
    CInfoChipPane* InfoChipPane() const;
    // Shown without activation, or hidden; the pane's command.
    void ShowInfoChip(bool show);
    bool IsInfoChipVisible() const;
    // The focused band's selected spots, else the current view's, else its view information; empty
    // without a view.
    com::Variant GetInfoChipSubject() const;
    // The idle pass: the visible pane is fed (its errors swallowed), then the commands' states.
    void OnIdleUpdateCmdUI();

    // ---- the bars and the frame's commands (main_frame_bars.cpp)
    // Labels of the main toolbar: 0 none, 1 under every button, 2 beside Back and the band buttons.
    int ApplyLabelMode(int mode);
    // The favourites folder's "リンク", created when missing; empty when the folder is not known.
    std::string GetLinksFolder() const;
    void RebuildLinksBar() override;
    // The throbber plays while the frame is busy.
    void PlayThrobber(bool play) override;
    bool IsThrobberPlaying() const;
    // Opens a file as the program's document (favourites and links); set by the program.
    void SetDocumentOpener(std::function<void(const std::string&)> opener);
    QWidget* FrameBar(const char* objectName) const;
    // The frame's rebars: the top one (menu bar, throbber, main toolbar, address bar, links), the
    // map-edit one (zoom, edit, format) and the card one; null before the bars are made.
    ui::ReBar* TopReBar() const;
    ui::ReBar* MapEditReBar() const;
    ui::ReBar* CardReBar() const;
    // The menu bar is a band of the top rebar, not the window's own menu widget.
    QMenuBar* menuBar() const;
    // The address box shows the address text and list.
    void SyncAddressBar();
    // The frame's picture for a menu item: a favourite's icon, a history entry's kind of view;
    // null for others (they take the toolbars' pictures).
    QIcon MenuItemImage(unsigned id) const;
    CCoolMenuManager* MenuImages() const;

    // The explorer band shown; null while no explorer bar has the remembered band's ProgID.
    com::Ptr<com::IUnknown> GetCurrentBand() const;

    // ---- explorer bars, helper objects and toolbar extensions (main_frame_bands.cpp)
    // Shows the bar of progId (force) or toggles it; every other bar is hidden. The remembered band
    // becomes progId when its bar ends up visible, else none.
    void ShowBand(const std::string& progId, bool force);
    CExplorerBar* FindExplorerBar(const std::string& progId) const;
    // The i-th bar of a band that is none of the three built-in ones; null past the list.
    CExplorerBar* OtherBand(unsigned index) const;
    CFramePlugins& Plugins() { return *plugins_; }
    // The row the extension buttons join.
    QToolBar* MainToolBar();
    // View > Explorer Bar and the Tools menu's extension items, for the menu bar to take in.
    QMenu* ExplorerBarMenu() const;
    QMenu* ExtensionsMenu() const;
    // Before a menu of band or extension items opens: items with nothing behind them go, the rest
    // (and the extension buttons) take their state.
    void UpdatePluginMenu(QMenu* menu);
    // A key for the focused band, then for each helper object; true when one took it.
    bool PreTranslateKey(QKeyEvent* key);

    // "General": "DBmFileName" (relative to the home when in it), "ButtonText", "ExplorerBar",
    // "ShowStartPage". Saving also captures the window's placement into the application's record
    // (when one is set).
    void LoadSettings();
    void SaveSettings();
    void SetPlacementRecord(WindowPlacementRecord* record) { placement_ = record; }

    // Positions of the common settings (1/256 arc-second, scale denominator). A failing call
    // reaches the caller as com::OleException.
    void GetHomePosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const;
    void GetLastPosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const;
    void SetHomePosition(int32_t longitude, int32_t latitude, int32_t scale) override;
    void SetLastPosition(int32_t longitude, int32_t latitude, int32_t scale);
    // Hands the home position to the map control module and the database engine.
    void SyncHomePosition() override;

    // Settings saved, the database closed; runs once, from the close or the destructor.
    void OnDestroy();

    // The user interface lock of the object model: while set the barrier lies over the frame and a
    // close request is ignored.
    void SetUILock(bool locked, QWidget* usable = nullptr);
    bool IsUILocked() const { return uiLock_; }
    // While a print preview shows, its close routine decides a close request (true: it closed).
    void SetPrintPreviewClose(std::function<bool()> closePreview) { closePreview_ = std::move(closePreview); }

    // Services the views drive: the busy indicator, the status bar's message, the title.
    void StartBusy() override;
    void StopBusy() override;
    bool IsBusy() const { return busy_; }
    void SetMessageText(const std::string& text) override;
    std::string GetMessageText() const override;
    // "<current view's document title> - Torvek", or "Torvek" without a view.
    void UpdateFrameTitle() override;

    // Loads the menu of a view kind's resource; the menu bar installs itself here.
    void SetMenuLoader(std::function<void(unsigned resourceId)> loader);

    // Settings as loaded (the database's path is kept by Databases()).
    int ButtonTextMode() const { return buttonText_; }
    void SetButtonTextMode(int mode) { buttonText_ = mode; }
    const std::string& VisibleBand() const { return visibleBand_; }
    void SetVisibleBand(const std::string& progId) { visibleBand_ = progId; }
    bool ShowStartPage() const { return showStartPage_ != 0; }
    void SetShowStartPage(bool show) { showStartPage_ = show ? 1 : 0; }

    // The objects the frame holds (null before creation).
    appservices::ICommonSettings* CommonSettings() const override;
    webconnect::IINetConnect* Connection() const;
    appservices::ITorvekFolder* Folders() const override;
    appservices::IApplicationInfo* ApplicationInfo() const;
    appservices::IQuickLaunch* Launcher() const;
    com::IDispatch* Engine() const override;
    CUIBarrierWnd* Barrier() const { return barrier_.get(); }
    docview::Frame& HostWindow() override { return *this; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Nothing is asked of the views and bands once they are being let go.
    void OnIdleUpdate() override {
        if (!destroyed_)
            UpdateCommandStates();
    }
    // A focused band takes the edit commands before the frame's own route.
    docview::RouteChain routeChain() const override;

private:
    // The window class "Torvek", registered once per process; false when it cannot be.
    bool PreCreateWindow();
    // The frame's creation in its fixed order; 0, or -1 when a step failed (its message shown).
    int OnCreate();
    // The close request: false when the frame stays open.
    bool OnClose();
    // The commands' states: the bound actions, the extension buttons and the bars' own controls.
    void UpdateCommandStates();
    // The context menus the frame owns (the card view's, the pages'): their items take their state
    // along the command route, the favourites list fills its placeholder, and the chosen command
    // takes the route.
    void initMenuPopup(QMenu* popup, int popupIndex) override;
    void onMenuCommand(int commandId) override;

    // The bars (main_frame_bars.cpp). The status bar, the top rows and the top spacer; false when
    // a bar could not be made.
    bool CreateFrameBars();
    // The map-edit, card and bottom-spacer rows; false when one could not be made.
    bool CreateBottomBars();
    // The throbber's animation for the height of the rows before it (see ThrobberFor).
    void AdjustThrobber();
    void OnLaunch(unsigned id);
    void OnUpdateLaunch(docview::CommandUi& ui);
    void OnOpenWebPage(unsigned id);
    // The program's own help page of the web folder, in the web view (F1); the user is told when the
    // folder is not known.
    void OnHelp();
    // That page's address; empty when the folder is not known.
    std::string HelpPageAddress();
    void OnInternetOptions();
    void OnRefresh();
    void OnStop();
    // For the tests that drive the program: the top rebar's bands, each with its row and its
    // gripper's rectangle in the window ("rebar-layout TopReBar MenuBar@0:x,y,w,h ...").
    void ReportBarLayout() const;
    // A popup of the menu bar joins the frame: its commands bound, its slots (explorer bars,
    // extensions, history, favourites) filled each time it opens.
    void PrepareMenu(QMenu* popup);
    // The bars' controls stop reaching the frame (it is going).
    void ReleaseBars();

    // The bands (main_frame_bands.cpp). The built-in ones and the machine's list, in byte-wise
    // ProgID order; false when a bar window cannot be made. A band whose control cannot be made is
    // left out.
    bool CreateExplorerBars();
    void LoadHelperObjects();
    void LoadExtensions();
    // From here on the focused band, then the helper objects, see the frame's keys first.
    void InstallKeyRouting();
    void UpdatePluginButtons();
    // The bar widths written to the user's keys; bands, helper objects and extensions unsited and
    // released.
    void ReleasePlugins();

    bool CreateServiceObjects();
    bool CreateEngine();
    bool CreateInfoChipPane();
    void AddViews();
    void RegisterBandCommands();
    void RegisterFrameCommands();
    void OpenThrobberAnimation(const ThrobberChoice& choice);
    void AddExtensionButton(CToolbarExtension& extension);
    void RunExtension(size_t index);
    void UpdateExtension(size_t index, docview::CommandUi& ui);
    void ReleaseExtensions();

    std::string visibleBand_;
    std::unique_ptr<CViewSet> views_;
    QWidget* viewArea_ = nullptr;
    com::Ptr<appservices::ICommonSettings> commonSettings_;
    com::Ptr<webconnect::IINetConnect> connection_;
    com::Ptr<appservices::ITorvekFolder> folders_;
    com::Ptr<appservices::IApplicationInfo> applicationInfo_;
    com::Ptr<appservices::IQuickLaunch> launcher_;
    std::unique_ptr<control::ControlSite> engineSite_;
    com::Ptr<com::IDispatch> engine_;
    int buttonText_ = 2;
    int showStartPage_ = 1;
    bool uiLock_ = false;
    std::unique_ptr<CUIBarrierWnd> barrier_;

    WindowPlacementRecord* placement_ = nullptr;
    std::function<bool()> closePreview_;
    std::function<void(unsigned)> menuLoader_;
    bool busy_ = false;
    bool destroyed_ = false;

    std::unique_ptr<FrameNavigation> navigation_;
    std::unique_ptr<FrameDatabases> databases_;
    com::Ptr<CApplicationObject> application_;
    std::unique_ptr<CFramePlugins> plugins_;
    QPointer<CInfoChipPane> infoChip_;
    struct Bars;
    std::shared_ptr<Bars> bars_;
};

// Empties the clipboard when this program put its content there.
void FlushOwnClipboard();

}  // namespace torvek
