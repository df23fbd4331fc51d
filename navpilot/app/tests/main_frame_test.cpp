// The main frame over the real working objects: a builder map installed as the map data, the map
// control double served under the map control's class, the test positioning plug-in as the
// receiver, recording desktop hooks and the manual timers. Message boxes go to a hook.
#include "main_frame_fixture.h"

#include "chartview/chartview_ids.h"
#include "navpilot/app/nav_toolbar.h"
#include "navpilot/app/navpilot_app.h"
#include "navpilot/app/navpilot_resources.h"
#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/driving_screen_page.h"
#include "navpilot/pages/navigation/nearby_search_page.h"
#include "navpilot/pages/testing/search_watchdog.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"
#include "platform/com/object.h"
#include "positioning/common/device_types.h"
#include "programkit/tk_url.h"
#include "spotdirs/common/directory_classes.h"
#include "testing/route/route_builder.h"
#include "testing/spotdir/test_spot_directory.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
using torvek_testing::testPositioningScenario;

// The dial-up object asking to be confirmed at close.
class ConfirmingConnection : public com::Object<ConfirmingConnection, webconnect::IINetConnect> {
public:
    int unlinks = 0;
    com::HRESULT Link(uint32_t, com::VARIANT_BOOL* out) override {
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    com::HRESULT UnLink(com::VARIANT_BOOL* out) override {
        ++unlinks;
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) override {
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    com::HRESULT OnBeforeNavigate(uint32_t, com::BSTR) override { return com::S_OK; }
    com::HRESULT OnNavigateComplete(uint32_t, com::BSTR) override { return com::S_OK; }
};

// The night look reaches what the pages do not paint themselves: the route list beside the
// driving screen and the status bar turn dark with light texts, the day keeps the desktop's.
TEST_F(MainFrameTest, AtNightTheListsAndTheStatusBarAreDark) {
    struct Case {
        int32_t scheme;
        bool dark;
    };
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        profile.WriteProfileInt("Disp", "Color", c.scheme);
        TestFrame& f = Start();
        f.show();
        f.resize(800, 600);
        QCoreApplication::processEvents();
        CPageView* page = f.GetPageManager()->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetPageId(), kDrivingScreenPageId);
        const control::ControlSite* list = page->GetControlSite(kRouteListId);
        ASSERT_NE(list, nullptr);
        const QImage shownList = list->widget()->grab().toImage();
        const QImage shownBar = f.GetStatusBar()->grab().toImage();
        ASSERT_FALSE(shownList.isNull());
        ASSERT_FALSE(shownBar.isNull());
        // Inside the list below its rows, and the bar's right end beside its texts.
        const QColor listBack = shownList.pixelColor(shownList.width() / 2, shownList.height() - 4);
        const QColor barBack = shownBar.pixelColor(shownBar.width() - 30, shownBar.height() / 2);
        const QColor listText = list->widget()->palette().color(QPalette::Text);
        const QColor barText = f.GetStatusBar()->palette().color(QPalette::WindowText);
        if (c.dark) {
            EXPECT_LT(listBack.lightness(), 80) << listBack.name().toStdString();
            EXPECT_LT(barBack.lightness(), 80) << barBack.name().toStdString();
            EXPECT_GT(listText.lightness(), 180);
            EXPECT_GT(barText.lightness(), 180);
        } else {
            EXPECT_EQ(listBack, QApplication::palette().color(QPalette::Base));
            EXPECT_EQ(barBack, QApplication::palette().color(QPalette::Window));
        }
        f.OnClose();
        frame.reset();
    }
}

