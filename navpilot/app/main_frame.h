#pragma once
// CMainFrame: NavPilot's one top-level window. It carries the frame controller, splits its client
// area into the page pane (left) and the map pane, and starts the program's working objects in one
// fixed order while it is created. Afterwards it is the program's message hub: page messages,
// guidance events, the receiver's messages, its timers (one OnTimer for every id), power and serial
// device events from the desktop hooks, map links handed over by text, the key table and the
// commands of the toolbar. Closing the frame ends the program.
//
// Map-control errors (com::OleException) raised while a message is handled are caught at that
// message's handler: the message is dropped and the program goes on. GUI thread only.
#include "appservices/appservices_interfaces.h"
#include "navpilot/app/frame_controller.h"
#include "navpilot/shell/page_template.h"
#include "platform/com/exceptions.h"
#include "platform/docview/command.h"

#include <QKeySequence>
#include <QMainWindow>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QTimer;

namespace navpilot {

class CDesktopHooks;
class CNavToolBar;
class PageMessageEvent;

// The frame's timers.
inline constexpr int kScreenSaverTimerId = 8000;
inline constexpr int kScreenSaverTimerPeriod = 2000;  // ms
inline constexpr int kTestDriveTimerId = 1234;
inline constexpr int kTestDriveTimerPeriod = 150;  // ms

// The test report's event after each completed drawing pass of the map, with the frame's picture.
inline constexpr const char* kEventMapDrawn = "map-drawn";
// When the map's centre moves other than by following the vehicle (a page, the user): "map-centre <x> <y>".
inline constexpr const char* kEventMapCentre = "map-centre";
// After each mode switch: "mode navigation", "mode route", "mode record", "mode configuration".
inline constexpr const char* kEventMode = "mode";
// After each fix handed to the fix dispatch.
inline constexpr const char* kEventFixDispatched = "fix-dispatched";

// The page pane's width at creation, and the status bar's panes.
inline constexpr int kPagePaneWidth = kPageDesignWidth;
inline constexpr int kStatusPane0Width = 135;
inline constexpr int kStatusPane1Width = 360;

// Commands of the frame besides the toolbar's (navpilot_resources.h).
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_SYSTEM_ABOUT = 0x0010;
inline constexpr unsigned ID_STATUS_TEXT = 104;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;

// The developer commands: tracks, replay, the simulated vehicle, the track overlays, capture.
enum DeveloperCommand : unsigned {
    ID_LOAD_TRACK = 32774,
    ID_LOAD_TRACK_2 = 32842,
    ID_SAVE_TRACK = 32784,
    ID_CLEAR_TRACKS = 32785,
    ID_REPLAY_STEP = 32810,
    ID_MATCH_ALL = 32788,
    ID_ARRIVAL_CHECK = 32809,
    ID_ARRIVAL_RESET = 32808,
    ID_TEST_DRIVE = 32806,
    ID_MATCHING = 32783,
    ID_ADJUST = 32807,
    ID_RAW_TRACK = 32813,
    ID_DRIVEN_TRACK = 32814,
    ID_FILTERED_TRACK = 32843,
    ID_SHOW_ALL_POINTS = 32840,
    ID_CAPTURE = 32844,
};
inline constexpr const char* kLoadTrackFilter = "軌跡ファイル(*.trk)|*.trk|全てのファイル(*.*)|*.*||";
inline constexpr const char* kSaveTrackFilter = "軌跡ファイル(*.trk)|*.trk|全てのファイル (*.*)|*.*||";
inline constexpr const char* kSaveTrackFileName = "gps.trk";
inline constexpr const char* kLoadTrackFailed = "軌跡ファイルの読み込みに失敗しました。";
inline constexpr const char* kSaveTrackFailed = "軌跡ファイルの書き込みに失敗しました。";
inline constexpr const char* kAdjustPageId = "ROUTE31";
// Show all points: every point of every track overlay, up to this many.
inline constexpr int32_t kAllPointsLimit = 10000;
// Captures go to this folder of the user's data folder, which is not made when missing.
inline constexpr const char* kCaptureFolderName = "capture";
// The capture's file name of a page: "CONFIGURATION0" gives "C0.BMP", "NAVIGATION0111" "N0111.BMP".
std::string CaptureFileName(const std::string& pageId);
// The test report's event after a capture was written, with the file's path.
inline constexpr const char* kEventCaptured = "captured";
// After each point of the test-drive track handed to the fix dispatch: "replayed <x> <y>".
inline constexpr const char* kEventReplayed = "replayed";

// A page user message with this code brings the navigation mode back.
inline constexpr int32_t kBackToNavigationCode = 1234;

inline constexpr const char* kFrameTitle = "Quarrow Nav Pilot";
inline constexpr const char* kFrameClassName = "NavPilot";
inline constexpr const char* kAboutEntryText = "バージョン情報(&A)...";
inline constexpr const char* kCloseConnectionQuestion = "インターネットへの接続を終了しますか？";
inline constexpr const char* kChangeDiscText =
    "ＣＤ－ＲＯＭを入れ替えてください。\n入れ替え後、ＯＫボタンをクリックしてください。";
inline constexpr const char* kAboutCreateFailed = "AboutDialogObjectの作成に失敗した";
using appservices::kCommonSettingsProgId;
inline constexpr const char* kAboutDialogProgId = "qRC.Torvek.AboutDialogObject.5";

// The key table: key and command.
struct KeyTableEntry {
    QKeySequence key;
    unsigned command;
};
const std::vector<KeyTableEntry>& NavPilotKeyTable();

// The scale of a scale menu row (32793 to 32804); 0 for another command.
int32_t ScaleOfCommand(unsigned command);
// The scale one step more detailed than scale (half a standard scale; 1562 below 3125).
int32_t NextFinerScale(int32_t scale);
// The status bar's position text: "E..." and "N..." of the centre (1/256 arc-second), the scale's
// text and the place.
std::string FormatStatusText(int32_t longitude, int32_t latitude, int32_t scale, const std::string& place);
std::string ScaleText(int32_t scale);

class CMainFrame : public QMainWindow, public CFrameController, public docview::CommandTarget {
public:
    // The hooks, calls and timers are borrowed; without hooks the null ones.
    explicit CMainFrame(CDesktopHooks* hooks = nullptr, CNavCoreCalls* calls = nullptr, TimerSource* timers = nullptr);
    ~CMainFrame() override;

