// The bar offscreen over the fake application-bar and key services, with the launcher served in
// the process and the test directory under both directory ProgIDs: the band collection, the main
// window's state, menus, commands, hot keys and exit; and the built program started as a child.
#include "desktop/glance/app_bar_metrics.h"
#include "desktop/glance/band_collection.h"
#include "desktop/glance/directory_bar.h"
#include "desktop/glance/glance_app.h"
#include "desktop/glance/glance_main_wnd.h"
#include "desktop/glance/glance_options.h"
#include "desktop/glance/quick_launch_bar.h"
#include "desktop/glance/search_progress.h"
#include "desktop/glance/search_result_window.h"
#include "desktop/glance/tests/fake_app_bar_service.h"
#include "desktop/glance/tests/fake_hot_key_service.h"
#include "desktop/glance/combo_boxes.h"

#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "chartview/shared/lls.h"
#include "platform/com/guid.h"
#include "platform/paths/system_folders.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/rebar.h"
#include "platform/ui/runners.h"
#include "programkit/ui_barrier_wnd.h"
#include "testing/data_root.h"
#include "testing/launcher/recording_launcher.h"
#include "testing/picture_compare.h"
#include "testing/program/program_run.h"
#include "testing/small_disk.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace glance;
using glance_testing::FakeAppBarService;
using glance_testing::FakeDesktop;
using glance_testing::FakeHotKeyService;

// One class id for each of the two directory ProgIDs, so that SetUp can register the same test
// directory under both. They must stay different from one another.
constexpr com::CLSID kStreetClsid = com::guid("{3C5B9E21-8D47-4A6F-B1E3-7F20C4D9A621}");
constexpr com::CLSID kVenueClsid = com::guid("{3C5B9E21-8D47-4A6F-B1E3-7F20C4D9A622}");
// The Windows virtual-key code of F4. The hot-key test presses it with modifiers 0, so it works
// only while plain F4 is one of the bar's default keys.
constexpr uint32_t VK_F4 = 0x73;
// The home that the tests of the built program start from. Tests that spoil a home copy this one
// into the data root or onto a small disk first, so that other tests still find it as it was.
const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

// Reads the bytes as they are, without newline translation. A file that cannot be opened gives an
// empty string instead of an error, so a missing file shows up as a failed comparison or search in
// the calling test.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the bar inside the test process. SetUp prepares the profile key, the directories and the
// message-box hook; makeBar then builds a window over the fakes and wires it to the fixture's
// fields. A test steers the bar by changing those fields (answer, selection, removalFailure) and
// reads the effects from messages, removals, keys, desktop and launcher. The hooks point back into
// the fixture, so TearDown has to take them off.
class GlanceBarTest : public ::testing::Test {
protected:
    // The product key comes first because the tests and the bar read their settings through the
    // profile. The directory scenario is shared by the whole process, so it is reset before this
    // test's two spots are put in; otherwise the searches and script of an earlier test would
    // still be there.
    void SetUp() override {
        profile::SetProductRegistryKey("Quarrow Corporation", "Glance", "Torvek", "5.0");
        auto& s = torvek_testing::testDirectoryScenario();
        s.reset();
        s.root.children = {torvek_testing::testSpot("東京駅", "tokyo", 128793600, 32870400),
                           torvek_testing::testSpot("東京タワー", "tower", 128700000, 32860000)};
        ASSERT_EQ(torvek_testing::registerTestDirectory(kStreetDirectoryProgID, kStreetClsid), com::S_OK);
        ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueDirectoryProgID, kVenueClsid), com::S_OK);
        // Stands in for the user: the text is recorded and the current value of answer is
        // returned. Since answer is read when a box comes up, a test may change it between two
        // boxes.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return answer;
        });
    }
    // The bar goes first, while the message-box hook is still in place to catch a box raised on
    // the way out. The hooks capture the fixture or a test's locals, so they must be gone before
    // those are. The gate is opened in case a test ended with it closed.
    void TearDown() override {
        bar.reset();
        ui::setMessageBoxHook({});
        ui::setDialogHook({});
        torvek_testing::testDirectoryScenario().gateOpen = true;
    }
    // Builds, initialises and shows a bar over the fakes. The key service is handed to the bar,
    // and keys keeps a plain pointer to it. Call bar.reset() before making a second bar: the
    // assignment builds the new window before it destroys the old one, so both would otherwise
    // exist on the same desktop for a moment. The failed-initialisation check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    CGlanceMainWnd& makeBar() {
        auto keyService = std::make_unique<FakeHotKeyService>();
        keys = keyService.get();
        bar = std::make_unique<CGlanceMainWnd>(std::make_unique<FakeAppBarService>(desktop), std::move(keyService));
        // The lambdas read the fixture's fields at the time of the call, so a test can change the
        // selection or the remover's answer after the bar is made.
        bar->SetSelectionSource([this] { return selection; });
        bar->SetAutostartRemover([this] {
            ++removals;
            return removalFailure;
        });
        EXPECT_TRUE(bar->Initialize());
        bar->show();
        return *bar;
    }
    static torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

    torvek_testing::ServedLauncher launcher;
    // Shared between the test and the service inside the bar, so the test can set up the desktop
    // and read its recorded calls while the bar uses it. A second bar made in the same test meets
    // the same desktop.
    std::shared_ptr<FakeDesktop> desktop = [] {
        auto d = std::make_shared<FakeDesktop>();
        d->animations = false;
        return d;
    }();
    // Borrowed: the bar owns the service. The pointer dangles after bar.reset() until makeBar sets
    // it again.
    FakeHotKeyService* keys = nullptr;
    std::unique_ptr<CGlanceMainWnd> bar;
    std::vector<std::string> messages;
    // The answer to every question box. For the question at exit, Yes keeps the autostart entry
    // and No has it removed.
    int answer = ui::IDYES;
    std::string selection;
    int removals = 0;
    std::string removalFailure;  // what the remover answers
};

TEST_F(GlanceBarTest, TheBarDocksAtTheTopWithTheStartButtonAndBothBands) {
    CGlanceMainWnd& b = makeBar();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(b.State().edge, ABE_TOP);
    EXPECT_EQ(b.State().alwaysOnTop, 1);
    EXPECT_EQ(b.State().autoHide, 0);
    EXPECT_EQ(b.Flags(), AllowTopBottomEdges | FollowTaskbarAutoHide | FollowTaskbarTopmost);
    EXPECT_EQ(b.State().dockSize[ABE_TOP], 22 + 3 * metrics::kEdgeY);
    EXPECT_EQ(b.State().dockSize[ABE_LEFT], 58 + 2 * metrics::kEdgeX);
    // The window is one edge taller than its docked size. With its top at -kEdgeY one edge is off
    // the screen, so 22 + 4 edges less that one leaves the 22 + 3 edges of dockSize.
    EXPECT_EQ(b.height(), 22 + 4 * metrics::kEdgeY);
    EXPECT_EQ(b.y(), -metrics::kEdgeY);  // the outer frame edge lies just off the screen
    ASSERT_NE(b.StartButton(), nullptr);
    EXPECT_EQ(b.StartButton()->size(), QSize(58, 22));
    EXPECT_EQ(b.StartButton()->toolTip(), QStringLiteral("このボタンから始めます"));
    ASSERT_NE(b.Bands(), nullptr);
    ASSERT_EQ(b.Bands()->BandCount(), 2);
    EXPECT_EQ(b.Bands()->FindBand("QuickLaunch"), b.Bands()->FindBandById(201));
    EXPECT_EQ(b.Bands()->FindBand("QuickSearch"), b.Bands()->FindBandById(202));
    // Band names are matched with their case. An unknown name or id gives null, an unknown id
    // counts as not visible, and showing or hiding one is harmless.
    EXPECT_EQ(b.Bands()->FindBand("quicksearch"), nullptr);
    EXPECT_EQ(b.Bands()->FindBandById(7), nullptr);
    EXPECT_FALSE(b.Bands()->IsBandVisible(7));
    b.Bands()->ShowBand(7, false);  // nothing
    EXPECT_TRUE(b.Bands()->IsBandVisible(201));
    EXPECT_TRUE(b.Bands()->IsBandVisible(202));
    // Three of the four keys have a key by default: F4, F6 and Ctrl+F7.
    EXPECT_EQ(keys->held.size(), 3u);
    // Enter and Escape leave the bar open.
    QTest::keyClick(&b, Qt::Key_Escape);
    QTest::keyClick(&b, Qt::Key_Return);
    EXPECT_TRUE(b.isVisible());
    // A plain window close is refused like the two keys above. In these tests the bar is hidden
    // through Exit or SessionEnding instead.
    b.close();
    EXPECT_TRUE(b.isVisible());
}