TEST_F(MainFrameTest, StartsInTheNavigationModeAndClosesInOrder) {
    TestFrame& f = Start();
    EXPECT_EQ(f.steps, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.windowTitle().toStdString(), kFrameTitle);
    EXPECT_NE(f.GetToolBar(), nullptr);
    EXPECT_EQ(f.GetPageSite()->systemObjects->frameBars.statusBar, f.GetStatusBar());
    EXPECT_EQ(f.GetModeList().GetCurrentIndex(), f.GetNavigationIndex());
    // The navigation mode's first page fills the page pane.
    ASSERT_NE(f.GetPageManager()->GetCurrentPage(), nullptr);
    QWidget* page = f.GetPageManager()->GetCurrentPage()->GetWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), f.GetPagePane());
    f.show();
    f.resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->size(), f.GetPagePane()->size());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(timers.isActive(kScreenSaverTimerId));
    EXPECT_TRUE(f.GetGpsDevice()->IsConnected());
    EXPECT_EQ(f.GetAboutAction()->text().toStdString(), kAboutEntryText);
    EXPECT_TRUE(messages.empty());

    // Closing asks about the connection; No keeps it up and still closes.
    auto connection = com::make<ConfirmingConnection>();
    f.SetConnection(connection);
    answer = ui::IDNO;
    f.OnClose();
    EXPECT_EQ(messages, (std::vector<std::string>{kCloseConnectionQuestion}));
    EXPECT_EQ(connection->unlinks, 0);
    EXPECT_TRUE(f.IsClosed());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(timers.isActive(kScreenSaverTimerId));
    EXPECT_EQ(f.GetPageSite(), nullptr);
    // The settings reached the profile.
    EXPECT_EQ(profile.GetProfileInt("GPS", "ComPort", 0), 3);
    EXPECT_EQ(profile.GetProfileInt("Navi", "Matching", -1), 1);
}

TEST_F(MainFrameTest, AFailedStepReleasesWhatWasMadeWithoutAMessage) {
    for (int step = 0; step <= 5; ++step) {
        SCOPED_TRACE(step);
        TestFrame& f = Make();
        f.failAt = step;
        EXPECT_FALSE(f.Create());
        EXPECT_EQ(f.steps.back(), step);
        // Objects made by step 0 are destroyed after any later failure; windows after step 1.
        if (step > 0) {
            EXPECT_EQ(f.GetPageSite(), nullptr);
        }
        if (step > 1) {
            EXPECT_EQ(f.GetMapPane().GetMapControl(), nullptr);
        }
        EXPECT_FALSE(timers.isActive(kScreenSaverTimerId));
        frame.reset();
    }
    EXPECT_TRUE(messages.empty());
}

