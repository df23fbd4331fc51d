// The main frame: its creation and closing orders, its message handlers and commands.
#include "navpilot/app/main_frame.h"

#include "appservices/appservices_interfaces.h"
#include "geostore/scale_level.h"
#include "navpilot/app/desktop_hooks.h"
#include "navpilot/app/nav_core_calls.h"
#include "navpilot/app/nav_toolbar.h"
#include "navpilot/app/navpilot_resources.h"
#include "navpilot/app/navpilot_splash.h"
#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_message.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/docview/document.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "positioning/common/device_types.h"
#include "positioning/common/gps_info.h"
#include "programkit/tk_url.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace navpilot {

namespace {

// The two panes of the splitter: a resize of either lays the current page and the map out again.
class CMainFramePane : public QWidget {
public:
    CMainFramePane(QWidget* parent, CMainFrame* owner) : QWidget(parent), owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // A resize can come as soon as the splitter lays the panes out, before any page exists.
        // RecalcPageLayout returns at once while there is no page manager, so the early calls do
        // no harm.
        if (owner_) owner_->RecalcPageLayout();
    }

private:
    CMainFrame* owner_;
};

// Ties a menu command to the map scale it sets. The table below runs from coarse to fine, each
// scale half the one before it (6400000, 3200000 and so on to 3125), and both the command handlers
// and ScaleOfCommand read it.
struct ScaleRow {
    unsigned command;
    int32_t scale;
};
constexpr ScaleRow kScaleRows[] = {
    {32793, 6400000}, {32794, 3200000}, {32795, 1600000}, {32796, 800000}, {32797, 400000}, {32798, 200000},
    {32799, 100000},  {32800, 50000},   {32801, 25000},   {32802, 12500},  {32803, 6250},   {32804, 3125},
};

// "E139.41.30.5": degrees, minutes, seconds and tenths of 1/256 arc-second, truncated toward zero.
std::string coordinateText(char letter, int32_t value) {
    // The value counts 1/256 arc-seconds. 128739968 is 502890 whole seconds and 128 over: 502890
    // seconds are 139 degrees, 41 minutes and 30 seconds, and 128 * 10 / 256 gives the last digit
    // 5. The remainder by 999 keeps the degrees to three digits. In a negative value each nonzero
    // part carries its own minus sign, as C++ division truncates toward zero.
    char text[64];
    std::snprintf(text, sizeof text, "%c%d.%d.%d.%d", letter, (value / 256 / 60 / 60) % 999, (value / 256 / 60) % 60,
                  (value / 256) % 60, ((value % 256) * 10) / 256);
    return text;
}

std::string asciiLower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char holds for bytes above 127 where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Reports each finished drawing of the map to a test that started the program.
class CMainFrame::DrawReporter : public CMapPaneListener {
public:
    explicit DrawReporter(CMainFrame& frame) : frame_(frame) {}
    void OnMapViewChanged(int32_t, int32_t what) override {
        if (what == kDrawComplete) ui::reportTestEvent(kEventMapDrawn, &frame_);
        // The centre is read only when a test asked for reports, so an ordinary run does not query
        // the map control at each move.
        if (what == kCenterChanged && ui::testReportAsked()) {
            CNaviPoint centre;
            try {
                frame_.GetMapPane().GetCenter(centre);
            } catch (const std::exception&) {
                return;  // no map control: nothing moved
            }
            ui::reportTestEvent(std::string(kEventMapCentre) + " " + std::to_string(centre.x) + " " +
                                std::to_string(centre.y));
        }
    }

private:
    // The frame owns this reporter, and both OnClose and the destructor take it off the map pane's
    // listeners before it is deleted; otherwise the pane would call a dead object.
    CMainFrame& frame_;
};

const std::vector<KeyTableEntry>& NavPilotKeyTable() {
    // Built at the first call and shared by later ones, so the key sequences are not constructed
    // during static initialisation. addKeyTable makes one action of each entry.
    static const std::vector<KeyTableEntry> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_MODE_NAVIGATION},
        {QKeySequence(Qt::CTRL | Qt::Key_R), ID_MODE_ROUTE},
        {QKeySequence(Qt::CTRL | Qt::Key_K), ID_MODE_RECORD},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_MODE_CONFIGURATION},
        {QKeySequence(Qt::Key_F5), ID_CHANGE_DISC},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
        {QKeySequence(Qt::CTRL | Qt::Key_L), 32774},
        {QKeySequence(Qt::CTRL | Qt::Key_W), 32784},
        {QKeySequence(Qt::Key_F2), 32785},
        {QKeySequence(Qt::Key_F10), 32810},
        {QKeySequence(Qt::Key_F11), 32788},
        {QKeySequence(Qt::Key_F3), 32809},
        {QKeySequence(Qt::Key_F4), 32808},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), 32806},
        {QKeySequence(Qt::CTRL | Qt::Key_1), 32813},
        {QKeySequence(Qt::CTRL | Qt::Key_2), 32814},
        {QKeySequence(Qt::CTRL | Qt::Key_3), 32843},
        {QKeySequence(Qt::CTRL | Qt::Key_4), 32840},
        {QKeySequence(Qt::CTRL | Qt::Key_Space), 32844},
    };
    return table;
}

