#include "installers/chartsetupce/app/main_frame.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "devsync/files/volume_source.h"
#include "geostore/scale_level.h"
#include "installers/chartsetupce/app/automation.h"
#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/chartsetce_view.h"
#include "installers/chartsetupce/app/dsc_map_wizard.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/mounted_folder_device.h"
#include "installers/chartsetupce/range_rules.h"
#include "installers/chartsetupce/save_command.h"
#include "installers/chartsetupce/send_command.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/remote/running_objects.h"
#include "platform/ipc/call_channel.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/widget_ids.h"
#include "programkit/control_helpers.h"
#include "programkit/installed_map_folders.h"
#include "programkit/map_control_library.h"
#include "programkit/program_help.h"
#include "programkit/tk_url.h"
#include "programkit/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace chartsetupce {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileFilter = "Dozido ﾌｧｲﾙ (*.mmp)|*.mmp|すべてのファｲﾙ (*.*)|*.*||";
// The name of a level 0 (全国図) to 11 (詳細図) in the level and scale menus.
std::string levelName(unsigned level) {
    return geostore::ScaleName(GetMomScaleFromScaleLevel(static_cast<int32_t>(level)), geostore::ScaleNaming::CameraLevels);
}

constexpr const char* kAboutDialogProgId = "qRC.Torvek.AboutDialogObject.5";

bool endsWithMmp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".mmp";
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A child window: asks its document before it goes, and keeps "Maximaize" as the user leaves it.
class CChildFrame : public QMdiSubWindow {
public:
    CChildFrame(std::function<bool()> mayClose, std::function<void(Qt::WindowStates)> stateChanged)
        : mayClose_(std::move(mayClose)), stateChanged_(std::move(stateChanged)) {
        setAttribute(Qt::WA_DeleteOnClose);
        connect(this, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates, Qt::WindowStates now) { stateChanged_(now); });
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!mayClose_()) {
            event->ignore();
            return;
        }
        QMdiSubWindow::closeEvent(event);
    }

private:
    std::function<bool()> mayClose_;
    std::function<void(Qt::WindowStates)> stateChanged_;
};

// The map package document's icon, on its window's system menu button.
QIcon documentIcon() {
    QIcon icon;
    for (int side : {16, 32})
        icon.addPixmap(QPixmap::fromImage(art::picture("installers/chartsetupce-document", side, side)));
    return icon;
}

}  // namespace

CMultiMapTemplate::Confidence CMultiMapTemplate::MatchDocType(const std::string& path,
                                                              const std::vector<CChartSetCEDoc*>& open,
                                                              CChartSetCEDoc** found) const {
    if (found) *found = nullptr;
    for (CChartSetCEDoc* doc : open)
        if (!doc->GetPathName().empty() && doc->GetPathName() == path) {
            if (found) *found = doc;
            return Confidence::YesAlreadyOpen;
        }
    return endsWithMmp(path) ? Confidence::YesAttemptNative : Confidence::MaybeForeign;
}

CMainFrame::CMainFrame(CChartSetCEApp& app) : app_(app) {
    setObjectName(QStringLiteral("ChartSetupCE"));
    setWindowTitle(QString::fromUtf8(kProgramName));
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) { activated(w); });
    registerCommands();
}

CMainFrame::~CMainFrame() {
    // Nothing is told of releases while the window goes.
    com::remote::SetExternalReleaseHandler({});
    com::remote::SetCallsWait({});
    for (const CChartSetCEDoc* doc : locked_)
        if (const auto it = documentObjects_.find(doc); it != documentObjects_.end())
            com::remote::LockObjectExternal(static_cast<com::IDispatch*>(it->second.get()), false, false);
    locked_.clear();
    notifier_.reset();
    if (endpoint_) endpoint_->close();
    objectNotifier_.reset();
    if (applicationCookie_) com::remote::RevokeActiveObject(applicationCookie_);
    for (const auto& [doc, cookie] : documentCookies_) com::remote::RevokeActiveObject(cookie);
    // Scripts holding the objects are let go and the socket goes with the window.
    if (applicationCookie_ || !documentCookies_.empty()) com::remote::CloseObjectServer();
    if (applicationObject_) applicationObject_->Detach();
    for (auto& [doc, object] : documentObjects_) object->Detach();
    // The views' controls go before the module they come from.
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        disconnect(w, nullptr, this, nullptr);
        delete w;
    }
    documents_.clear();
    hiddenControl_.reset();
    if (libraryLoaded_) torvek::UnloadMapControlLibrary();
}