TEST(MainFrameText, StatusTextTable) {
    constexpr int32_t kDegree = 3600 * 256;
    struct Case {
        int32_t x, y, scale;
        const char* expected;
    };
    const Case cases[] = {
        {139 * kDegree, 35 * kDegree, 150000, "E139.0.0.0 N35.0.0.0    :  P"},
        {139 * kDegree + 256 * 90 + 128, 35 * kDegree, 400000, "E139.1.30.5 N35.0.0.0  1/40万  :  P"},
        {139 * kDegree, 35 * kDegree, 3125, "E139.0.0.0 N35.0.0.0  詳細図  :  P"},
        {139 * kDegree, 35 * kDegree, 25000, "E139.0.0.0 N35.0.0.0  1/25000  :  P"},
        {139 * kDegree, 35 * kDegree, 6400000, "E139.0.0.0 N35.0.0.0  全国図  :  P"},
        // West of Greenwich: still E, with negative parts.
        {-(10 * kDegree + 256 * 61 + 128), 35 * kDegree, 50000, "E-10.-1.-1.-5 N35.0.0.0  1/50000  :  P"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatStatusText(c.x, c.y, c.scale, "P"), c.expected) << c.scale;
}

TEST(MainFrameText, ScaleSteps) {
    EXPECT_EQ(NextFinerScale(25000), 12500);
    EXPECT_EQ(NextFinerScale(6400000), 3200000);
    EXPECT_EQ(NextFinerScale(30000), 25000);
    EXPECT_EQ(NextFinerScale(3125), 1562);
    EXPECT_EQ(ScaleOfCommand(32797), 400000);
    EXPECT_EQ(ScaleOfCommand(32804), 3125);
    EXPECT_EQ(ScaleOfCommand(1182), 0);
}

TEST_F(MainFrameTest, TheScaleStepAtTheFinestScaleChangesNothing) {
    TestFrame& f = Start();
    f.OnCommand(32804);  // 詳細図
    ASSERT_EQ(control().realScale, 3125);
    const std::size_t writes = control().callsOf(chartview::lumvix::SetScale).size();
    f.OnCommand(ID_SCALE);
    EXPECT_EQ(control().realScale, 3125);
    EXPECT_EQ(control().callsOf(chartview::lumvix::SetScale).size(), writes);
    // From 1/25000 the step halves the scale.
    f.OnCommand(32801);
    f.OnCommand(ID_SCALE);
    EXPECT_EQ(control().realScale, 12500);
    // The scale rows are checked when current.
    docview::CommandUi ui(32802);
    f.OnUpdateCmdUi(ui);
    EXPECT_EQ(ui.checked(), std::optional<int>(1));
}

TEST_F(MainFrameTest, MapLinksByText) {
    TestFrame& f = Start();
    f.OnCommand(32801);
    // Without a scale: the map moves and keeps its scale.
    std::string link = tklink::MapPositionLink(x0 + 2560, y0 + 1280, 25000);
    link.erase(link.find("&realscale="));
    // The link's text keeps the position to its own precision.
    const std::optional<tklink::MapPosition> read = tklink::ReadMapPosition(link);
    ASSERT_TRUE(read);
    const int32_t lon = read->longitude, lat = read->latitude;
    ASSERT_NEAR(lon, x0 + 2560, 256);
    ASSERT_TRUE(f.OnCopyData(link));
    EXPECT_EQ(control().centerLongitude, lon);
    EXPECT_EQ(control().centerLatitude, lat);
    EXPECT_EQ(control().realScale, 25000);

    // A zero longitude keeps the centre and applies only the scale.
    ASSERT_TRUE(f.OnCopyData(tklink::MapPositionLink(0, y0, 50000)));
    EXPECT_EQ(control().centerLongitude, lon);
    EXPECT_EQ(control().centerLatitude, lat);
    EXPECT_EQ(control().realScale, 50000);

    std::string upper = tklink::MapPositionLink(x0, y0, 50000);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(f.OnCopyData(upper));
    EXPECT_NE(control().centerLongitude, lon);
    EXPECT_NEAR(control().centerLongitude, x0, 256);
    const int32_t moved = control().centerLongitude;

    EXPECT_FALSE(f.OnCopyData("/home/user/route.rml"));
    EXPECT_FALSE(f.OnCopyData("-RegServer"));
    EXPECT_EQ(control().centerLongitude, moved);
    EXPECT_EQ(control().realScale, 50000);
}

TEST_F(MainFrameTest, TheScreenSaverIsKeptOffOnlyWhileNavigating) {
    TestFrame& f = Start();
    PageDataObjects& data = *f.GetPageSite()->dataObjects;
    hooks.calls.clear();
    timers.advance(std::chrono::milliseconds(kScreenSaverTimerPeriod));
    EXPECT_TRUE(hooks.screenSaverInhibited);
    EXPECT_TRUE(hooks.sleepInhibited);  // Suspend off and a receiver connected
    EXPECT_TRUE(timers.isActive(kScreenSaverTimerId));

    data.pcSettings.screenSaver = true;
    hooks.calls.clear();
    timers.advance(std::chrono::milliseconds(kScreenSaverTimerPeriod));
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "screen-saver 1"), 0);
    EXPECT_FALSE(hooks.screenSaverInhibited);

    data.pcSettings.screenSaver = false;
    f.OnCommand(ID_MODE_ROUTE);
    ASSERT_EQ(f.GetModeList().GetCurrentIndex(), f.GetRouteIndex());
    hooks.calls.clear();
    timers.advance(std::chrono::milliseconds(kScreenSaverTimerPeriod));
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "screen-saver 1"), 0);
    EXPECT_FALSE(hooks.sleepInhibited);
}