int32_t ScaleOfCommand(unsigned command) {
    for (const ScaleRow& row : kScaleRows)
        if (row.command == command) return row.scale;
    // 0 stands for a command that has no row. None of the rows has this scale, so it cannot be
    // mistaken for a real one.
    return 0;
}

int32_t NextFinerScale(int32_t scale) {
    // Finds the coarsest standard level that is strictly finer than the given scale; level n is
    // kCoarsestScale halved n times. Three quarters of kCoarsestScale is not above level 0 but is
    // above level 1, so the answer is half of kCoarsestScale. Exactly kCoarsestScale gives the
    // half too, and anything coarser gives kCoarsestScale itself. When no tested level is finer,
    // the start value stays and the finest level is returned, so stepping at the finest scale
    // changes nothing.
    int32_t level = CMapPaneControl::kStandardLevels;
    for (int32_t k = 1; k <= CMapPaneControl::kStandardLevels; ++k)
        if (scale > CMapPaneControl::kCoarsestScale / (1 << (k - 1))) {
            level = k - 1;
            break;
        }
    return CMapPaneControl::kCoarsestScale / (1 << level);
}

std::string ScaleText(int32_t scale) {
    // A scale between the coarse levels (no whole 1:100,000 step) has no name on the status line.
    if (scale >= 100000 && scale < CMapPaneControl::kCoarsestScale && scale % 100000 != 0) return {};
    return geostore::ScaleName(scale, geostore::ScaleNaming::Levels);
}

// The separators stay even when the scale text or the place is empty, so the parts keep their
// order on the line.
std::string FormatStatusText(int32_t longitude, int32_t latitude, int32_t scale, const std::string& place) {
    // The letters stay E and N whatever the sign: the map covers Japan only.
    return coordinateText('E', longitude) + " " + coordinateText('N', latitude) + "  " + ScaleText(scale) +
           "  :  " + place;
}

CMainFrame::CMainFrame(CDesktopHooks* hooks, CNavCoreCalls* calls, TimerSource* timers)
    : CFrameController(calls, timers), hooks_(hooks) {
    // With a hooks object of its own in place of a null one, the other methods can call hooks_
    // without a check. Hooks passed in are not owned and must outlive the frame, because the
    // destructor still calls them.
    if (!hooks_) {
        ownHooks_ = std::make_unique<CNullDesktopHooks>();
        hooks_ = ownHooks_.get();
    }
    setWindowTitle(QString::fromUtf8(kFrameTitle));
    setObjectName(QString::fromUtf8(kFrameClassName));
    // Set before Create, so that timers started during the creation steps already have a handler.
    // OnTimer tells them apart by id.
    SetTimerHandler([this](int id) { OnTimer(id); });
    setUpCommands();
}

CMainFrame::~CMainFrame() {
    // The idle connection and both sinks hold this pointer. They are cut first, so that no
    // callback reaches the frame while its windows and objects are being released.
    disconnect(idleUpdate_);
    hooks_->SetDeviceEventSink({});
    hooks_->SetPowerEventSink({});
    if (drawReporter_) mapPane_.RemoveListener(drawReporter_.get());
    if (created_ && !closed_) {
        // A frame deleted without its close (a test, an aborted start): release in the same order.
        ReleaseWindows();
        DestroyObjects();
    }
}

bool CMainFrame::createBars() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(kFrameSplitterName);
    splitter_->setChildrenCollapsible(false);
    pagePane_ = new CMainFramePane(splitter_, this);
    pagePane_->setObjectName("PagePane");
    mapPaneWindow_ = new CMainFramePane(splitter_, this);
    mapPaneWindow_->setObjectName("MapPane");
    splitter_->addWidget(pagePane_);
    splitter_->addWidget(mapPaneWindow_);
    // The map pane alone has a stretch factor, so width gained or lost by the window goes to the
    // map and the page pane keeps its own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kPagePaneWidth, 10});
    // The pane also gets its size directly, so the width is in place before the creation steps
    // build windows in it.
    pagePane_->resize(kPagePaneWidth, 10);
    setCentralWidget(splitter_);
    return true;
}