// Each band's buttons and fields lie within its band and the bar, centred in the bar's height, and
// a field is tall enough for its text: nothing is drawn low and cut at the bar's bottom.
TEST_F(GlanceBarTest, NoBandsContentCrossesTheBarsEdge) {
    CGlanceMainWnd& b = makeBar();
    // Lets pending layout and resize events run, so that the rectangles below are the final ones.
    QApplication::processEvents();
    const QRect inside = b.contentsRect();
    for (int id : {201, 202}) {
        SCOPED_TRACE(id);
        CBandObject* band = b.Bands()->FindBandById(id);
        ASSERT_NE(band, nullptr);
        const QRect bandRect(band->mapTo(&b, QPoint(0, 0)), band->size());
        EXPECT_GE(bandRect.top(), inside.top());
        EXPECT_LE(bandRect.bottom(), inside.bottom());
        int shown = 0;
        for (QWidget* w : band->findChildren<QWidget*>()) {
            // findChildren goes down through all levels, so it also returns containers and other
            // inner widgets. Only buttons and combo boxes that show in the bar are measured.
            if (!w->isVisibleTo(&b) || (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w))) continue;
            ++shown;
            const QRect r(w->mapTo(&b, QPoint(0, 0)), w->size());
            const std::string name = w->objectName().toStdString();
            EXPECT_GE(r.top(), bandRect.top()) << name;
            EXPECT_LE(r.bottom(), bandRect.bottom()) << name;
            // Compares the gap above with the gap below. With the inside from 4 to 33, a button 22
            // high at top 8 ends at 29 and leaves 4 on both sides. When the spare height is odd,
            // the gaps differ by one pixel, which is allowed.
            EXPECT_LE(std::abs((r.top() - inside.top()) - (inside.bottom() - r.bottom())), 1) << name << " not centred";
            if (qobject_cast<QComboBox*>(w)) {
                EXPECT_GE(r.height(), QFontMetrics(w->font()).height()) << name;
            }
        }
        // Without this the test would pass on a band in which the loop found nothing to measure.
        EXPECT_GE(shown, 2);
    }
}

TEST_F(GlanceBarTest, BandsDraggedByTheirGrippersChangePlacesAndStayInTheBarsOneRow) {
    CGlanceMainWnd& b = makeBar();
    // The mouse events and rectangles below need a window that is really on the screen and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    ui::ReBar& rebar = b.Bands()->Rebar();
    QWidget* launch = b.Bands()->FindBandById(201);
    QWidget* search = b.Bands()->FindBandById(202);
    // Flattens the rows from top to bottom and from left to right. The result does not tell
    // whether the bands share a row, so oneRow checks that separately.
    const auto order = [&] {
        std::vector<QWidget*> bands;
        for (const std::vector<int>& row : rebar.Rows())
            for (int i : row) bands.push_back(rebar.BandChild(i));
        return bands;
    };
    const auto rect = [&](QWidget* band) { return rebar.BandRect(rebar.FindBand(band)); };
    const auto grip = [&](QWidget* band) { return rebar.GripperRect(rebar.FindBand(band)).center(); };
    // Moves in four equal steps, as a hand would, instead of one jump: a drag from x 10 to x 50
    // passes 20, 30 and 40. The points are in the rebar's own coordinates, so a negative y or one
    // beyond its height lies outside it.
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(&rebar, Qt::LeftButton, Qt::NoModifier, from);
        for (int k = 1; k <= 4; ++k) QTest::mouseMove(&rebar, from + (to - from) * k / 4);
        QTest::mouseRelease(&rebar, Qt::LeftButton, Qt::NoModifier, to);
    };
    ASSERT_EQ(order(), (std::vector<QWidget*>{launch, search}));
    // Both bands fill the bar's height; the last takes what the first leaves.
    const auto oneRow = [&] {
        EXPECT_EQ(rebar.Rows().size(), 1u);
        for (QWidget* band : {launch, search}) {
            EXPECT_EQ(rect(band).top(), 0);
            EXPECT_EQ(rect(band).height(), rebar.height());
            EXPECT_TRUE(rect(band).contains(band->geometry().center()));
        }
        EXPECT_EQ(rect(order().back()).right(), rebar.width() - 1);
    };
    oneRow();

    struct Case {
        const char* what;
        QWidget* band;
        // A function rather than a point, because the target depends on where the bands lie when
        // the case runs, after the earlier cases have moved them.
        std::function<QPoint()> to;
        std::vector<QWidget*> order;
    };
    const Case cases[] = {
        {"the search band onto the launch band's gripper", search, [&] { return QPoint(rect(launch).left() + 5, 5); },
         {search, launch}},
        // Out of the bar below: the band makes a second row, which the bar's rectangle cannot hold.
        {"the launch band below the bar", launch, [&] { return QPoint(grip(launch).x(), rebar.height() + 20); },
         {search, launch}},
        {"the search band below the bar", search, [&] { return QPoint(grip(search).x(), rebar.height() + 20); },
         {launch, search}},
        {"the search band above the bar", search, [&] { return QPoint(grip(search).x() + 4, -15); },
         {search, launch}},
    };
    // The cases build on one another, each starting from the order the last one left. A band
    // dropped below joins the row at its end: launch, already last, stays last, while search moves
    // from first to last. A band dropped above comes first, so search returns to the front.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drag(grip(c.band), c.to());
        EXPECT_EQ(order(), c.order);
        oneRow();
    }

    // Dragged along the row, the second band's gripper is the first band's right edge.
    QWidget* first = order().front();
    QWidget* second = order().back();
    const int firstWidth = rect(first).width();
    // Moves the border between the two bands by 30 pixels: the first band grows by that much and
    // the second gives it up, still ending at the bar's right side. A QRect's right is its last
    // pixel, so the second band starts at right + 1.
    drag(grip(second), grip(second) + QPoint(30, 0));
    EXPECT_EQ(order(), (std::vector<QWidget*>{first, second}));
    EXPECT_EQ(rect(first).width(), firstWidth + 30);
    EXPECT_EQ(rect(second).left(), rect(first).right() + 1);
    oneRow();
}

