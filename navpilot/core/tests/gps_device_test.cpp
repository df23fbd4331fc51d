// The positioning client against the test plug-in, registered in each test's data root.
#include "navpilot/core/gps_device.h"
#include "navpilot/core/timer_source.h"
#include "platform/com/categories.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "positioning/common/device_catalog.h"
#include "positioning/common/positioning_interfaces.h"
#include "testing/event_pump.h"
#include "testing/navreplay/fix_receiver.h"
#include "testing/positioning/test_positioning.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace navpilot {
namespace {

using std::chrono::milliseconds;
using torvek_testing::kTestPositioningClasses;
using torvek_testing::TestFix;
using torvek_testing::TestPositioningEvent;
using torvek_testing::TestPositioningScenario;
using Strings = std::vector<std::string>;

// One QCoreApplication serves the whole process, built on the first call because Qt needs it
// before events can be delivered. QCoreApplication keeps references to argc and argv, so they are
// static too and outlive it; as locals they would dangle once this call returned.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "navpilot_gps_device_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The frame's window: every message of the client as it arrives.
class MessageRecorder : public QObject {
public:
    // The offset is the event type less kGpsMessageBase, so tests compare it with the k...Offset
    // constants. The thread is taken while the event is handled, which lets a test tell delivery
    // on the GUI thread from a direct call on the plug-in's thread.
    struct Message {
        int offset;
        intptr_t wParam;
        Qt::HANDLE thread;
    };
    std::vector<Message> messages;

protected:
    // The range check has to come before the cast: only types from kMeasureCompleteOffset to
    // kGpsInfoOffset above the base are taken for DeviceMessageEvent, and other events go on to
    // QObject. Returning true marks the message as handled.
    bool event(QEvent* e) override {
        const int offset = static_cast<int>(e->type()) - kGpsMessageBase;
        if (offset < kMeasureCompleteOffset || offset > kGpsInfoOffset) return QObject::event(e);
        messages.push_back({offset, static_cast<DeviceMessageEvent*>(e)->wParam(), QThread::currentThreadId()});
        return true;
    }
};

// Counts the client's measurement messages delivered to any receiver.
class MeasurementCounter : public QObject {
public:
    int count = 0;

protected:
    // Installed on the application object, this filter sees events for receivers living in the GUI
    // thread before they get them. It only counts and passes the event on, so delivery is not
    // changed by being watched.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (static_cast<int>(e->type()) == kGpsMessageBase + kMeasureCompleteOffset) ++count;
        return QObject::eventFilter(watched, e);
    }
};

// Gives each test a client wired to a manual timer source, so delays pass only when a test
// advances them, and to the shared plug-in scenario, which plays the receiver and logs the calls
// made on it. The scenario outlives a single test, so SetUp resets it and TearDown checks that
// nothing of the plug-in is left.
class GpsDeviceTest : public ::testing::Test {
public:
    // The application must exist first, as the client's messages are Qt events. The client starts
    // on class 0 with one window for both kinds of event; tests that need other settings change
    // them before Connect. AFailedConnectReleasesEverything also calls this by hand to restore the
    // registration and the settings between its cases.
    void SetUp() override {
        application();
        scenario().reset();
        for (size_t i = 0; i < kTestPositioningClasses.size(); ++i)
            ASSERT_EQ(torvek_testing::registerTestPositioningDevice(i), com::S_OK);
        device.SetDeviceClassId(kTestPositioningClasses[0].clsid);
        device.SetPositionEventWindow(&window);
        device.SetGpsInfoEventWindow(&window);
    }
    // Disconnecting first makes the object count a leak check for every test of the fixture: a
    // test that took its own reference to the plug-in object must have released it by now.
    void TearDown() override {
        device.Disconnect();
        EXPECT_EQ(scenario().liveObjects.load(), 0);
    }

    static TestPositioningScenario& scenario() { return torvek_testing::testPositioningScenario(); }
    torvek_testing::TestPositioningSwitches& switches(size_t index = 0) { return scenario().classes[index]; }
    // The sinks advised on the plug-in's connection points: 2 while connected, 0 once the client
    // has let go.
    int advised() { return scenario().advisedSinks(); }

    ManualTimerSource timers;
    MessageRecorder window;
    // The client is built from the timer source, so timers must be declared above it. Members are
    // destroyed in reverse order, so the client also goes before the timers and the window it was
    // given.
    CGpsDevice device{kGpsMessageBase, timers};
};