bool CMainFrame::Create() {
    // The panes come first because step 1 creates its windows in them, and the status bar must
    // exist before step 2 hands it to SetFrameBars. The order of these parts cannot be changed
    // freely.
    if (!createBars()) return false;
    ShowSplashScreen(this);
    toolBar_ = CreateMainToolBar(this, [this](unsigned command) { OnCommand(command); });
    if (!toolBar_) return false;
    toolBar_->SetCommandUpdater([this](docview::CommandUi& ui) { OnUpdateCmdUi(ui); });
    // The About entry a desktop without a system menu offers: the toolbar's context menu.
    aboutAction_ = new QAction(QString::fromUtf8(kAboutEntryText), this);
    aboutAction_->setData(ID_SYSTEM_ABOUT);
    connect(aboutAction_, &QAction::triggered, this, [this] { OnCommand(ID_SYSTEM_ABOUT); });
    toolBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolBar_.get(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives only for this call: exec runs a loop of its own until the menu is closed.
        // The action belongs to the frame, so it survives the menu and serves the next one.
        QMenu menu(this);
        menu.addAction(aboutAction_);
        menu.exec(toolBar_->mapToGlobal(at));
    });

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar");
    statusPane0_ = new QLabel(statusBar_);
    statusPane0_->setMinimumWidth(kStatusPane0Width);
    statusPane0_->setEnabled(false);
    statusPane1_ = new QLabel(statusBar_);
    statusPane1_->setObjectName("StatusText");
    statusPane1_->setFixedWidth(kStatusPane1Width);
    statusBar_->addWidget(statusPane0_, 1);
    statusBar_->addPermanentWidget(statusPane1_);
    setStatusBar(statusBar_);
    addKeyTable();

    int failedStep = -1;
    // The steps run in order and stop at the first failure, and the undoing depends on how far
    // they came. A failure in step 0 releases nothing, one in step 1 destroys the objects only,
    // and one in steps 2 to 5 releases the windows first and then the objects. created_ is still
    // false then, so the destructor does not release them a second time.
    for (int step = 0; step <= 5 && failedStep < 0; ++step)
        if (!RunCreationStep(step)) failedStep = step;
    if (failedStep >= 0) {
        if (failedStep > 1) ReleaseWindows();
        if (failedStep > 0) DestroyObjects();
        HideSplashScreen();
        return false;
    }
    created_ = true;
    // The reporter, the sinks, the screen saver timer and the idle connection are set up only once
    // all steps have passed, so a failed start has none of them to take back.
    drawReporter_ = std::make_unique<DrawReporter>(*this);
    mapPane_.AddListener(drawReporter_.get());
    hooks_->SetDeviceEventSink([this](uint32_t event, int32_t deviceType) { OnDeviceChange(event, deviceType); });
    // A sleep the desktop announces can no longer be refused (refusing is the inhibitor held
    // while guiding): the receiver is only marked to be connected again after the wake.
    hooks_->SetPowerEventSink([this](uint32_t event) {
        if (gpsDevice_) gpsDevice_->OnPowerBroadcast(false, event);
    });
    startScreenSaverTimer();
    switchMode(navigationIndex_);
    guarded("redraw", [this] { mapPane_.Refresh(); });
    // The idle time: whenever the event loop has handled what was waiting and is about to wait.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        idleUpdate_ = connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdleUpdate(); });
    return true;
}

bool CMainFrame::RunCreationStep(int step) {
    try {
        switch (step) {
        case 0:
            return CreateObjects();
        case 1:
            return CreateWindows(this, pagePane_, mapPaneWindow_);
        case 2:
            if (!RegisterPages(this)) return false;
            SetFrameBars(this, statusBar_);
            // The automatic load follows the registration of the pages and the bars. Its outcome
            // does not decide the step: only RegisterPages can make step 2 answer false.
            AutoLoad();
            return true;
        case 3:
            if (!LoadSettings()) return false;
            // Applied after LoadSettings, so that the width the user left is known. It replaces
            // the default width createBars gave the pane.
            applyStoredPagePaneWidth();
            return true;
        case 4:
            return ConnectDevice(this);
        case 5:
            return MoveToHomePosition();
        default:
            return false;
        }
    } catch (...) {
        return false;  // a step that throws fails like one that answers false
    }
}