bool CMainFrame::Create() {
    torvek::ControlOptions options;
    options.visible = false;
    hiddenControl_ = torvek::CreateControlFromText(chartview::kLumvixProgId, this, options);
    if (!torvek::LoadMapControlLibrary(torvek::kMapControlModuleName, kMapControlMissing)) return false;
    libraryLoaded_ = true;
    int32_t longitude = 0, latitude = 0, scale = 0;
    app_.GetHomePosition(longitude, latitude, scale);
    torvek::MapControlSetHomeLongitude(longitude);
    torvek::MapControlSetHomeLatitude(latitude);
    torvek::MapControlSetHost(1);
    app_.SetZoomFromDpi(QApplication::primaryScreen() ? static_cast<int>(QApplication::primaryScreen()->logicalDotsPerInchX()) : 96);
    createMenus();
    createBars();
    recent_.Read();
    std::vector<uint8_t> bars;
    if (profile::GetProfileBinary("ControlBars\\State", "Frame", bars))
        restoreState(QByteArray(reinterpret_cast<const char*>(bars.data()), static_cast<qsizetype>(bars.size())));
    endpoint_ = std::make_unique<ipc::Endpoint>();
    if (endpoint_->open(kWindowClass, [this](ipc::Message m) -> uint32_t {
            switch (m.kind) {
            case ipc::MessageKind::ShowNormal:
                showNormal();
                raise();
                activateWindow();
                ui::raiseOpenDialogs();
                ui::reportTestEvent("raised");
                return 1;
            case ipc::MessageKind::CopyData: {
                if (!tklink::ReadMapPosition(m.bytes)) {
                    ui::reportTestEvent("no-link");
                    return 0;
                }
                // A dialog the user has open (a save, a setting) is finished before its document moves.
                ui::runOutsideDialogs(this, [this, link = m.bytes] {
                    HandleMapLink(link);
                    const CChartSetCEDoc* doc = ActiveDocument();
                    ui::reportTestEvent(doc ? "link:" + std::to_string(doc->RealScale()) : "link");
                });
                return 1;
            }
            default: return 0;
            }
        }))
        notifier_ = std::make_unique<ipc::EndpointNotifier>(*endpoint_);
    // Runs where the releases are served: this window's thread.
    com::remote::SetExternalReleaseHandler([this](com::IUnknown* identity) { objectReleased(identity); });
    com::remote::SetCallsWait([this] { return scriptCallWaits(); });
    // Offered as a local server offers its class: a script attaches to the running program by the
    // application's ProgID. Without the table the program still works for its user.
    if (com::SUCCEEDED(com::remote::RegisterActiveObject(ApplicationObject().get(), CLSID_ChartSetCEApplication,
                                                    com::remote::ACTIVEOBJECT_WEAK, &applicationCookie_)))
        serveObjects();
    return true;
}

void CMainFrame::serveObjects() {
    // The server is made again when its socket went away: the watch follows it.
    const int fd = com::remote::objectServer().pollFd();
    if (fd < 0 || (objectNotifier_ && fd == objectPollFd_)) return;
    objectNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    objectPollFd_ = fd;
    QSocketNotifier* notifier = objectNotifier_.get();
    connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd] {
        ipc::CallServer& server = com::remote::objectServer();
        // A call may make the server again, and this watch with it.
        const QPointer<QSocketNotifier> watch(notifier);
        server.serveReady();
        if (watch && server.pollFd() != fd) watch->setEnabled(false);
    });
}

bool CMainFrame::usersDialogOpen() const { return ui::dialogsOpen() && noticesAlone_ == 0; }

bool CMainFrame::scriptCallWaits() {
    // A script's call waits, as a link handed over does, until the dialog, menu or nested loop the
    // user has open has returned: a call served under it would hide, move or rescale what that
    // dialog was opened on. A script that starts meanwhile is still answered its look-up, so that
    // its first call waits the same way instead of the program being taken for hung. The call's
    // own deadline bounds the wait; one reached only later is answered as timed out and never made.
    if (!usersDialogOpen()) return false;
    ui::reportTestEvent("script-call-waits");
    if (!callsWaiting_) {
        callsWaiting_ = true;
        ui::runOutsideDialogs(this, [this] {
            callsWaiting_ = false;
            com::remote::ServeWaitingCalls();
        });
    }
    return true;
}

void CMainFrame::outsideUsersDialogs(std::function<void()> act) {
    if (usersDialogOpen())
        ui::runOutsideDialogs(this, std::move(act));
    else
        QTimer::singleShot(0, this, std::move(act));
}

void CMainFrame::registerActive(CChartSetCEDoc* doc) {
    uint32_t cookie = 0;
    if (com::FAILED(com::remote::RegisterActiveObject(DocumentObject(doc).get(), CLSID_CEMapDocument, com::remote::ACTIVEOBJECT_WEAK,
                                                 &cookie))) {
        ui::messageBox(kDidntRegisterActiveObject);
        return;
    }
    documentCookies_[doc] = cookie;
    serveObjects();
}

