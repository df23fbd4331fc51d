#pragma once
// CFrameController: the one object of NavPilot that creates, wires together, owns and finally
// releases every working object — the page manager, the five track logs, the positioning client,
// the matchers, the position filter, guidance, the map pane with its nine overlays, the four mode
// commands, the skin table, the search conditions and the page site every page receives. The main
// frame derives from it and calls it in one fixed order while its window is made
// (CreateObjects, CreateWindows, RegisterPages, ..., ConnectDevice) and closed (ReleaseWindows,
// DestroyObjects).
//
// Everything is owned (a start that stopped half way releases what it made with the controller);
// ReleaseWindows and DestroyObjects skip what was never made. The core's objects are wired,
// connected and released through a CNavCoreCalls (nav_core_calls.h); each fix takes the core's
// CFixPipeline. GUI thread only.
#include "navpilot/app/mode_list.h"
#include "navpilot/core/navi_point.h"
#include "navpilot/shell/map/map_pane.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "programkit/window_placement_store.h"
#include "webconnect/webconnect_interfaces.h"

#include <cstdint>
#include <functional>
#include <memory>

class QImage;
class QObject;
class QStatusBar;
class QWidget;

namespace navpilot {

class CFixPipeline;
class CGpsDevice;
class CGuideMessage;
class CGuideRoute;
class CMarkOverlay;
class CNavCoreCalls;
class CPageManager;
class CPageSite;
class CPageView;
class CPositionFilter;
class CRoadMatcher;
class CRouteGuide;
class CRouteHolder;
class CRouteMatcher;
class CRouteOverlay;
class CSkinTable;
class CSpotOverlay;
class CTrackLog;
class CTrackOverlay;
class CVehicleOverlay;
class RouteEditState;
class SearchConditionModel;
class TimerSource;
struct PageDataObjects;
struct PageSystemObjects;

// The capacities of the track logs: the four long logs, and the current-position log.
inline constexpr int32_t kLongTrackCapacity = 30000;
inline constexpr int32_t kCurrentTrackCapacity = 1000;

// For the tests that drive the program: where the vehicle mark is after each fix, "vehicle <x> <y>".
inline constexpr const char* kEventVehicle = "vehicle";

// The map pane's layout, and its colour set until the settings are read (the first skin's).
inline constexpr int32_t kMapLayout = 0;
inline constexpr int16_t kInitialColorSet = 6;

// The map, the page and the follow are brought up to date at most this often while fixes arrive.
inline constexpr uint32_t kVehicleRefreshInterval = 1500;  // ms of the tick count

// The files that carry the route and the track from one run to the next.
inline constexpr const char* kAutoRouteFileName = "route.rml";
inline constexpr const char* kAutoTrackFileName = "track.trk";
inline constexpr const char* kAppServicesMissingMessage = "APPSERVICESが生成できません。";
inline constexpr const char* kRawLogOpenFailedMessage = "軌跡ファイルがオープンできません。";
// What the close tells of a file it could not keep: this line, the file, and the system's reason.
inline constexpr const char* kRouteNotSavedMessage = "ルートファイルを保存できませんでした。";
inline constexpr const char* kTrackNotSavedMessage = "軌跡ファイルを保存できませんでした。";
// The raw log stopped taking fixes during the run (a full disk): the history of the run is not in it.
inline constexpr const char* kRawLogNotWrittenMessage = "軌跡ファイルに書き込めませんでした。";
inline constexpr const char* kDataFolderNotMadeMessage = "フォルダを作成できませんでした。";
// The close kept the track file of earlier runs because the run's track holds fewer points: the reason.
inline constexpr const char* kTrackShorterReason = "保存済みの軌跡より点が少ないため、保存済みのファイルを残しました";
// No route is under guidance at the close, but the route file of the last one could not be removed.
inline constexpr const char* kRouteNotRemovedMessage = "ルートファイルを削除できませんでした。";

// The profile's sections of the settings ("Debug" is only read).
inline constexpr const char* kSectionGps = "GPS";
inline constexpr const char* kSectionNavi = "Navi";
inline constexpr const char* kSectionPc = "PC";
inline constexpr const char* kSectionDisp = "Disp";
inline constexpr const char* kSectionSearchHistory = "SearchHistory";
inline constexpr const char* kSectionSearchProfile = "SearchProfile";
inline constexpr const char* kSectionWindow = "Window";
// The page pane's width as the user left it (pixels), in the "Window" section; the splitter that
// holds the page and map panes is found in the frame by its name.
inline constexpr const char* kPagePaneWidthKey = "PagePaneWidth";
inline constexpr const char* kFrameSplitterName = "MainFrameSplitter";
inline constexpr const char* kSectionDebug = "Debug";
// The receiver class a profile without one names: the null class, no receiver.
inline constexpr const char* kNullDeviceClassText = "00000000-0000-0000-0000-000000000000";
inline constexpr int32_t kPrefectureCount = 47;

// What ProbeDeviceClass answers.
enum DeviceProbe : int32_t {
    kProbeNoDevice = 0,     // no object of the class, or not a positioning device
    kProbeNeedsPort = 1,    // a device that needs the stored serial port
    kProbeDetected = 2,     // it found its receiver by itself
    kProbeNotDetected = 3,  // it looks for its receiver by itself and found none
};

class CFrameController {
public:
    // Without calls, the plain forwarding ones; without timers, the program's QTimer source. Both
    // are borrowed when given.
    explicit CFrameController(CNavCoreCalls* calls = nullptr, TimerSource* timers = nullptr);
    CFrameController(const CFrameController&) = delete;
    CFrameController& operator=(const CFrameController&) = delete;
    virtual ~CFrameController();