// The list may hold other installed receivers, so only the test classes are picked out, and the
// names are sorted because the order of the listing is not part of the check. A class missing or
// listed twice would still change the result.
TEST_F(GpsDeviceTest, TheInstalledReceiversAreTheCategoryClassesWithTheirNames) {
    std::vector<std::string> names;
    for (const auto& installed : positioning::InstalledPositioningDevices())
        for (const auto& c : kTestPositioningClasses)
            if (installed.clsid == c.clsid) names.push_back(installed.displayName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"Pocket Receiver", "Test GPS", "Test GPS Plus"}));
}

// The log is compared whole, so the order counts too: interval and port are set before Load, the
// datum only after Start. No datum was chosen here, and the 3 sent is the value
// DatumResetAndDeviceObject gets for kDatumTokyo. takeCalls empties the log, which is why the
// second comparison holds only the calls of Disconnect.
TEST_F(GpsDeviceTest, ConnectSetsTheIntervalAndPortThenLoadsStartsAndAppliesTheDatum) {
    ASSERT_TRUE(device.Connect(4));
    EXPECT_EQ(scenario().takeCalls(), (Strings{"MeasureInterval=1", "DeviceNum=4", "Load", "Start", "GeodeticSystem=3"}));
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.GetPort(), 4);
    EXPECT_EQ(device.GetDeviceNum(), 4);
    EXPECT_EQ(scenario().liveObjects.load(), 1);
    EXPECT_EQ(advised(), 2);

    device.Disconnect();
    EXPECT_EQ(scenario().takeCalls(), (Strings{"Stop", "Unload"}));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(scenario().liveObjects.load(), 0);
    EXPECT_EQ(device.GetDeviceNum(), -1);
}

// Port -1 leaves the plug-in's own port; without a detect interface the probe answers the port
// of the last Connect.
TEST_F(GpsDeviceTest, ANegativePortIsStoredAndLeavesThePluginsOwn) {
    switches().deviceDetect = false;
    device.SetDatum(kDatumWgs84);
    ASSERT_TRUE(device.Connect(-1));
    // With port -1 there is no DeviceNum call between the interval and Load. GetPort then answers
    // the stored -1, while GetDeviceNum asks the plug-in and gets its own 7.
    EXPECT_EQ(scenario().takeCalls(), (Strings{"MeasureInterval=1", "Load", "Start", "GeodeticSystem=1"}));
    EXPECT_EQ(device.GetPort(), -1);
    EXPECT_EQ(device.GetDeviceNum(), 7);
    EXPECT_EQ(device.DetectDevice(), -1);
}

