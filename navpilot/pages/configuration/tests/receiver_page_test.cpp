// The receiver page in the page manager, over the real positioning client and the test positioning
// plug-in registered three times in the category of the test's data root: one that finds its
// receiver with a scripted answer, one that reports on the datum it is told, one plain; the first
// one's name a prefix of the second's. The port dialog over a device folder of the test's own.
#include "navpilot/pages/configuration/gps_receiver_page.h"
#include "navpilot/pages/configuration/configuration_pages.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/page_keys.h"
#include "platform/ui/runners.h"
#include "positioning/common/positioning_interfaces.h"
#include "programkit/category_helpers.h"
#include "testing/positioning/serial_device_folder.h"
#include "testing/positioning/test_positioning.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CConfiguration01;
using navpilot::CGpsPortDialog;
using navpilot_test::PageFrame;
using torvek_testing::kTestPositioningClasses;
using Strings = std::vector<std::string>;

// These indexes pick the same plug-in in kTestPositioningClasses and in scenario().classes, so
// both arrays have to keep one order.
constexpr size_t kDetecting = 0;  // "Test GPS"
constexpr size_t kDatum = 1;      // "Test GPS Plus"
constexpr size_t kPlain = 2;      // "Pocket Receiver"

const com::CLSID& classOf(size_t index) { return kTestPositioningClasses[index].clsid; }