void CMainFrame::createMenus() {
    auto bind = [this](QMenu* menu, unsigned id, const char* text) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        bindAction(action, id);
        // A command the user gives hands the program to the user.
        connect(action, &QAction::triggered, this, [this] { HandToUser(); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    bind(file, ID_FILE_NEW, "新規作成(&N)")->setShortcut(QKeySequence::New);
    bind(file, ID_FILE_OPEN, "開く(&O)...")->setShortcut(QKeySequence::Open);
    bind(file, ID_FILE_CLOSE, "閉じる(&C)");
    bind(file, ID_FILE_SAVE, "上書き保存(&S)")->setShortcut(QKeySequence::Save);
    bind(file, ID_FILE_SAVE_AS, "名前を付けて保存(&A)...");
    file->addSeparator();
    bind(file, ID_SAVE_CAMERA, "デジカメ用マップデータに保存(&M)...");
    bind(file, ID_SEND_DEVICE, "Windows CE デバイス(&T)...");
    bind(file, ID_FILE_SEND_MAIL, "メールの宛先(&M)...");
    file->addSeparator();
    bind(file, ID_PROPERTIES, "プロパティ(&R)");
    file->addSeparator();
    bind(file, ID_APP_EXIT, "終了(&X)");

    QMenu* range = menuBar()->addMenu(QStringLiteral("範囲(&R)"));
    bind(range, ID_SELECT, "選択(&S)");
    QMenu* levels = range->addMenu(QStringLiteral("範囲設定"));
    for (unsigned level = 0; level < 12; ++level) bind(levels, ID_LEVEL_FIRST + level, levelName(level).c_str());
    bind(range, ID_COLOR_MODE, "カラー切り出し(&K)");
    bind(range, ID_JUMP_TO_RANGE, "選択範囲へジャンプ(&J)");

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QMenu* scales = view->addMenu(QStringLiteral("縮尺"));
    for (unsigned level = 0; level < 12; ++level) bind(scales, ID_SCALE_FIRST + level, levelName(level).c_str());
    bind(view, ID_HOME, "ホーム(&H)")->setShortcut(QKeySequence(Qt::Key_Home));
    bind(view, ID_SET_HOME, "ホームに設定(&G)");
    bind(view, ID_DISPLAY_SETTINGS, "表示設定(&P)...");

    QMenu* favorites = menuBar()->addMenu(QStringLiteral("お気に入り(&A)"));
    connect(favorites, &QMenu::aboutToShow, this,
            [this, favorites] { favorites_.BuildMenu(favorites, static_cast<int>(ID_FAVORITE_FIRST), kFavoriteMaxCount); });
    connect(favorites, &QMenu::triggered, this, [this](QAction* action) { OpenFavorite(action->data().toUInt()); });

    QMenu* window = menuBar()->addMenu(QStringLiteral("ウィンドウ(&W)"));
    bind(window, ID_WINDOW_CASCADE, "重ねて表示(&C)");
    bind(window, ID_WINDOW_TILE_HORZ, "並べて表示(&T)");

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    bind(help, ID_HELP_FINDER, "目次とキーワード(&C)")->setShortcut(QKeySequence(Qt::Key_F1));
    bind(help, ID_APP_ABOUT, "バージョン情報(&A)...");
}

void CMainFrame::createBars() {
    editBar_ = addToolBar(QStringLiteral("編集"));
    editBar_->setObjectName(QStringLiteral("編集"));
    editBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto bind = [this](unsigned id, const char* text) {
        QAction* action = editBar_->addAction(QString::fromUtf8(text));
        bindAction(action, id);
        connect(action, &QAction::triggered, this, [this] { HandToUser(); });
        return action;
    };
    bind(ID_FILE_NEW, "新規");
    bind(ID_FILE_OPEN, "開く");
    bind(ID_FILE_SAVE, "保存");
    editBar_->addSeparator();
    bind(ID_SAVE_CAMERA, "デジカメ");
    bind(ID_SEND_DEVICE, "送信");
    editBar_->addSeparator();
    bind(ID_SELECT, "選択");
    editBar_->addSeparator();
    for (unsigned id = ID_LEVEL_TOOLBAR_FIRST; id <= ID_LEVEL_LAST; ++id) {
        QAction* action = bind(id, levelName(id - ID_LEVEL_FIRST).c_str());
        action->setCheckable(true);
    }

    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(9);
    statusBar()->setFont(font);
    const int zoom = std::max(1, app_.Zoom());
    const int widths[3] = {12000 / zoom, 4500 / zoom, 13000 / zoom};
    for (int i = 0; i < 3; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setFont(font);
        panes_[i]->setMinimumWidth(widths[i]);
        panes_[i]->setFrameShape(QFrame::Panel);
        panes_[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addPermanentWidget(panes_[i]);
    }
}

void CMainFrame::registerCommands() {
    onCommand(ID_FILE_NEW, [this] { NewDocument(); });
    onCommand(ID_FILE_OPEN, [this] {
        const std::string path =
            ui::chooseFile({.title = "開く", .folder = paths::dataDir().string(), .filter = kFileFilter, .owner = this});
        if (!path.empty()) OpenDocumentFile(path);
    });
    onCommand(ID_FILE_CLOSE, [this] {
        if (QMdiSubWindow* w = mdi_->activeSubWindow()) w->close();
    });
    onUpdate(ID_FILE_CLOSE, [this](docview::CommandUi& ui) { ui.Enable(ActiveDocument() != nullptr); });
    auto needsRange = [this](docview::CommandUi& ui) { ui.Enable(ActiveDocument() && ActiveDocument()->CanSave()); };
    onCommand(ID_FILE_SAVE, [this] { saveDocument(ActiveDocument(), false); });
    onUpdate(ID_FILE_SAVE, needsRange);
    onCommand(ID_FILE_SAVE_AS, [this] { saveDocument(ActiveDocument(), true); });
    onUpdate(ID_FILE_SAVE_AS, needsRange);
    onCommand(ID_SAVE_CAMERA, [this] { saveCameraSet(ActiveDocument()); });
    onUpdate(ID_SAVE_CAMERA, needsRange);
    onCommand(ID_SEND_DEVICE, [this] { sendDocument(ActiveDocument()); });
    onUpdate(ID_SEND_DEVICE, needsRange);
    onCommand(ID_FILE_SEND_MAIL, [this] { mailDocument(ActiveDocument()); });
    onUpdate(ID_FILE_SEND_MAIL, needsRange);
    onCommand(ID_APP_EXIT, [this] { close(); });
    onCommand(ID_WINDOW_CASCADE, [this] { mdi_->cascadeSubWindows(); });
    onCommand(ID_WINDOW_TILE_HORZ, [this] { mdi_->tileSubWindows(); });
    onCommand(ID_HELP_FINDER, [] { torvek::ShowProgramHelp(kProgramName); });
    onCommand(ID_APP_ABOUT, [this] {
        com::Ptr<appservices::IAboutDialog> about = com::tryCreateInstance<appservices::IAboutDialog>(kAboutDialogProgId);
        if (!about) {
            ui::messageBox("AboutDialogObjectの作成に失敗した", ui::Buttons::Ok, ui::Icon::None);
            return;
        }
        com::VARIANT_BOOL shown = com::VARIANT_FALSE;
        if (com::FAILED(about->Show(ui::widgetId(this), 0, &shown)) || !shown)
            ui::messageBox("バージョン情報の表示 に失敗した", ui::Buttons::Ok, ui::Icon::None);
    });
}

CChartSetCEView* CMainFrame::addChildFrame(std::unique_ptr<CChartSetCEDoc> document, QMdiSubWindow** made) {
    CChartSetCEDoc* doc = document.get();
    auto* view = new CChartSetCEView;
    docview::CreateContext context;
    context.document = doc;
    if (!view->Create(nullptr, docview::kFirstPaneId, context)) {
        delete view;
        return nullptr;
    }
    view->onStatusChanged = [this] { UpdateStatus(); };
    // Closing an untitled modified document asks for its name when the user wants it saved.
    doc->askSavePath = [this, doc] { return askSavePath(doc); };
    documents_.push_back(std::move(document));
    CChildFrame* child = nullptr;
    child = new CChildFrame(
        [this, doc] { return mayCloseDocument(doc); },
        [this](Qt::WindowStates state) {
            if (state & Qt::WindowMaximized)
                app_.Settings().maximaize = 1;
            else if (state & Qt::WindowMinimized)
                app_.Settings().maximaize = 0;
            else
                app_.Settings().maximaize = 0;
        });
    child->setWidget(view);
    // The document goes once its window and the window's view are gone.
    connect(child, &QObject::destroyed, this, [this, doc] {
        forget(doc);
        documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                        [doc](const std::unique_ptr<CChartSetCEDoc>& d) { return d.get() == doc; }),
                         documents_.end());
        // The area still lists the window while it is being destroyed: the title and the panes
        // follow once it has let go of it.
        QTimer::singleShot(0, this, [this] {
            UpdateTitle();
            UpdateStatus();
        });
    });
    child->setWindowTitle(QString::fromStdString(doc->GetTitle()));
    child->setWindowIcon(documentIcon());
    child->resize(480, 360);
    mdi_->addSubWindow(child);
    if (app_.Settings().maximaize)
        child->showMaximized();
    else
        child->show();
    if (made) *made = child;
    return view;
}

CChartSetCEDoc* CMainFrame::NewDocument() {
    auto document = std::make_unique<CChartSetCEDoc>(app_);
    CChartSetCEDoc* doc = document.get();
    doc->SetTitle(template_.NextUntitledTitle());
    CChartSetCEView* view = addChildFrame(std::move(document), nullptr);
    if (!view) return nullptr;
    if (!doc->OnNewDocument()) {
        if (QMdiSubWindow* w = frameOf(doc)) {
            doc->SetModifiedFlag(false);
            w->close();
        }
        return nullptr;
    }
    activated(mdi_->activeSubWindow());
    registerActive(doc);
    return doc;
}

CChartSetCEDoc* CMainFrame::OpenDocumentFile(const std::string& given) {
    std::string name = given;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    std::error_code ec;
    const std::string path = fs::absolute(fs::path(name), ec).lexically_normal().string();
    CChartSetCEDoc* open = nullptr;
    if (template_.MatchDocType(path, Documents(), &open) == CMultiMapTemplate::Confidence::YesAlreadyOpen) {
        if (QMdiSubWindow* w = frameOf(open)) mdi_->setActiveSubWindow(w);
        if (open->IsModified()) {
            const std::string question = replaceAll(kAlreadyOpenQuestion, "%s", path);
            if (ui::messageBox(question, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDYES) {
                if (open->OnOpenDocument(path)) open->SetPathName(path);
                UpdateTitle();
            }
        }
        return open;
    }
    auto document = std::make_unique<CChartSetCEDoc>(app_);
    CChartSetCEDoc* doc = document.get();
    doc->SetTitle(fs::path(path).filename().string());
    QMdiSubWindow* child = nullptr;
    if (!addChildFrame(std::move(document), &child)) return nullptr;
    if (!doc->OnOpenDocument(path)) {
        doc->SetModifiedFlag(false);
        child->close();
        return nullptr;
    }
    doc->SetPathName(path);
    child->setWindowTitle(QString::fromStdString(doc->GetTitle()));
    recent_.Add(path);
    activated(mdi_->activeSubWindow());
    registerActive(doc);
    // A package carries its pictures but not the map the view draws under them: without it the
    // view stays white, which must not pass for an empty package.
    if (const std::optional<std::string> text = torvek::MapsNotShownText())
        ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);
    return doc;
}

bool CMainFrame::OpenFavorite(unsigned id) {
    const chartview::CLlsn* mark =
        id >= ID_FAVORITE_FIRST ? favorites_.GetAt(static_cast<int>(id), static_cast<int>(ID_FAVORITE_FIRST)) : nullptr;
    CChartSetCEDoc* doc = ActiveDocument();
    if (!mark || !doc) return false;
    long hint = 0;
    if (doc->SetCenter(mark->GetLongitude(), mark->GetLatitude())) hint |= kHintCenter;
    if (mark->GetRealScale() > 0 && mark->GetRealScale() != doc->RealScale()) {
        doc->SetRealScale(mark->GetRealScale());
        hint |= kHintLevel;
    }
    if (hint) doc->UpdateAllViews(nullptr, hint);
    UpdateStatus();
    return true;
}

bool CMainFrame::HandleMapLink(const std::string& text) {
    const std::optional<tklink::MapPosition> at = tklink::ReadMapPosition(text);
    if (!at) return false;
    const auto [longitude, latitude, realScale] = *at;
    CChartSetCEDoc* doc = ActiveDocument();
    if (!doc) return true;
    long hint = 0;
    if (doc->SetCenter(longitude, latitude)) hint |= kHintCenter;
    if (realScale != doc->RealScale()) {
        doc->SetRealScale(realScale);
        hint |= kHintLevel;
    }
    if (hint) doc->UpdateAllViews(nullptr, hint);
    UpdateStatus();
    return true;
}

std::vector<CChartSetCEDoc*> CMainFrame::Documents() const {
    std::vector<CChartSetCEDoc*> list;
    for (const auto& d : documents_) list.push_back(d.get());
    return list;
}

CChartSetCEView* CMainFrame::ActiveMapView() const {
    QMdiSubWindow* w = mdi_->activeSubWindow();
    if (!w) {
        const QList<QMdiSubWindow*> all = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (all.isEmpty()) return nullptr;
        w = all.back();
    }
    return dynamic_cast<CChartSetCEView*>(w->widget());
}

CChartSetCEDoc* CMainFrame::ActiveDocument() const {
    CChartSetCEView* view = ActiveMapView();
    return view ? view->GetDocument() : nullptr;
}

QMdiSubWindow* CMainFrame::frameOf(const CChartSetCEDoc* doc) const {
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* view = dynamic_cast<CChartSetCEView*>(w->widget()); view && view->GetDocument() == doc) return w;
    return nullptr;
}