// Every failing step leaves nothing behind: no plug-in object, no advised sink, no sink of the
// client alive, and a disconnected client that answers as one.
TEST_F(GpsDeviceTest, AFailedConnectReleasesEverything) {
    // The arrange step runs after SetUp, so its switches are what Connect meets. The calls are the
    // full expected log, in order, up to the failure and through the clean-up.
    struct Case {
        const char* name;
        std::function<void(GpsDeviceTest&)> arrange;
        Strings calls;
    };
    // The log shows how far Connect got. Missing interfaces or event sources fail it before
    // anything is set on the plug-in, so the log is empty. A failed Load is not followed by
    // Unload, while a failed Start is, but without Stop, because the plug-in was loaded and never
    // started.
    const std::vector<Case> cases = {
        {"no device interface", [](GpsDeviceTest& t) { t.switches().positioningDevice = false; }, {}},
        {"no connection points",
         [](GpsDeviceTest& t) {
             t.switches().positioningEvents = false;
             t.switches().gpsInfoEvents = false;
         },
         {}},
        {"no position events", [](GpsDeviceTest& t) { t.switches().positioningEvents = false; }, {}},
        {"no satellite events", [](GpsDeviceTest& t) { t.switches().gpsInfoEvents = false; }, {}},
        {"Load fails", [](GpsDeviceTest& t) { t.switches().loadResult = com::E_FAIL; },
         {"MeasureInterval=1", "DeviceNum=3", "Load"}},
        {"Start fails", [](GpsDeviceTest& t) { t.switches().startResult = com::E_FAIL; },
         {"MeasureInterval=1", "DeviceNum=3", "Load", "Start", "Unload"}},
        {"class not registered",
         [](GpsDeviceTest& t) { t.device.SetDeviceClassId(com::guid("{6E0C1A10-5B2D-4C8E-9F31-2A7D4B6E0CFF}")); },
         {}},
        {"class outside the category",
         [](GpsDeviceTest& t) {
             // An ASSERT inside a lambda returns from the lambda only, so on failure the case
             // would still go on to Connect. The next SetUp registers the class again, which keeps
             // the change from reaching other tests.
             ASSERT_EQ(com::unregisterClassCategories(kTestPositioningClasses[1].clsid,
                                                      std::vector<com::CATID>{positioning::CATID_PositioningDevice}),
                       com::S_OK);
             t.device.SetDeviceClassId(kTestPositioningClasses[1].clsid);
         },
         {}},
    };
    // Taken while the fixture's client already exists, so the later comparisons count only what a
    // failed Connect would leave behind, such as a sink still alive.
    const long clientObjects = com::moduleLockCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario().reset();
        SetUp();
        c.arrange(*this);
        EXPECT_FALSE(device.Connect(3));
        EXPECT_EQ(scenario().takeCalls(), c.calls);
        EXPECT_FALSE(device.IsConnected());
        EXPECT_EQ(scenario().liveObjects.load(), 0);
        EXPECT_EQ(advised(), 0);
        EXPECT_EQ(com::moduleLockCount(), clientObjects);
        EXPECT_EQ(device.GetDeviceNum(), -1);
        // The pointer starts as a non-null marker, so the check proves that a disconnected client
        // writes null into it and does not merely leave it as it was.
        com::IDispatch* object = reinterpret_cast<com::IDispatch*>(1);
        device.GetDeviceObject(&object);
        EXPECT_EQ(object, nullptr);
        device.SetDeviceClassId(kTestPositioningClasses[0].clsid);
    }
}

// Refused like a class that cannot be created: not even the probe creates it.
TEST_F(GpsDeviceTest, AClassOutsideTheCategoryIsNeverCreated) {
    ASSERT_EQ(com::unregisterClassCategories(kTestPositioningClasses[2].clsid,
                                             std::vector<com::CATID>{positioning::CATID_PositioningDevice}),
              com::S_OK);
    device.SetDeviceClassId(kTestPositioningClasses[2].clsid);
    // Were the class created, its probe would have 5 to answer. The -1 from DetectDevice, together
    // with the empty call log, shows that the plug-in was not asked.
    switches(2).detectStatus = 5;
    EXPECT_FALSE(IsPositioningDeviceClass(kTestPositioningClasses[2].clsid));
    EXPECT_TRUE(IsPositioningDeviceClass(kTestPositioningClasses[0].clsid));
    EXPECT_EQ(device.DetectDevice(), -1);
    EXPECT_FALSE(device.Connect(2));
    EXPECT_TRUE(scenario().takeCalls().empty());
}

TEST_F(GpsDeviceTest, EventsFromThePluginsThreadArriveInOrderOnTheGuiThread) {
    ASSERT_TRUE(device.Connect(1));
    // The three measurements carry different values, 127, 0 and 7, with other kinds between them,
    // so a swap, a loss or a merge of messages of the same kind would show in the comparison.
    const std::vector<TestPositioningEvent> events = {
        {TestPositioningEvent::Kind::MeasureComplete, 127}, {TestPositioningEvent::Kind::DeviceTrace, 0},
        {TestPositioningEvent::Kind::GpsInfoReceived, 0},   {TestPositioningEvent::Kind::MeasureComplete, 0},
        {TestPositioningEvent::Kind::MeasureComplete, 7},
    };
    for (const auto& e : events) scenario().fire(e);
    // Waits until the plug-in's thread has raised all five events. This thread has not run its
    // event loop since, so the window must still be empty; delivery begins with pumpUntil.
    ASSERT_TRUE(scenario().waitFired(events.size()));
    EXPECT_NE(scenario().firingThread, std::this_thread::get_id());
    EXPECT_TRUE(window.messages.empty());  // queued, not delivered on the plug-in's thread
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return window.messages.size() == events.size(); }));
    const std::vector<std::pair<int, intptr_t>> expected = {
        // A trace carries its code (the test plug-in's is PDDEVTRACE_STATUS).
        {kMeasureCompleteOffset, 127}, {kDeviceTraceOffset, positioning::PDDEVTRACE_STATUS}, {kGpsInfoOffset, 0},
        {kMeasureCompleteOffset, 0},   {kMeasureCompleteOffset, 7}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window.messages[i].offset, expected[i].first) << i;
        EXPECT_EQ(window.messages[i].wParam, expected[i].second) << i;
        EXPECT_EQ(window.messages[i].thread, QThread::currentThreadId()) << i;
    }
}