// No plug-in is registered during setup. Each test registers what it needs, which lets some of
// them enter the page with an empty or partly filled category.
class ReceiverPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        // The receivers the build installs leave the category: it holds the test's classes only.
        std::vector<com::CLSID> seeded(navpilot::kMaxReceiverClasses);
        const int32_t count = torvek::FindCategoryClasses(positioning::CATID_PositioningDevice, seeded.data(),
                                                          navpilot::kMaxReceiverClasses);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(torvek::UnregisterClassInCategory(seeded[static_cast<size_t>(i)],
                                                        positioning::CATID_PositioningDevice),
                      com::S_OK);
        // The scenario is reached through a function and shared by the tests, so answers scripted
        // by an earlier one would still apply without this reset.
        scenario().reset();
        auto& detecting = scenario().classes[kDetecting];
        // These lines only switch abilities off: the first class is left with detection, the
        // second with the datum report, the third with neither.
        detecting.geodeticSystem = false;
        auto& datum = scenario().classes[kDatum];
        datum.deviceDetect = false;
        auto& plain = scenario().classes[kPlain];
        plain.deviceDetect = false;
        plain.geodeticSystem = false;
        // The page reaches the connection and the filter through these pointers, so the tests can
        // inspect the very objects it works on.
        frame.system.gpsDevice = &device;
        frame.system.positionFilter = &filter;
        frame.data.comPort = 1;
        // The menu is registered as well because Enter passes through it and Back returns to it.
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CConfiguration0(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new CConfiguration01(&frame.site, &frame)));
        frame.pane.show();
    }
    void TearDown() override {
        // Port dialog tests install a hook that captures the fixture, so it must be gone before
        // the fixture is.
        ui::setDialogHook({});
        // A running connection holds one plug-in object, so it has to end before the count below
        // can be expected to be 0.
        device.Disconnect();
        // Checks after each test that no plug-in object was leaked, whatever path the page took.
        EXPECT_EQ(scenario().liveObjects.load(), 0);
    }

    static torvek_testing::TestPositioningScenario& scenario() { return torvek_testing::testPositioningScenario(); }
    static void RegisterAll() {
        for (size_t i = 0; i < kTestPositioningClasses.size(); ++i)
            ASSERT_EQ(torvek_testing::registerTestPositioningDevice(i), com::S_OK);
    }
    // The category's classes in the order the category manager lists them, as names.
    static Strings CategoryNames() {
        std::vector<com::CLSID> classes(navpilot::kMaxReceiverClasses);
        const int32_t count = torvek::FindCategoryClasses(positioning::CATID_PositioningDevice, classes.data(),
                                                          navpilot::kMaxReceiverClasses);
        Strings names;
        // The outer loop follows the category, so the names come out in its order. A class the
        // test does not know adds no name, which is why callers check how many they got.
        for (int32_t i = 0; i < count; ++i)
            for (const auto& c : kTestPositioningClasses)
                if (c.clsid == classes[static_cast<size_t>(i)]) names.push_back(c.displayName);
        return names;
    }
    // Enters the page from the menu, as the user does.
    void Enter() {
        frame.manager->GoTo("CONFIGURATION0", nullptr);
        frame.manager->GoTo(navpilot::kConfiguration01PageId, nullptr);
        ASSERT_EQ(frame.CurrentId(), navpilot::kConfiguration01PageId);
    }
    CConfiguration01* Page() const { return dynamic_cast<CConfiguration01*>(frame.Current()); }
    QListWidget* List() const {
        return qobject_cast<QListWidget*>(frame.Current()->GetItem(navpilot::kReceiverListId));
    }
    QAbstractButton* Button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }
    Strings Names() const {
        Strings names;
        for (int row = 0; row < List()->count(); ++row) names.push_back(List()->item(row)->text().toStdString());
        return names;
    }
    std::string Selected() const {
        const QListWidgetItem* item = List()->currentItem();
        // In Qt an item can be current without being selected, so both are checked; the text is
        // empty when nothing is selected.
        return item && item->isSelected() ? item->text().toStdString() : std::string();
    }
    void Click(int32_t id) {
        QAbstractButton* button = Button(id);
        ASSERT_NE(button, nullptr) << id;
        // Like a radio button, a check box takes clicks on its mark and text only, so the click
        // goes to the mark and not to the centre.
        const bool check = id == navpilot::kWgs84CheckId;
        QTest::mouseClick(button, Qt::LeftButton, {}, check ? QPoint(6, button->height() / 2) : QPoint());
        frame.Pump();
    }
    // Clicks the list's entry of the plug-in with that name.
    void Choose(const std::string& name) {
        for (int row = 0; row < List()->count(); ++row) {
            QListWidgetItem* item = List()->item(row);
            if (item->text().toStdString() != name) continue;
            // visualItemRect gives a place inside the viewport. For an entry scrolled out of sight
            // that place would lie outside it and the click would miss.
            List()->scrollToItem(item);
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
            // Confirms that the click really selected the entry, so a later failure is not blamed
            // on the page.
            ASSERT_EQ(Selected(), name);
            return;
        }
        FAIL() << "no entry " << name;
    }
    // The filter's reset request taken away, as the next fix does.
    void ClearFilterReset() {
        // Processing one point uses up the pending request. Only after that does a request seen
        // later prove that the page made it.
        navpilot::CTrackPoint point, output;
        filter.Process(point, output);
        ASSERT_FALSE(filter.IsResetRequested());
    }

    PageFrame frame;
    // Members are built in the order they are declared, and device is given the timers in its
    // constructor, so they have to come first.
    navpilot::ManualTimerSource timers;
    navpilot::CGpsDevice device{navpilot::kGpsMessageBase, timers};
    navpilot::CPositionFilter filter;
};

