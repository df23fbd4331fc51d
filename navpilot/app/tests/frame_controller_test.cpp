// The frame controller over the recording core double, the map control double served under the map
// control's class id and the test positioning plug-in registered in each test's data root: the
// orders of creation, wiring and release, the receiver's probe and connection, and the starts that
// stop half way.
#include "navpilot/app/frame_controller.h"

#include "navpilot/app/tests/recording_core.h"
#include "navpilot/core/gps_device.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/exceptions.h"
#include "platform/registry/registry.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/positioning/test_positioning.h"
#include "webconnect/webconnect_interfaces.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navpilot {
namespace {

using testing::RecordingCore;
using torvek_testing::MapControlDouble;
using torvek_testing::ServedMapControl;
using torvek_testing::testPositioningScenario;

// Each test drives the start and the release itself, since order and half-way stops are what is
// tested; the fixture has no teardown of its own. What the controller makes, wires and deletes
// lands as text in core.log, and a test clears the log between phases to look at one phase alone.
class FrameControllerTest : public ::testing::Test {
protected:
    FrameControllerTest() {
        // The controller takes the core when it is built, and the core can learn of the controller
        // only now that both exist.
        core.controller = &controller;
        // The scenario is shared between tests, so settings an earlier test made must go first.
        testPositioningScenario().reset();
    }

    // Creation and windows, as the frame starts the controller.
    void Start() {
        // A fatal failure here leaves Start but not the test that called it. CreateObjects has to
        // come first: CreateWindows answers false while there are no objects.
        ASSERT_TRUE(controller.CreateObjects());
        ASSERT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
    }