    // The frame's creation; false with everything it made released (the caller tells the user).
    bool Create();

    // ---- the message handlers (tests call them as the messages would)
    int OnPageMessage(PageMessageEvent& message);
    void OnGuidanceEventMessage(int32_t code);
    void OnGpsMeasureComplete(intptr_t wParam);
    void OnGpsInfo();
    void OnGpsDeviceTrace(intptr_t code);
    void OnTimer(int timerId);
    intptr_t OnPowerBroadcast(uint32_t event);
    bool OnDeviceChange(uint32_t event, int32_t deviceType);
    // A map link as text (any case); false, changing nothing, for a text that is no map link, and for a
    // map link whose place or scale is malformed, which the user is told of.
    bool OnCopyData(const std::string& data);
    // Runs a command through the frame's handlers; false when none ran or it is disabled.
    bool OnCommand(unsigned command);
    // Closes the frame as the window's close does (the program's quit follows).
    void OnClose();
    // One replay step of the test-drive track (the F10 key and each test-drive tick).
    void ReplayStep(int32_t n);
    // The page pane written as a 24-bit BMP; false (traced) when it could not be.
    bool CapturePagePane(const std::string& path);

    void RecalcPageLayout();
    bool MoveToHomePosition();
    // The text of the status bar's second pane, as the idle update shows it.
    std::string StatusText();
    void UpdateStatusBar();

    // ---- what the application and the tests read
    QStatusBar* GetStatusBar() const { return statusBar_; }
    CNavToolBar* GetToolBar() const { return toolBar_.get(); }
    QWidget* GetPagePane() const { return pagePane_; }
    QWidget* GetMapPaneWindow() const { return mapPaneWindow_; }
    QSplitter* GetSplitter() const { return splitter_; }
    CDesktopHooks& GetHooks() { return *hooks_; }
    QAction* GetAboutAction() const { return aboutAction_; }
    QAction* GetCommandAction(unsigned command) const;
    bool IsClosed() const { return closed_; }
    bool IsTestDriveRunning() const { return testDrive_; }
    int32_t GetReplayPosition() const { return replayPosition_; }
    // Brings the status text and the key table's enabled and check states up to date, as the
    // idle time after every batch of events does.
    void OnIdleUpdate();

protected:
    // One numbered step of the guarded creation block (0 to 5); false ends the block there.
    virtual bool RunCreationStep(int step);

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool createBars();
    void addKeyTable();
    void applyStoredPagePaneWidth();
    void setUpCommands();
    void startScreenSaverTimer();
    // The desktop inhibitions that follow the mode and the PC settings.
    void updateInhibitions();
    bool navigationModeCurrent() const;
    void switchMode(int32_t index);
    void onScale();
    void onScaleItem(unsigned command);
    void onChangeDisc();
    void onAbout();
    void onDeviceEventFromDesktop(uint32_t event, int32_t deviceType);
    // ---- the developer commands (developer_commands.cpp)
    void setUpDeveloperCommands();
    void onLoadTrack();
    void onSaveTrack();
    void onClearTracks();
    void onMatchAll();
    void onArrivalCheck();
    void onArrivalReset();
    void onTestDrive();
    void onAdjust();
    void toggleTrackOverlay(CTrackOverlay* overlay);
    void onShowAllPoints();
    void onCapture();
    bool hasGuidedRoute() const;
    // Runs a handler, dropping a map-control error it raises.
    template <class F>
    void guarded(const char* what, F&& handler);

    class DrawReporter;
    std::unique_ptr<DrawReporter> drawReporter_;
    std::unique_ptr<CDesktopHooks> ownHooks_;
    CDesktopHooks* hooks_;
    QSplitter* splitter_ = nullptr;
    QWidget* pagePane_ = nullptr;
    QWidget* mapPaneWindow_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPane0_ = nullptr;
    QLabel* statusPane1_ = nullptr;
    std::unique_ptr<CNavToolBar> toolBar_;
    QAction* aboutAction_ = nullptr;
    std::vector<std::pair<unsigned, QAction*>> keyActions_;
    QMetaObject::Connection idleUpdate_;
    bool created_ = false;
    bool closed_ = false;
    // Used by the developer commands.
    bool testDrive_ = false;
    bool receiverDataBack_ = false;  // a silent receiver's data came again; its next measurement ends the silence
    int32_t replayPosition_ = 0;
};

// In the header: the developer commands' source runs its handlers through it too.
template <class F>
void CMainFrame::guarded(const char* what, F&& handler) {
    try {
        handler();
    } catch (const com::OleException& e) {
        // The map control failed under this message; the next message finds it again.
        std::fprintf(stderr, "NavPilot: %s: map control error 0x%08X\n", what, static_cast<unsigned>(e.scode()));
    }
}

}  // namespace navpilot
