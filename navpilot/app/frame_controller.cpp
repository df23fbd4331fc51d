/*
 * Builds the program's objects in stages and takes them apart again, with raw pointers and
 * references running between objects the controller owns. CreateObjects makes them and fills the
 * two blocks behind the page site; CreateWindows needs that finished and then wires windows, track
 * logs, overlays and modes together. ConnectDevice reads the receiver class and port from the data
 * block, so the settings must be in place before it runs. On the way down ReleaseWindows stops the
 * receiver and closes the map while the objects still exist, and DestroyObjects then frees them
 * one by one in a fixed order.
 */
#include "navpilot/app/frame_controller.h"

#include "navpilot/app/nav_core_calls.h"
#include "navpilot/app/navpilot_resources.h"
#include "navpilot/app/page_registry.h"
#include "navpilot/core/fix_pipeline.h"
#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/qt_timer_source.h"
#include "navpilot/core/road_matcher.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/shell/map/map_icons.h"
#include "navpilot/shell/map/overlay_config.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_message.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/framework/clock.h"
#include "positioning/common/positioning_interfaces.h"

#include <QCoreApplication>
#include <QImage>

#include <utility>

namespace navpilot {

namespace {

// The rows of kNavPilotOverlays, in registration order.
enum OverlayRow { kRawTrackRow, kDrivenTrackRow, kFilteredTrackRow, kRouteRow, kSpotRow, kRoutePointRow,
                  // The values index kNavPilotOverlays and also match the positions in the
                  // overlays array of CreateWindows: kRawTrackRow is 0, kSpotRow is 4 and kMarkRow
                  // is 8. A new row must be put at the same place in the table, here and in that
                  // array.
                  kVehicleRow, kSecondVehicleRow, kMarkRow };

// Any context the system offers: the stored class may be a local server.
constexpr uint32_t kAnyContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

}  // namespace

// The two raw pointers are what the rest of the class uses; the owning members are filled only
// when the caller passed null, so a given object is not deleted here.
CFrameController::CFrameController(CNavCoreCalls* calls, TimerSource* timers) {
    if (calls == nullptr) ownCalls_ = std::make_unique<CNavCoreCalls>();
    calls_ = calls != nullptr ? calls : ownCalls_.get();
    if (timers == nullptr) ownTimers_ = std::make_unique<QtTimerSource>();
    timers_ = timers != nullptr ? timers : ownTimers_.get();
    // Counting from now holds back the first follow, page update and redraw until more than
    // kVehicleRefreshInterval has passed since construction.
    lastRefreshTime_ = framework::tickCount();
}

// Also runs after a regular close, when ReleaseWindows has already made both calls, so both must
// bear being repeated. The members go afterwards in reverse order of declaration, which leaves the
// core calls and the timer source to the end.
CFrameController::~CFrameController() {
    // The pane's overlay list points into the overlays; it must let go of them first.
    mapPane_.ReleaseOverlays();
    mapPane_.Destroy();
}

// Objects that are handed others by reference come after them here, so a line can be moved only if
// what its lambda dereferences is still made earlier.
bool CFrameController::CreateObjects() {
    // Each object is made and named to the core calls in the order the pages' blocks expect them to
    // exist; a throw stops here and leaves the rest to the destructor.
    auto made = [this](auto& member, auto&& make, std::string_view name) {
        // The member is set before the creation is reported. When make throws, the member stays
        // empty and unreported, and DestroyObjects later skips it without a report either.
        member = make();
        core().Created(name);
    };
    try {
        made(markerBitmap_, [] { return std::make_unique<QImage>(); }, "marker bitmap");
        made(skinTable_, [] { return std::make_unique<CSkinTable>(); }, "skin table");
        made(routeHolder_, [] { return std::make_unique<CRouteHolder>(); }, "route holder");
        made(guideRoute_, [] { return std::make_unique<CGuideRoute>(); }, "guided route");
        made(rawTrack_, [] { return std::make_unique<CTrackLog>(); }, "raw-fix track");
        made(drivenTrack_, [] { return std::make_unique<CTrackLog>(); }, "driven track");
        made(currentTrack_, [] { return std::make_unique<CTrackLog>(); }, "current-position track");
        made(testDriveTrack_, [] { return std::make_unique<CTrackLog>(); }, "test-drive track");
        made(filteredTrack_, [] { return std::make_unique<CTrackLog>(); }, "filtered track");
        // kGpsMessageBase is the first event type of the client's messages; ReleaseWindows clears
        // the queue from the same base, so the two must stay in step.
        made(gpsDevice_, [this] { return std::make_unique<CGpsDevice>(kGpsMessageBase, timers()); },
             "positioning client");
        made(routeGuide_, [] { return std::make_unique<CRouteGuide>(); }, "route guide");
        made(guideMessage_, [] { return std::make_unique<CGuideMessage>(); }, "guidance message");
        made(searchModel_, [] { return std::make_unique<SearchConditionModel>(); }, "search-condition model");
        // A separate cell holding the model's address. The data block gets the address of this
        // cell, so its readers reach the model through two steps.
        modelHolder_ = std::make_unique<SearchConditionModel*>(searchModel_.get());
        made(roadMatcher_, [] { return std::make_unique<CRoadMatcher>(); }, "road matcher");
        made(routeMatcher_, [] { return std::make_unique<CRouteMatcher>(); }, "route matcher");
        made(positionFilter_, [] { return std::make_unique<CPositionFilter>(); }, "position filter");
        // The pipeline takes ten objects by dereferencing the members, so it has to stand after
        // the last of them. It is not reported to the core calls.
        fixPipeline_ = std::make_unique<CFixPipeline>(FixPipelineObjects{
            *rawTrack_, *filteredTrack_, *currentTrack_, *drivenTrack_, *positionFilter_, *roadMatcher_,
            *routeMatcher_, *routeGuide_, *guideRoute_, *guideMessage_});
        made(rawTrackOverlay_, [] { return std::make_unique<CTrackOverlay>(); }, "raw track overlay");
        made(drivenTrackOverlay_, [] { return std::make_unique<CTrackOverlay>(); }, "driven track overlay");
        made(filteredTrackOverlay_, [] { return std::make_unique<CTrackOverlay>(); }, "filtered track overlay");
        made(routeOverlay_, [] { return std::make_unique<CRouteOverlay>(); }, "route overlay");
        made(spotOverlay_, [] { return std::make_unique<CSpotOverlay>(); }, "first spot overlay");
        made(routePointOverlay_, [] { return std::make_unique<CSpotOverlay>(); }, "second spot overlay");
        made(vehicleOverlay_, [] { return std::make_unique<CVehicleOverlay>(); }, "first vehicle overlay");
        made(secondVehicleOverlay_, [] { return std::make_unique<CVehicleOverlay>(); }, "second vehicle overlay");
        made(markOverlay_, [] { return std::make_unique<CMarkOverlay>(); }, "mark overlay");

        // The dial-up connection is optional: without the component the member stays empty and
        // every user allows for that.
        internetConnection_ = com::tryCreateInstance<webconnect::IINetConnect>(webconnect::kINetConnectProgId, kAnyContext);
        // Reported in both cases, so the sequence of creation reports has the same length with and
        // without the component. DestroyObjects reports the connection only when there was one.
        core().Created(internetConnection_ ? "internet connection" : "internet connection (none)");

        made(pageManager_, [] { return std::make_unique<CPageManager>(); }, "page manager");
        made(routeEdit_, [] { return std::make_unique<RouteEditState>(); }, "route-edit state");
        made(site_, [] { return std::make_unique<CPageSite>(); }, "page site");
        made(systemObjects_, [] { return std::make_unique<PageSystemObjects>(); }, "system block");
        made(dataObjects_, [] { return std::make_unique<PageDataObjects>(); }, "data block");
        // The modes are built while the site's two block pointers are still unset; they are filled
        // in below, so a mode's constructor cannot use them.
        made(navigationMode_, [this] { return std::make_unique<CNavigationMode>(*site_); }, "navigation mode");
        made(routeMode_, [this] { return std::make_unique<CRouteMode>(*site_, *routeEdit_); }, "route mode");
        made(recordMode_, [this] { return std::make_unique<CRecordMode>(*site_); }, "record mode");
        made(configurationMode_, [this] { return std::make_unique<CConfigurationMode>(*site_); },
             "configuration mode");

        // From here on the site and blocks carry plain pointers to objects the controller keeps.
        // The exception is the internet connection, of which the system block holds a counted
        // reference.
        site_->systemObjects = systemObjects_.get();
        site_->dataObjects = dataObjects_.get();
        PageSystemObjects& system = *systemObjects_;
        system.pageManager = pageManager_.get();
        system.mapPane = &mapPane_;
        system.routeOverlay = routeOverlay_.get();
        system.drivenTrackOverlay = drivenTrackOverlay_.get();
        system.spotOverlay = spotOverlay_.get();
        system.routePointOverlay = routePointOverlay_.get();
        system.vehicleOverlay = vehicleOverlay_.get();
        system.secondVehicleOverlay = secondVehicleOverlay_.get();
        system.markOverlay = markOverlay_.get();
        system.gpsDevice = gpsDevice_.get();
        system.positionFilter = positionFilter_.get();
        system.routeGuide = routeGuide_.get();
        system.guideMessage = guideMessage_.get();
        system.internetConnection = internetConnection_;
        PageDataObjects& data = *dataObjects_;
        data.rawTrackLog = rawTrack_.get();
        data.drivenTrackLog = drivenTrack_.get();
        data.routeHolder = routeHolder_.get();
        data.guideRoute = guideRoute_.get();
        data.skinTable = skinTable_.get();
        data.searchConditionModel = modelHolder_.get();
        core().Created("page site filled");
        return true;
    } catch (...) {
        // Start-up reports one message for every failing step; the cause needs no message here.
        return false;
    }
}

// The three members tested stand for the whole of CreateObjects: the bitmap is its first object
// and the configuration mode its last, and it stops at the first throw. A configuration mode that
// exists therefore means everything before it was made, apart from the optional connection.
// DestroyObjects drops that mode first among the reported objects, so the test fails after a
// release too.
bool CFrameController::CreateWindows(QWidget* mainFrame, QWidget* pageParent, QWidget* mapParent) {
    if (!markerBitmap_ || !pageManager_ || !configurationMode_) return false;
    try {
        *markerBitmap_ = NavPilotBitmap(IDB_VEHICLE_MARKER);
        // An unreadable bitmap gives a null image rather than an exception, so it needs its own
        // test.
        if (markerBitmap_->isNull()) return false;
        if (!mapPane_.Create(mapParent)) return false;
        mapPane_.SetLayoutMode(kMapLayout);
        mapPane_.SetColorSet(mapPane_.GetActiveView(), kInitialColorSet);

        // Guidance events go to the frame as kGuidanceMessage. The window is set before
        // ConnectDevice changes the positioning state.
        core().SetNotifyWindow(*routeGuide_, mainFrame, kGuidanceMessage);
        core().SetWindow(*guideMessage_, timers_, timerHandler_);
        pageManager_->SetPageParent(pageParent);
        pageManager_->SetPageMessage(kPageMessage);

        core().SetCapacity(*rawTrack_, kLongTrackCapacity);
        core().SetCapacity(*drivenTrack_, kLongTrackCapacity);
        core().SetCapacity(*testDriveTrack_, kLongTrackCapacity);
        core().SetCapacity(*filteredTrack_, kLongTrackCapacity);
        core().SetCapacity(*currentTrack_, kCurrentTrackCapacity);

        // The overlays draw from the logs through the plain pointers given here, which is why
        // DestroyObjects drops these overlays before the logs.
        ConfigureTrackOverlay(*rawTrackOverlay_, kNavPilotOverlays[kRawTrackRow], rawTrack_.get());
        ConfigureTrackOverlay(*drivenTrackOverlay_, kNavPilotOverlays[kDrivenTrackRow], drivenTrack_.get());
        ConfigureTrackOverlay(*filteredTrackOverlay_, kNavPilotOverlays[kFilteredTrackRow], filteredTrack_.get());

        spotOverlay_->LoadGenreIcons();
        routePointOverlay_->LoadGenreIcons();
        // A heading without its picture only shows no mark, so the answer is not needed.
        const com::IconHandle image = LoadMapIcon(IDI_VEHICLE_IMAGE);
        const com::IconHandle mask = LoadMapIcon(IDI_VEHICLE_MASK);
        vehicleOverlay_->LoadMarkerImages(image, mask);
        secondVehicleOverlay_->LoadMarkerImages(image, mask);

        // Position decides which table row an overlay gets: overlays[6] is the first vehicle
        // overlay and takes its visibility from row 6, kVehicleRow.
        CMapOverlay* const overlays[] = {rawTrackOverlay_.get(),  drivenTrackOverlay_.get(), filteredTrackOverlay_.get(),
                                         routeOverlay_.get(),     spotOverlay_.get(),        routePointOverlay_.get(),
                                         vehicleOverlay_.get(),   secondVehicleOverlay_.get(), markOverlay_.get()};
        // Compares the counts only. Two entries swapped in the array would still compile and take
        // each other's visibility.
        static_assert(std::size(overlays) == kNavPilotOverlays.size());
        // The pane has to know an overlay before its visibility can be set, hence two passes, the
        // first of which also fixes the order of registration.
        for (CMapOverlay* overlay : overlays) mapPane_.AddOverlay(overlay);
        for (std::size_t i = 0; i < std::size(overlays); ++i)
            mapPane_.SetOverlayVisible(overlays[i], kNavPilotOverlays[i].visible);

        // The list borrows the modes, and the index it answers is kept for the frame to find each
        // mode again.
        navigationIndex_ = modeList_.Add(navigationMode_.get());
        routeIndex_ = modeList_.Add(routeMode_.get());
        recordIndex_ = modeList_.Add(recordMode_.get());
        configurationIndex_ = modeList_.Add(configurationMode_.get());

        // Without road data the program still runs: fixes are simply not matched to roads.
        core().OpenRoadData(*roadMatcher_);
        // Unlike the road data, the route matcher is required: its answer becomes the result of
        // the whole step.
        return core().SetGuideRoute(*routeMatcher_, guideRoute_.get());
    } catch (...) {
        // Start-up reports one message for every failing step.
        return false;
    }
}

// The leading :: is needed: inside the class the plain name finds the member functions and hides
// the namespace function that is meant.
bool CFrameController::RegisterPages(QObject* mainFrame) {
    if (!pageManager_ || !site_) return false;
    const PageConstruction args{site_.get(), routeEdit_.get(), mainFrame};
    return ::navpilot::RegisterPages(*pageManager_, args);
}

bool CFrameController::RegisterPage(CPageView* page) {
    // The manager takes the page; one it refuses is the caller's to delete.
    if (pageManager_ && !pageManager_->RegisterPage(page)) delete page;
    return true;
}

// The bars live in the system block, so a call before CreateObjects has no effect.
void CFrameController::SetFrameBars(QWidget* mainFrame, QStatusBar* statusBar) {
    if (systemObjects_) systemObjects_->frameBars = FrameBars{mainFrame, statusBar};
}

// The port is passed on only when the probe asks for one. With comPort 3, kProbeNeedsPort gives 3
// and the other answers give -1. A probe that finds no device does not end the attempt; Connect's
// own answer decides the state shown.
bool CFrameController::ConnectDevice(QObject* mainFrame) {
    if (!gpsDevice_ || !dataObjects_ || !routeGuide_) return true;
    const PageDataObjects& data = *dataObjects_;
    const com::CLSID clsid = data.deviceClass;
    // The probe may throw, and it runs before the client is touched, so an exception leaves the
    // client's class and windows as they were.
    const int32_t port = ProbeDeviceClass(clsid) == kProbeNeedsPort ? data.comPort : -1;
    core().SetDeviceClassId(*gpsDevice_, clsid);
    // Both event windows are set before Connect, so that events have a receiver from the start of
    // the connection.
    core().SetGpsInfoEventWindow(*gpsDevice_, mainFrame);
    core().SetPositionEventWindow(*gpsDevice_, mainFrame);
    core().SetDatum(*gpsDevice_, data.wgs84Datum ? kDatumWgs84 : kDatumTokyo);
    const bool connected = core().Connect(*gpsDevice_, port);
    // The state must reach guidance first, because ShowGuideState reads it back from there and
    // updates the line only when it differs from the one last shown.
    core().SetPositioningState(*routeGuide_, connected ? kPositioningNoFix : kPositioningNoDevice);
    ShowGuideState();
    return true;
}

// Creates the object and asks it for two interfaces in turn. Failing the creation or the first
// query means no device; the second query separates receivers that need a port from those that
// search by themselves.
int32_t CFrameController::ProbeDeviceClass(const com::CLSID& clsid) {
    // The class comes from the user's profile: only receivers installed in the positioning-device
    // category are loaded, as the positioning client does.
    if (!IsPositioningDeviceClass(clsid)) return kProbeNoDevice;
    com::Ptr<com::IUnknown> object;
    if (com::FAILED(com::CoCreateInstance(clsid, nullptr, kAnyContext, com::IUnknown::iid, object.putVoid())) || !object)
        return kProbeNoDevice;
    com::Ptr<positioning::IPositioningDevice> device;
    if (com::FAILED(object->QueryInterface(positioning::IPositioningDevice::iid, device.putVoid())) || !device)
        return kProbeNoDevice;
    com::Ptr<positioning::IDeviceDetect> detect;
    const com::HRESULT hr = object->QueryInterface(positioning::IDeviceDetect::iid, detect.putVoid());
    // E_NOINTERFACE is an ordinary answer here, yet also a failure code, so it must be tested
    // before FAILED or such receivers would end in the exception.
    if (hr == com::E_NOINTERFACE) return kProbeNeedsPort;
    // A query that succeeds but yields no pointer has no error code of its own, so E_POINTER is
    // thrown in its place.
    if (com::FAILED(hr) || !detect) throw com::OleException(com::FAILED(hr) ? hr : com::E_POINTER);
    // Starting at 0 makes a Detect that leaves the value unwritten count as not detected: 0 gives
    // kProbeNotDetected, 1 or more gives kProbeDetected.
    int32_t status = 0;
    detect->Detect(&status);
    return status < 1 ? kProbeNotDetected : kProbeDetected;
}

void CFrameController::MoveMapTo(const CNaviPoint& point) { mapPane_.MoveTo(point); }

// Changes the scale of the view active at the time of the call.
void CFrameController::SetMapScale(int32_t scale) { mapPane_.SetScale(mapPane_.GetActiveView(), scale); }

// Must run before DestroyObjects, since the closing calls below need the objects. The null
// receiver in the loop removes the queued events of these types for every receiver, up to and
// including the last offset.
void CFrameController::ReleaseWindows() {
    // No position message may be handled once the release has begun: the fix handling reads objects
    // that go below.
    for (int type = kGpsMessageBase; type <= kGpsMessageBase + kGpsInfoOffset; ++type)
        QCoreApplication::removePostedEvents(nullptr, type);
    if (gpsDevice_) core().Disconnect(*gpsDevice_);
    if (routeMatcher_) core().Shutdown(*routeMatcher_);
    if (roadMatcher_) core().CloseRoadData(*roadMatcher_);
    // After a start that stopped half way some logs may be missing, so the pointers are tested one
    // by one.
    for (CTrackLog* log : {drivenTrack_.get(), testDriveTrack_.get(), rawTrack_.get(), filteredTrack_.get()})
        if (log != nullptr) core().CloseTrackLog(*log);
    // The current mode is left while the modes, the site and the blocks still exist.
    modeList_.LeaveCurrent();
    mapPane_.ReleaseOverlays();
    mapPane_.Destroy();
}

// The emptied members are what the guards in OnGpsFix, UpdateVehicle and ShowGuideState test, so a
// late call to these returns early. A second call of this method finds nothing left to drop.
void CFrameController::DestroyObjects() {
    auto drop = [this](auto& member, std::string_view name) {
        if (!member) return;
        member.reset();
        core().Destroyed(name);
    };
    // The pipeline only borrows the objects below.
    fixPipeline_.reset();
    // The modes hold references to the site, and the route mode one to the route-edit state, so
    // they go before both.
    drop(configurationMode_, "configuration mode");
    drop(recordMode_, "record mode");
    drop(routeMode_, "route mode");
    drop(navigationMode_, "navigation mode");
    drop(dataObjects_, "data block");
    drop(systemObjects_, "system block");  // releases its reference to the connection
    drop(site_, "page site");
    // The system block has just given up its reference, and this gives up the controller's own.
    // Moved above the block's release, the object would still be held when its end is reported.
    if (internetConnection_) {
        internetConnection_ = nullptr;
        core().Destroyed("internet connection");
    }
    drop(pageManager_, "page manager");
    // Kept until the page manager is gone, because the pages were constructed with a pointer to
    // it.
    drop(routeEdit_, "route-edit state");
    // The pane must not keep pointers to overlays that go now.
    mapPane_.ReleaseOverlays();
    drop(markOverlay_, "mark overlay");
    drop(secondVehicleOverlay_, "second vehicle overlay");
    drop(vehicleOverlay_, "first vehicle overlay");
    drop(routePointOverlay_, "second spot overlay");
    drop(spotOverlay_, "first spot overlay");
    drop(routeOverlay_, "route overlay");
    drop(filteredTrackOverlay_, "filtered track overlay");
    drop(drivenTrackOverlay_, "driven track overlay");
    drop(rawTrackOverlay_, "raw track overlay");
    drop(positionFilter_, "position filter");
    // The route matcher was given the guided route's address in CreateWindows, so it goes before
    // the route.
    drop(routeMatcher_, "route matcher");
    drop(roadMatcher_, "road matcher");
    // The cell goes before the model it points to, and unreported, as when it was made.
    modelHolder_.reset();
    drop(searchModel_, "search-condition model");
    drop(filteredTrack_, "filtered track");
    drop(testDriveTrack_, "test-drive track");
    drop(currentTrack_, "current-position track");
    drop(drivenTrack_, "driven track");
    drop(rawTrack_, "raw-fix track");
    drop(gpsDevice_, "positioning client");
    drop(guideMessage_, "guidance message");
    drop(routeGuide_, "route guide");
    drop(markerBitmap_, "marker bitmap");
    drop(skinTable_, "skin table");
    drop(guideRoute_, "guided route");
    drop(routeHolder_, "route holder");
}

}  // namespace navpilot