    // Declared before the controller, which goes first.
    QWidget frame;
    // Owned by the frame as their Qt parent, which deletes them.
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    // Optional so that a test can take the served control away and serve something else under the
    // same class id; in_place serves it from the start.
    std::optional<ServedMapControl> served{std::in_place};
    RecordingCore core;
    ManualTimerSource timers;
    CFrameController controller{&core, &timers};
};

// The page site is made before its two blocks and the four modes, and counts as filled after them.
// That last entry is a step and not an object, so this list has 36 entries while the destruction
// list has 35.
const std::vector<std::string> kCreationOrder = {
    "new marker bitmap",         "new skin table",          "new route holder",
    "new guided route",          "new raw-fix track",       "new driven track",
    "new current-position track", "new test-drive track",   "new filtered track",
    "new positioning client",    "new route guide",         "new guidance message",
    "new search-condition model", "new road matcher",       "new route matcher",
    "new position filter",       "new raw track overlay",   "new driven track overlay",
    "new filtered track overlay", "new route overlay",      "new first spot overlay",
    "new second spot overlay",   "new first vehicle overlay", "new second vehicle overlay",
    "new mark overlay",          "new internet connection", "new page manager",
    "new route-edit state",      "new page site",           "new system block",
    "new data block",            "new navigation mode",     "new route mode",
    "new record mode",           "new configuration mode",  "new page site filled",
};

// Largely the creation order backwards, so users go before what they use: the overlays before
// their tracks, the matchers before the guided route. It is not an exact mirror. The internet
// connection goes before the page manager, the positioning client before the guidance message and
// the guide, and the marker bitmap and skin table before the two route objects.
const std::vector<std::string> kDestructionOrder = {
    "delete configuration mode", "delete record mode",        "delete route mode",
    "delete navigation mode",    "delete data block",         "delete system block",
    "delete page site",          "delete internet connection", "delete page manager",
    "delete route-edit state",   "delete mark overlay",       "delete second vehicle overlay",
    "delete first vehicle overlay", "delete second spot overlay", "delete first spot overlay",
    "delete route overlay",      "delete filtered track overlay", "delete driven track overlay",
    "delete raw track overlay",  "delete position filter",    "delete route matcher",
    "delete road matcher",       "delete search-condition model", "delete filtered track",
    "delete test-drive track",   "delete current-position track", "delete driven track",
    "delete raw-fix track",      "delete positioning client", "delete guidance message",
    "delete route guide",        "delete marker bitmap",      "delete skin table",
    "delete guided route",       "delete route holder",
};

// Follows one controller through its whole life: objects, windows, pages, release, destruction and
// a repeated release. The phases depend on each other, so a check belongs in the phase whose state
// it reads.
TEST_F(FrameControllerTest, CreatesWiresAndReleasesInItsOrder) {
    ASSERT_TRUE(controller.CreateObjects());
    EXPECT_EQ(core.Entries("new "), kCreationOrder);

    // The site's blocks name the controller's objects; the connection is shared with one more
    // reference, and the pages follow the controller's model holder.
    const CPageSite& site = *controller.GetPageSite();
    // Fatal checks, because the blocks are dereferenced right after them.
    ASSERT_NE(site.systemObjects, nullptr);
    ASSERT_NE(site.dataObjects, nullptr);
    const PageSystemObjects& system = *site.systemObjects;
    EXPECT_EQ(system.pageManager, controller.GetPageManager());
    EXPECT_EQ(system.mapPane, &controller.GetMapPane());
    EXPECT_EQ(system.routeOverlay, controller.GetRouteOverlay());
    EXPECT_EQ(system.drivenTrackOverlay, controller.GetDrivenTrackOverlay());
    EXPECT_EQ(system.spotOverlay, controller.GetSpotOverlay());
    EXPECT_EQ(system.routePointOverlay, controller.GetRoutePointOverlay());
    EXPECT_EQ(system.vehicleOverlay, controller.GetVehicleOverlay());
    EXPECT_EQ(system.secondVehicleOverlay, controller.GetSecondVehicleOverlay());
    EXPECT_EQ(system.markOverlay, controller.GetMarkOverlay());
    EXPECT_EQ(system.gpsDevice, controller.GetGpsDevice());
    EXPECT_EQ(system.positionFilter, controller.GetPositionFilter());
    EXPECT_EQ(system.routeGuide, controller.GetRouteGuide());
    EXPECT_EQ(system.guideMessage, controller.GetGuideMessage());
    ASSERT_NE(controller.GetInternetConnection(), nullptr);
    // The two sides hold the object under different interface types, so the block's pointer is
    // turned into IUnknown before they are compared.
    EXPECT_EQ(static_cast<com::IUnknown*>(system.internetConnection.get()), controller.GetInternetConnection());
    const PageDataObjects& data = *site.dataObjects;
    EXPECT_EQ(data.rawTrackLog, controller.GetRawTrack());
    EXPECT_EQ(data.drivenTrackLog, controller.GetDrivenTrack());
    EXPECT_EQ(data.routeHolder, controller.GetRouteHolder());
    EXPECT_EQ(data.guideRoute, controller.GetGuideRoute());
    EXPECT_EQ(data.skinTable, controller.GetSkinTable());
    // The block holds the address of the controller's holder and not the model itself, so a model
    // put into the holder later is the one the pages find.
    ASSERT_EQ(data.searchConditionModel, controller.GetSearchConditionModelHolder());
    ASSERT_NE(*data.searchConditionModel, nullptr);

    core.log.clear();
    ASSERT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
    // Compares the whole log, so an extra call fails as well as a missing one. 1226 is 0x4CA, the
    // guidance message that the queued-messages test at the end posts. The guided route is given
    // to the route matcher last, after the road data was opened.
    EXPECT_EQ(core.log, (std::vector<std::string>{
                            "CRouteGuide::SetNotifyWindow(frame, 1226)",
                            "CGuideMessage::SetWindow",
                            "CTrackLog::SetCapacity(raw-fix track, 30000)",
                            "CTrackLog::SetCapacity(driven track, 30000)",
                            "CTrackLog::SetCapacity(test-drive track, 30000)",
                            "CTrackLog::SetCapacity(filtered track, 30000)",
                            "CTrackLog::SetCapacity(current-position track, 1000)",
                            "CRoadMatcher::OpenRoadData",
                            "CRouteMatcher::SetGuideRoute(guided route)",
                        }));
    // The current-position track is the short one, with room for 1,000 points against 30,000 in
    // the others; the two counters confirm that the logged calls took effect.
    EXPECT_EQ(controller.GetCurrentTrack()->memoryCounters().capacity, 1000);
    EXPECT_EQ(controller.GetRawTrack()->memoryCounters().capacity, 30000);
    EXPECT_FALSE(controller.GetMarkerBitmap()->isNull());
    EXPECT_EQ(controller.GetPageManager()->GetPageParent(), pageParent);
    EXPECT_EQ(controller.GetPageManager()->GetPageMessage(), 0x4C9);

    // The map pane: layout 0, colour set 6, the nine overlays in their order and visibility.
    CMapPaneControl& pane = controller.GetMapPane();
    ASSERT_NE(pane.GetMapControl(), nullptr);
    EXPECT_EQ(pane.GetLayoutMode(), 0);
    EXPECT_EQ(served->control->colorSet.toInt32(), 6);
    EXPECT_EQ(pane.GetOverlayCount(), 9u);
    // Six overlays start visible. The raw track, the filtered track and the mark are on the pane
    // but switched off.
    const std::vector<std::pair<const CMapOverlay*, bool>> shown = {
        {controller.GetRawTrackOverlay(), false},   {controller.GetDrivenTrackOverlay(), true},
        {controller.GetFilteredTrackOverlay(), false}, {controller.GetRouteOverlay(), true},
        {controller.GetSpotOverlay(), true},        {controller.GetRoutePointOverlay(), true},
        {controller.GetVehicleOverlay(), true},     {controller.GetSecondVehicleOverlay(), true},
        {controller.GetMarkOverlay(), false}};
    for (const auto& [overlay, visible] : shown) EXPECT_EQ(pane.IsOverlayVisible(overlay), visible);
    const CTrackOverlay& driven = *controller.GetDrivenTrackOverlay();
    EXPECT_EQ(driven.GetTrack(), controller.GetDrivenTrack());
    // An overlay's limit is separate from its track's capacity: the driven track can keep 30,000
    // points while its overlay is limited to 3,000, and the raw track's overlay to 30.
    EXPECT_EQ(driven.GetMaxPoints(), 3000);
    EXPECT_EQ(driven.markSize, 210);
    EXPECT_EQ(driven.GetMarkColor(CTrackOverlay::kFill), 0x0000FFu);
    EXPECT_EQ(driven.GetMarkColor(CTrackOverlay::kOutline), 0x9DF9FFu);
    EXPECT_EQ(controller.GetRawTrackOverlay()->GetTrack(), controller.GetRawTrack());
    EXPECT_EQ(controller.GetRawTrackOverlay()->GetMaxPoints(), 30);
    EXPECT_EQ(controller.GetFilteredTrackOverlay()->GetTrack(), controller.GetFilteredTrack());
    EXPECT_EQ(controller.GetFilteredTrackOverlay()->GetMarkColor(CTrackOverlay::kFill), 0xFF0000u);
    EXPECT_EQ(controller.GetVehicleOverlay()->GetMarkerCount(), 72);
    EXPECT_EQ(controller.GetSecondVehicleOverlay()->GetMarkerCount(), 72);
    EXPECT_GT(controller.GetSpotOverlay()->GetGenreIcons().GetCount(), 0);

    // The modes in their order.
    EXPECT_EQ(controller.GetModeList().GetCount(), 4);
    // The indexes follow the order in which the modes were made. The list itself is filled by
    // CreateWindows, although the mode objects come from CreateObjects; after a failed
    // CreateWindows it is empty.
    EXPECT_EQ(controller.GetNavigationIndex(), 0);
    EXPECT_EQ(controller.GetRouteIndex(), 1);
    EXPECT_EQ(controller.GetRecordIndex(), 2);
    EXPECT_EQ(controller.GetConfigurationIndex(), 3);

    // Registering the pages is a step of its own after the windows exist; neither CreateObjects
    // nor CreateWindows does it in this test.
    ASSERT_TRUE(controller.RegisterPages(&frame));
    EXPECT_EQ(controller.GetPageManager()->GetPageCount(), 65u);

    core.log.clear();
    controller.ReleaseWindows();
    // The receiver is disconnected first, so it delivers nothing more while the matchers shut down
    // and the tracks close. The route matcher stops before the road data is closed.
    EXPECT_EQ(core.log, (std::vector<std::string>{
                            "CGpsDevice::Disconnect",
                            "CRouteMatcher::Shutdown",
                            "CRoadMatcher::CloseRoadData",
                            "CTrackLog::Close(driven track)",
                            "CTrackLog::Close(test-drive track)",
                            "CTrackLog::Close(raw-fix track)",
                            "CTrackLog::Close(filtered track)",
                        }));
    // The pane belongs to the controller and outlives the release; it stays usable and reports
    // that it has no control and no overlays.
    EXPECT_EQ(pane.GetMapControl(), nullptr);
    EXPECT_EQ(pane.GetOverlayCount(), 0u);

    core.log.clear();
    // From here on the references site, system and data taken above name deleted objects and must
    // not be used.
    controller.DestroyObjects();
    EXPECT_EQ(core.log, kDestructionOrder);
    EXPECT_EQ(controller.GetPageSite(), nullptr);
    // A second release finds nothing left.
    core.log.clear();
    // Both calls must leave the log empty, so a caller may repeat them, for example after an error
    // path already released.
    controller.ReleaseWindows();
    controller.DestroyObjects();
    EXPECT_TRUE(core.log.empty());
}

// The component is optional: creation goes on without it and leaves a null pointer in the
// controller and in the system block, which pages have to expect.
TEST_F(FrameControllerTest, StartsWithoutTheInternetConnectionComponent) {
    // Removing the ProgID's key means the class can no longer be looked up. It must happen before
    // Start, because the connection is made in CreateObjects.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, webconnect::kINetConnectProgId),
              registry::ERROR_SUCCESS);
    Start();
    EXPECT_EQ(controller.GetInternetConnection(), nullptr);
    const PageSystemObjects& system = *controller.GetPageSite()->systemObjects;
    EXPECT_EQ(system.internetConnection.get(), nullptr);
    // Every other entry is there.
    EXPECT_NE(system.pageManager, nullptr);
    EXPECT_NE(system.guideMessage, nullptr);
    EXPECT_NE(controller.GetPageSite()->dataObjects->searchConditionModel, nullptr);
    controller.ReleaseWindows();
    controller.DestroyObjects();
    EXPECT_TRUE(core.Entries("delete internet connection").empty());
    // One entry fewer than the full list, 34 instead of 35: the connection that was never made is
    // not deleted either.
    EXPECT_EQ(core.Entries("delete ").size(), kDestructionOrder.size() - 1);
}