TEST_F(ReceiverPageTest, ListsThePluginsInCategoryOrderAndSelectsTheStoredClass) {
    RegisterAll();
    // The expected order is asked of the category rather than written down, so the test does not
    // depend on how the category sorts its classes.
    const Strings order = CategoryNames();
    ASSERT_EQ(order.size(), 3u);
    // Each class stored in turn selects its own entry, the prefix of another name included; a
    // class outside the category selects nothing.
    struct Case {
        // Without a value the test stores a class id that none of the three plug-ins has.
        std::optional<size_t> stored;
        const char* selected;
    };
    // "Test GPS" is the start of "Test GPS Plus", so a search that matched by the beginning of a
    // name could select the wrong entry in one of these cases.
    for (const Case& c : {Case{kDatum, "Test GPS Plus"}, Case{kDetecting, "Test GPS"}, Case{kPlain, "Pocket Receiver"},
                          Case{std::nullopt, ""}}) {
        frame.data.deviceClass = c.stored ? classOf(*c.stored) : com::guid("{6E0C1A10-5B2D-4C8E-9F31-2A7D4B6E0CFF}");
        Enter();
        EXPECT_EQ(Names(), order);
        EXPECT_EQ(Selected(), c.selected);
        // Every object the page made to look at the plug-ins is gone again.
        EXPECT_EQ(scenario().liveObjects.load(), 0);
    }
    EXPECT_TRUE(frame.boxes.empty());
    // Entering the page selects the stored class but does not connect it; that takes "選択" or "完了".
    EXPECT_FALSE(device.IsConnected());
}

TEST_F(ReceiverPageTest, APluginWithoutAnObjectIsLeftOutAndOneOutsideTheCategoryIsNotListed) {
    ASSERT_EQ(torvek_testing::registerTestPositioningDevice(kDetecting), com::S_OK);
    ASSERT_EQ(torvek_testing::registerTestPositioningDevice(kDatum), com::S_OK);
    // The false registers the plug-in outside the category, so it must not be listed although its
    // class exists.
    ASSERT_EQ(torvek_testing::registerTestPositioningDevice(kPlain, false), com::S_OK);
    // This class stays in the category, but no usable positioning object can be had from it, so
    // the page has to skip it.
    scenario().classes[kDetecting].positioningDevice = false;
    // The stored class is the unlisted one. The page must then select nothing instead of the entry
    // that happens to be there.
    frame.data.deviceClass = classOf(kPlain);
    Enter();
    EXPECT_EQ(Names(), (Strings{"Test GPS Plus"}));
    EXPECT_EQ(Selected(), "");
}