// The page pane as wide as the user left it, within reason: from half its default width to three
// times it. The map pane takes what the window has beyond it, as at the default width.
void CMainFrame::applyStoredPagePaneWidth() {
    const int stored = GetStoredPagePaneWidth();
    // Zero or a negative value counts as no stored width and leaves the default. A stored width of
    // five times kPagePaneWidth is cut to three times, and one of a tenth is raised to half.
    if (!splitter_ || !pagePane_ || stored <= 0) return;
    const int width = std::clamp(stored, kPagePaneWidth / 2, kPagePaneWidth * 3);
    const QList<int> sizes = splitter_->sizes();
    const int map = sizes.size() > 1 ? sizes[1] : 10;
    splitter_->setSizes({width, std::max(map, 10)});
    pagePane_->resize(width, pagePane_->height());
}

void CMainFrame::addKeyTable() {
    const std::vector<MenuEntry> texts = NavPilotMenu(IDR_MAINFRAME);
    for (const KeyTableEntry& entry : NavPilotKeyTable()) {
        auto* action = new QAction(this);
        // The action takes its text from the menu entry with the same command. A key without a
        // menu entry still works, with an empty text.
        for (const MenuEntry& text : texts)
            if (text.command == entry.command) action->setText(QString::fromStdString(text.text));
        action->setShortcut(entry.key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(entry.command);
        const unsigned command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        // Qt serves a shortcut only for an action that belongs to a widget, so the action must be
        // added to the window although no menu shows it. keyActions_ keeps it for GetCommandAction
        // and for the enabling done in OnIdleUpdate.
        addAction(action);
        keyActions_.emplace_back(command, action);
    }
}

QAction* CMainFrame::GetCommandAction(unsigned command) const {
    for (const auto& [id, action] : keyActions_)
        if (id == command) return action;
    return nullptr;
}

void CMainFrame::setUpCommands() {
    const auto enabled = [](docview::CommandUi& ui) { ui.Enable(true); };
    // The handlers capture the frame, not the index, so the mode index is read when the command
    // runs. This matters because the constructor registers them before Create has registered the
    // pages.
    onCommand(ID_MODE_NAVIGATION, [this] { switchMode(navigationIndex_); });
    onCommand(ID_MODE_ROUTE, [this] { switchMode(routeIndex_); });
    onCommand(ID_MODE_RECORD, [this] { switchMode(recordIndex_); });
    onCommand(ID_MODE_CONFIGURATION, [this] { switchMode(configurationIndex_); });
    for (unsigned id : {ID_MODE_NAVIGATION, ID_MODE_ROUTE, ID_MODE_RECORD, ID_MODE_CONFIGURATION, ID_CHANGE_DISC,
                        ID_SCALE})
        onUpdate(id, enabled);
    onCommand(ID_CHANGE_DISC, [this] { onChangeDisc(); });
    onCommand(ID_SCALE, [this] { onScale(); });
    for (const ScaleRow& row : kScaleRows) {
        const unsigned command = row.command;
        onCommand(command, [this, command] { onScaleItem(command); });
        // Without a map control the values stay false and 0, so the item is disabled and
        // unchecked, no row having scale 0. With a map at 1:50000 only command 32800 is checked;
        // at a scale between two rows none is.
        onUpdate(command, [this, command](docview::CommandUi& ui) {
            bool available = false;
            int32_t current = 0;
            guarded("scale update", [&] {
                if (!mapPane_.GetMapControl()) return;
                available = mapPane_.IsScaleAvailable(mapPane_.GetActiveView(), ScaleOfCommand(command));
                current = mapPane_.GetScale();
            });
            ui.Enable(available);
            ui.SetCheck(current == ScaleOfCommand(command) ? 1 : 0);
        });
    }
    onCommand(ID_APP_ABOUT, [this] { onAbout(); });
    onCommand(ID_SYSTEM_ABOUT, [this] { onAbout(); });
    onCommand(ID_STATUS_TEXT, [] {});
    onUpdate(ID_STATUS_TEXT, [this](docview::CommandUi& ui) { ui.SetText(StatusText()); });
    setUpDeveloperCommands();
}

bool CMainFrame::OnCommand(unsigned command) { return docview::routeCommand({this}, command); }

bool CMainFrame::navigationModeCurrent() const {
    // Both tests are needed: a mode must be current and it must be the navigation mode. The
    // inhibitions and the answer to a suspend request depend on this.
    return modeList_.GetCurrent() && modeList_.GetCurrentIndex() == navigationIndex_;
}

void CMainFrame::switchMode(int32_t index) {
    bool switched = false;
    guarded("mode switch", [&] { switched = modeList_.SwitchTo(index); });
    // The layout is done again even when the switch failed, since the page may have been left
    // already. The test event below is sent for a completed switch only.
    RecalcPageLayout();
    if (!switched) return;
    const char* name = index == navigationIndex_ ? "navigation"
                       : index == routeIndex_    ? "route"
                       : index == recordIndex_   ? "record"
                                                 : "configuration";
    ui::reportTestEvent(std::string(kEventMode) + " " + name);
}

void CMainFrame::startScreenSaverTimer() {
    // OnTimer starts this timer again at each tick, so updateInhibitions runs once a period until
    // the frame is closed. A changed mode, setting or receiver connection therefore takes effect
    // at the next tick, not at once.
    timers().start(kScreenSaverTimerId, std::chrono::milliseconds(kScreenSaverTimerPeriod),
                   [this] { OnTimer(kScreenSaverTimerId); });
}

void CMainFrame::updateInhibitions() {
    const PageDataObjects* data = GetPageSite() ? GetPageSite()->dataObjects : nullptr;
    if (!data) return;
    const bool navigating = navigationModeCurrent();
    // The two settings say what the user permits, so they are negated here. Holding off sleep also
    // needs a connected receiver: in navigation mode with both settings off and no receiver, the
    // screen stays on but the computer may sleep.
    hooks_->InhibitScreenSaver(navigating && !data->pcSettings.screenSaver);
    hooks_->InhibitSleep(navigating && !data->pcSettings.suspend && gpsDevice_ && gpsDevice_->IsConnected());
}

bool CMainFrame::event(QEvent* e) {
    // The casts below trust the type number alone. An event posted under one of these numbers must
    // be of the class named in its branch, or the cast reads a wrong object.
    const int type = e->type();
    if (type == kPageMessage) {
        OnPageMessage(*static_cast<PageMessageEvent*>(e));
        return true;
    }
    if (type == static_cast<int>(kGuidanceMessage)) {
        OnGuidanceEventMessage(static_cast<GuidanceEvent*>(e)->code());
        return true;
    }
    if (type == kGpsMessageBase + kMeasureCompleteOffset) {
        OnGpsMeasureComplete(static_cast<DeviceMessageEvent*>(e)->wParam());
        return true;
    }
    if (type == kGpsMessageBase + kDeviceTraceOffset) {
        OnGpsDeviceTrace(static_cast<DeviceMessageEvent*>(e)->wParam());
        return true;
    }
    if (type == kGpsMessageBase + kGpsInfoOffset) {
        OnGpsInfo();
        return true;
    }
    if (PreTranslateAppMessage(e)) return true;
    return QMainWindow::event(e);
}

int CMainFrame::OnPageMessage(PageMessageEvent& message) {
    if (!pageManager_) return 0;
    int result = 0;
    guarded("page message", [&] {
        // The record is taken out of the event and owned here. GetUserMessage sees it first; if it
        // answers false, the record moves on to the page manager's own handling. A user message
        // other than the return to navigation is thus consumed without further effect, and the
        // result stays 0.
        std::unique_ptr<PageMessage> record = message.takeRecord();
        int32_t code = 0;
        if (pageManager_->GetUserMessage(record, &code)) {
            if (code == kBackToNavigationCode) modeList_.SwitchTo(navigationIndex_);
        } else {
            result = pageManager_->OnPageMessage(message.kind(), std::move(record));
        }
    });
    RecalcPageLayout();
    return result;
}

void CMainFrame::OnGuidanceEventMessage(int32_t code) {
    if (!routeGuide_) return;
    guarded("guidance event", [&] { OnGuidanceEvent(code); });
}

void CMainFrame::OnGpsMeasureComplete(intptr_t wParam) {
    if (!routeGuide_ || !gpsDevice_) return;
    if (vehicleOverlay_ && vehicleOverlay_->SetFixLost(wParam == 0)) mapPane_.Refresh();
    // Ends the silence that OnGpsDeviceTrace left standing when the data came back. The flag is
    // raised there only after guideMessage_ was checked, which is why it is used here without
    // another check.
    if (receiverDataBack_) {
        receiverDataBack_ = false;
        guideMessage_->SetReceiverSilent(false);
    }
    // A wParam of 0 means a measurement without a fix: the state becomes no fix, the page is
    // updated, and nothing is dispatched. Any other value sets the fix state first and then tries
    // to read the fix.
    if (wParam == 0) {
        OnGpsNoFix();
        ShowPositioningChange(routeGuide_->SetPositioningState(kPositioningNoFix));
        if (pageManager_) guarded("no fix", [&] { pageManager_->UpdateCurrentPage(); });
        return;
    }
    ShowPositioningChange(routeGuide_->SetPositioningState(kPositioningFix));
    guarded("fix", [&] {
        CTrackPoint fix;
        // If the fix cannot be read, the last speed stays and nothing is dispatched. Otherwise the
        // speed is stored before DispatchFix, so that what the fix sets off finds the new value.
        if (!gpsDevice_->ReadFix(fix)) return;
        dataObjects_->currentSpeed = fix.velocity;
        DispatchFix(fix);
        ui::reportTestEvent(kEventFixDispatched);
    });
}

// The receiver's line: silent for the device's data timeout, or its data coming again.
void CMainFrame::OnGpsDeviceTrace(intptr_t code) {
    // The silence goes through three stages. A wait code sets it and updates the page; a run code
    // during it only raises receiverDataBack_; the next completed measurement clears both.
    // Repeated codes of the same kind change nothing, and other codes are ignored.
    if (!guideMessage_ || (code != positioning::PDDEVTRACE_WAIT && code != positioning::PDDEVTRACE_RUN)) return;
    const bool silent = code == positioning::PDDEVTRACE_WAIT;
    if (!silent) {
        // The data's first measurement ends the word of the silence, with the fix it brings or
        // not: until then the line would say for an instant that no route can be driven.
        if (!guideMessage_->IsReceiverSilent() || receiverDataBack_) return;
        receiverDataBack_ = true;
        ui::reportTestEvent("receiver data");
        return;
    }
    // A wait code can come after the data returned but before a measurement did. The mark is
    // dropped, so the silence goes on and needs a new run code to end.
    receiverDataBack_ = false;
    if (guideMessage_->IsReceiverSilent()) return;
    guideMessage_->SetReceiverSilent(true);
    ui::reportTestEvent("receiver silent");
    if (pageManager_) guarded("receiver line", [&] { pageManager_->UpdateCurrentPage(); });
}

void CMainFrame::OnGpsInfo() {
    if (!gpsDevice_ || !dataObjects_) return;
    guarded("satellite information", [&] {
        com::Ptr<com::IDispatch> device;
        gpsDevice_->GetDeviceObject(device.put());
        if (!device) {
            dataObjects_->receiverStatus = 0;
            return;
        }
        positioning::tagComGPSINFO info;
        gpsDevice_->GetGpsInfo(info);
        // Only 1 to 3 are taken over; with another value the status keeps what it was. 0 is set
        // only above, when there is no device object.
        if (info.m_lgpsstat >= 1 && info.m_lgpsstat <= 3) dataObjects_->receiverStatus = info.m_lgpsstat;
    });
}

void CMainFrame::OnTimer(int timerId) {
    if (timerId == kScreenSaverTimerId) {
        if (closed_) return;
        // Started again before the work, which keeps the ticks coming. The closed_ test before it
        // is what ends the chain after OnClose.
        startScreenSaverTimer();
        updateInhibitions();
        return;
    }
    if (timerId == kTestDriveTimerId) {
        if (!testDrive_ || closed_) return;
        // The next tick is set before the replay step, so if the step stops the timer, the stop is
        // the later call and holds.
        timers().start(kTestDriveTimerId, std::chrono::milliseconds(kTestDriveTimerPeriod),
                       [this] { OnTimer(kTestDriveTimerId); });
        ReplayStep(1);
        return;
    }
    if (timerId == kReconnectTimerId) {
        if (gpsDevice_) gpsDevice_->OnReconnectTimer(timerId);
        return;
    }
    // Timers not handled above belong to the guidance text. The page is updated only when
    // guideMessage_ answers true for the id.
    if (guideMessage_ && guideMessage_->OnTimer(timerId) && pageManager_)
        guarded("guidance text", [&] { pageManager_->UpdateCurrentPage(); });
}

intptr_t CMainFrame::OnPowerBroadcast(uint32_t event) {
    if (!gpsDevice_ || !dataObjects_) return 1;
    // A suspend is refused only in navigation mode and with the suspend setting off. The power
    // sink set in Create does not come through here: it passes false itself.
    const bool denySuspend = navigationModeCurrent() && !dataObjects_->pcSettings.suspend;
    return gpsDevice_->OnPowerBroadcast(denySuspend, event);
}

bool CMainFrame::OnDeviceChange(uint32_t event, int32_t deviceType) {
    if (!gpsDevice_ || !routeGuide_) return true;
    int32_t probe = 0;
    try {
        probe = gpsDevice_->OnDeviceChange(event, deviceType);
    } catch (const com::OleException&) {
        probe = 0;  // a receiver that answers with an error is no receiver
    }
    // A probe above 0 means a receiver was found, but its state is only no fix until a measurement
    // brings one. An answer of 0, or an OleException, makes it no device. Other exceptions are not
    // caught here.
    ShowPositioningChange(routeGuide_->SetPositioningState(probe > 0 ? kPositioningNoFix : kPositioningNoDevice));
    return true;
}

bool CMainFrame::OnCopyData(const std::string& data) {
    const std::string link = asciiLower(data);
    const std::optional<tklink::MapPosition> at = tklink::ReadMapPosition(link);
    if (!at) {
        // A map link whose place or scale is malformed is refused aloud, as Torvek refuses it: said
        // nothing, the user would wait for a move that never comes. The message waits for the loop,
        // so that a start handing the link over gets its answer first.
        if (tklink::IsMapPosition(link))
            QTimer::singleShot(
                0, this, [] { ui::messageBox(tklink::kMalformedMapLinkMessage, ui::Buttons::Ok, ui::Icon::Warning); });
        return false;
    }
    const int32_t longitude = at->longitude, latitude = at->latitude, scale = at->realScale;
    guarded("map link", [&] {
        // 0 stands for a value the link left out. The map moves only when both coordinates are
        // given, and a link with a scale alone changes the scale where the map stands. The answer
        // is true either way, since the link was understood.
        if (longitude != 0 && latitude != 0) MoveMapTo(CNaviPoint(longitude, latitude));
        if (scale != 0) SetMapScale(scale);
    });
    return true;
}

void CMainFrame::keyPressEvent(QKeyEvent* e) {
    // Only a key sent to the frame itself goes on to the page. A key that a control let pass (Home
    // on a list's first row, Return in a list) bubbles up to here as well; handing it to the page
    // would pull the focus off that control into the page window, and the list would take no
    // arrow key after it.
    const QWidget* focus = focusWidget();
    if (pageManager_ && pageManager_->GetCurrentPage() && (!focus || focus == this)) {
        const uint32_t key = VirtualKeyOf(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        // A key without a virtual key code goes to the main window's default handling. The page
        // gets 2 as the count for an automatic repeat and 1 for a first press.
        if (key != 0) {
            guarded("key", [&] { pageManager_->ForwardKey(key, e->isAutoRepeat() ? 2 : 1, e->nativeScanCode()); });
            e->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(e);
}

void CMainFrame::RecalcPageLayout() {
    if (!pageManager_ || !pagePane_) return;
    guarded("layout", [&] {
        const QSize size = pagePane_->size();
        // Without a current page the width passed is 0. The map is fitted afterwards, and only
        // once its window exists.
        pageManager_->ResizeCurrentPage(pageManager_->GetCurrentPage() ? size.width() : 0, size.height());
        if (mapPane_.GetBaseWnd()) mapPane_.FitToParent();
    });
}

bool CMainFrame::MoveToHomePosition() {
    try {
        auto settings = com::tryCreateInstance<appservices::ICommonSettings>(kCommonSettingsProgId);
        if (!settings) return false;
        com::Variant longitude, latitude;
        // The home position is a condition of the start: this is creation step 5, so answering
        // false makes Create release everything and fail.
        if (com::FAILED(settings->GetHomePosition(&longitude, &latitude))) return false;
        mapPane_.MoveTo(CNaviPoint(longitude.toInt32(), latitude.toInt32()));
        return true;
    } catch (...) {
        return false;  // a step that throws fails like one that answers false
    }
}

std::string CMainFrame::StatusText() {
    std::string text;
    guarded("status text", [&] {
        if (!mapPane_.GetMapControl()) return;
        CNaviPoint centre;
        mapPane_.GetCenter(centre);
        std::string place;
        mapPane_.GetPlaceText(place);
        // The text is assigned last, so leaving early, as with no map control, gives an empty
        // status line and not half of one.
        text = FormatStatusText(centre.x, centre.y, mapPane_.GetScale(), place);
    });
    return text;
}

void CMainFrame::UpdateStatusBar() {
    if (!statusBar_ || !statusBar_->isVisible() || !statusPane1_) return;
    // The text is fetched through the command's updater, the way toolbar items get their state,
    // and comes from StatusText. With no text set, the label keeps what it shows.
    docview::CommandUi ui(ID_STATUS_TEXT);
    OnUpdateCmdUi(ui);
    if (!ui.text()) return;
    // Set only when it changed: a new text repaints, and a repaint wakes the loop for the next idle.
    const QString text = QString::fromStdString(*ui.text());
    if (statusPane1_->text() != text) statusPane1_->setText(text);
}

void CMainFrame::OnIdleUpdate() {
    if (!created_ || closed_ || !isVisible()) return;
    UpdateStatusBar();
    for (const auto& [command, action] : keyActions_) {
        docview::CommandUi ui(command);
        if (!OnUpdateCmdUi(ui)) continue;
        action->setEnabled(ui.enabled());
        // Only a command whose updater set a check state becomes checkable. setChecked does not
        // emit triggered, so refreshing the state here does not run the command.
        if (ui.checked()) {
            action->setCheckable(true);
            action->setChecked(*ui.checked() != 0);
        }
    }
}

void CMainFrame::onScale() {
    guarded("scale step", [&] {
        // At the finest level the next finer scale is the same one, and a scale the active view
        // does not offer is skipped, so the command then leaves the map as it is.
        const int32_t scale = NextFinerScale(mapPane_.GetScale());
        if (mapPane_.IsScaleAvailable(mapPane_.GetActiveView(), scale)) SetMapScale(scale);
    });
}

void CMainFrame::onScaleItem(unsigned command) {
    guarded("scale", [&] { SetMapScale(ScaleOfCommand(command)); });
}

void CMainFrame::onChangeDisc() {
    // The message box holds the code until the user confirms, and only then is the road data
    // closed and opened again on the same matcher. Closing must come first. The map is reset even
    // without a matcher.
    ui::messageBox(kChangeDiscText, ui::Buttons::Ok);
    guarded("change disc", [&] {
        if (roadMatcher_) {
            core().CloseRoadData(*roadMatcher_);
            core().OpenRoadData(*roadMatcher_);
        }
        mapPane_.ResetMap();
    });
}

void CMainFrame::onAbout() {
    auto about = com::tryCreateInstance<appservices::IAboutDialog>(kAboutDialogProgId);
    if (!about) {
        ui::messageBox(kAboutCreateFailed, ui::Buttons::Ok);
        return;
    }
    com::VARIANT_BOOL done = com::VARIANT_FALSE;
    about->Show(0, 0, &done);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    OnClose();
    e->accept();
}

void CMainFrame::OnClose() {
    if (closed_) return;
    // Set before anything else because the question below runs an event loop of its own. A second
    // close, a timer tick or an idle update arriving meanwhile sees the flag and returns.
    closed_ = true;
    timers().stop(kScreenSaverTimerId);
    timers().stop(kTestDriveTimerId);
    testDrive_ = false;
    disconnect(idleUpdate_);
    if (internetConnection_) {
        com::VARIANT_BOOL confirm = com::VARIANT_FALSE;
        // At the session's end nobody is left to answer: the connection ends with the session.
        if (com::SUCCEEDED(internetConnection_->IsNecessaryConfirmUnLink(&confirm)) && confirm &&
            (docview::sessionEnding() ||
             ui::messageBox(kCloseConnectionQuestion, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDYES)) {
            com::VARIANT_BOOL unlinked = com::VARIANT_FALSE;
            internetConnection_->UnLink(&unlinked);
        }
    }
    hide();
    // The timer that kept the inhibitions up to date is stopped, so they must be lifted here or
    // the last state would stay in force.
    hooks_->InhibitScreenSaver(false);
    hooks_->InhibitSleep(false);
    if (drawReporter_) {
        mapPane_.RemoveListener(drawReporter_.get());
        drawReporter_.reset();
    }
    if (created_) {
        if (pageManager_) {
            CPageTransitionData none;
            guarded("close page", [&] { pageManager_->GoTo(kNoPage, &none); });
            // A search still running is aborted here, not waited out: the window closes at once.
            guarded("stop pages", [&] { pageManager_->Shutdown(); });
        }
        // Saving comes after the pages have been left and shut down, and before the windows and
        // objects are released, since the settings are read from them. Changing this order would
        // save from pages still at work or from objects already gone.
        guarded("save", [&] {
            SaveSettings(this);
            AutoSave();
        });
        ReleaseWindows();
        DestroyObjects();
    }
    // Ends the loop that main runs when the window was closed by the user. When the loop ended
    // first, main calls OnClose itself, and closed_ keeps the work from being done twice.
    QCoreApplication::quit();
}

}  // namespace navpilot