// The stored receiver class, what the probe makes of it and how it is connected.
struct ReceiverCase {
    const char* name;
    // The first five settings shape the test receiver: whether it is registered in the positioning
    // category, which of the two interfaces it offers, the status its detection reports, and what
    // loading it for a connection returns.
    bool inCategory;
    bool positioningDevice;
    bool deviceDetect;
    // Empty means that detection runs but leaves the status unset, which differs from reporting 0,
    // though both end as not detected.
    std::optional<int32_t> detectStatus;
    com::HRESULT loadResult;
    // The last three are expectations: the probe's answer, the port handed to Connect, and the
    // state told to guidance, 1 when connected and 0 when not.
    int32_t probe;
    int32_t port;
    int32_t positioningState;
};

// The stored port 4 is used just when the probe answers kProbeNeedsPort; the other answers lead to
// -1. Finding no receiver does not stop the connection: status 0 gives kProbeNotDetected, yet
// Connect(-1) is made and the state becomes 1.
const ReceiverCase kReceiverCases[] = {
    {"a serial receiver uses the stored port", true, true, false, std::nullopt, com::S_OK, kProbeNeedsPort, 4, 1},
    {"a detecting receiver that found its receiver takes port -1", true, true, true, 5, com::S_OK, kProbeDetected, -1, 1},
    {"a detecting receiver that found none still takes port -1", true, true, true, 0, com::S_OK, kProbeNotDetected, -1, 1},
    {"a detect that leaves the status unset counts as not found", true, true, true, std::nullopt, com::S_OK,
     kProbeNotDetected, -1, 1},
    {"a receiver that cannot be connected leaves state 0", true, true, false, std::nullopt, com::E_FAIL,
     kProbeNeedsPort, 4, 0},
    {"no positioning device", true, false, false, std::nullopt, com::S_OK, kProbeNoDevice, -1, 0},
    {"a class outside the positioning category is not loaded", false, true, false, std::nullopt, com::S_OK,
     kProbeNoDevice, -1, 0},
};