TEST_F(ReceiverPageTest, TheButtonsFollowWhatTheSelectedPluginCanDo) {
    RegisterAll();
    // Set to true so that the box is seen checked while disabled: it shows the stored flag
    // whatever the plug-in can do.
    frame.data.wgs84Datum = true;
    Enter();
    // Nothing selected: no object, so a port can be chosen and the datum cannot.
    EXPECT_TRUE(Button(navpilot::kPortButtonId)->isEnabled());
    EXPECT_FALSE(Button(navpilot::kWgs84CheckId)->isEnabled());
    EXPECT_TRUE(Button(navpilot::kWgs84CheckId)->isChecked());
    struct Case {
        const char* name;
        bool port, datum;
    };
    // "Test GPS Plus" comes twice so that the datum box has to be enabled again after "Pocket
    // Receiver" disabled it, not just once from its first state.
    for (const Case& c : {Case{"Test GPS", false, false}, Case{"Test GPS Plus", true, true},
                          Case{"Pocket Receiver", true, false}, Case{"Test GPS Plus", true, true}}) {
        Choose(c.name);
        EXPECT_EQ(Button(navpilot::kPortButtonId)->isEnabled(), c.port) << c.name;
        EXPECT_EQ(Button(navpilot::kWgs84CheckId)->isEnabled(), c.datum) << c.name;
    }
    // No object means no abilities, which explains the state without a selection: the port can be
    // chosen, as no detection replaces it, and the datum cannot.
    EXPECT_EQ(navpilot::ReceiverCapabilities(nullptr), 0);
    EXPECT_EQ(scenario().liveObjects.load(), 0);
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(ReceiverPageTest, ADetectingPluginThatFindsNothingLeavesTheConnectionAsItWas) {
    RegisterAll();
    // The running connection is made outside the page and on port 2, so that any interference by
    // "選択" would show.
    device.SetDeviceClassId(classOf(kPlain));
    ASSERT_TRUE(device.Connect(2));
    frame.data.deviceClass = classOf(kPlain);
    Enter();
    Choose("Test GPS");
    // Drops the calls recorded while the page was entered and the entry chosen; what is left later
    // comes from the click alone.
    scenario().takeCalls();
    // Only a positive status is used for success in these tests. Zero, a negative status and no
    // status at all have to end in the same message.
    for (std::optional<int32_t> answer :
         {std::optional<int32_t>(0), std::optional<int32_t>(-1), std::optional<int32_t>()}) {
        scenario().classes[kDetecting].detectStatus = answer;
        frame.boxes.clear();
        Click(navpilot::kSelectReceiverId);
        EXPECT_EQ(frame.boxes, (Strings{navpilot::kReceiverNotFoundText}));
        // Detect is the only call, with no Stop: detection has to come before the old receiver is
        // let go, or a failed search would cost the user the running connection.
        EXPECT_EQ(scenario().takeCalls(), (Strings{"Detect"}));
        EXPECT_TRUE(device.IsConnected());
        EXPECT_EQ(device.GetDeviceClassId(), classOf(kPlain));
        EXPECT_EQ(frame.data.deviceClass, classOf(kPlain));
    }
}

TEST_F(ReceiverPageTest, ADetectingPluginThatFindsItsReceiverIsConnectedOnItsOwnPort) {
    RegisterAll();
    // A stored port that the plug-in must not be given; the last check looks for it among the
    // calls.
    frame.data.comPort = 5;
    scenario().classes[kDetecting].detectStatus = 1;
    Enter();
    ClearFilterReset();
    Choose("Test GPS");
    scenario().takeCalls();
    Click(navpilot::kSelectReceiverId);
    EXPECT_TRUE(frame.boxes.empty());
    EXPECT_TRUE(device.IsConnected());
    // -1 shows that the connection was made without a port. The device number on the next line is
    // the one the plug-in found itself.
    EXPECT_EQ(device.GetPort(), -1);
    EXPECT_EQ(device.GetDeviceNum(), scenario().ownDeviceNum);
    EXPECT_EQ(frame.data.deviceClass, classOf(kDetecting));
    // The positions now come from another receiver, so the filter is asked to start afresh. The
    // request was cleared before the click, so it stems from the new connection.
    EXPECT_TRUE(filter.IsResetRequested());
    const Strings calls = scenario().takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Detect");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Start"), calls.end());
    // find returns end() when the call never happened, so this demands that the stored 5 was not
    // forced on a plug-in that finds its own port.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "DeviceNum=5"), calls.end());
}

TEST_F(ReceiverPageTest, APlainPluginIsConnectedOnTheStoredPortInPlaceOfTheRunningOne) {
    RegisterAll();
    device.SetDeviceClassId(classOf(kDatum));
    ASSERT_TRUE(device.Connect(2));
    frame.data.deviceClass = classOf(kDatum);
    frame.data.comPort = 4;
    Enter();
    ClearFilterReset();
    Choose("Pocket Receiver");
    scenario().takeCalls();
    Click(navpilot::kSelectReceiverId);
    EXPECT_TRUE(frame.boxes.empty());
    const Strings calls = scenario().takeCalls();
    // Makes sure that there are two calls before they are indexed below.
    ASSERT_GE(calls.size(), 2u);
    // The old receiver stops before the new one starts.
    EXPECT_EQ((Strings{calls[0], calls[1]}), (Strings{"Stop", "Unload"}));
    // 4 is the stored port. The replaced receiver ran on 2, so the new one must not inherit its
    // port.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DeviceNum=4"), calls.end());
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.GetDeviceNum(), 4);
    EXPECT_EQ(device.GetDeviceClassId(), classOf(kPlain));
    EXPECT_EQ(frame.data.deviceClass, classOf(kPlain));
    EXPECT_TRUE(filter.IsResetRequested());
    // Just the new connection's object is left: the old receiver and the objects made for looking
    // at plug-ins have been released.
    EXPECT_EQ(scenario().liveObjects.load(), 1);
}