TEST_F(GpsDeviceTest, NoMessageReachesAReceiverThatIsGone) {
    MeasurementCounter counter;
    // A destroyed receiver cannot report what it got, so delivery is watched from the application
    // object instead.
    application().installEventFilter(&counter);
    MessageRecorder satellites;
    auto position = std::make_unique<MessageRecorder>();
    device.SetPositionEventWindow(position.get());
    device.SetGpsInfoEventWindow(&satellites);
    ASSERT_TRUE(device.Connect(1));
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 1});
    ASSERT_TRUE(scenario().waitFired(1));
    // Qt drops the events still posted to an object when that object is destroyed, which covers
    // the first measurement. The one fired next covers the other case, a receiver already gone
    // when the event is raised.
    position.reset();  // with its message still queued
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 1});
    scenario().fire({TestPositioningEvent::Kind::GpsInfoReceived, 0});
    ASSERT_TRUE(scenario().waitFired(3));
    // The satellite event was fired last and goes to a receiver that still lives, so it serves as
    // the end marker: once it is in, the measurements before it have had their chance. The extra
    // processEvents drains whatever is left before the count is read.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return satellites.messages.size() == 1; }));
    QCoreApplication::processEvents();
    application().removeEventFilter(&counter);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(satellites.messages[0].offset, kGpsInfoOffset);
}

// A measurement message still queued when the client disconnects builds no record.
TEST_F(GpsDeviceTest, ReadFixAnswersFalseWhenNotConnected) {
    CTrackPoint point;
    point.x = 11;
    point.velocity = 3;
    const CTrackPoint before = point;
    EXPECT_FALSE(device.ReadFix(point));
    ASSERT_TRUE(device.Connect(1));
    // The plug-in has a measurement to give, so the second false comes from the client being
    // disconnected and not from a missing fix. The values 11 and 3 set above show that a refused
    // read leaves the caller's record as it was.
    scenario().setFix({38874.5, 100, 200, 30, 40});
    device.Disconnect();
    EXPECT_FALSE(device.ReadFix(point));
    EXPECT_EQ(point.x, before.x);
    EXPECT_EQ(point.velocity, before.velocity);
}

TEST_F(GpsDeviceTest, ReadFixBuildsTheRecordOfOneMeasurement) {
    ASSERT_TRUE(device.Connect(1));
    const double date = *com::makeDate(2001, 6, 6, 22, 53, 8);
    // The fix is given as date, latitude, longitude, velocity, direction, while the record has the
    // longitude in x and the latitude in y. The last two do not fit 16 bits and are cut to the low
    // ones: 70000 - 65536 = 4464, and -70000 + 65536 = -4464.
    scenario().setFix({date, -41893754, 154047974, 70000, -70000});
    CTrackPoint point;
    ASSERT_TRUE(device.ReadFix(point));
    EXPECT_EQ(point.x, 154047974);
    EXPECT_EQ(point.y, -41893754);
    EXPECT_EQ(point.velocity, static_cast<uint16_t>(70000));
    EXPECT_EQ(point.direction, static_cast<int16_t>(-70000));
    // The date packs years since 1900, month and day: 2001 gives 101, and 101 * 384 + 6 * 32 + 6 =
    // 38982. The time is milliseconds since midnight: 22:53:08 is 82388 seconds, so 82388000.
    EXPECT_EQ(point.date, 101 * 384 + 6 * 32 + 6);
    EXPECT_EQ(point.time, ((22 * 60 + 53) * 60 + 8) * 1000);
}