com::Ptr<com::IDispatch> CMainFrame::ApplicationObject() {
    if (!applicationObject_) applicationObject_ = com::make<CChartSetCEAppObject>(this);
    return com::Ptr<com::IDispatch>(applicationObject_.get());
}

com::Ptr<com::IDispatch> CMainFrame::DocumentObject(CChartSetCEDoc* doc) {
    com::Ptr<CEMapDocumentObject>& object = documentObjects_[doc];
    if (!object) object = com::make<CEMapDocumentObject>(this, doc);
    return com::Ptr<com::IDispatch>(object.get());
}

void CMainFrame::forget(CChartSetCEDoc* doc) {
    closeWhenReleased_.erase(doc);
    if (locked_.erase(doc))
        if (const auto it = documentObjects_.find(doc); it != documentObjects_.end())
            com::remote::LockObjectExternal(static_cast<com::IDispatch*>(it->second.get()), false, false);
    // A closed document leaves the table: a script must not find a document that is gone.
    if (const auto cookie = documentCookies_.find(doc); cookie != documentCookies_.end()) {
        com::remote::RevokeActiveObject(cookie->second);
        documentCookies_.erase(cookie);
    }
    const auto it = documentObjects_.find(doc);
    if (it == documentObjects_.end()) return;
    it->second->Detach();
    documentObjects_.erase(it);
}