TEST_F(ReceiverPageTest, APluginThatFailsToStartKeepsTheStoredClassAndLeavesNoReceiver) {
    RegisterAll();
    device.SetDeviceClassId(classOf(kPlain));
    ASSERT_TRUE(device.Connect(3));
    frame.data.deviceClass = classOf(kPlain);
    // Lets the object be made and fails only its start, which leads to a different message than a
    // missing component.
    scenario().classes[kDatum].startResult = com::E_FAIL;
    Enter();
    ClearFilterReset();
    Choose("Test GPS Plus");
    Click(navpilot::kSelectReceiverId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kReceiverNotStartedText}));
    // The old receiver had to stop before the new one was tried, so a failed start leaves no
    // connection at all, unlike a failed detection, which leaves the old one running.
    EXPECT_FALSE(device.IsConnected());
    // The client has its former class id again, in step with the stored class, so the plug-in that
    // failed is not remembered in either place.
    EXPECT_EQ(device.GetDeviceClassId(), classOf(kPlain));
    EXPECT_EQ(frame.data.deviceClass, classOf(kPlain));
    // No new receiver delivers positions, so there is no reason to reset the filter.
    EXPECT_FALSE(filter.IsResetRequested());
    EXPECT_EQ(scenario().liveObjects.load(), 0);
}

TEST_F(ReceiverPageTest, WithoutPluginsOrASelectionChoosingAsksForAnEntry) {
    Enter();
    EXPECT_TRUE(Names().empty());
    Click(navpilot::kSelectReceiverId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kChooseReceiverText}));
    // The plug-ins are registered while the page object already exists. The next Enter has to show
    // them, since the list is built on each entry.
    RegisterAll();
    frame.data.deviceClass = com::CLSID{};
    Enter();
    EXPECT_EQ(Names().size(), 3u);
    // Removes the first message; the second click has to produce its own.
    frame.boxes.clear();
    Click(navpilot::kSelectReceiverId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kChooseReceiverText}));
    EXPECT_FALSE(device.IsConnected());
}

TEST_F(ReceiverPageTest, APluginThatCanNoLongerBeMadeIsReported) {
    RegisterAll();
    Enter();
    Choose("Pocket Receiver");
    // Changed after the list was filled, so the entry is still there and selected while its object
    // can no longer be made. The page must notice this at the click.
    scenario().classes[kPlain].positioningDevice = false;
    Click(navpilot::kSelectReceiverId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kNoComponentText}));
    EXPECT_FALSE(device.IsConnected());
}