// The plug-in stores its next measurement after k of the reads: the record never mixes the two.
TEST_F(GpsDeviceTest, ReadFixNeverMixesTwoMeasurements) {
    ASSERT_TRUE(device.Connect(1));
    const TestFix older{*com::makeDate(2024, 3, 1, 10, 0, 0), 1000, 2000, 30, 90};
    const TestFix newer{*com::makeDate(2024, 3, 1, 10, 0, 1), 1100, 2100, 31, 91};
    // One reading takes six property reads: the time, four values, and the time again. With k from
    // 1 to 5 the change falls between the two time reads, the times differ by a second, and the
    // client reads again and gets the newer fix whole. With k = 6 both times were already read
    // alike, so the older fix stands.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        scenario().setFix(older);
        scenario().changeFixAfterReads(k, newer);
        CTrackPoint point;
        ASSERT_TRUE(device.ReadFix(point));
        // A change after the closing time read leaves the first reading whole.
        const TestFix& want = k == 6 ? older : newer;
        EXPECT_EQ(point.x, want.longitude);
        EXPECT_EQ(point.y, want.latitude);
        EXPECT_EQ(point.velocity, want.velocity);
        EXPECT_EQ(point.direction, want.direction);
        EXPECT_EQ(point.time, k == 6 ? 36000000 : 36001000);
        // The change list is shared with the plug-in side, so it is touched under the lock.
        // Clearing it starts the next pass with only its own change; the guard ends with the pass,
        // before setFix runs again.
        std::lock_guard guard(scenario().lock);
        scenario().fixChanges.clear();
    }
}

// A plug-in that never holds still is read three times, the last reading kept.
TEST_F(GpsDeviceTest, ReadFixGivesUpAfterThreeReadings) {
    ASSERT_TRUE(device.Connect(1));
    // Each change comes one read after the one before, so read n answers change n - 1 and the
    // seconds differ at every read. The opening time of the third reading, read 13, comes from
    // change 12 and its closing time, read 18, from change 17. Thirty changes outlast the 18
    // reads.
    for (int i = 1; i <= 30; ++i)
        scenario().changeFixAfterReads(1, {*com::makeDate(2024, 3, 1, 10, 0, i), i, i, 0, 0});
    {
        std::lock_guard guard(scenario().lock);
        // Reads made up to here, such as any by Connect, must not count towards the 18. The inner
        // scope gives the lock back before ReadFix reads the plug-in.
        scenario().propertyReads = 0;
    }
    CTrackPoint point;
    ASSERT_TRUE(device.ReadFix(point));
    std::lock_guard guard(scenario().lock);
    EXPECT_EQ(scenario().propertyReads, 18);
    EXPECT_EQ(point.x, 13);  // read 14, the third reading's longitude, answers the fix of change 13
}

TEST_F(GpsDeviceTest, GettersAnswerFromThePluginOnlyWhileConnected) {
    const double date = *com::makeDate(2000, 12, 31, 23, 59, 58);
    scenario().setFix({date, 10, 20, 30, 40});
    {
        std::lock_guard guard(scenario().lock);
        scenario().gpsCatch = 3;
        scenario().gpsInfo.m_lgpsstat = 2;
    }
    // The year 1999 and the status 9 are markers: unlike the getters that return a number and
    // answer 0, these two fill the caller's structure, and while disconnected they must leave it
    // untouched.
    SYSTEMTIME untouched;
    untouched.year = 1999;
    positioning::tagComGPSINFO info{};
    info.m_lgpsstat = 9;
    SYSTEMTIME st = untouched;
    device.GetTime(st);
    device.GetGpsInfo(info);
    EXPECT_EQ(st.year, 1999);
    EXPECT_EQ(info.m_lgpsstat, 9);
    EXPECT_EQ(device.GetLatitude() + device.GetLongitude() + device.GetVelocity() + device.GetDirection() +
                  device.GetGpsCatch(),
              0);

    ASSERT_TRUE(device.Connect(1));
    EXPECT_EQ(device.GetLatitude(), 10);
    EXPECT_EQ(device.GetLongitude(), 20);
    EXPECT_EQ(device.GetVelocity(), 30);
    EXPECT_EQ(device.GetDirection(), 40);
    EXPECT_EQ(device.GetGpsCatch(), 3);
    device.GetGpsInfo(info);
    EXPECT_EQ(info.m_lgpsstat, 2);
    device.GetTime(st);
    EXPECT_EQ(st.year, 2000);
    EXPECT_EQ(st.month, 12);
    EXPECT_EQ(st.day, 31);
    EXPECT_EQ(st.dayOfWeek, 0);  // a Sunday
    EXPECT_EQ(st.hour, 23);
    EXPECT_EQ(st.minute, 59);
    EXPECT_EQ(st.second, 58);
    EXPECT_EQ(st.milliseconds, 0);

    // A plug-in lacking this interface still connects, unlike one lacking the satellite events,
    // which makes Connect fail. The scenario still holds a catch of 3, so the 0 below shows that
    // the client has no way to ask for it. Reconnecting is needed to get a new plug-in object.
    switches().gpsInfoDevice = false;  // a plug-in without satellite information
    device.Disconnect();
    ASSERT_TRUE(device.Connect(1));
    EXPECT_EQ(device.GetGpsCatch(), 0);
    info.m_lgpsstat = 9;
    device.GetGpsInfo(info);
    EXPECT_EQ(info.m_lgpsstat, 9);
}

