/*
 * Builds the program's main window, keeps it running and takes it apart again. The constructor
 * makes the parts the command handlers refer to (navigation, databases, plugins, view set) and
 * registers the commands. Create then loads the settings and makes the service objects, engine,
 * barrier, bars and views, stopping at the first step that reports failure. A close request passes
 * the checks in OnClose one after another, and OnDestroy then saves the settings, releases the
 * plugins and closes the database. The destructor calls OnDestroy too, and destroyed_ keeps the
 * work from being done twice.
 */
#include "torvek/app/frame/main_frame.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "programkit/control_helpers.h"
#include "programkit/object_model.h"
#include "programkit/splash_wnd.h"
#include "programkit/ui_barrier_wnd.h"
#include "programkit/window_class.h"
#include "programkit/window_placement.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/frame_databases.h"
#include "torvek/app/frame/frame_navigation.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/viewhost/view_automation.h"
#include "torvek/app/viewhost/view_classes.h"
#include "webconnect/webconnect_interfaces.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace torvek {
namespace {

// Set by the constructor and cleared by the destructor, so it is already valid while the frame is
// still being created.
CMainFrame* g_frame = nullptr;

// The host kind the map control module is told (the map program).
constexpr int32_t kMapHostKind = 1;
// Class context of the service objects: in-process server, handler or local server.
constexpr uint32_t kServiceContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// One row for each view kind the frame offers. The order of the rows is the order in which
// AddViews hands the kinds to the view set.
struct ViewKindInfo {
    int kind;
    unsigned resourceId;
    const char* name;
};
constexpr ViewKindInfo kViewKinds[] = {
    {kViewKindMap, 130, "地図"},
    {kViewKindWeb, 133, "Web"},
    {kViewKindCard, 134, "カード"},
};

// Makes one service object and shows the failure text itself, so callers only have to pass the
// false on. On failure out is null, whatever the creation call left in it.
template <class I>
bool createService(const char* progId, const char* failure, com::Ptr<I>& out) {
    com::CLSID clsid{};
    com::HRESULT hr = com::CLSIDFromProgIDOrString(progId, &clsid);
    if (com::SUCCEEDED(hr))
        hr = com::CoCreateInstance(clsid, nullptr, kServiceContext, com::iidOf<I>(), out.putVoid());
    // A creation that reports success but hands back no object counts as a failure, so true
    // guarantees a usable pointer.
    if (com::FAILED(hr) || !out) {
        out = nullptr;
        ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    return true;
}

// Shared by the home and last positions: the caller picks the pair of getters through member
// pointers. Longitude and latitude are written before the scale is read, so when the scale call
// fails the caller's first two values have already changed.
void readPosition(com::HRESULT (appservices::ICommonSettings::*get)(com::VARIANT*, com::VARIANT*),
                  com::HRESULT (appservices::ICommonSettings::*scaleOf)(int32_t*), appservices::ICommonSettings* settings,
                  int32_t& longitude, int32_t& latitude, int32_t& scale) {
    // Missing settings take the same exception path as a failing call, so callers handle only one
    // kind of error.
    if (!settings)
        com::check(com::E_POINTER);
    com::Variant lon, lat;
    com::check((settings->*get)(&lon, &lat));
    longitude = lon.toInt32();
    latitude = lat.toInt32();
    com::check((settings->*scaleOf)(&scale));
}

}  // namespace

// The helper objects receive a frame that is still under construction. The plugins must exist
// before RegisterBandCommands, which stores its menus in them, and the view set before any handler
// that asks for the current view.
CMainFrame::CMainFrame()
    : navigation_(std::make_unique<FrameNavigation>(*this)), databases_(std::make_unique<FrameDatabases>(*this)) {
    g_frame = this;
    // The band is looked up at each call rather than captured, because the current band changes as
    // bars are shown and hidden.
    plugins_ = std::make_unique<CFramePlugins>([this] { return GetCurrentBand(); });
    application_ = com::make<CApplicationObject>(this);
    viewArea_ = new QWidget(this);
    auto* layout = new QVBoxLayout(viewArea_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(viewArea_);
    views_ = std::make_unique<CViewSet>(this, viewArea_);
    views_->SetSite(static_cast<appservices::IApplication*>(application_.get()));
    views_->SetHost(this);
    // menuLoader_ is read when a menu is wanted, so a loader installed through SetMenuLoader after
    // construction still takes effect. Until then the request does nothing.
    views_->SetMenuLoader([this](unsigned resourceId) {
        if (menuLoader_)
            menuLoader_(resourceId);
    });
    // activate() redoes the layout at once instead of waiting for the event loop. The title
    // follows because it is taken from the current view's document.
    views_->SetSwitchedHandler([this] {
        if (QLayout* l = viewArea_->layout())
            l->activate();
        UpdateFrameTitle();
    });
    navigation_->RegisterCommands();
    RegisterBandCommands();
    databases_->RegisterCommands();
    RegisterFrameCommands();
    UpdateFrameTitle();
}

// The order matters. OnDestroy comes first because it still uses the plugins, the database object
// and the engine. The application object is reference counted and may be held elsewhere, so it is
// detached from the frame rather than expected to vanish. The engine pointer is let go before the
// site that supplied it.
CMainFrame::~CMainFrame() {
    OnDestroy();
    ReleaseBars();
    plugins_.reset();
    views_.reset();
    application_->Detach();
    engine_ = nullptr;
    engineSite_.reset();
    barrier_.reset();
    // Cleared only when it still names this frame, so destroying an older frame does not wipe the
    // entry of a newer one.
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame* CMainFrame::Instance() { return g_frame; }

// These accessors lend the pointer without adding a reference. It stays valid only while the frame
// holds the object, so a caller that keeps it longer needs a reference of its own.
appservices::ICommonSettings* CMainFrame::CommonSettings() const { return commonSettings_.get(); }
webconnect::IINetConnect* CMainFrame::Connection() const { return connection_.get(); }
appservices::ITorvekFolder* CMainFrame::Folders() const { return folders_.get(); }
appservices::IApplicationInfo* CMainFrame::ApplicationInfo() const { return applicationInfo_.get(); }
appservices::IQuickLaunch* CMainFrame::Launcher() const { return launcher_.get(); }
com::IDispatch* CMainFrame::Engine() const { return engine_.get(); }

com::Ptr<appservices::IApplication> CMainFrame::GetApplicationObject() const {
    return com::Ptr<appservices::IApplication>(application_.get());
}

bool CMainFrame::PreCreateWindow() {
    // A static local is initialised once, so the outcome is kept for the process. A failed
    // registration is not tried again for a later frame.
    static const std::optional<std::string> registered =
        RegisterSimilarClass(kMainWindowClass, kFrameWindowClass, kMainFrameResourceId);
    if (!registered)
        return false;
    return SetWindowClass(this, *registered);
}

bool CMainFrame::Create() { return PreCreateWindow() && OnCreate() == 0; }

// Settings come first because the database path, remembered band and label mode are used in the
// last steps. A failing step leaves the earlier objects in their members, where the destructor
// releases them.
int CMainFrame::OnCreate() {
    LoadSettings();
    CSplashWnd::Show(this);
    if (!CreateServiceObjects())
        return -1;
    if (!CreateEngine())
        return -1;
    barrier_ = std::make_unique<CUIBarrierWnd>();
    if (!barrier_->Create(this)) {
        barrier_.reset();
        ui::messageBox("ＵＩバリア の作成に失敗した", ui::Buttons::Ok, ui::Icon::Error);
        return -1;
    }
    // The menu bar of the bars replaces the window's own menu.
    menuBar()->clear();
    setDockNestingEnabled(true);
    if (!CreateFrameBars())
        return -1;
    if (!CreateExplorerBars())
        return -1;
    LoadHelperObjects();
    LoadExtensions();
    if (!CreateBottomBars())
        return -1;
    InstallKeyRouting();
    if (!CreateInfoChipPane())
        return -1;
    AddViews();
    // The map control module has to be loaded before the two calls after this, which hand it the
    // host kind and the home position.
    if (!LoadMapControlLibrary(kMapControlModuleName, kMapControlLoadFailedText)) {
        ui::messageBox("ChartView32.ocxが正しくロードできません", ui::Buttons::Ok, ui::Icon::Error);
        return -1;
    }
    MapControlSetHost(kMapHostKind);
    SyncHomePosition();
    // The database of the last run: one that cannot be opened (gone, damaged, or not a database)
    // is said at once, as an open by hand says it, with the file named, since the user did not
    // choose it this time; the program then starts without one.
    if (const std::string last = databases_->DatabaseFileName(); !last.empty())
        databases_->OpenDatabase(last, true, true);
    // Forced, so the remembered band is shown and not toggled. When no bar has that ProgID,
    // ShowBand empties visibleBand_, and the next save stores no band.
    ShowBand(visibleBand_, true);
    views_->SwitchTo(kViewKindMap);
    UpdateViewBars();
    buttonText_ = ApplyLabelMode(buttonText_);
    RebuildLinksBar();
    AdjustThrobber();
    return 0;
}

// The && chain stops at the first failure, so the user sees one message at most. Services made
// before it stay in their members until the frame goes.
bool CMainFrame::CreateServiceObjects() {
    return createService(kQuickLaunchProgId, "QuickLaunchObjectの作成に失敗した。", launcher_) &&
           createService(kApplicationInfoProgId, "ApplicationInfoObjectの作成に失敗した", applicationInfo_) &&
           createService(appservices::kTorvekFolderProgId, "TorvekFolderObjectの作成に失敗した", folders_) &&
           createService(webconnect::kINetConnectProgId, "INetConnectObjectの作成に失敗した", connection_) &&
           createService(kCommonSettingsProgId, "CommonSettingsObjectの作成に失敗した", commonSettings_);
}

// The engine is a control used only through its dispatch interface, hence the empty rectangle and
// the hidden state. The site is kept beside engine_ because it hosts the control.
bool CMainFrame::CreateEngine() {
    ControlOptions options;
    options.id = kEngineControlId;
    options.rect = QRect();
    options.visible = false;
    engineSite_ = CreateControlFromText(recgrid::kDBMEngineProgId, this, options);
    if (!engineSite_) {
        ui::messageBox("DBMEngineCtrlの作成に失敗した", ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    engine_ = engineSite_->dispatch();
    return true;
}

void CMainFrame::AddViews() {
    for (const ViewKindInfo& info : kViewKinds) {
        const ViewClass* viewClass = FindViewClass(info.kind);
        // A kind without a registered view class is left out silently, and the other views are
        // still added.
        if (!viewClass)
            continue;
        views_->AddView(info.kind, info.resourceId, viewClass->document, viewClass->view, info.name);
    }
}

// A missing view, a view without automation and an object without ITKView all end in a null
// result. The QueryInterface result needs no check, since a failed call leaves the pointer null.
com::Ptr<ITKView> CMainFrame::GetViewObject(int kind) const {
    com::Ptr<ITKView> object;
    auto* automation = dynamic_cast<CViewAutomation*>(views_->GetView(kind));
    if (com::IUnknown* unknown = automation ? automation->GetAutomationObject() : nullptr)
        unknown->QueryInterface(ITKView::iid, object.putVoid());
    return object;
}

com::Ptr<ITKView> CMainFrame::GetCurrentViewObject() const {
    if (views_->GetCurrentKind() == kViewKindNone)
        return {};
    return GetViewObject(views_->GetCurrentKind());
}

// The resolving of the stored database path here is the counterpart of storablePath in
// SaveSettings. Change one and the other must follow, or saved paths no longer open.
void CMainFrame::LoadSettings() {
    databases_->SetDatabaseFileName(
        paths::resolveStoredPath(profile::GetProfileString(kGeneralSection, "DBmFileName", "")));
    buttonText_ = profile::GetProfileInt(kGeneralSection, "ButtonText", 2);
    visibleBand_ = profile::GetProfileString(kGeneralSection, "ExplorerBar", kDefaultExplorerBar);
    showStartPage_ = profile::GetProfileInt(kGeneralSection, "ShowStartPage", 1);
}

void CMainFrame::SaveSettings() {
    profile::WriteProfileString(kGeneralSection, "DBmFileName", paths::storablePath(databases_->DatabaseFileName()));
    profile::WriteProfileInt(kGeneralSection, "ButtonText", buttonText_);
    profile::WriteProfileString(kGeneralSection, "ExplorerBar", visibleBand_);
    profile::WriteProfileInt(kGeneralSection, "ShowStartPage", showStartPage_);
    if (placement_)
        placement_->Capture(this);
}

void CMainFrame::GetHomePosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const {
    readPosition(&appservices::ICommonSettings::GetHomePosition, &appservices::ICommonSettings::get_HomeScale,
                 commonSettings_.get(), longitude, latitude, scale);
}

void CMainFrame::GetLastPosition(int32_t& longitude, int32_t& latitude, int32_t& scale) const {
    readPosition(&appservices::ICommonSettings::GetLastPosition, &appservices::ICommonSettings::get_LastScale,
                 commonSettings_.get(), longitude, latitude, scale);
}

// The position is stored before the scale, so when storing the scale throws, the new position is
// already in the settings.
void CMainFrame::SetHomePosition(int32_t longitude, int32_t latitude, int32_t scale) {
    if (!commonSettings_)
        com::check(com::E_POINTER);
    com::check(commonSettings_->SetHomePosition(longitude, latitude));
    com::check(commonSettings_->put_HomeScale(scale));
}

void CMainFrame::SetLastPosition(int32_t longitude, int32_t latitude, int32_t scale) {
    if (!commonSettings_)
        com::check(com::E_POINTER);
    com::check(commonSettings_->SetLastPosition(longitude, latitude));
    com::check(commonSettings_->put_LastScale(scale));
}

// The map control gets the position before the engine is checked, so it is up to date even when a
// missing engine makes this throw.
void CMainFrame::SyncHomePosition() {
    int32_t longitude = 0, latitude = 0, scale = 0;
    GetHomePosition(longitude, latitude, scale);
    MapControlSetHomeLongitude(longitude);
    MapControlSetHomeLatitude(latitude);
    if (!engine_)
        com::check(com::E_POINTER);
    com::call(engine_.get(), recgrid::engine::SetHomePosition, longitude, latitude);
}

// The checks run from the cheapest to undo to the most final. The documents are asked before the
// connection, so a user who refuses to close a document is never asked about going offline.
// Answering No to the connection question keeps the connection but still lets the frame close.
bool CMainFrame::OnClose() {
    if (closePreview_) {
        if (!closePreview_())
            return false;
        // The preview is gone now, so a later close request must not call its routine again.
        closePreview_ = nullptr;
    }
    if (uiLock_)
        return false;
    if (!views_->CloseAll())
        return false;
    if (connection_) {
        com::VARIANT_BOOL confirm = com::VARIANT_FALSE;
        // At the session's end nobody is left to answer: the connection ends with the session.
        if (com::SUCCEEDED(connection_->IsNecessaryConfirmUnLink(&confirm)) && confirm != com::VARIANT_FALSE &&
            (docview::sessionEnding() || ui::messageBox("インターネットへの接続を終了しますか？", ui::Buttons::YesNo,
                                                        ui::Icon::Question) == ui::IDYES)) {
            com::VARIANT_BOOL ended = com::VARIANT_FALSE;
            // The result is not looked at: the frame closes whether or not the connection could be
            // ended.
            connection_->UnLink(&ended);
        }
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!OnClose()) {
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

// The flag is set before any work, so a nested call returns at once and idle updates stop asking
// the bands. Plugins are released while the engine is still there, and the database is closed
// last.
void CMainFrame::OnDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    SaveSettings();
    ReleasePlugins();
    if (engine_) {
        try {
            if (com::call(engine_.get(), recgrid::engine::IsDBOpen).toInt32() != 0)
                com::call(engine_.get(), recgrid::engine::CloseDB);
        } catch (const com::OleException&) {
            // The engine's own message was shown; the frame goes regardless.
        }
    }
}

// The flag is kept even before the barrier exists, so OnClose honours a lock set that early.
void CMainFrame::SetUILock(bool locked, QWidget* usable) {
    uiLock_ = locked;
    if (barrier_)
        barrier_->Show(locked, this, usable);
}

// busy_ is a flag and not a count: after two StartBusy calls a single StopBusy ends the busy
// state.
void CMainFrame::StartBusy() {
    busy_ = true;
    PlayThrobber(true);
}

void CMainFrame::StopBusy() {
    busy_ = false;
    PlayThrobber(false);
}

void CMainFrame::SetMessageText(const std::string& text) { statusBar()->showMessage(QString::fromStdString(text)); }

std::string CMainFrame::GetMessageText() const { return statusBar()->currentMessage().toStdString(); }

void CMainFrame::UpdateFrameTitle() {
    std::string title = kMainWindowClass;
    if (views_ && views_->GetCurrentKind() != kViewKindNone) {
        // A page named after the program (the start page) would only repeat its name.
        docview::Document* document = views_->GetDocument(views_->GetCurrentKind());
        // A document titled "Torvek" leaves the title as "Torvek" instead of "Torvek - Torvek",
        // and an untitled one also gives the bare program name.
        if (document && !document->GetTitle().empty() && document->GetTitle() != title)
            title = document->GetTitle() + " - " + title;
    }
    setWindowTitle(QString::fromStdString(title));
}

void CMainFrame::SetMenuLoader(std::function<void(unsigned resourceId)> loader) { menuLoader_ = std::move(loader); }

}  // namespace torvek