TEST_F(ReceiverPageTest, DoneStoresTheDatumFlagAndHandsTheDatumToTheConnection) {
    RegisterAll();
    device.SetDeviceClassId(classOf(kDatum));
    ASSERT_TRUE(device.Connect(2));
    frame.data.deviceClass = classOf(kDatum);
    struct Case {
        bool stored;
        const char* call;
        bool after;
    };
    // In the first case the flag starts false, the click turns it on and "完了" sends 1; in the
    // second it starts true and 3 is sent. Together they cover both directions.
    for (const Case& c : {Case{false, "GeodeticSystem=1", true}, Case{true, "GeodeticSystem=3", false}}) {
        frame.data.wgs84Datum = c.stored;
        Enter();
        ClearFilterReset();
        frame.posted.clear();
        scenario().takeCalls();
        Click(navpilot::kWgs84CheckId);
        EXPECT_EQ(Button(navpilot::kWgs84CheckId)->isChecked(), c.after);
        // Ticking the box reaches neither the plug-in nor the connection; the datum is handed over
        // only by "完了".
        EXPECT_TRUE(scenario().takeCalls().empty());
        Click(navpilot::kNextButtonId);
        // The datum is the only call. No port was chosen on this visit, so "完了" must not restart
        // the receiver that is already running.
        EXPECT_EQ(scenario().takeCalls(), (Strings{c.call}));
        EXPECT_EQ(frame.data.wgs84Datum, c.after);
        EXPECT_EQ(device.GetDatum(), c.after ? navpilot::kDatumWgs84 : navpilot::kDatumTokyo);
        // Positions in the new datum are shifted against the old ones, so the filter must not go
        // on from them.
        EXPECT_TRUE(filter.IsResetRequested());
        EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    }
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(ReceiverPageTest, BackKeepsTheChosenReceiverButNotTheCheckBox) {
    RegisterAll();
    frame.data.comPort = 6;
    Enter();
    Choose("Pocket Receiver");
    Click(navpilot::kSelectReceiverId);
    ASSERT_TRUE(device.IsConnected());
    Click(navpilot::kWgs84CheckId);
    Click(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "CONFIGURATION0");
    // "選択" stores the class and connects at once, so leaving by Back does not undo it.
    EXPECT_EQ(frame.data.deviceClass, classOf(kPlain));
    EXPECT_FALSE(frame.data.wgs84Datum);
    EXPECT_TRUE(device.IsConnected());
    EXPECT_TRUE(frame.UserMessages().empty());
}

TEST_F(ReceiverPageTest, ResetResetsTheConnectedReceiverAndReportsAFailure) {
    RegisterAll();
    Enter();
    // Nothing connected: nothing to reset, nothing to report.
    Click(navpilot::kResetButtonId);
    EXPECT_TRUE(frame.boxes.empty());
    device.SetDeviceClassId(classOf(kPlain));
    ASSERT_TRUE(device.Connect(2));
    scenario().takeCalls();
    Click(navpilot::kResetButtonId);
    // One Reset and nothing else: the receiver is not stopped and started again.
    EXPECT_EQ(scenario().takeCalls(), (Strings{"Reset"}));
    EXPECT_TRUE(frame.boxes.empty());
    scenario().classes[kPlain].resetResult = com::E_FAIL;
    Click(navpilot::kResetButtonId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kResetFailedText}));
    // A failed reset is reported but does not end the connection.
    EXPECT_TRUE(device.IsConnected());
}

// ---- the port dialog

struct DialogView {
    Strings entries;  // each entry's number, "COM<n>", or its whole label for a device not yet numbered
    Strings labels;
    std::string selected;  // the number of the entry shown chosen
    std::string caption;
};

// "COM12" of "COM12  ttyS11"; a label without a number as it stands.
std::string numberOf(const std::string& label) { return label.substr(0, label.find("  ")); }