// Each row gets a controller of its own but shares the core and its log. No windows are created:
// probing and connecting need the objects and a window for the events, nothing more.
TEST_F(FrameControllerTest, ProbesAndConnectsTheStoredReceiver) {
    for (const ReceiverCase& c : kReceiverCases) {
        SCOPED_TRACE(c.name);
        CFrameController one{&core, &timers};
        // The core must point at the controller of this row, not at the fixture's, while the row
        // runs.
        core.controller = &one;
        auto& scenario = testPositioningScenario();
        scenario.reset();
        ASSERT_EQ(torvek_testing::registerTestPositioningDevice(0, c.inCategory), com::S_OK);
        scenario.classes[0].positioningDevice = c.positioningDevice;
        scenario.classes[0].deviceDetect = c.deviceDetect;
        scenario.classes[0].detectStatus = c.detectStatus;
        scenario.classes[0].loadResult = c.loadResult;
        ASSERT_TRUE(one.CreateObjects());
        PageDataObjects& data = *one.GetPageSite()->dataObjects;
        // ConnectDevice takes the receiver class, the port and the datum choice from the site's
        // data block, so the row's values are stored there first.
        data.deviceClass = torvek_testing::kTestPositioningClasses[0].clsid;
        data.comPort = 4;
        data.wgs84Datum = false;

        EXPECT_EQ(one.ProbeDeviceClass(data.deviceClass), c.probe);
        // Drops what creation and the separate probe logged, so the comparison below sees the
        // connection alone.
        core.log.clear();
        // True even in the rows that end in state 0. Whether a receiver is connected shows in the
        // positioning state and IsConnected, not in this answer.
        EXPECT_TRUE(one.ConnectDevice(&frame));
        // Class, event windows and datum are set before Connect, so they are in place when the
        // receiver starts. The positioning state comes last because it carries the outcome. Datum
        // 3 belongs to wgs84Datum being false; the test for a WGS84 receiver expects 1.
        EXPECT_EQ(core.log, (std::vector<std::string>{
                                "CGpsDevice::SetDeviceClassId", "CGpsDevice::SetGpsInfoEventWindow(frame)",
                                "CGpsDevice::SetPositionEventWindow(frame)", "CGpsDevice::SetDatum(3)",
                                "CGpsDevice::Connect(" + std::to_string(c.port) + ")",
                                "CRouteGuide::SetPositioningState(" + std::to_string(c.positioningState) + ")"}));
        EXPECT_EQ(one.GetGpsDevice()->IsConnected(), c.positioningState == 1);
        // Disconnects the receiver even though CreateWindows was never called on this controller.
        one.ReleaseWindows();
        EXPECT_FALSE(one.GetGpsDevice()->IsConnected());
        one.DestroyObjects();
        // The probe's object and the connected one are both gone.
        EXPECT_EQ(scenario.liveObjects.load(), 0);
    }
    // The last row's controller no longer exists, so the core is pointed back at the fixture's
    // before that one is torn down.
    core.controller = &controller;
}