TEST_F(GlanceBarTest, BandsDraggedAboveABarAtTheScreensTopEdgeStayInItsOneRow) {
    CGlanceMainWnd& b = makeBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    ui::ReBar& rebar = b.Bands()->Rebar();
    // The band area at the screen's very top: the rebar's top on the screen is 0, as is a band's
    // top in the rebar, so that comparing the two alone finds nothing to fit.
    b.move(b.x(), b.y() - rebar.mapToGlobal(QPoint(0, 0)).y());
    QApplication::processEvents();
    // Makes sure the move above reached the position this test is about. If the window were placed
    // elsewhere, the drags below would prove nothing.
    ASSERT_EQ(rebar.mapToGlobal(QPoint(0, 0)).y(), 0);
    QWidget* launch = b.Bands()->FindBandById(201);
    QWidget* search = b.Bands()->FindBandById(202);
    const auto rect = [&](QWidget* band) { return rebar.BandRect(rebar.FindBand(band)); };
    const auto grip = [&](QWidget* band) { return rebar.GripperRect(rebar.FindBand(band)).center(); };
    for (QWidget* band : {launch, search}) {
        SCOPED_TRACE(band == launch ? "the launch band" : "the search band");
        // Straight up from the gripper: x stays the same, so only the vertical part of the drag
        // can change the layout. As the rebar's top is at 0 on the screen, y -15 is above the
        // screen itself.
        const QPoint from = grip(band), to(from.x(), -15);
        QTest::mousePress(&rebar, Qt::LeftButton, Qt::NoModifier, from);
        for (int k = 1; k <= 4; ++k) QTest::mouseMove(&rebar, from + (to - from) * k / 4);
        QTest::mouseRelease(&rebar, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(rebar.Rows().size(), 1u);
        EXPECT_EQ(rect(launch).top(), 0);
        EXPECT_EQ(rect(search).top(), 0);
    }
}

// A band that answers update requests for one command, with a state of its own.
class AnsweringBand : public CBandObject {
public:
    AnsweringBand(int command, bool enabled, bool checked) : command_(command), enabled_(enabled), checked_(checked) {}
    // The band is its own window and has no child control, the least that AddBand needs to place
    // it.
    QWidget* GetBandWindow() override { return this; }
    QWidget* GetChildWnd() override { return nullptr; }
    std::string GetBandName() const override { return "Answering"; }
    bool HasBandTitle() const override { return false; }
    void GetBandSize(QSize& size) override { size = QSize(40, 20); }
    int GetMinChildWidth() const override { return 20; }
    // Returning false leaves the request untouched, so that the next handler may answer it.
    // Returning true after setting the state ends the search for an answer, and the bar's own
    // handler no longer decides.
    bool OnUpdateCmdUI(CCmdUI& ui) override {
        if (ui.id != command_) return false;
        ui.Enable(enabled_);
        ui.SetCheck(checked_);
        return true;
    }

private:
    int command_;
    bool enabled_, checked_;
};

TEST_F(GlanceBarTest, UpdateRequestsGoToTheBandsFirstAndABandThatAnswersDecides) {
    CGlanceMainWnd& b = makeBar();
    // Always on top is on and its item enabled by the bar's own handlers; a band says otherwise.
    ASSERT_TRUE(b.IsChecked(ID_ALWAYS_ON_TOP));
    ASSERT_TRUE(b.IsEnabled(ID_ALWAYS_ON_TOP));
    // The collection takes ownership of the band. Id 903 keeps clear of 201 and 202, the bands
    // made by the bar itself. The band claims the opposite of what the bar says: disabled and
    // unchecked.
    ASSERT_TRUE(b.Bands()->AddBand(std::make_unique<AnsweringBand>(ID_ALWAYS_ON_TOP, false, false), QRect(0, 0, 60, 20), 903, true));
    struct Case {
        const char* what;
        int id;
        bool enabled, checked;
    };
    const Case cases[] = {
        {"a band answers: its state, not the bar's", ID_ALWAYS_ON_TOP, false, false},
        {"no band answers: the bar's own handler", ID_AUTO_HIDE, true, false},
        {"no band answers a toggle of a band: the bar's own handler", ID_TOGGLE_QUICK_SEARCH, true, true},
        {"the quick search band answers its result window's item", ID_SHOW_RESULT_WINDOW, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request holds no enabled or checked value. Comparing with a filled optional
        // therefore also fails when nobody answered, which a plain comparison with false would not
        // show.
        CCmdUI ui(c.id);
        b.UpdateCmdUI(ui);
        EXPECT_EQ(ui.enabled, std::optional<bool>(c.enabled));
        EXPECT_EQ(ui.checked, std::optional<bool>(c.checked));
    }
    CCmdUI none(ID_AUTO_HIDE);
    EXPECT_FALSE(b.Bands()->OnUpdateCmdUI(none)) << "no band answers it";
    EXPECT_FALSE(none.enabled.has_value());
    // The menu's item shows what the band said.
    b.ShowContextMenu(QPoint(-1, -1));
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    QAction* onTop = nullptr;
    for (QAction* a : shown->actions())
        if (a->data().toInt() == ID_ALWAYS_ON_TOP) onTop = a;
    ASSERT_NE(onTop, nullptr);
    EXPECT_FALSE(onTop->isChecked());
    EXPECT_FALSE(onTop->isEnabled());
    // The menu stays open after ShowContextMenu returns, which is why the test could look it up as
    // the active popup. It is closed and its events are run, so that no popup outlives the test.
    shown->close();
    QApplication::processEvents();
}

TEST_F(GlanceBarTest, BandTogglesAreSavedAtOnceAndBothHiddenLeaveTheFaceColour) {
    CGlanceMainWnd& b = makeBar();
    b.OnCommand(ID_TOGGLE_QUICK_LAUNCH);
    EXPECT_FALSE(b.Bands()->IsBandVisible(201));
    EXPECT_FALSE(b.IsChecked(ID_TOGGLE_QUICK_LAUNCH));
    // The default of -1 tells a value that was never written from a saved 0. The other band's
    // value is checked too, since one toggle saves both.
    EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickLaunch", -1), 0);
    EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickSearch", -1), 1);
    b.OnCommand(ID_TOGGLE_QUICK_SEARCH);
    EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickSearch", -1), 0);
    // Draws the band area into an image and counts the pixels that differ from the button colour.
    // A count of 0 means that neither hidden band left anything behind.
    const QImage image = b.Bands()->grab().toImage();
    const QColor face = b.Bands()->palette().color(QPalette::Button);
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != face) ++other;
    EXPECT_EQ(other, 0);
    // A new bar reads the saved choice.
    bar.reset();
    CGlanceMainWnd& again = makeBar();
    EXPECT_FALSE(again.Bands()->IsBandVisible(201));
    EXPECT_FALSE(again.Bands()->IsBandVisible(202));
    again.OnCommand(ID_TOGGLE_QUICK_SEARCH);
    EXPECT_TRUE(again.Bands()->FindBandById(202)->isVisible());
}

TEST_F(GlanceBarTest, AHotKeySearchesTheSelectionOnceUnderTheBarrierAndNothingWithoutOne) {
    CGlanceMainWnd& b = makeBar();
    // Closed before the key is pressed, so that the search stops in the middle and the barrier can
    // be looked at while it is up.
    scenario().gateOpen = false;
    using Kind = torvek_testing::TestSearchStep::Kind;
    scenario().script = torvek_testing::TestSearchScript{
        {torvek_testing::TestSearchStep{Kind::Start}, torvek_testing::TestSearchStep{Kind::Gate},
         torvek_testing::TestSearchStep{.kind = Kind::Progress, .progress = 1, .progressMax = 1}}};
    bool locked = false;
    QTimer timer;
    // Press does not return until the search has ended, so the look at the barrier has to come
    // from a timer that fires meanwhile. Once the search waits at the gate, the timer notes
    // whether the barrier is visible and then opens the gate; without that the search would never
    // go on.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (scenario().atGate) {
            locked = b.Barrier()->isVisible();
            scenario().gateOpen = true;
        }
    });
    timer.start(5);
    selection = "東京";
    ASSERT_TRUE(keys->Press(0, VK_F4));
    timer.stop();
    ASSERT_EQ(scenario().received.size(), 1u);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(b.Barrier()->isVisible());
    EXPECT_EQ(std::string(scenario().received[0].items[0].value.toString()), "東京");

    // Without a selection nothing starts, then or when a selection comes later.
    selection.clear();
    // Press returns true because the key is held and its owner was called, whatever the owner then
    // does. Whether a search started shows in the count of received searches, which stays at 1.
    ASSERT_TRUE(keys->Press(0, VK_F4));
    selection = "皇居";
    QApplication::processEvents();
    EXPECT_EQ(scenario().received.size(), 1u);
}