    // False when a creation threw; what was made until then is released with the controller.
    bool CreateObjects();
    // The map pane with its control and overlays, the event windows, the logs' capacities, the
    // modes and the road data. False when the marker bitmap, the map pane or the route matcher
    // fails, or anything throws.
    bool CreateWindows(QWidget* mainFrame, QWidget* pageParent, QWidget* mapParent);
    // Constructs the program's pages with the site, the route-edit state and the frame.
    bool RegisterPages(QObject* mainFrame);
    // Always true; a page the manager cannot take is deleted.
    bool RegisterPage(CPageView* page);
    // Always true: a receiver that cannot be connected shows as positioning state 0. The probe's
    // com::OleException passes on to the frame.
    bool ConnectDevice(QObject* mainFrame);
    // DeviceProbe. Classes outside the positioning-device category count as no device. Throws
    // com::OleException when the device answers the detect query with an error.
    int32_t ProbeDeviceClass(const com::CLSID& clsid);
    void MoveMapTo(const CNaviPoint& point);

    // ---- the road of a fix (fix_dispatch.cpp; the road itself is the core's CFixPipeline)
    // OnGpsFix, then UpdateVehicle.
    void DispatchFix(const CTrackPoint& fix);
    // The fix through the core's pipeline with the navigation settings and the debug flags.
    // Always true.
    bool OnGpsFix(const CTrackPoint& fix);
    // A measurement without a fix: the next fix restarts the position filter (the pipeline's NoFix).
    void OnGpsNoFix();
    // The vehicle mark at the newest current position; follow, page update and redraw at most
    // once per kVehicleRefreshInterval.
    void UpdateVehicle();
    // Moves the waypoint records on with guidance (the pipeline), then shows the event and updates
    // the page.
    void OnGuidanceEvent(int32_t code);
    // Brings the guidance line's state up to date after the positioning state changed (a fix
    // come or lost, the receiver connected or gone), which posts no guidance event of its own.
    void ShowGuideState();
    // The same after a change that posted `posted` (7 or 8, or 0 for none): its text is shown at
    // once. Left to the posted event, the line would show the new state's text until the event
    // comes, "ルート走行ができません。" for an instant at each fix lost or regained.
    void ShowPositioningChange(int32_t posted);
    void reportGuidance(int32_t code);

    // ---- the route and track kept from run to run (route_track_store.cpp)
    // Opens the raw log on the raw-fix track (a log that cannot be opened is named, and the run goes
    // on in memory), takes track.trk's points when they are more than the log's, and loads the last
    // guided route.
    void AutoLoad();
    // Saves the guided route (or removes the old file when there is none and the start had read it)
    // and the raw-fix track (never over a track file of more points); names each file not kept.
    void AutoSave();
    void SetMapScale(int32_t scale);

    // ---- the settings kept in the profile (nav_settings.cpp)
    // Every key into the data block, the skin, the status bar (shown or hidden at once), the search
    // conditions, the placement record and the debug flags. Always true.
    bool LoadSettings();
    // Every key but the debug ones, the placement taken from the frame (none: the record as it
    // is). Always true.
    bool SaveSettings(QWidget* mainFrame);
    // The model the settings read and write (the pages' holder points at it).
    SearchConditionModel* GetSearchConditionModel() const { return searchModel_.get(); }
    bool GetOutputFilteredTrack() const { return writeFilteredTrack_; }
    bool GetOutputMatchTrackAll() const { return writeEveryPosition_; }