// Lacking the detect interface is an ordinary answer and makes a receiver one that needs a port.
// Another failure of the query must not be taken for that, and reaches the caller as an
// OleException with the original code.
TEST_F(FrameControllerTest, ADetectInterfaceThatFailsToAnswerIsAnError) {
    auto& scenario = testPositioningScenario();
    ASSERT_EQ(torvek_testing::registerTestPositioningDevice(0), com::S_OK);
    scenario.classes[0].deviceDetectQueryResult = com::E_ACCESSDENIED;
    // Caught by hand because the code inside the exception is checked too; ADD_FAILURE covers the
    // case that nothing is thrown.
    try {
        controller.ProbeDeviceClass(torvek_testing::kTestPositioningClasses[0].clsid);
        ADD_FAILURE() << "no error";
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_ACCESSDENIED);
    }
    // The probe's object is gone either way.
    EXPECT_EQ(scenario.liveObjects.load(), 0);
}

TEST_F(FrameControllerTest, AWgs84ReceiverIsAskedForItsDatum) {
    ASSERT_TRUE(controller.CreateObjects());
    controller.GetPageSite()->dataObjects->wgs84Datum = true;
    // The core answers the connection itself, so no test receiver has to be registered. The
    // refusal also shows that the datum is set whether or not the connection succeeds, and that
    // guidance is then told state 0.
    core.connectAnswer = false;
    controller.ConnectDevice(&frame);
    EXPECT_EQ(core.Entries("CGpsDevice::SetDatum"), std::vector<std::string>{"CGpsDevice::SetDatum(1)"});
    EXPECT_EQ(core.Entries("CRouteGuide::SetPositioningState"),
              std::vector<std::string>{"CRouteGuide::SetPositioningState(0)"});
}