void CMainFrame::ActivateDocument(CChartSetCEDoc* doc) {
    if (QMdiSubWindow* w = frameOf(doc)) {
        w->show();
        mdi_->setActiveSubWindow(w);
    }
    show();
    raise();
    activateWindow();
}

// The mirror of ActivateDocument: the document's window goes, and the main window with it unless
// another document is still shown there (a minimised one is).
void CMainFrame::HideDocument(CChartSetCEDoc* doc) {
    if (!hideDocumentWindow(doc)) hide();
    ScriptHidWindows();
}

bool CMainFrame::hideDocumentWindow(const CChartSetCEDoc* doc) {
    const CChartSetCEView* active = ActiveMapView();
    const bool wasActive = active && active->GetDocument() == doc;
    QMdiSubWindow* hidden = frameOf(doc);
    // The area maximises the window it activates only while the active one is maximised and shown.
    const bool wasMaximised = wasActive && hidden && hidden->isMaximized();
    if (hidden) hidden->hide();
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    const auto shown =
        std::find_if(windows.rbegin(), windows.rend(), [](const QMdiSubWindow* w) { return !w->isHidden(); });
    if (shown == windows.rend()) return false;
    // The area keeps a hidden window active: the document shown before it takes over, and the
    // title, the panes and the bar follow that one rather than one nobody sees.
    if (wasActive) {
        mdi_->setActiveSubWindow(*shown);
        if (wasMaximised && !(*shown)->isMaximized()) (*shown)->showMaximized();
        activated(*shown);
    }
    return true;
}