TEST_F(GpsDeviceTest, DatumResetAndDeviceObject) {
    device.SetDatum(kDatumWgs84);  // stored only
    EXPECT_TRUE(scenario().takeCalls().empty());
    EXPECT_TRUE(device.ResetDevice());
    com::IDispatch* object = nullptr;
    device.GetDeviceObject(&object);
    EXPECT_EQ(object, nullptr);

    ASSERT_TRUE(device.Connect(1));
    // Throws away the calls logged by Connect, so the next comparison holds only those of SetDatum
    // and ResetDevice.
    scenario().takeCalls();
    device.SetDatum(kDatumTokyo);
    EXPECT_TRUE(device.ResetDevice());
    EXPECT_EQ(scenario().takeCalls(), (Strings{"GeodeticSystem=3", "Reset"}));
    device.GetDeviceObject(&object);
    ASSERT_NE(object, nullptr);
    // GetDeviceObject hands out a reference that the caller owns. Adopting takes it over without
    // adding another, so setting the pointer to null releases the object for good, as TearDown's
    // count requires.
    com::Ptr<com::IDispatch> owned = com::Ptr<com::IDispatch>::adopt(object);
    device.Disconnect();
    EXPECT_EQ(scenario().liveObjects.load(), 1);  // the caller's reference keeps it
    owned = nullptr;

    // A missing datum interface is no error: Connect succeeds, SetDatum makes no call on the
    // plug-in and does not throw, and the client still remembers the value.
    switches().geodeticSystem = false;
    ASSERT_TRUE(device.Connect(1));
    scenario().takeCalls();
    device.SetDatum(kDatumWgs84);  // left alone
    EXPECT_TRUE(scenario().takeCalls().empty());
    EXPECT_EQ(device.GetDatum(), kDatumWgs84);
}

// A query that fails other than with "no such interface" is an error the callers see; in Connect
// it abandons the connection, the started plug-in stopped and released.
TEST_F(GpsDeviceTest, AFailingInterfaceQueryIsRaised) {
    switches().geodeticSystemQueryResult = com::E_UNEXPECTED;
    EXPECT_FALSE(device.Connect(1));
    // The datum is applied after Start, so the failing query meets a running plug-in. That is why
    // the log ends with both Stop and Unload and has no GeodeticSystem call.
    EXPECT_EQ(scenario().takeCalls(), (Strings{"MeasureInterval=1", "DeviceNum=1", "Load", "Start", "Stop", "Unload"}));
    EXPECT_EQ(scenario().liveObjects.load(), 0);
    EXPECT_EQ(advised(), 0);

    switches().geodeticSystemQueryResult = com::S_OK;
    switches().dispatchQueryResult = com::E_UNEXPECTED;
    ASSERT_TRUE(device.Connect(1));
    com::IDispatch* object = nullptr;
    EXPECT_THROW(device.GetDeviceObject(&object), com::OleException);
    EXPECT_EQ(object, nullptr);
    // Connect went through while this query still worked. That SetDatum throws now shows that it
    // asks the plug-in for the interface at the time of the call; it stores the value even so, and
    // the connection stays up.
    switches().geodeticSystemQueryResult = com::E_UNEXPECTED;
    EXPECT_THROW(device.SetDatum(kDatumWgs84), com::OleException);
    EXPECT_EQ(device.GetDatum(), kDatumWgs84);  // stored all the same
    EXPECT_TRUE(device.IsConnected());
}