    // Drops the receiver's queued messages, then disconnects it and lets go of the map.
    void ReleaseWindows();
    void DestroyObjects();

    // The frame's bars, written right after the pages are registered.
    void SetFrameBars(QWidget* mainFrame, QStatusBar* statusBar);
    // The frame's timer handler: gets the guidance text's timer when it fires. Set before
    // CreateWindows.
    void SetTimerHandler(std::function<void(int timerId)> handler) { timerHandler_ = std::move(handler); }

    // ---- what the frame, the settings and the tests read
    CPageSite* GetPageSite() const { return site_.get(); }
    CPageManager* GetPageManager() const { return pageManager_.get(); }
    CMapPaneControl& GetMapPane() { return mapPane_; }
    CModeList& GetModeList() { return modeList_; }
    int32_t GetNavigationIndex() const { return navigationIndex_; }
    int32_t GetRouteIndex() const { return routeIndex_; }
    int32_t GetRecordIndex() const { return recordIndex_; }
    int32_t GetConfigurationIndex() const { return configurationIndex_; }
    CGpsDevice* GetGpsDevice() const { return gpsDevice_.get(); }
    CRouteGuide* GetRouteGuide() const { return routeGuide_.get(); }
    CGuideMessage* GetGuideMessage() const { return guideMessage_.get(); }
    CGuideRoute* GetGuideRoute() const { return guideRoute_.get(); }
    CRouteHolder* GetRouteHolder() const { return routeHolder_.get(); }
    CTrackLog* GetRawTrack() const { return rawTrack_.get(); }
    CTrackLog* GetDrivenTrack() const { return drivenTrack_.get(); }
    CTrackLog* GetCurrentTrack() const { return currentTrack_.get(); }
    CTrackLog* GetTestDriveTrack() const { return testDriveTrack_.get(); }
    CTrackLog* GetFilteredTrack() const { return filteredTrack_.get(); }
    CRoadMatcher* GetRoadMatcher() const { return roadMatcher_.get(); }
    CRouteMatcher* GetRouteMatcher() const { return routeMatcher_.get(); }
    CPositionFilter* GetPositionFilter() const { return positionFilter_.get(); }
    CTrackOverlay* GetRawTrackOverlay() const { return rawTrackOverlay_.get(); }
    CTrackOverlay* GetDrivenTrackOverlay() const { return drivenTrackOverlay_.get(); }
    CTrackOverlay* GetFilteredTrackOverlay() const { return filteredTrackOverlay_.get(); }
    CRouteOverlay* GetRouteOverlay() const { return routeOverlay_.get(); }
    CSpotOverlay* GetSpotOverlay() const { return spotOverlay_.get(); }
    CSpotOverlay* GetRoutePointOverlay() const { return routePointOverlay_.get(); }
    CVehicleOverlay* GetVehicleOverlay() const { return vehicleOverlay_.get(); }
    CVehicleOverlay* GetSecondVehicleOverlay() const { return secondVehicleOverlay_.get(); }
    CMarkOverlay* GetMarkOverlay() const { return markOverlay_.get(); }
    CSkinTable* GetSkinTable() const { return skinTable_.get(); }
    RouteEditState* GetRouteEditState() const { return routeEdit_.get(); }
    const QImage* GetMarkerBitmap() const { return markerBitmap_.get(); }
    com::IUnknown* GetInternetConnection() const { return internetConnection_.get(); }
    // The holder the pages follow; its model is the controller's.
    SearchConditionModel** GetSearchConditionModelHolder() const { return modelHolder_.get(); }
    torvek::CWindowPlacementStore& GetPlacementStore() { return placementStore_; }
    // The page pane's width the last run left, 0 when none was kept.
    int32_t GetStoredPagePaneWidth() const { return pagePaneWidth_; }
    uint32_t GetLastRefreshTime() const { return lastRefreshTime_; }
    // The waypoint the route is heading for and the next route point to pass (empty before the
    // objects are made).
    const CNaviPointEx& GetNextWaypoint() const;
    const CNaviPointEx& GetNextItemPoint() const;
    // The frame's simulated vehicle: its last place on the route and the waypoint it heads for.
    const CNaviPointEx& GetSimulationRecord() const { return simulationRecord_; }
    const CNaviPointEx& GetSimulationTarget() const { return simulationTarget_; }
    // The debug flags: every position into the filtered track, every position into the driven track.
    void SetOutputFilteredTrack(bool on) { writeFilteredTrack_ = on; }
    void SetOutputMatchTrackAll(bool on) { writeEveryPosition_ = on; }

private:
    // First, so that they outlive every object that uses them.
    std::unique_ptr<CNavCoreCalls> ownCalls_;
    std::unique_ptr<TimerSource> ownTimers_;
    CNavCoreCalls* calls_;
    TimerSource* timers_;

protected:
    CNavCoreCalls& core() { return *calls_; }
    TimerSource& timers() { return *timers_; }