void CMainFrame::ScriptHidWindows() {
    if (isVisible()) return;
    userControl_ = false;
    // Taken away as a closed window takes them: a document nobody else holds may let the program end.
    const std::set<const CChartSetCEDoc*> locked = std::move(locked_);
    locked_.clear();
    for (const CChartSetCEDoc* doc : locked)
        if (const auto it = documentObjects_.find(doc); it != documentObjects_.end())
            com::remote::LockObjectExternal(static_cast<com::IDispatch*>(it->second.get()), false, true);
    if (automation_) QTimer::singleShot(0, this, [this] { endIfUnused(); });
}

void CMainFrame::StartedForAutomation() {
    automation_ = true;
    QTimer::singleShot(kUnclaimedAutomationWaitMs, this, [this] {
        if (!everHeld_) endIfUnused();
    });
}

void CMainFrame::LockDocument(CChartSetCEDoc* doc) {
    if (!doc || locked_.count(doc)) return;
    if (com::FAILED(com::remote::LockObjectExternal(DocumentObject(doc).get(), true, true))) {
        ShowMessageLater(kDidntLockObjectExternal);
        return;
    }
    locked_.insert(doc);
}

void CMainFrame::ShowMessageLater(const std::string& text) {
    // The box waits for its user; the call that led to it does not, nor do the scripts' next calls
    // when the box is all there is open: it holds no work of the user's that a call could upset.
    QTimer::singleShot(0, this, [this, text] {
        if (!isVisible()) return;
        const bool alone = !ui::dialogsOpen();
        if (alone) ++noticesAlone_;
        ui::messageBox(text);
        if (alone) --noticesAlone_;
    });
}

bool CMainFrame::mayCloseDocument(CChartSetCEDoc* doc) {
    if (!doc->SaveModified()) return false;
    if (!locked_.erase(doc)) return true;
    const com::Ptr<com::IDispatch> object = DocumentObject(doc);
    com::remote::LockObjectExternal(object.get(), false, true);
    if (com::remote::ExternalReferences(object.get()) == 0) return true;
    // A script still holds it: it goes when the script lets go.
    closeWhenReleased_.insert(doc);
    hideDocumentWindow(doc);
    return false;
}

void CMainFrame::objectReleased(com::IUnknown* identity) {
    everHeld_ = true;
    for (const CChartSetCEDoc* doc : closeWhenReleased_) {
        const auto it = documentObjects_.find(doc);
        if (it == documentObjects_.end() ||
            com::Ptr<com::IUnknown>(static_cast<com::IDispatch*>(it->second.get())).query<com::IUnknown>().get() != identity)
            continue;
        // Closed once the release has been answered (releases are answered while a dialog is open
        // too), not under the user's dialog.
        outsideUsersDialogs([this, doc] {
            if (!closeWhenReleased_.erase(doc)) return;
            QMdiSubWindow* w = frameOf(doc);
            if (!w) return;
            const_cast<CChartSetCEDoc*>(doc)->SetModifiedFlag(false);
            w->close();
        });
        break;
    }
    // Ended once the release has been answered, and only when nothing was taken again meanwhile.
    if (automation_ && !userControl_) outsideUsersDialogs([this] { endIfUnused(); });
}

void CMainFrame::endIfUnused() {
    if (!automation_ || userControl_ || com::remote::ExternalReferences() != 0) return;
    // Nobody to ask: what the scripts changed is theirs to have saved.
    for (CChartSetCEDoc* doc : Documents()) doc->SetModifiedFlag(false);
    ui::reportTestEvent("automation-ended");
    close();
    QCoreApplication::quit();
}

bool CMainFrame::DocumentVisible(const CChartSetCEDoc* doc) const {
    const QMdiSubWindow* w = frameOf(doc);
    return w && w->isVisible();
}

void CMainFrame::activated(QMdiSubWindow* window) {
    SetActiveView(window ? dynamic_cast<CChartSetCEView*>(window->widget()) : nullptr);
    UpdateTitle();
    UpdateStatus();
}

void CMainFrame::SetCaption(const QString& caption) {
    caption_ = caption;
    setWindowTitle(caption);
}

void CMainFrame::UpdateTitle() {
    const CChartSetCEDoc* doc = ActiveDocument();
    const QString program = QString::fromUtf8(kProgramName);
    const QString title = doc ? QString::fromStdString(doc->GetTitle()) + QStringLiteral(" - ") + program : program;
    // Set again only when the document's title changed, so a caption given through automation stays.
    if (title != lastTitle_) {
        lastTitle_ = title;
        SetCaption(title);
    }
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* view = dynamic_cast<CChartSetCEView*>(w->widget()); view && view->GetDocument())
            w->setWindowTitle(QString::fromStdString(view->GetDocument()->GetTitle()));
}