// Measurement messages still queued when the client disconnects build no record.
TEST_F(GpsDeviceTest, AMessageQueuedBeforeDisconnectBuildsNoRecord) {
    navreplay::RawTrackPipeline pipeline;
    navreplay::FixReceiver frame(device, pipeline);
    device.SetPositionEventWindow(&frame);
    ASSERT_TRUE(device.Connect(1));
    scenario().setFix({*com::makeDate(2024, 3, 1, 10, 0, 0), 100, 200, 30, 40});
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 7});
    ASSERT_TRUE(scenario().waitFired(1));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame.measurements().size() == 1; }));
    EXPECT_EQ(frame.fixes(), 1u);
    // Both messages are posted to the frame and so survive the Disconnect below. They arrive,
    // making three measurements, but ReadFix now refuses: the 7, which gave a fix while connected,
    // counts as unread, and the 0 counts as neither, so fixes and unread both end at 1.
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 7});
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 0});
    ASSERT_TRUE(scenario().waitFired(3));
    device.Disconnect();
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return frame.measurements().size() == 3; }));
    EXPECT_EQ(frame.fixes(), 1u);
    EXPECT_EQ(frame.unread(), 1u);
    EXPECT_EQ(pipeline.raw.GetCount(), 1);
}

TEST_F(GpsDeviceTest, SettingsAreKeptWhileConnected) {
    ASSERT_TRUE(device.Connect(1));
    // While connected the setters for the class and the window are ignored without an error: the
    // old class is still answered, and the measurement below goes to the old window. After
    // Disconnect the same class call takes effect.
    device.SetDeviceClassId(kTestPositioningClasses[1].clsid);
    EXPECT_EQ(device.GetDeviceClassId(), kTestPositioningClasses[0].clsid);
    MessageRecorder other;
    device.SetPositionEventWindow(&other);
    scenario().fire({TestPositioningEvent::Kind::MeasureComplete, 1});
    ASSERT_TRUE(scenario().waitFired(1));
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return window.messages.size() == 1; }));
    EXPECT_TRUE(other.messages.empty());
    device.Disconnect();
    device.SetDeviceClassId(kTestPositioningClasses[1].clsid);
    EXPECT_EQ(device.GetDeviceClassId(), kTestPositioningClasses[1].clsid);
}

TEST_F(GpsDeviceTest, AnArrivalWhileDisconnectedStartsTheTimerThatOnlyStopsItself) {
    switches().detectStatus = 4;
    // The arrival probes for a receiver and returns the answer, here 4. Nothing is marked for
    // reconnecting, so when the timer fires it only stops; the log still holds the one Detect
    // after ten more seconds.
    EXPECT_EQ(device.OnDeviceChange(DBT_DEVICEARRIVAL, 5), 4);
    EXPECT_TRUE(timers.isActive(kReconnectTimerId));
    timers.advance(kReconnectDelay);
    EXPECT_FALSE(timers.isActive(kReconnectTimerId));
    timers.advance(milliseconds(10000));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(scenario().takeCalls(), (Strings{"Detect"}));
    EXPECT_EQ(scenario().liveObjects.load(), 0);  // the probe is gone
}

TEST_F(GpsDeviceTest, ASuspendQueryWhileDisconnectedIsGrantedAndMarksNothing) {
    // The first argument asks for the suspend to be denied. That counts only while connected,
    // where SuspendAndReconnect gets BROADCAST_QUERY_DENY for it; with no connection to protect,
    // both calls answer 1.
    EXPECT_EQ(device.OnPowerBroadcast(true, PBT_APMQUERYSUSPEND), 1);
    EXPECT_EQ(device.OnPowerBroadcast(false, PBT_APMQUERYSUSPEND), 1);
    EXPECT_FALSE(device.IsReconnectPending());
}