    // 1: the page manager; 2-6: the test-drive, raw-fix, driven, current-position and filtered
    // track logs.
    std::unique_ptr<CPageManager> pageManager_;
    std::unique_ptr<CTrackLog> testDriveTrack_;
    std::unique_ptr<CTrackLog> rawTrack_;
    std::unique_ptr<CTrackLog> drivenTrack_;
    std::unique_ptr<CTrackLog> currentTrack_;
    std::unique_ptr<CTrackLog> filteredTrack_;
    std::unique_ptr<CRouteHolder> routeHolder_;
    std::unique_ptr<CGuideRoute> guideRoute_;
    std::unique_ptr<CGpsDevice> gpsDevice_;
    CModeList modeList_;
    CMapPaneControl mapPane_;
    std::unique_ptr<CTrackOverlay> rawTrackOverlay_;
    std::unique_ptr<CTrackOverlay> drivenTrackOverlay_;
    std::unique_ptr<CTrackOverlay> filteredTrackOverlay_;
    std::unique_ptr<CRouteOverlay> routeOverlay_;
    std::unique_ptr<CSpotOverlay> spotOverlay_;
    std::unique_ptr<CSpotOverlay> routePointOverlay_;
    std::unique_ptr<CVehicleOverlay> vehicleOverlay_;
    std::unique_ptr<CVehicleOverlay> secondVehicleOverlay_;
    std::unique_ptr<CMarkOverlay> markOverlay_;
    std::unique_ptr<CNavigationMode> navigationMode_;
    std::unique_ptr<CRouteMode> routeMode_;
    std::unique_ptr<CRecordMode> recordMode_;
    std::unique_ptr<CConfigurationMode> configurationMode_;
    int32_t navigationIndex_ = 0;
    int32_t routeIndex_ = 0;
    int32_t recordIndex_ = 0;
    int32_t configurationIndex_ = 0;
    std::unique_ptr<QImage> markerBitmap_;
    std::unique_ptr<CSkinTable> skinTable_;
    std::unique_ptr<RouteEditState> routeEdit_;
    std::unique_ptr<CPageSite> site_;
    // The PC and navigation settings and the frame bars live in the blocks, where the pages and
    // the settings read and write them.
    std::unique_ptr<PageSystemObjects> systemObjects_;
    std::unique_ptr<PageDataObjects> dataObjects_;
    std::unique_ptr<CRoadMatcher> roadMatcher_;
    std::unique_ptr<CRouteMatcher> routeMatcher_;
    std::unique_ptr<CPositionFilter> positionFilter_;
    std::unique_ptr<CRouteGuide> routeGuide_;
    std::unique_ptr<CGuideMessage> guideMessage_;
    // The road of a fix through the objects above (borrowed); made once they all exist.
    std::unique_ptr<CFixPipeline> fixPipeline_;
    com::Ptr<webconnect::IINetConnect> internetConnection_;
    std::unique_ptr<SearchConditionModel> searchModel_;
    std::unique_ptr<SearchConditionModel*> modelHolder_;
    torvek::CWindowPlacementStore placementStore_;
    int32_t pagePaneWidth_ = 0;
    // route.rml was there at the start but not taken under guidance (unreadable, not a route, or a
    // route that cannot be guided): the close keeps it, since the run never had its route to end.
    bool routeFileUnread_ = false;
    // The user cleared the tracks in this run: the close writes the shorter track over the file.
    bool trackCleared_ = false;
    // The frame's route simulation step.
    CNaviPointEx simulationRecord_;
    CNaviPointEx simulationTarget_;
    // Tick count of the last follow, page update and redraw.
    uint32_t lastRefreshTime_ = 0;
    int32_t shownGuideState_ = 0;  // the state last given to the guidance line
    // Debug flags the settings read.
    bool writeFilteredTrack_ = false;
    bool writeEveryPosition_ = false;

private:
    std::function<void(int)> timerHandler_;
};

}  // namespace navpilot