// The map pane is the first thing CreateWindows sets up, so its failure leaves the log without a
// single wiring call. The objects were all made before, and so the full destruction list is
// expected.
TEST_F(FrameControllerTest, AMapPaneFailureEndsCreateWindowsAndTheReleaseIsSafe) {
    served.reset();
    // The class id is still served, but with a null object, so the pane gets no control. This has
    // to be in place before CreateWindows asks for it.
    served.emplace(com::Ptr<MapControlDouble>());  // the class answers no object
    ASSERT_TRUE(controller.CreateObjects());
    core.log.clear();
    EXPECT_FALSE(controller.CreateWindows(&frame, pageParent, mapParent));
    // Nothing after the pane was wired.
    EXPECT_TRUE(core.log.empty());
    EXPECT_EQ(controller.GetMapPane().GetOverlayCount(), 0u);
    EXPECT_EQ(controller.GetModeList().GetCount(), 0);
    // Releasing after the half-done start still runs the disconnect, once, though no receiver was
    // ever connected.
    controller.ReleaseWindows();
    EXPECT_EQ(core.Entries("CGpsDevice::Disconnect").size(), 1u);
    controller.DestroyObjects();
    EXPECT_EQ(core.Entries("delete "), kDestructionOrder);
}

// The opposite end of the wiring: handing over the guided route is the last logged step, so here
// nearly everything is already open when CreateWindows gives up. Release and destruction must
// still run through in full order.
TEST_F(FrameControllerTest, ARouteMatcherRefusingTheGuidedRouteEndsCreateWindows) {
    core.setGuideRouteAnswer = false;
    ASSERT_TRUE(controller.CreateObjects());
    EXPECT_FALSE(controller.CreateWindows(&frame, pageParent, mapParent));
    controller.ReleaseWindows();
    controller.DestroyObjects();
    EXPECT_EQ(core.Entries("delete "), kDestructionOrder);
}

// With no objects, CreateWindows refuses and the release logs nothing at all, not even the
// disconnect that follows a half-done start.
TEST_F(FrameControllerTest, ReleaseAndDestroyAreSafeBeforeAnythingWasMade) {
    EXPECT_FALSE(controller.CreateWindows(&frame, pageParent, mapParent));
    controller.ReleaseWindows();
    controller.DestroyObjects();
    EXPECT_TRUE(core.log.empty());
}

// Counts what reaches it by event type.
class EventCounter : public QObject {
public:
    std::map<int, int> seen;
    // Answers true without passing the event on, so counting is all that happens to it. A type
    // seen for the first time starts from the zero the map inserts.
    bool event(QEvent* e) override {
        ++seen[e->type()];
        return true;
    }
};

// Messages still waiting in Qt's queue would otherwise arrive after the objects that handle them
// are gone. The counter was never given to the controller, so the release has to find the messages
// by their type and not by their receiver.
TEST_F(FrameControllerTest, QueuedPositionMessagesAreDroppedAtRelease) {
    Start();
    EventCounter frameEvents;
    for (int offset = 1; offset <= 3; ++offset)
        QCoreApplication::postEvent(&frameEvents, new DeviceMessageEvent(kGpsMessageBase + offset, 0, 0));
    // The number is the event's type, as the map compared below shows. Qt's queue owns the posted
    // events, and nothing is delivered before processEvents runs.
    QCoreApplication::postEvent(&frameEvents, new DeviceMessageEvent(0x4CA, 6, 0));  // a guidance event stays
    controller.ReleaseWindows();
    QCoreApplication::processEvents();
    // Compares the whole map: a positioning message that slipped through would add an entry, and a
    // guidance event dropped by mistake would leave it empty.
    EXPECT_EQ(frameEvents.seen, (std::map<int, int>{{0x4CA, 1}}));
    controller.DestroyObjects();
}

// The point's x goes to the control as longitude and its y as latitude, so exchanging them would
// fail here. The centre is read from the control double, the scale from the pane.
TEST_F(FrameControllerTest, MovesAndScalesTheMap) {
    Start();
    controller.MoveMapTo(CNaviPoint{35000000, 9000000});
    EXPECT_EQ(served->control->centerLongitude, 35000000);
    EXPECT_EQ(served->control->centerLatitude, 9000000);
    controller.SetMapScale(50000);
    EXPECT_EQ(controller.GetMapPane().GetScale(), 50000);
    controller.ReleaseWindows();
    controller.DestroyObjects();
}

}  // namespace
}  // namespace navpilot