void CMainFrame::UpdateStatus() {
    const CChartSetCEView* view = ActiveMapView();
    const StatusTexts texts = view ? view->GetStatusTexts() : StatusTexts{};
    panes_[0]->setText(QString::fromStdString(texts.place));
    panes_[1]->setText(QString::fromStdString(texts.scale));
    panes_[2]->setText(QString::fromStdString(texts.coordinates));
}

void CMainFrame::OnIdleUpdate() {
    docview::Frame::OnIdleUpdate();
    UpdateTitle();
}

void CMainFrame::saveDocument(CChartSetCEDoc* doc, bool askName, std::function<void()> saved) {
    if (!doc || !doc->CanSave()) return;
    std::string path = doc->GetPathName();
    const bool named = askName || path.empty();
    if (named) {
        path = askSavePath(doc);
        if (path.empty()) return;
    }
    // A package saved under a name the user chose is called after that file from then on, in the
    // window and in the package, as the file's own title names a package opened without one.
    const std::string before = doc->GetTitle();
    if (named) doc->SetTitle(fs::path(path).stem().string());
    ++savesRunning_;
    StartSaveDocument(this, doc->State(), app_.Defaults(), path,
                      [this, doc, path, named, before, saved = std::move(saved)](int result) {
                          --savesRunning_;
                          const std::vector<CChartSetCEDoc*> open = Documents();
                          if (std::find(open.begin(), open.end(), doc) == open.end()) return;
                          if (result == 0) {
                              doc->SetPathName(path);
                              doc->SetModifiedFlag(false);
                              recent_.Add(path);
                          } else if (named) {
                              doc->SetTitle(before);
                          }
                          UpdateTitle();
                          ui::reportTestEvent(result == 0 ? "saved" : "save-failed");
                          if (result == 0 && saved) saved();
                      });
}

std::string CMainFrame::askSavePath(const CChartSetCEDoc* doc) {
    // A package saved before is saved beside itself; a new one starts in the home's data folder.
    const std::string folder =
        doc->GetPathName().empty() ? paths::dataDir().string() : fs::path(doc->GetPathName()).parent_path().string();
    return ui::chooseFile({.choice = ui::FileChoice::Save,
                           .title = "名前を付けて保存",
                           .folder = folder,
                           .filter = kFileFilter,
                           .defaultSuffix = "mmp",
                           .fileName = doc->GetTitle(),
                           .owner = this});
}

void CMainFrame::saveCameraSet(CChartSetCEDoc* doc) {
    if (!doc || !doc->CanSave()) return;
    const int coarsest = CoarsestLevel(doc->LevelMask());
    const MapRange before = doc->Range();
    const bool wasModified = doc->IsModified();
    bool adjusted = false;
    if (!CameraRangeFits(before, coarsest)) {
        if (ui::messageBox(kCameraRangeQuestion, ui::Buttons::YesNo, ui::Icon::Question) != ui::IDYES) return;
        doc->SetMapRange(CenteredCameraRange(before, coarsest));
        adjusted = true;
    }
    if (!doc->GetPathName().empty() && !doc->IsModified()) {
        runCameraWizard(doc, doc->GetPathName(), false);
        return;
    }
    // The set is read from a package: a document with changes is saved to a temporary one first,
    // and keeps its own changes.
    std::string temporary;
    {
        // write-check qt-file: a temporary package's name reserved; the package goes through FileStream
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/mmpXXXXXX.tmp"));
        file.setAutoRemove(false);
        if (!file.open()) {
            if (adjusted) doc->SetMapRange(before);
            doc->SetModifiedFlag(wasModified);
            // The folder's own answer is the reason: the open's errno is not Qt's to keep.
            const std::string folder = QDir::tempPath().toStdString();
            const int error = ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno : EIO;
            ui::messageBox(ipc::fileErrorMessage(kSaveFailed, folder, error), ui::Buttons::Ok, ui::Icon::Warning);
            return;
        }
        temporary = file.fileName().toStdString();
    }
    const bool modified = doc->IsModified();
    doc->State().progressCaption = kCameraPrepareCaption;
    doc->State().progressText = kCameraPrepareText;
    ++savesRunning_;
    StartSaveDocument(this, doc->State(), app_.Defaults(), temporary,
                      [this, doc, temporary, modified, wasModified, adjusted, before](int result) {
                          --savesRunning_;
                          const std::vector<CChartSetCEDoc*> open = Documents();
                          if (std::find(open.begin(), open.end(), doc) == open.end() || result != 0) {
                              std::error_code ec;
                              // write-check remove: the program's own temporary package, in the temporary folder
                              fs::remove(temporary, ec);
                              if (result != 0 && std::find(open.begin(), open.end(), doc) != open.end()) {
                                  doc->State().progressCaption.clear();
                                  doc->State().progressText.clear();
                                  if (adjusted) doc->SetMapRange(before);
                                  doc->SetModifiedFlag(wasModified);
                              }
                              ui::reportTestEvent("camera-ended");
                              return;
                          }
                          doc->State().progressCaption.clear();
                          doc->State().progressText.clear();
                          doc->SetModifiedFlag(modified);
                          runCameraWizard(doc, temporary, true);
                      });
}