class PortDialogTest : public ReceiverPageTest {
protected:
    // Answers the next dialog: records it, then picks the entry of the number given (none: picks
    // nothing) and presses OK or "キャンセル".
    void Answer(std::optional<std::string> pick, bool ok) {
        // The pick and the answer are captured by value because the hook runs later, when Answer
        // has long returned. It stays installed until another replaces it or TearDown clears it.
        ui::setDialogHook([this, pick, ok](QDialog& dialog) {
            // The cast to a reference throws std::bad_cast if a dialog other than the port dialog
            // opens, so the test fails instead of using a wrong object.
            auto* ports = dynamic_cast<CGpsPortDialog&>(dialog).GetPortList();
            DialogView view;
            view.caption = dialog.windowTitle().toStdString();
            for (int i = 0; i < ports->count(); ++i) {
                view.labels.push_back(ports->itemText(i).toStdString());
                view.entries.push_back(numberOf(view.labels.back()));
            }
            // Read before the pick is made below, so it records the entry that the dialog itself
            // had preselected.
            view.selected = numberOf(ports->currentText().toStdString());
            seen.push_back(view);
            if (pick) {
                const auto at = std::find(view.entries.begin(), view.entries.end(), *pick);
                // A number that is not listed sets index -1, which means no selection, rather than
                // a neighbouring entry.
                ports->setCurrentIndex(at == view.entries.end() ? -1 : static_cast<int>(at - view.entries.begin()));
            }
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
    }
    // ttyS0, ttyS2 and ttyS9 as ports, COM12 named by the port table, a regular file ttyS4.
    void MakePorts() {
        // The device numbers start at 0 and the port numbers at 1: ttyS0 is COM1, ttyS2 is COM3
        // and ttyS9 is COM10.
        folder.AddPort("ttyS0");
        folder.AddPort("ttyS2");
        folder.AddPort("ttyS9");
        // A name that fits but no device behind it: as COM5 it must not appear in the list.
        folder.AddRegularFile("ttyS4");
        torvek_testing::SerialDeviceFolder::MapPort(12, folder.AddTerminal());
    }

    torvek_testing::SerialDeviceFolder folder;
    std::vector<DialogView> seen;
};

TEST_F(PortDialogTest, ListsTheMachinesPortsByTheirDevicesAndOkStoresThePick) {
    MakePorts();
    RegisterAll();
    device.SetDeviceClassId(classOf(kPlain));
    ASSERT_TRUE(device.Connect(2));
    scenario().takeCalls();
    // Differs from the port 2 in use, so the test can tell which of the two the dialog preselects;
    // it is the stored one.
    frame.data.comPort = 3;
    Enter();
    Choose("Pocket Receiver");
    // The hook has to be in place before the click, because the dialog is modal and the click
    // returns only once it has been answered.
    Answer("COM12", true);
    Click(navpilot::kPortButtonId);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, navpilot::kPortDialogCaption);
    // The port table's first, then the numbered devices in order.
    EXPECT_EQ(seen[0].entries, (Strings{"COM12", "COM1", "COM3", "COM10"}));
    // The first label is left out because it names the terminal made for this run, which has no
    // fixed name.
    EXPECT_EQ(Strings(seen[0].labels.begin() + 1, seen[0].labels.end()),
              (Strings{"COM1  ttyS0", "COM3  ttyS2", "COM10  ttyS9"}));
    EXPECT_EQ(seen[0].selected, "COM3");
    EXPECT_EQ(frame.data.comPort, 12);
    // The running receiver stays on its port until the choice is tried or the page is done.
    EXPECT_TRUE(scenario().takeCalls().empty());
    EXPECT_EQ(device.GetDeviceNum(), 2);

    // Cancel after a change keeps the setting.
    Answer("COM1", false);
    Click(navpilot::kPortButtonId);
    ASSERT_EQ(seen.size(), 2u);
    // The second dialog opens on COM12, which shows that the page passes on the port stored by the
    // first.
    EXPECT_EQ(seen[1].selected, "COM12");
    EXPECT_EQ(frame.data.comPort, 12);
    EXPECT_TRUE(frame.boxes.empty());
}

// "完了" after a port was chosen connects the receiver on it, as "選択" would have; a port the
// receiver cannot start on keeps the page open and says so.
TEST_F(PortDialogTest, DoneConnectsTheReceiverOnThePortChosen) {
    MakePorts();
    RegisterAll();
    device.SetDeviceClassId(classOf(kPlain));
    ASSERT_TRUE(device.Connect(2));
    frame.data.deviceClass = classOf(kPlain);
    // The same port the receiver runs on, so only the choice in the dialog gives "完了" a reason to
    // connect again.
    frame.data.comPort = 2;
    Enter();
    Answer("COM12", true);
    Click(navpilot::kPortButtonId);
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_TRUE(frame.boxes.empty());
    EXPECT_TRUE(device.IsConnected());
    // "選択" was never clicked, so the move from port 2 to port 12 was made by "完了" itself.
    EXPECT_EQ(device.GetDeviceNum(), 12);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));

    Enter();
    Answer("COM3", true);
    Click(navpilot::kPortButtonId);
    // Set only now, since the first half of the test needed the same plug-in to start.
    scenario().classes[kPlain].startResult = com::E_FAIL;
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kReceiverNotStartedText}));
    // Without the request for the navigation mode the user stays on the page and can choose
    // another port.
    EXPECT_TRUE(frame.UserMessages().empty());
}