// Removal and suspend while connected, the arrival, the timer with and without a receiver found,
// and the deny flag.
TEST_F(GpsDeviceTest, SuspendAndReconnect) {
    enum class Mark { Removal, OtherRemoval, Suspend, SuspendDenied, OtherPowerEvent };
    struct Case {
        const char* name;
        Mark mark;
        std::optional<int32_t> detected;  // what the probe answers
        bool pending;                     // after the mark
        bool reconnected;                 // on port 6 after the arrival's timer and the pause
        bool disconnected;                // closed by the timer and left closed
    };
    // Row one, traced: the removal sets the mark, the timer closes port 1 (one Unload), and after
    // the pause the client connects on 6 (one Load, one DeviceNum=6) and the mark goes. In row two
    // the probe answers 0: the port is closed just the same, but there is no Load, GetPort stays 1
    // and the mark stays. Rows without a mark keep the first connection throughout.
    const std::vector<Case> cases = {
        {"port removed, receiver found", Mark::Removal, 6, true, true, false},
        {"port removed, no receiver", Mark::Removal, 0, true, false, true},
        {"port removed, probe silent", Mark::Removal, std::nullopt, true, false, true},
        {"another device removed", Mark::OtherRemoval, 6, false, false, false},
        {"suspend granted", Mark::Suspend, 6, true, true, false},
        {"suspend denied", Mark::SuspendDenied, 6, false, false, false},
        {"another power event", Mark::OtherPowerEvent, 6, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the client connected, and its objects must be gone before
        // the scenario is reset under it.
        device.Disconnect();
        scenario().reset();
        switches().detectStatus = c.detected;
        ASSERT_TRUE(device.Connect(1));
        scenario().takeCalls();
        switch (c.mark) {
        case Mark::Removal: device.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT); break;
        case Mark::OtherRemoval: device.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, 2); break;
        case Mark::Suspend: EXPECT_EQ(device.OnPowerBroadcast(false, PBT_APMQUERYSUSPEND), 1); break;
        case Mark::SuspendDenied:
            EXPECT_EQ(device.OnPowerBroadcast(true, PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);
            break;
        case Mark::OtherPowerEvent: EXPECT_EQ(device.OnPowerBroadcast(true, 7), 1); break;
        }
        EXPECT_EQ(device.IsReconnectPending(), c.pending);
        EXPECT_FALSE(timers.isActive(kReconnectTimerId));

        device.OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
        timers.advance(kReconnectDelay);
        EXPECT_FALSE(timers.isActive(kReconnectTimerId));
        // The delay has run out but the pause has not: a marked connection is already closed and
        // not yet reopened, while an unmarked one has ignored the arrival.
        EXPECT_EQ(device.IsConnected(), !c.pending);  // closed while the pause runs
        timers.advance(kReconnectPause);
        EXPECT_FALSE(timers.isActive(kReconnectPauseTimerId));
        EXPECT_EQ(device.IsConnected(), !c.disconnected);
        EXPECT_EQ(device.IsReconnectPending(), c.pending && !c.reconnected);
        EXPECT_EQ(device.GetPort(), c.reconnected ? 6 : 1);
        const Strings calls = scenario().takeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Load"), c.reconnected ? 1 : 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeviceNum=6"), c.reconnected ? 1 : 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Unload"), c.pending ? 1 : 0);
        EXPECT_EQ(advised(), device.IsConnected() ? 2 : 0);
    }
}

// A user's disconnect during the pause is not undone by the reconnect.
TEST_F(GpsDeviceTest, ADisconnectDuringThePauseCancelsTheReconnect) {
    switches().detectStatus = 6;
    ASSERT_TRUE(device.Connect(1));
    device.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT);
    device.OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    timers.advance(kReconnectDelay);
    EXPECT_TRUE(timers.isActive(kReconnectPauseTimerId));
    // The timer has already closed the connection, so this Disconnect finds none open. It must
    // still call off the waiting reconnect, or the pause running out would connect on port 6
    // again.
    device.Disconnect();
    timers.advance(kReconnectPause);
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(scenario().liveObjects.load(), 0);
}

// A reconnect that found no receiver leaves its mark; the user's next connection starts clean, so
// the next arrival does not close it.
TEST_F(GpsDeviceTest, ANewConnectionStartsWithNothingPending) {
    ASSERT_TRUE(device.Connect(1));
    device.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT);
    device.OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    timers.advance(kReconnectDelay);
    // No probe answer was arranged, so no receiver is found and the timer closes the connection
    // for good, with the mark left set. This is the state in which the second Connect has to clear
    // it.
    ASSERT_FALSE(device.IsConnected());
    EXPECT_TRUE(device.IsReconnectPending());
    ASSERT_TRUE(device.Connect(1));
    EXPECT_FALSE(device.IsReconnectPending());
    device.OnDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    // Long enough for the delay and for a pause after it, so a connection closed by a stale mark
    // would show as disconnected here.
    timers.advance(kReconnectDelay + kReconnectPause);
    EXPECT_TRUE(device.IsConnected());
}

}  // namespace
}  // namespace navpilot