void CMainFrame::runCameraWizard(CChartSetCEDoc*, const std::string& package, bool temporary) {
    auto ended = [package, temporary] {
        if (temporary) {
            std::error_code ec;
            // write-check remove: the program's own temporary package, once the wizard has read it
            fs::remove(package, ec);
        }
        ui::reportTestEvent("camera-ended");
    };
    // The wizard writes the set itself and ends accepted only with the set whole.
    CDSCMapWizard wizard(this);
    if (!wizard.Open(package, app_.Settings().dscRoot) || ui::runDialog(wizard) != QDialog::Accepted ||
        !wizard.Written())
        return ended();
    app_.Settings().dscRoot = wizard.root;
    app_.SaveSettings();
    ended();
}

void CMainFrame::sendDocument(CChartSetCEDoc* doc) {
    if (!doc || !doc->CanSave()) return;
    std::string folder = paths::resolveStoredPath(profile::GetProfileString("Settings", "DeviceFolder", ""));
    if (folder.empty()) {
        folder = ui::chooseFile(
            {.choice = ui::FileChoice::Folder, .title = "デバイスのフォルダ", .folder = paths::dataDir().string(), .owner = this});
        if (folder.empty()) return;
        profile::WriteProfileString("Settings", "DeviceFolder", paths::storablePath(folder));
    }
    SendCommandRequest request;
    request.mainWindow = this;
    request.modified = doc->IsModified() || doc->GetPathName().empty();
    request.saveDocument = [doc] { return !doc->GetPathName().empty() && doc->OnSaveDocument(doc->GetPathName()); };
    request.documentPath = [doc] { return fs::path(doc->GetPathName()); };
    request.title = doc->State().title;
    request.device = std::make_shared<MountedFolderDevice>(folder);
    request.finished = [](int) {};
    StartSendCommand(std::move(request));
}

void CMainFrame::mailDocument(CChartSetCEDoc* doc) {
    if (!doc || !doc->CanSave()) return;
    if (doc->IsModified() || doc->GetPathName().empty()) {
        const std::string question = replaceAll(kMailSaveQuestion, "%s", doc->GetTitle());
        if (ui::messageBox(question, ui::Buttons::YesNo, ui::Icon::Question) != ui::IDYES) return;
        saveDocument(doc, false, [this, doc] { startMail(doc->GetTitle(), doc->GetPathName()); });
        return;
    }
    startMail(doc->GetTitle(), doc->GetPathName());
}

// The desktop's mail program gets a new mail with the package attached. It is started detached, so
// that closing the window or ending the program right after does not take it along before it has
// handed the mail on. Its answer is heard while the program lives, as with the desktop's opener: it
// starts without complaint and only then may find no mail program to hand the mail to.
void CMainFrame::startMail(const std::string& title, const std::string& path) {
    const auto ended = [path](int code) {
        // xdg-email's exit codes: 2 an attachment that is not there, 3 no mail program it can use.
        constexpr int kNoFile = 2, kNoMailProgram = 3;
        std::string text;
        if (code == kNoMailProgram)
            text = kMailNoProgram + path;
        else if (code == kNoFile)
            text = "次のファイルが見つかりません。\n" + path;
        else if (code != 0)
            text = kMailFailed + path;
        if (text.empty())
            ui::reportTestEvent("mail");
        else
            ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
    };
    // An argument list, never a shell: the title and the path go as they are.
    if (!ui::startDetached("xdg-email", {"--subject", title, "--attach", path}, ended))
        ui::messageBox(kMailNoProgram + path, ui::Buttons::Ok, ui::Icon::Warning);
}

void CMainFrame::RestorePlacementAndShow() {
    torvek::WindowPlacementRecord record;
    if (ParseWindowPos(app_.Settings().windowPos, record)) {
        record.Apply(this);
    } else {
        resize(800, 600);
        show();
    }
    if (!isVisible()) show();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    for (CChartSetCEDoc* doc : Documents())
        if (!doc->SaveModified()) {
            event->ignore();
            return;
        }
    // A window that only served scripts leaves the user's placement and bars as they were.
    if (!automation_ || userControl_) {
        torvek::WindowPlacementRecord record;
        ParseWindowPos(app_.Settings().windowPos, record);
        record.Capture(this);
        app_.Settings().windowPos = FormatWindowPos(record);
        profile::WriteProfileString("Settings", "WindowPos", app_.Settings().windowPos);
        profile::WriteProfileBinary("ControlBars\\State", "Frame", [this] {
            const QByteArray state = saveState();
            return std::vector<uint8_t>(state.begin(), state.end());
        }());
    }
    recent_.Write();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (auto* d = dynamic_cast<CChartSetCEView*>(w->widget()); d && d->GetDocument()) d->GetDocument()->SetModifiedFlag(false);
        w->close();
    }
    docview::Frame::closeEvent(event);
}

}  // namespace chartsetupce