// The port in use is listed even when its device is not plugged in, and shown chosen.
TEST_F(PortDialogTest, APortTheMachineLacksIsListedAsNotPluggedIn) {
    MakePorts();
    // Takes away the device behind COM1, the port stored on the next line.
    folder.Remove("ttyS0");
    frame.data.comPort = 1;
    Enter();
    // OK without a pick: the preselected entry is taken, so the stored port has to stay 1.
    Answer(std::nullopt, true);
    Click(navpilot::kPortButtonId);
    ASSERT_EQ(seen.size(), 1u);
    // The missing port comes last, after those that exist, and not in its numerical place.
    EXPECT_EQ(seen[0].entries, (Strings{"COM12", "COM3", "COM10", "COM1"}));
    EXPECT_EQ(seen[0].labels.back(), "COM1  ttyS0 (接続されていません)");
    EXPECT_EQ(seen[0].selected, "COM1");
    EXPECT_EQ(frame.data.comPort, 1);
    Answer("COM10", true);
    Click(navpilot::kPortButtonId);
    EXPECT_EQ(frame.data.comPort, 10);
}

// A USB serial device plugged in is listed by its stable name and gets a number when it is taken.
TEST_F(PortDialogTest, AUsbReceiverPluggedInIsListedByItsNameAndNumberedWhenTaken) {
    const std::string usb = folder.AddPort("ttyUSB0");
    const std::filesystem::path byId = folder.path() / "serial" / "by-id";
    // Builds the folder of links that Linux keeps for serial devices, in which a name describes
    // the hardware and points to the current device.
    std::filesystem::create_directories(byId);
    std::filesystem::create_symlink(usb, byId / "usb-GPS_Receiver-if00");
    folder.AddPort("ttyS0");
    frame.data.comPort = 1;
    Enter();
    Answer("usb-GPS_Receiver-if00 (ttyUSB0)", true);
    Click(navpilot::kPortButtonId);
    ASSERT_EQ(seen.size(), 1u);
    // The USB device appears once, under its link's name. Only one blank precedes the bracket, so
    // numberOf finds no double blank and keeps the whole label.
    EXPECT_EQ(seen[0].entries, (Strings{"COM1", "usb-GPS_Receiver-if00 (ttyUSB0)"}));
    // COM1 belongs to ttyS0, so the device taken gets number 2.
    EXPECT_EQ(frame.data.comPort, 2);
    // The number is tied to the link and not to ttyUSB0, so it still finds the receiver if the
    // system gives it another ttyUSB number later.
    EXPECT_EQ(positioning::PortDevicePath(2), (byId / "usb-GPS_Receiver-if00").string());
}

TEST_F(PortDialogTest, TheDialogAloneKeepsItsPortWhenNothingIsPicked) {
    folder.AddPort("ttyS1");
    CGpsPortDialog dialog;
    // Has to be set before Run, which fills the list and selects the entry of this port.
    dialog.SetPort(7);
    ui::setDialogHook([](QDialog&) { return QDialog::Accepted; });
    EXPECT_EQ(dialog.Run(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPort(), 7);
    // The two entries are COM2 for ttyS1, which exists, and COM7, which is listed only because it
    // is the port given.
    ASSERT_EQ(dialog.GetPortList()->count(), 2);
    // The missing port stands last, at index 1, and is selected; OK therefore hands back the same
    // 7.
    EXPECT_EQ(dialog.GetPortList()->currentIndex(), 1);
    EXPECT_EQ(dialog.GetPortList()->currentText().toStdString(), "COM7  ttyS6 (接続されていません)");
}

}  // namespace