TEST_F(GlanceBarTest, TheSearchOptionsCommandReleasesTheKeysAndTakesThemAgain) {
    CGlanceMainWnd& b = makeBar();
    std::vector<size_t> heldDuring;
    // Both ways out of the dialog are tried, because the keys must come back after Cancel as well
    // as after OK. The hook runs while the dialog would be open and notes how many keys are held
    // then: 0 each time, and 3 again once the command returns.
    for (QDialog::DialogCode code : {QDialog::Accepted, QDialog::Rejected}) {
        ui::setDialogHook([&, code](QDialog&) {
            heldDuring.push_back(keys->held.size());
            return static_cast<int>(code);
        });
        b.OnCommand(ID_SEARCH_OPTIONS);
        EXPECT_EQ(keys->held.size(), 3u);
    }
    EXPECT_EQ(heldDuring, (std::vector<size_t>{0, 0}));
}

TEST_F(GlanceBarTest, TheKeyboardMenuOpensTheStartButtonsMenuWithItsChecks) {
    CGlanceMainWnd& b = makeBar();
    b.ShowContextMenu(QPoint(-1, -1));
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), QStringLiteral("302"));
    std::vector<std::string> texts;
    QAction* onTop = nullptr;
    for (QAction* a : shown->actions()) {
        texts.push_back(a->text().toStdString());
        if (a->data().toInt() == ID_ALWAYS_ON_TOP) onTop = a;
    }
    // The empty text is the separator before the last item. The order is part of the check.
    EXPECT_EQ(texts, (std::vector<std::string>{"ツールバー(&L)", "常に手前に表示(&T)", "自動的に隠す(&U)", "設定(&S)", "", "終了(&X)"}));
    ASSERT_NE(onTop, nullptr);
    EXPECT_TRUE(onTop->isChecked());
    // Triggering the item runs its command as a click would. The state is read after the events
    // have run, so a command that arrives by way of the event loop is counted too.
    onTop->trigger();
    shown->close();
    QApplication::processEvents();
    EXPECT_EQ(b.State().alwaysOnTop, 0);
    // A point away from the button gives the bar's menu.
    b.ShowContextMenu(b.mapToGlobal(QPoint(b.width() - 5, 5)));
    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), QStringLiteral("303"));
    shown->close();
    QApplication::processEvents();
}

// Exit asks its question unless the control flag is given or the setting
// DisableReconfirmUnregister is 1. Only a question answered with No calls the remover, and a
// remover that answers with a text brings a second box with that text. Whatever the answer, the
// state is saved and the bar is hidden.
TEST_F(GlanceBarTest, ExitSavesAsksAndHidesTheBar) {
    struct Case {
        int answer;
        bool control;
        int disable;
        size_t questions;
        int removals;
        std::string left;  // the remover's answer: an entry that stayed is told after the question
    } cases[] = {{ui::IDYES, false, 0, 1, 0, ""},
                 {ui::IDNO, false, 0, 1, 1, ""},
                 {ui::IDNO, false, 0, 1, 1,
                  "自動起動の設定を解除できませんでした。\n/x/Glance.desktop\n読み込み専用の場所です。"},
                 {ui::IDNO, true, 0, 0, 0, ""},
                 {ui::IDNO, false, 1, 0, 0, ""}};
    // The settings and the fixture's answers are set before the bar is made, and the counters are
    // cleared, so that each row counts its own boxes and removals only.
    for (const Case& c : cases) {
        profile::WriteProfileInt("Settings", "DisableReconfirmUnregister", c.disable);
        messages.clear();
        removals = 0;
        removalFailure = c.left;
        answer = c.answer;
        CGlanceMainWnd& b = makeBar();
        b.OnCommand(ID_TOGGLE_QUICK_LAUNCH);  // saved with the rest
        // State is changed in a copy and handed back through SetAppBarState. The bottom edge
        // differs from the default top, so the DockState checked below must have been saved from
        // this bar.
        AppBarState s = b.State();
        s.edge = ABE_BOTTOM;
        b.SetAppBarState(s);
        b.Exit(c.control);
        EXPECT_EQ(messages.size(), c.questions + (c.left.empty() ? 0 : 1));
        if (c.questions) {
            EXPECT_EQ(messages[0], kExitQuestion);
        }
        // The size is tested again because a failed EXPECT does not stop the test, and reading
        // messages[1] would then run past the end.
        if (!c.left.empty() && messages.size() == 2) {
            EXPECT_EQ(messages[1], c.left);
        }
        EXPECT_EQ(removals, c.removals);
        EXPECT_EQ(b.State().hidden, 1);
        EXPECT_FALSE(b.isVisible());
        EXPECT_EQ(profile::GetProfileInt("Settings", "DockState", -1), ABE_BOTTOM);
        EXPECT_EQ(profile::GetProfileInt("Settings", "AlwaysOnTop", -1), 1);
        EXPECT_EQ(profile::GetProfileInt("Settings", "AutoHide", -1), 0);
        EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickLaunch", -1), 0);
        bar.reset();
        // Undoes what this round saved. The toggle above flips the stored choice, so if the 0
        // stayed, the next round would turn the band on and save 1 instead of the expected 0.
        profile::WriteProfileInt("Settings", "ShowQuickLaunch", 1);
        profile::WriteProfileInt("Settings", "DockState", ABE_TOP);
    }
}

TEST_F(GlanceBarTest, ASessionEndSavesAndHides) {
    CGlanceMainWnd& b = makeBar();
    b.OnCommand(ID_AUTO_HIDE);
    // Unlike Exit, this asks nothing, as the empty messages show, but it saves the same settings
    // and hides the bar.
    b.SessionEnding();
    EXPECT_EQ(b.State().hidden, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(profile::GetProfileInt("Settings", "DockState", -1), ABE_TOP);
    EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickSearch", -1), 1);
}

// A collection whose quick search band cannot be made.
class FailingCollection : public CBandCollection {
protected:
    // A null band stands for one that could not be made. Create then returns false but keeps the
    // bands it added before.
    std::unique_ptr<CBandObject> MakeQuickSearchBand() override { return nullptr; }
};

TEST_F(GlanceBarTest, ABandThatFailsLeavesTheFirstBandAndFailsTheCollection) {
    QWidget host;
    // Declared after its host, so it is destroyed first. In Qt a parent deletes the children it
    // still has, and this one lives on the stack.
    FailingCollection collection;
    EXPECT_FALSE(collection.Create(&host, QRect(0, 0, 400, 30)));
    EXPECT_EQ(collection.BandCount(), 1);
    EXPECT_NE(collection.FindBandById(201), nullptr);
    EXPECT_EQ(collection.FindBandById(202), nullptr);
}

TEST(GlanceAutostart, TheEntryStartsTheProgramByItsQuotedPath) {
    // The path has a blank in it on purpose: without the quotes in the Exec line it would be read
    // as a program and an argument.
    const std::string program = "/opt/torvek 5/bin/Glance";
    ASSERT_TRUE(WriteAutostartEntry(program));
    const fs::path entry = paths::autostartDir() / "Glance.desktop";
    EXPECT_EQ(AutostartEntryPath(), entry);
    const std::string text = fileText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/torvek 5/bin/Glance\"\n"), std::string::npos);
    EXPECT_TRUE(fs::path(entry).is_absolute());
    // rfind with position 0 is a test for a prefix. It makes sure that the entry goes into the
    // tests' own data root and not into the real user's autostart folder.
    EXPECT_EQ(fs::path(entry).string().rfind(torvek_testing::dataRoot().string(), 0), 0u);
    EXPECT_EQ(RemoveAutostartEntry(), "");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(RemoveAutostartEntry(), "") << "no entry is as good as one taken away";
    // An empty program path is refused, and no entry is left behind.
    EXPECT_FALSE(WriteAutostartEntry(""));
    EXPECT_FALSE(fs::exists(entry));
}