TEST_F(MainFrameTest, ASuspendQueryIsRefusedOnlyWhileNavigating) {
    TestFrame& f = Start();
    ASSERT_TRUE(f.GetGpsDevice()->IsConnected());
    EXPECT_EQ(f.OnPowerBroadcast(PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);
    f.OnCommand(ID_MODE_ROUTE);
    EXPECT_EQ(f.OnPowerBroadcast(PBT_APMQUERYSUSPEND), 1);
    EXPECT_TRUE(f.GetGpsDevice()->IsReconnectPending());
}

// The desktop announces a sleep that is already decided (refusing it is the inhibitor held while
// guiding): the receiver is marked to be connected again after the wake, even while navigating.
TEST_F(MainFrameTest, ASleepTheDesktopAnnouncesMarksTheReceiverForReconnection) {
    TestFrame& f = Start();
    ASSERT_TRUE(f.GetGpsDevice()->IsConnected());
    ASSERT_EQ(f.GetModeList().GetCurrentIndex(), f.GetNavigationIndex());
    ASSERT_FALSE(f.GetPageSite()->dataObjects->pcSettings.suspend);
    ASSERT_TRUE(hooks.powerSink);
    EXPECT_FALSE(f.GetGpsDevice()->IsReconnectPending());
    hooks.powerSink(PBT_APMQUERYSUSPEND);
    EXPECT_TRUE(f.GetGpsDevice()->IsReconnectPending());
}

TEST_F(MainFrameTest, DeviceEventsSetThePositioningState) {
    TestFrame& f = Start();
    CRouteGuide& guide = *f.GetRouteGuide();
    for (uint32_t event : {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, uint32_t(7)}) {
        guide.SetPositioningState(kPositioningFix);
        ASSERT_TRUE(hooks.deviceSink);
        hooks.deviceSink(event, DBT_DEVTYP_PORT);
        EXPECT_TRUE(guide.GetPositioningState() == kPositioningNoDevice || guide.GetPositioningState() == kPositioningNoFix)
            << event;
    }
}

// A receiver gone silent: its device says so (PDDEVTRACE_WAIT) and ends the fix (a measurement
// without a position). The guidance line says that no data comes, the vehicle mark shows the lost
// fix, and the receiver's data coming back (PDDEVTRACE_RUN, then a fix) undoes both.
TEST_F(MainFrameTest, ASilentReceiverIsShownUntilItsDataComesBack) {
    TestFrame& f = Start();
    CGuideMessage& message = *f.GetGuideMessage();
    CVehicleOverlay& mark = *f.GetVehicleOverlay();
    const auto deliver = [&](int offset, intptr_t wParam) {
        DeviceMessageEvent event(kGpsMessageBase + offset, wParam, 0);
        QCoreApplication::sendEvent(&f, &event);
    };
    message.OnTimer(kGuideMessageTimerId);
    ASSERT_NE(message.GetText(), kReceiverSilentText);
    EXPECT_FALSE(mark.IsFixLost());

    deliver(kDeviceTraceOffset, positioning::PDDEVTRACE_WAIT);
    deliver(kMeasureCompleteOffset, 0);
    EXPECT_TRUE(mark.IsFixLost());
    EXPECT_EQ(f.GetRouteGuide()->GetPositioningState(), kPositioningNoFix);
    message.OnTimer(kGuideMessageTimerId);  // the 5 s of the event's own text are over
    EXPECT_EQ(message.GetText(), kReceiverSilentText);

    deliver(kDeviceTraceOffset, positioning::PDDEVTRACE_RUN);
    deliver(kMeasureCompleteOffset, positioning::PDDEVCAPS_TIME | positioning::PDDEVCAPS_LATITUDE |
                                        positioning::PDDEVCAPS_LONGITUDE);
    EXPECT_FALSE(mark.IsFixLost());
    message.OnTimer(kGuideMessageTimerId);
    EXPECT_NE(message.GetText(), kReceiverSilentText);
}

// The guidance line of a route under guidance when the fix is lost and comes back: straight from
// what it said to the event's own text, never "ルート走行ができません。" for an instant in between
// (that text belongs to a fix lost for longer than its event's 5 s); after a silence, the word of the
// silence until the data's first measurement.
TEST_F(MainFrameTest, TheGuidanceLineGoesStraightToTheFixEvents) {
    TestFrame& f = Start();
    CGuideMessage& message = *f.GetGuideMessage();
    const auto deliver = [&](int offset, intptr_t wParam) {
        DeviceMessageEvent event(kGpsMessageBase + offset, wParam, 0);
        QCoreApplication::sendEvent(&f, &event);
    };
    const intptr_t fix =
        positioning::PDDEVCAPS_TIME | positioning::PDDEVCAPS_LATITUDE | positioning::PDDEVCAPS_LONGITUDE;
    const std::string cannot = CGuideMessage::StateText(kGuideNotPossible);
    const std::string lost = CGuideMessage::EventText(kEventPositioningLost);
    const std::string back = CGuideMessage::EventText(kEventPositioningBack);
    f.GetGuideRoute()->SetRoute(
        torvek_testing::BuildRoute("1 - - s : 128284800,32419200 128285800,32419200\n1 - - g : 128286800,32419200\n")
            .get());
    f.GetRouteGuide()->SetRoute(f.GetGuideRoute());
    deliver(kMeasureCompleteOffset, fix);
    QCoreApplication::sendPostedEvents();
    message.OnTimer(kGuideMessageTimerId);
    const std::string driving = message.GetText();
    ASSERT_NE(driving, cannot);

    deliver(kMeasureCompleteOffset, 0);
    EXPECT_EQ(message.GetText(), lost) << "before the posted event";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(message.GetText(), lost);
    deliver(kMeasureCompleteOffset, fix);
    EXPECT_EQ(message.GetText(), back) << "before the posted event";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(message.GetText(), back);
    message.OnTimer(kGuideMessageTimerId);
    EXPECT_EQ(message.GetText(), driving);

    // Lost for longer than its event: the state's text. Then the receiver falls silent and comes back.
    deliver(kMeasureCompleteOffset, 0);
    QCoreApplication::sendPostedEvents();
    message.OnTimer(kGuideMessageTimerId);
    EXPECT_EQ(message.GetText(), cannot);
    deliver(kDeviceTraceOffset, positioning::PDDEVTRACE_WAIT);
    EXPECT_EQ(message.GetText(), kReceiverSilentText);
    deliver(kDeviceTraceOffset, positioning::PDDEVTRACE_RUN);
    EXPECT_EQ(message.GetText(), kReceiverSilentText) << "the data back, before its first measurement";
    deliver(kMeasureCompleteOffset, fix);
    EXPECT_EQ(message.GetText(), back);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(message.GetText(), back);
}

TEST_F(MainFrameTest, TheKeyTableRunsTheModes) {
    TestFrame& f = Start();
    EXPECT_EQ(NavPilotKeyTable().size(), 20u);
    struct Case {
        QKeySequence key;
        int32_t (CFrameController::*index)() const;
    };
    const Case cases[] = {{QKeySequence("Ctrl+R"), &CFrameController::GetRouteIndex},
                          {QKeySequence("Ctrl+K"), &CFrameController::GetRecordIndex},
                          {QKeySequence("Ctrl+C"), &CFrameController::GetConfigurationIndex},
                          {QKeySequence("Ctrl+N"), &CFrameController::GetNavigationIndex}};
    for (const Case& c : cases) {
        QAction* action = nullptr;
        for (QAction* a : f.actions())
            if (a->shortcut() == c.key) action = a;
        ASSERT_NE(action, nullptr) << c.key.toString().toStdString();
        action->trigger();
        EXPECT_EQ(f.GetModeList().GetCurrentIndex(), (f.*c.index)()) << c.key.toString().toStdString();
    }
    EXPECT_EQ(f.GetCommandAction(ID_CHANGE_DISC)->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(f.GetCommandAction(32806)->shortcut(), QKeySequence("Ctrl+Alt+A"));
}

// Keys reach the page as they would a window of their own: one sent to the frame goes to the page,
// whose window takes the focus; one that a control of the page lets pass (Home on a push button, as
// on a list's first row) bubbles up to the frame but leaves the focus where it was, so the control
// still takes the next keys.
TEST_F(MainFrameTest, AKeyAControlLetsPassLeavesTheFocusOnTheControl) {
    TestFrame& f = Start();
    f.show();
    f.resize(800, 600);
    f.OnCommand(ID_MODE_ROUTE);
    QCoreApplication::processEvents();
    CPageView* page = f.GetPageManager()->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    QWidget* next = page->GetItem(1012);
    ASSERT_NE(next, nullptr);
    struct Case {
        const char* name;
        QWidget* focused;
        QWidget* after;
    };
    for (const Case& c : {Case{"a button of the page", next, next}, Case{"the frame", &f, page->GetWindow()}}) {
        if (c.focused != &f) c.focused->setFocus();
        else if (QWidget* held = f.focusWidget()) held->clearFocus();
        ASSERT_EQ(f.focusWidget(), c.focused == &f ? nullptr : c.focused) << c.name;
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QCoreApplication::sendEvent(c.focused, &home);
        EXPECT_EQ(f.focusWidget(), c.after) << c.name;
    }
}

// The program's module lock is the runtime's: the receiver's event sinks take it while they live,
// so it is held while a receiver is connected and given back with the sinks.
TEST_F(MainFrameTest, TheReceiversEventSinksHoldTheModuleLock) {
    const long idle = com::moduleLockCount();
    EXPECT_EQ(CNavPilotModule::Lock(), 1);
    EXPECT_EQ(com::moduleLockCount(), idle + 1);
    EXPECT_EQ(CNavPilotModule::Unlock(), 0);
    EXPECT_EQ(com::moduleLockCount(), idle);

    TestFrame& f = Start();
    ASSERT_TRUE(f.GetGpsDevice()->IsConnected());
    const long connected = com::moduleLockCount();
    f.GetGpsDevice()->Disconnect();
    // The two sinks, for positions and for satellite information.
    EXPECT_EQ(com::moduleLockCount(), connected - 2);
}

TEST_F(MainFrameTest, AMapControlErrorIsCaughtAtItsMessage) {
    TestFrame& f = Start();
    control().failing = {chartview::lumvix::SetCenter, chartview::lumvix::SetScale, chartview::lumvix::GetScale, chartview::lumvix::Refresh, chartview::lumvix::GetCenter};
    EXPECT_NO_THROW(f.OnCommand(ID_MODE_ROUTE));
    EXPECT_NO_THROW(f.OnCommand(ID_MODE_NAVIGATION));
    EXPECT_NO_THROW(f.OnCopyData(tklink::MapPositionLink(x0, y0, 25000)));
    EXPECT_NO_THROW(f.OnCommand(ID_SCALE));
    EXPECT_NO_THROW(f.StatusText());
    auto& scenario = testPositioningScenario();
    torvek_testing::TestFix fix;
    fix.time = 46000.5;
    fix.longitude = x0 + 100;
    fix.latitude = y0 + 50;
    fix.velocity = 30;
    scenario.setFix(fix);
    EXPECT_NO_THROW(f.OnGpsMeasureComplete(1));
    EXPECT_EQ(f.GetPageSite()->dataObjects->currentSpeed, 30);
    control().failing.clear();
}

TEST_F(MainFrameTest, ClosingDuringANearbySearchAbortsTheSearchInsteadOfWaitingForIt) {
    // The facility directory is the test directory, whose search only an abort lets past its gate.
    auto& directory = torvek_testing::testDirectoryScenario();
    directory.reset();
    ASSERT_EQ(torvek_testing::registerTestDirectory(spotdirs::kVenueDirectory.progId, spotdirs::kVenueDirectory.clsid),
              com::S_OK);
    using Kind = torvek_testing::TestSearchStep::Kind;
    directory.script = torvek_testing::TestSearchScript{
        {{Kind::Start}, {Kind::Gate}, {Kind::CheckAbort}, {Kind::Progress, true, 1, 1, 3}}, com::S_OK, true};
    directory.gateOpen = false;
    TestFrame& f = Start();
    CPageTransitionData data;
    data.SetObject(keys::kSearchPosition, CreateNodeBag("中心", CNaviPoint(x0, y0), false).get());
    data.SetString(keys::kSearchGenreCode, "TK0A01");
    data.SetLong(keys::kSearchRadius, 1000);
    f.GetPageManager()->GoTo(kNearbySearchPageId, &data);
    ASSERT_EQ(f.GetPageManager()->GetCurrentPage()->GetPageId(), kNearbySearchPageId);
    for (int i = 0; i < 5000 && !directory.atGate; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(directory.atGate);

    navpilot_test::SearchWatchdog watchdog([&directory] { directory.gateOpen = true; });
    f.OnClose();
    watchdog.Disarm();
    EXPECT_FALSE(watchdog.Fired()) << "the close waited for the search";
    EXPECT_TRUE(f.IsClosed());
    EXPECT_EQ(f.GetPageSite(), nullptr);
    EXPECT_EQ(directory.received.size(), 1u);
    EXPECT_EQ(directory.liveObjects, 0);
    EXPECT_TRUE(messages.empty());
    directory.reset();
}

}  // namespace
}  // namespace navpilot