// Every start writes the entry: one that says the same already is left as it is, so a disk with no
// room left has nothing to refuse (and no box comes at every login); one that starts another
// program is replaced, and a full disk refuses that with its reason.
TEST(GlanceAutostart, AnEntryThatSaysTheSameAlreadyIsNotWrittenAgain) {
    torvek_testing::SmallDisk disk("same-autostart", {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path folder = paths::autostartDir();
    // The autostart folder is replaced by a link to the small disk, so that the entry is written
    // there and meets its limits. The old folder has to go first, or the link could not be made.
    fs::create_directories(folder.parent_path());
    fs::remove_all(folder);
    fs::create_directory_symlink(disk.dir(), folder);
    const std::string program = "/opt/torvek 5/bin/Glance";
    ASSERT_TRUE(WriteAutostartEntry(program));
    const std::string written = fileText(AutostartEntryPath());
    ASSERT_TRUE(disk.fill());
    // Filled beforehand, so the empty text after the call shows that success clears the caller's
    // string and does not just leave it alone.
    std::string failure = "not cleared";
    EXPECT_TRUE(WriteAutostartEntry(program, &failure));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(fileText(AutostartEntryPath()), written);
    EXPECT_FALSE(WriteAutostartEntry("/opt/torvek 6/bin/Glance", &failure));
    EXPECT_EQ(failure, std::string(kAutostartNotWritten) + "\n" + AutostartEntryPath().string() +
                           "\nディスクに空きがありません。");
    // With room again the same write that was just refused succeeds, which shows that the refusal
    // came from the full disk alone.
    disk.free();
    EXPECT_TRUE(WriteAutostartEntry("/opt/torvek 6/bin/Glance", &failure)) << failure;
    EXPECT_NE(fileText(AutostartEntryPath()).find("Exec=\"/opt/torvek 6/bin/Glance\"\n"), std::string::npos);
}

// An entry the disk keeps (it became read-only) is told with the entry and why: the next session still
// starts the bar.
TEST(GlanceAutostart, AnEntryThatCannotBeTakenAwayIsToldWithWhy) {
    torvek_testing::SmallDisk disk("kept-autostart", {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path folder = paths::autostartDir();
    fs::create_directories(folder.parent_path());
    fs::remove_all(folder);
    fs::create_directory_symlink(disk.dir(), folder);
    ASSERT_TRUE(WriteAutostartEntry("/opt/torvek 5/bin/Glance"));
    // Only now, since the entry had to be written while the disk still took it. From here on the
    // file can be read but not removed.
    ASSERT_TRUE(disk.remountReadOnly());
    EXPECT_EQ(RemoveAutostartEntry(),
              std::string(kAutostartNotRemoved) + "\n" + AutostartEntryPath().string() + "\n読み込み専用の場所です。");
    EXPECT_TRUE(fs::exists(AutostartEntryPath()));
}

// The entry is written to a full disk: the write fails, says so with the entry and the reason, and
// leaves what was there (a good entry, or none at a first start) as it was: no 0-byte entry.
TEST(GlanceAutostart, AFullDiskKeepsTheEntryThatWasThereAndSaysWhy) {
    torvek_testing::SmallDisk disk("full-autostart", {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path folder = paths::autostartDir();
    fs::create_directories(folder.parent_path());
    fs::remove_all(folder);
    fs::create_directory_symlink(disk.dir(), folder);
    // Names another program than the one written below. An entry that said the same already would
    // be left alone, and the full disk would never be met.
    const std::string kept = "[Desktop Entry]\nType=Application\nName=Glance\nExec=/opt/old/Glance\n";
    const std::string told =
        std::string(kAutostartNotWritten) + "\n" + AutostartEntryPath().string() + "\nディスクに空きがありません。";
    for (const bool entryThere : {true, false}) {
        SCOPED_TRACE(entryThere ? "a good entry there" : "a first start");
        // The order matters: space is freed and the last round's entry removed, then the old entry
        // is put in place, and only then is the disk filled. Filling first would leave no room for
        // the entry that has to survive.
        disk.free();
        fs::remove(AutostartEntryPath());
        if (entryThere) std::ofstream(AutostartEntryPath(), std::ios::binary) << kept;
        ASSERT_TRUE(disk.fill());
        std::string failure;
        EXPECT_FALSE(WriteAutostartEntry("/opt/torvek 5/bin/Glance", &failure));
        EXPECT_EQ(failure, told);
        if (entryThere)
            EXPECT_EQ(fileText(AutostartEntryPath()), kept);
        else
            EXPECT_FALSE(fs::exists(AutostartEntryPath())) << fs::file_size(AutostartEntryPath());
        // Nothing half written stays beside it.
        std::vector<std::string> names;
        // Directory order is not fixed, so the names are sorted before the comparison; the capital
        // G sorts before the small f. A temporary file left by the failed write would appear here
        // as an extra name.
        for (const auto& entry : fs::directory_iterator(disk.dir())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            entryThere ? std::vector<std::string>{"Glance.desktop", "filler"} : std::vector<std::string>{"filler"};
        EXPECT_EQ(names, expected);
    }
    // Room made: the next start writes it.
    disk.free();
    std::string failure;
    EXPECT_TRUE(WriteAutostartEntry("/opt/torvek 5/bin/Glance", &failure)) << failure;
    EXPECT_NE(fileText(AutostartEntryPath()).find("Exec=\"/opt/torvek 5/bin/Glance\"\n"), std::string::npos);
    // Removes the link itself, not what it points to, so that later users of the autostart folder
    // do not follow it to a disk that is gone.
    fs::remove(folder);
}

// ---- launches

// Selects the found spots of these rows in the result window of a search for "東京".
void selectFound(CGlanceMainWnd& b, std::vector<int> rows) {
    CDirectoryBar* search = b.QuickSearch();
    // Typed into the search field and run as a user would. The search has ended when
    // RunQuickSearch returns, so the two spots set up by the fixture are counted at once.
    search->SearchText()->setEditText("東京");
    search->RunQuickSearch();
    auto* view = qobject_cast<QTableView*>(search->ResultWindow()->GetListControl().Widget());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    // Starts from an empty selection, so that exactly the given rows are selected afterwards. The
    // ASSERTs above leave only this helper, not the test that called it.
    view->selectionModel()->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Makes the two optional programs look installed or missing. The install root's SystemPath is
// pointed at a folder in the data root, where small executable scripts stand in for the programs.
// Call it before the bar is made: the tests build a new bar for each state.
void installPrograms(bool present) {
    const fs::path system = torvek_testing::dataRoot() / "system";
    fs::create_directories(system);
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString("SystemPath", system.string());
    for (const char* name : {"Docsmith", "FormCrafter"}) {
        if (present) {
            std::ofstream(system / name) << "#!/bin/sh\n";
            fs::permissions(system / name, fs::perms::owner_all);
        } else {
            fs::remove(system / name);
        }
    }
}

TEST_F(GlanceBarTest, EachProgramCommandCallsItsLauncherMethodAtTheLaunchPosition) {
    // The user's home, which the bar starts from.
    constexpr int32_t kHomeLon = 128700512, kHomeLat = 32860160;
    // Written before makeBar, as the bar takes its first position from here. The registry holds
    // unsigned numbers, hence the casts.
    appservices::WriteRegistryDword(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(), "Home.Longitude",
                                    static_cast<uint32_t>(kHomeLon));
    appservices::WriteRegistryDword(registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(), "Home.Latitude",
                                    static_cast<uint32_t>(kHomeLat));
    CGlanceMainWnd& b = makeBar();
    struct Case {
        int command;
        std::string call;  // "@" stands for "<lon> <lat> 12500"
    } table[] = {
        {ID_LAUNCH_TORVEK, "LaunchTorvek @"},         {ID_LAUNCH_NAVPILOT, "LaunchNavPilot @"},
        {ID_LAUNCH_DOCSMITH, "LaunchDocsmith @"},     {ID_LAUNCH_CHARTSETUPCE, "LaunchChartSetupCE @"},
        {ID_LAUNCH_FORMCRAFTER, "LaunchFormCrafter "}, {ID_LAUNCH_CHARTSETUP, "LaunchChartSetup"},
        {ID_LAUNCH_CONTENTSETUP, "LaunchContentSetup"}, {ID_LAUNCH_DEVSYNC, "LaunchDevSync"},
    };
    // Puts a position in place of the "@": "LaunchTorvek @" with the home above becomes
    // "LaunchTorvek 128700512 32860160 12500". A call without "@" takes no position and is
    // compared as it stands.
    auto expected = [](const std::string& call, int32_t lon, int32_t lat) {
        const auto at = call.find('@');
        return at == std::string::npos ? call
                                       : call.substr(0, at) + std::to_string(lon) + " " + std::to_string(lat) + " 12500";
    };
    // First the user's home; then one selected spot; then two, which keep the last position.
    struct Selection {
        std::vector<int> rows;
        int32_t lon, lat;
    } selections[] = {{{}, kHomeLon, kHomeLat}, {{0}, -1, -1}, {{0, 1}, -1, -1}};
    int32_t lastLon = 0, lastLat = 0;
    // Three rounds through the whole table. Round 0 expects the home; round 1 replaces the -1
    // placeholders with the one selected spot's position and remembers it; round 2 selects both
    // spots and expects the remembered position again, since two spots give no single one.
    for (size_t s = 0; s < std::size(selections); ++s) {
        if (s > 0) selectFound(b, selections[s].rows);
        int32_t lon = selections[s].lon, lat = selections[s].lat;
        if (s == 1) {
            SpotPosition at;
            ASSERT_TRUE(b.QuickSearch()->GetSelectedSpotPosition(at));
            lon = at.longitude, lat = at.latitude;
            lastLon = lon, lastLat = lat;
        } else if (s == 2) {
            lon = lastLon, lat = lastLat;
        }
        for (const Case& c : table) {
            launcher.record->calls.clear();
            EXPECT_TRUE(b.OnCommand(c.command));
            EXPECT_EQ(launcher.record->calls, std::vector<std::string>{expected(c.call, lon, lat)}) << s;
        }
    }
    // If the selected spot happened to lie at the home, round 1 would pass without the selection
    // ever being used.
    EXPECT_NE(lastLon, kHomeLon);
    EXPECT_TRUE(messages.empty());

    // A launcher that raises or fails keeps the bar running and says so; one that answers false says nothing.
    for (auto answerOf : {torvek_testing::LaunchRecord::Answer::Raise, torvek_testing::LaunchRecord::Answer::ErrorResult,
                          torvek_testing::LaunchRecord::Answer::False}) {
        launcher.record->answer = answerOf;
        messages.clear();
        b.OnCommand(ID_LAUNCH_DEVSYNC);
        EXPECT_EQ(messages.size(), answerOf == torvek_testing::LaunchRecord::Answer::False ? 0u : 1u);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0], kLaunchFailedMessage);
        }
    }
    EXPECT_TRUE(b.isVisible());
}

TEST_F(GlanceBarTest, ProgramsThatAreNotInstalledLoseTheirButtonAndMenuItem) {
    for (bool present : {false, true}) {
        installPrograms(present);
        CGlanceMainWnd& b = makeBar();
        auto* band = dynamic_cast<CQuickLaunchBar*>(b.Bands()->FindBandById(201));
        ASSERT_NE(band, nullptr);
        ASSERT_NE(band->ToolBar(), nullptr);
        // The tool bar keeps all eight buttons and hides those whose program is missing. The
        // programs popup further down behaves differently: its items for missing programs are not
        // there at all.
        EXPECT_EQ(band->ToolBar()->actions().size(), 8);
        for (const LaunchButton& lb : kLaunchButtons) {
            QAction* a = band->Button(lb.command);
            ASSERT_NE(a, nullptr);
            const bool optional = lb.command == ID_LAUNCH_DOCSMITH || lb.command == ID_LAUNCH_FORMCRAFTER;
            EXPECT_EQ(a->isVisible(), present || !optional) << lb.command;
        }
        EXPECT_EQ(band->Button(ID_LAUNCH_TORVEK)->toolTip(), QStringLiteral("Torvek"));
        // The START menu's programs popup.
        b.OnCommand(ID_START);
        auto* start = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->objectName(), QStringLiteral("301"));
        QMenu* programs = start->actions().at(0)->menu();
        ASSERT_NE(programs, nullptr);
        // The popup is filled when it is about to show. The signal is sent by hand because the
        // test never opens the submenu itself.
        Q_EMIT programs->aboutToShow();
        QApplication::processEvents();
        std::vector<int> ids;
        for (QAction* a : programs->actions())
            if (!a->isSeparator()) ids.push_back(a->data().toInt());
        // The two optional programs belong after the first two entries and before the setup
        // programs, so the expected list is built in that order rather than appended to.
        std::vector<int> expected = {ID_LAUNCH_TORVEK, ID_LAUNCH_NAVPILOT};
        if (present) expected.insert(expected.end(), {ID_LAUNCH_DOCSMITH, ID_LAUNCH_FORMCRAFTER});
        expected.insert(expected.end(), {ID_LAUNCH_CHARTSETUP, ID_LAUNCH_CONTENTSETUP, ID_LAUNCH_CHARTSETUPCE, ID_LAUNCH_DEVSYNC});
        EXPECT_EQ(ids, expected);
        start->close();
        QApplication::processEvents();
        bar.reset();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(GlanceBarTest, JumpMarksOpenAtTheirOwnScaleAndAnEmptyFolderGivesOneGreyedItem) {
    const fs::path favorites = appservices::GetFavoritesFolder(true);
    ASSERT_FALSE(favorites.empty());
    CGlanceMainWnd& b = makeBar();
    // Opens the START menu and fills its second submenu, returning null if no menu came up; the
    // caller checks that, because ASSERT cannot be used in a lambda that returns a value. The
    // START menu stays open, and the caller has to close it.
    auto openFavorites = [&]() -> QMenu* {
        b.OnCommand(ID_START);
        auto* start = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!start) return nullptr;
        QMenu* marks = start->actions().at(1)->menu();
        Q_EMIT marks->aboutToShow();
        return marks;
    };
    QMenu* marks = openFavorites();
    ASSERT_NE(marks, nullptr);
    // An empty folder still gives one item, and it cannot be chosen.
    ASSERT_EQ(marks->actions().size(), 1);
    EXPECT_FALSE(marks->actions().at(0)->isEnabled());
    QApplication::activePopupWidget()->close();
    QApplication::processEvents();

    ASSERT_TRUE(chartview::CLls(130000000, 33000000, 25000, "A").SaveToFile(favorites / "a.lls"));
    ASSERT_TRUE(chartview::CLls(131000000, 34000000, 50000, "B").SaveToFile(favorites / "b.lls"));
    for (int web : {0, 1}) {
        // Changed while the bar is running: the setting takes effect at the next launch without a
        // new bar. It selects which launcher method gets the mark.
        profile::WriteProfileInt("Settings", "ILikeTorvekWeb", web);
        marks = openFavorites();
        ASSERT_NE(marks, nullptr);
        // Exactly two: the greyed item has gone, and the second round did not add the marks again
        // to those of the first.
        ASSERT_EQ(marks->actions().size(), 2);
        QAction* second = marks->actions().at(1);
        EXPECT_TRUE(second->isEnabled());
        launcher.record->calls.clear();
        second->trigger();
        QApplication::activePopupWidget()->close();
        QApplication::processEvents();
        EXPECT_EQ(launcher.record->calls,
                  std::vector<std::string>{std::string(web ? "LaunchTorvekWeb" : "LaunchTorvek") + " 131000000 34000000 50000"});
        EXPECT_EQ(b.Longitude(), 131000000);
        EXPECT_EQ(b.Latitude(), 34000000);
    }
}

TEST_F(GlanceBarTest, ThePositionMessageOfAnotherProcessOpensTorvekThere) {
    makeBar();
    torvek_testing::ProgramRun peer({.program = "ipc_peer",
                                     .arguments = {"broadcast", kNotifyPositionMessage, "0", "0"},
                                     .environment = {{"TORVEK_HOME", torvek_testing::dataRoot().string()}}});
    ASSERT_TRUE(peer.start()) << peer.error();
    ASSERT_TRUE(peer.waitForPrefix("broadcast")) << peer.error();
    // The bound only guards against a hang.
    for (int i = 0; i < 1000 && launcher.record->calls.empty(); ++i) QTest::qWait(10);
    // A position of 0 0 is taken as it is and not as a missing one: the bar does not fall back on
    // its home. The message carries no scale, so the launch uses 12500 as the program commands do.
    EXPECT_EQ(launcher.record->calls, std::vector<std::string>{"LaunchTorvek 0 0 12500"});
    EXPECT_EQ(bar->Longitude(), 0);
    EXPECT_EQ(bar->NotifyPosition(5, 6), 1u);
}

TEST_F(GlanceBarTest, TheSettingsSheetShowsTheVersionAndAppliesInOrder) {
    CGlanceMainWnd& b = makeBar();
    const std::string glance = (torvek_testing::programDir() / "Glance").string();
    desktop->heldElsewhere.insert(ABE_TOP);  // another bar holds the top's auto-hide place
    std::string version;
    int tab = -1;
    // Plays the user: notes what the sheet shows at first, changes four boxes and accepts. The
    // cast to a reference throws if some other dialog comes up, so the wrong dialog cannot pass
    // unseen.
    ui::setDialogHook([&](QDialog& d) {
        auto& sheet = dynamic_cast<CGlanceOptionDialog&>(d);
        tab = sheet.Tabs()->currentIndex();
        version = sheet.AboutPage()->VersionText()->text().toStdString();
        EXPECT_TRUE(sheet.GeneralPage()->AlwaysOnTop()->isChecked());
        EXPECT_FALSE(sheet.GeneralPage()->AutoHide()->isChecked());
        EXPECT_TRUE(sheet.GeneralPage()->ShowQuickLaunch()->isChecked());
        sheet.GeneralPage()->AlwaysOnTop()->setChecked(false);
        sheet.GeneralPage()->AutoHide()->setChecked(true);
        sheet.GeneralPage()->ShowQuickLaunch()->setChecked(false);
        sheet.GeneralPage()->ShowQuickSearch()->setChecked(false);
        return static_cast<int>(QDialog::Accepted);
    });
    // Drops the calls made while the bar started, so that the order checked below is that of the
    // sheet alone.
    desktop->calls.clear();
    ASSERT_TRUE(RunGlanceOptions(b, glance));
    EXPECT_EQ(tab, 0);
    // The facts the build gives the program: its name, version and build, comments, copyright.
    EXPECT_EQ(version.rfind("Glance Version 5.0 (Build ", 0), 0u) << version;
    EXPECT_NE(version.find(")\nTorvek のデスクトップ バー\n"), std::string::npos) << version;
    EXPECT_EQ(b.State().alwaysOnTop, 0);
    EXPECT_EQ(b.State().autoHide, 0);  // refused: it ends off
    EXPECT_FALSE(b.Bands()->IsBandVisible(201));
    EXPECT_FALSE(b.Bands()->IsBandVisible(202));
    EXPECT_EQ(profile::GetProfileInt("Settings", "AlwaysOnTop", -1), 0);
    // What is saved is the state reached, not the one asked for: auto-hide was ticked but refused,
    // so 0 is stored.
    EXPECT_EQ(profile::GetProfileInt("Settings", "AutoHide", -1), 0);
    EXPECT_EQ(profile::GetProfileInt("Settings", "ShowQuickSearch", -1), 0);
    // Auto-hide was asked for (and refused) after the z-order was set without always-on-top.
    long zOrder = -1, autoHide = -1;
    // Finds the first place of each call in the record, with -1 for one that never came. The check
    // that zOrder is at least 0 is needed as well: a missing z-order call at -1 would otherwise
    // count as coming before auto-hide.
    for (size_t i = 0; i < desktop->calls.size(); ++i) {
        if (zOrder < 0 && desktop->calls[i] == "ZOrder normal") zOrder = static_cast<long>(i);
        if (autoHide < 0 && desktop->calls[i] == "SetAutoHideBar 1 on") autoHide = static_cast<long>(i);
    }
    EXPECT_GE(zOrder, 0);
    EXPECT_GT(autoHide, zOrder);
    EXPECT_EQ(messages.size(), 1u);  // the bar's own refusal message

    // Cancel changes nothing.
    ui::setDialogHook([](QDialog& d) {
        dynamic_cast<CGlanceOptionDialog&>(d).GeneralPage()->ShowQuickLaunch()->setChecked(true);
        return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_FALSE(RunGlanceOptions(b, glance));
    EXPECT_FALSE(b.Bands()->IsBandVisible(201));
}

TEST_F(GlanceBarTest, WithoutTheInformationObjectTheVersionPageKeepsItsTemplate) {
    CGlanceMainWnd& b = makeBar();
    // Taken away after the bar is up, so only the sheet meets the missing object. It tells the
    // user in one box and still opens, with the page's built-in text and no build number.
    registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kApplicationInfoProgId);
    messages.clear();
    std::string version;
    ui::setDialogHook([&](QDialog& d) {
        version = dynamic_cast<CGlanceOptionDialog&>(d).AboutPage()->VersionText()->text().toStdString();
        return static_cast<int>(QDialog::Rejected);
    });
    RunGlanceOptions(b, (torvek_testing::programDir() / "Glance").string());
    EXPECT_EQ(version, "Glance Version 5.0");
    EXPECT_EQ(messages, std::vector<std::string>{kNoAppInfoMessage});
}

// ---- the built program

TEST(GlanceProgram, ShowsItsBarWithTheStartButtonAndBothBandsAndWritesItsAutostartEntry) {
    torvek_testing::ProgramRun run({.program = "Glance", .home = kSampleHome});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("bar-shown")) << run.error();
    const QImage image(QString::fromStdString(run.picturedLine("bar-shown")->grab.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), 22 + 4 * metrics::kEdgeY);
    // The START button's picture (its blue square and black glyphs) at the left.
    const QImage start = CStartButton::Picture(0);
    // Counts the pixels of the button's area that match its own picture exactly, starting two
    // edges in from the window's corner.
    int same = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 58; ++x)
            if (image.pixel(x + 2 * metrics::kEdgeX, y + 2 * metrics::kEdgeY) == start.pixel(x, y)) ++same;
    // Of the button's 58 * 22 = 1276 pixels more than 1148 must match, which leaves room for a few
    // that differ in the drawn window.
    EXPECT_GT(same, 58 * 22 * 9 / 10);
    // Right of it the search text's white field, at least 90 pixels wide (the field less its
    // drop-down arrow, which the bar's middle row passes through).
    const int row = image.height() / 2;
    // Looks along the middle row for runs of near-white pixels. The count equals 90 just once in a
    // run, so a longer run is counted once too. For a run that starts at x 200 this happens at x
    // 289, and fieldX becomes 244, a column well inside the field.
    int whiteRuns = 0, white = 0, fieldX = -1;
    for (int x = 60; x < image.width(); ++x) {
        if (QColor(image.pixel(x, row)).lightness() > 245) {
            if (++white == 90) {
                ++whiteRuns;
                fieldX = x - 45;
            }
        } else {
            white = 0;
        }
    }
    EXPECT_GE(whiteRuns, 1);
    // The field is centred in the bar's height, whole: nothing of it is drawn low and cut at the
    // bar's bottom edge.
    if (fieldX >= 0) {
        // Takes the first and the last near-white pixel in that column as the field's top and
        // bottom. In a picture 30 high, a field from 4 to 25 leaves 4 rows above and 30 - 1 - 25 =
        // 4 below.
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (QColor(image.pixel(fieldX, y)).lightness() <= 245 || y == 1) continue;  // row 1 is the bar's light edge
            if (top < 0) top = y;
            bottom = y;
        }
        EXPECT_GE(top, 2 * metrics::kEdgeY);
        EXPECT_LE(bottom, image.height() - 1 - 2 * metrics::kEdgeY);
        EXPECT_LE(std::abs(top - (image.height() - 1 - bottom)), 1) << top << " " << bottom;
    }
    // The bar's left end as a user sees it: the START button, the quick launch band's program
    // pictures and the search band's fields and buttons.
    EXPECT_TRUE(torvek_testing::matchesReferencePicture(image.copy(0, 0, std::min(image.width(), 560), image.height()),
                                                        "desktop/glance/tests/pictures", "glance-bar"));
    // The entry names the program that ran.
    const std::string entry = fileText(run.home() / "home/.config/autostart/Glance.desktop");
    EXPECT_NE(entry.find("Exec=\"" + (torvek_testing::programDir() / "Glance").string() + "\""), std::string::npos) << entry;
}

// A start whose autostart entry the disk does not take: the bar comes all the same, the user is
// told which file and why, and the entry of the last start stays whole.
TEST(GlanceProgram, AnAutostartEntryTheDiskDoesNotTakeIsToldAndTheOldOneKept) {
    torvek_testing::SmallDisk disk("program-full-autostart", {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    // A copy of its own, because its autostart folder is about to be replaced by a link to a full
    // disk.
    const fs::path home = torvek_testing::dataRoot() / "glance-full-autostart";
    fs::remove_all(home);
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    const fs::path folder = home / "home/.config/autostart";
    fs::create_directories(folder.parent_path());
    fs::remove_all(folder);
    fs::create_directory_symlink(disk.dir(), folder);
    const std::string kept = "[Desktop Entry]\nType=Application\nName=Glance\nExec=/opt/old/Glance\n";
    // Written before the disk is filled, and naming another program, so that the start really has
    // to replace it and fails.
    std::ofstream(folder / "Glance.desktop", std::ios::binary) << kept;
    ASSERT_TRUE(disk.fill());

    // The run keeps the link to the disk (a copied home keeps its links).
    torvek_testing::ProgramRun run({.program = "Glance", .home = home});
    ASSERT_TRUE(run.start()) << run.error();
    const auto box = run.waitForPrefix("message-box ");
    ASSERT_TRUE(box) << run.error();
    // A report line carries the box's lines joined by blanks.
    EXPECT_EQ(box->event, std::string("message-box ") + kAutostartNotWritten + " " +
                              (run.home() / "home/.config/autostart/Glance.desktop").string() +
                              " ディスクに空きがありません。");
    // The box comes first and the bar after it: a failed entry does not end the start.
    ASSERT_TRUE(run.waitFor("bar-shown")) << run.error();
    EXPECT_EQ(fileText(disk.dir() / "Glance.desktop"), kept);
}

// A home this user cannot use (nothing can be made in it, or the lock's folder is a file): the
// start names the lock file and why, and ends with 1; it is no second start.
TEST(GlanceProgram, AHomeWhereTheLockCannotBeMadeIsToldAndTheStartEndsWithOne) {
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const fs::path& home)> spoil;
    };
    // Outlives the loop's body, so the disk is still mounted while the program started in that
    // round is running and being ended.
    std::unique_ptr<torvek_testing::SmallDisk> readOnly;
    const Case cases[] = {
        {"the lock's folder is a file", false,
         [](const fs::path& home) {
             fs::remove_all(home / "run");
             std::ofstream(home / "run") << "not a folder";
         }},
        {"a read-only home", true, [](const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path home = torvek_testing::dataRoot() / "glance-no-lock";
        fs::remove_all(home);
        if (c.needsRoot) {
            // Large enough for a whole copy of the sample home, unlike the 64k disks that hold one
            // autostart entry.
            readOnly = std::make_unique<torvek_testing::SmallDisk>("glance-read-only-home",
                                                                   torvek_testing::SmallDiskOptions{.size = "512m"});
            if (!readOnly->mounted()) {
                std::cout << "skipped (needs root): " << c.what << "\n";
                // Goes on instead of skipping the test, because the case that needs no root has
                // already been checked.
                continue;
            }
            home = readOnly->dir();
        }
        fs::copy(kSampleHome, home, fs::copy_options::recursive);
        fs::remove_all(home / "run");
        c.spoil(home);
        // Only after the home has been copied and its run folder removed, since neither can be
        // done once the disk is read-only.
        if (c.needsRoot) {
            ASSERT_TRUE(readOnly->remountReadOnly());
        }
        // On the home itself, as the user would start it there.
        torvek_testing::ProgramRun run({.program = "Glance", .environment = {{"TORVEK_HOME", home.string()}}});
        ASSERT_TRUE(run.start()) << run.error();
        const auto box = run.waitForPrefix("message-box ");
        ASSERT_TRUE(box) << run.error();
        EXPECT_TRUE(box->event.starts_with("message-box 二重起動を防ぐロックを作れません。 ")) << box->event;
        EXPECT_NE(box->event.find((home / "run").string()), std::string::npos) << box->event;
        EXPECT_NE(box->event.find(c.needsRoot ? "読み込み専用の場所です" : "フォルダではありません"), std::string::npos)
            << box->event;
        // Waits for a line that never comes. The wait ends without it when the program ends, and
        // the exit code can then be read.
        EXPECT_FALSE(run.waitFor("no such event"));
        EXPECT_EQ(run.exitCode(), std::optional<int>(1)) << run.error();
        EXPECT_EQ(run.line("second-instance"), nullptr);
        EXPECT_EQ(run.line("bar-shown"), nullptr);
    }
}

TEST(GlanceProgram, ASecondStartEndsSilentlyAndTheFirstKeepsRunning) {
    torvek_testing::ProgramRun first({.program = "Glance", .home = kSampleHome});
    ASSERT_TRUE(first.start()) << first.error();
    // The first start must be up before the second begins; otherwise either of them might get the
    // lock.
    ASSERT_TRUE(first.waitFor("bar-shown")) << first.error();
    // The second shares the first's home (its lock and its profile).
    torvek_testing::ProgramRun second(
        {.program = "Glance", .environment = {{"TORVEK_HOME", first.home().string()}}});
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_TRUE(second.waitFor("second-instance")) << second.error();
    // Waits at most 500 * 10 ms, about five seconds, for the second start to end. One that keeps
    // running fails the next check instead of hanging the test.
    for (int i = 0; i < 500 && second.running(); ++i) QTest::qWait(10);
    EXPECT_FALSE(second.running());
    EXPECT_EQ(second.exitCode(), std::optional<int>(0));
    EXPECT_EQ(second.line("bar-shown"), nullptr);
    EXPECT_EQ(second.line("message-box"), nullptr);
    EXPECT_TRUE(first.running());
}

}  // namespace
