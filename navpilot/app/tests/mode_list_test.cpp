// The modes: the list's switching rules with modes that record and answer as told, then the four
// mode commands on a started frame controller (stub pages under the registry's page IDs, the map
// control double served under the map control's class id).
#include "navpilot/app/mode_list.h"

#include "navpilot/app/frame_controller.h"
#include "navpilot/app/tests/recording_core.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_template.h"
#include "platform/com/class_registry.h"
#include "corebag/corebag_interfaces.h"
#include "testing/mapcontrol/served_map_control.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;

// A mode that writes its calls to a shared log and answers as told.
class ScriptedMode : public CModeCommand {
public:
    // In the initializer list, name means the parameter, which is moved into the member. The log
    // is kept as a reference, so the vector has to outlive the mode.
    ScriptedMode(CPageSite& site, std::string name, std::vector<std::string>& log)
        : CModeCommand(site), name(std::move(name)), log(log) {}
    // The call is logged before the answer is given, so a refused entry still leaves its line in
    // the log.
    bool Enter() override {
        log.push_back(name + ".Enter");
        return enterAnswer;
    }
    bool Leave() override {
        log.push_back(name + ".Leave");
        return leaveAnswer;
    }
    std::string name;
    std::vector<std::string>& log;
    // Both answers start as agreement, so a test changes just the refusal it is about.
    bool enterAnswer = true;
    bool leaveAnswer = true;
};

// Three scripted modes share one log, so the log shows the order of calls across modes. The
// declaration order matters: site and log are built before the modes that refer to them, and the
// list, which was given pointers to the modes, is destroyed before they are.
struct ModeListFixture {
    CPageSite site;
    std::vector<std::string> log;
    ScriptedMode a{site, "A", log}, b{site, "B", log}, c{site, "C", log};
    CModeList list;
    ModeListFixture() {
        // Add answers the index of the new mode. The switch cases below rely on A, B and C being
        // 0, 1 and 2.
        EXPECT_EQ(list.Add(&a), 0);
        EXPECT_EQ(list.Add(&b), 1);
        EXPECT_EQ(list.Add(&c), 2);
    }
};

TEST(ModeList, NoModeIsCurrentBeforeTheFirstSwitch) {
    ModeListFixture f;
    // The index already reads 0 here although no mode is current, so index 0 alone does not mean
    // that A was entered. GetCurrent tells the two apart.
    EXPECT_EQ(f.list.GetCurrentIndex(), 0);
    EXPECT_EQ(f.list.GetCurrent(), nullptr);
    f.list.LeaveCurrent();
    EXPECT_TRUE(f.log.empty());
    // The first switch has nothing to leave, and a refused first entry re-enters nothing.
    f.b.enterAnswer = false;
    EXPECT_FALSE(f.list.SwitchTo(1));
    EXPECT_EQ(f.log, std::vector<std::string>{"B.Enter"});
    EXPECT_EQ(f.list.GetCurrent(), nullptr);
}

// One row describes a second switch: the first makes `from` current, then the two answers are set
// and the switch to `to` is checked.
struct SwitchCase {
    const char* name;
    int32_t from;  // made current first
    int32_t to;
    bool leaveAnswer;  // of the mode at `from`
    bool enterAnswer;  // of the mode at `to`
    bool result;
    std::vector<std::string> calls;  // after the first switch
    int32_t currentAfter;
};

// In the refused entry row A is current and C says no: A.Leave and C.Enter are followed by
// A.Enter, the switch answers false and the index is 0 again. In the last row 3 is the first index
// past the three modes, and the empty call list shows that the index is checked before the current
// mode is asked to leave.
const SwitchCase kSwitchCases[] = {
    {"a switch leaves the current mode and enters the new one", 0, 2, true, true, true, {"A.Leave", "C.Enter"}, 2},
    {"the current mode is left and entered again", 1, 1, true, true, true, {"B.Leave", "B.Enter"}, 1},
    {"a refused leave changes nothing", 0, 2, false, true, false, {"A.Leave"}, 0},
    {"a refused leave blocks a switch to the current mode", 1, 1, false, true, false, {"B.Leave"}, 1},
    {"a refused entry enters the previous mode again", 0, 2, true, false, false, {"A.Leave", "C.Enter", "A.Enter"}, 0},
    {"an index never added changes nothing", 1, 3, true, true, false, {}, 1},
};

TEST(ModeList, SwitchesAsTheModesAnswer) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps refusals and log lines of one row out of the next.
        ModeListFixture f;
        ScriptedMode* modes[] = {&f.a, &f.b, &f.c};
        ASSERT_TRUE(f.list.SwitchTo(c.from));
        // Drops the entry logged by the first switch, so the log holds the calls of the tested
        // switch alone.
        f.log.clear();
        // The answers are set only now because the first switch has to succeed. In the rows from 1
        // to 1 both answers go to B.
        modes[c.from]->leaveAnswer = c.leaveAnswer;
        // Keeps the row with index 3 from reading past the end of the three-element array.
        if (c.to < 3) modes[c.to]->enterAnswer = c.enterAnswer;
        EXPECT_EQ(f.list.SwitchTo(c.to), c.result);
        EXPECT_EQ(f.log, c.calls);
        EXPECT_EQ(f.list.GetCurrentIndex(), c.currentAfter);
        // Leaving at shutdown asks the current mode and keeps it current, whatever it answers.
        f.log.clear();
        f.list.LeaveCurrent();
        // In the rows with a refused leave the mode refuses here too, and the index still has to
        // stay.
        EXPECT_EQ(f.log, std::vector<std::string>{modes[c.currentAfter]->name + ".Leave"});
        EXPECT_EQ(f.list.GetCurrentIndex(), c.currentAfter);
    }
}

// A page that refuses to be left, registered under a mode's root page ID before the program's.
class RefusingPage : public CPageView {
public:
    RefusingPage(const char* id, QObject* owner) : CPageView(id, PageTemplate{}, owner) {}
    // While refuse is set the base class is not asked at all; once it is cleared, the base class
    // decides.
    bool CanLeaveMode() override { return refuse ? false : CPageView::CanLeaveMode(); }
    bool refuse = true;
};

// Runs a real controller against recorded surroundings. The core, the timers and the served map
// control are declared before the controller, so they exist when it is built and are still there
// when it is destroyed. The two parent widgets belong to the frame, which deletes them.
class ModesTest : public ::testing::Test {
protected:
    // Objects come first, then windows, then pages; the manager and the mode list are fetched once
    // all three steps have succeeded.
    void Start() {
        ASSERT_TRUE(controller.CreateObjects());
        ASSERT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
        ASSERT_TRUE(controller.RegisterPages(&frame));
        manager = controller.GetPageManager();
        modes = &controller.GetModeList();
    }
    // Undoes Start in reverse: the windows go before the objects, while the frame and the
    // controller are still alive as members.
    ~ModesTest() override {
        controller.ReleaseWindows();
        controller.DestroyObjects();
    }
    // With no current page this gives a text that matches no page ID, so a comparison fails with a
    // readable message instead of following a null pointer.
    std::string CurrentPage() const {
        return manager->GetCurrentPage() ? manager->GetCurrentPage()->GetPageId() : std::string("(none)");
    }
    // Counts every refresh since the control was created, so tests compare against a count taken
    // earlier rather than a fixed number.
    size_t Refreshes() const { return served.control->callsOf(L::Refresh).size(); }
    static com::Ptr<com::IUnknown> NewCollection() {
        return com::createInstance<com::IUnknown>("qRC.Cartix.Core.ObjectCollection.5");
    }

    QWidget frame;
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    torvek_testing::ServedMapControl served;
    testing::RecordingCore core;
    ManualTimerSource timers;
    CFrameController controller{&core, &timers};
    CPageManager* manager = nullptr;
    CModeList* modes = nullptr;
};

TEST_F(ModesTest, EachModeEntersItsRootPage) {
    Start();
    // Navigation is already current after the start, so the first row below leaves and enters the
    // same mode again.
    EXPECT_EQ(modes->GetCurrentIndex(), controller.GetNavigationIndex());
    // Navigation is listed a second time at the end to cover the return from another mode. It also
    // makes navigation the mode that is left in the refresh count further down.
    const std::pair<int32_t, const char*> roots[] = {{controller.GetNavigationIndex(), "NAVIGATION0"},
                                                     {controller.GetRouteIndex(), "ROUTE0"},
                                                     {controller.GetConfigurationIndex(), "CONFIGURATION0"},
                                                     {controller.GetNavigationIndex(), "NAVIGATION0"}};
    for (const auto& [index, page] : roots) {
        EXPECT_TRUE(modes->SwitchTo(index));
        EXPECT_EQ(CurrentPage(), page);
        EXPECT_EQ(modes->GetCurrentIndex(), index);
    }
    // The record mode refreshes the map on its way in.
    const size_t before = Refreshes();
    EXPECT_TRUE(modes->SwitchTo(controller.GetRecordIndex()));
    EXPECT_EQ(CurrentPage(), "RECORD0");
    EXPECT_EQ(Refreshes(), before + 2);  // the navigation mode's leave, the record mode's entry
}

TEST_F(ModesTest, TheRouteButtonOnARouteSubPageReturnsToTheRootAndTidiesUp) {
    Start();
    ASSERT_TRUE(modes->SwitchTo(controller.GetRouteIndex()));
    // The route pages show the edit the entry page opened.
    RouteEditState& edit = *controller.GetRouteEditState();
    ASSERT_TRUE(edit.Begin(nullptr));
    ASSERT_TRUE(manager->GoTo("ROUTE11", nullptr));
    ASSERT_EQ(CurrentPage(), "ROUTE11");
    // Fills both overlays by hand, so that finding them empty later proves the switch cleared
    // them.
    controller.GetSpotOverlay()->SetCollection(NewCollection().get());
    controller.GetRoutePointOverlay()->SetCollection(NewCollection().get());
    // Phase and flag are moved away from the values expected after the switch; otherwise the reset
    // could not be seen.
    edit.phase = kPhaseFurtherPoint;
    edit.changed = true;

    // The route mode is already current, so this takes the list's path of leaving and entering the
    // same mode, which is what leads from ROUTE11 back to ROUTE0.
    EXPECT_TRUE(modes->SwitchTo(controller.GetRouteIndex()));
    EXPECT_EQ(CurrentPage(), "ROUTE0");
    EXPECT_EQ(controller.GetSpotOverlay()->GetCollection(), nullptr);
    EXPECT_EQ(controller.GetRoutePointOverlay()->GetCollection(), nullptr);
    EXPECT_EQ(edit.points.get(), nullptr);
    EXPECT_EQ(edit.phase, kPhaseStart);
    EXPECT_FALSE(edit.changed);
    // The overlay has to end up with the same route as the controller's guide route, not one left
    // from the edit.
    EXPECT_EQ(controller.GetRouteOverlay()->GetGuideRoute().GetRoute(), controller.GetGuideRoute()->GetRoute());
}

TEST_F(ModesTest, LeavingTheRecordModePutsTheVehicleMarkAtTheRawPosition) {
    Start();
    CVehicleOverlay& mark = *controller.GetVehicleOverlay();
    // Places the mark after the record mode is entered and before it is left, with values that
    // differ from every position expected below, so a mark that was not moved fails the test.
    auto leaveRecord = [&] {
        CTrackPoint shown;  // a record page showed a track point
        shown.x = 123;
        shown.y = 456;
        shown.direction = 90;
        ASSERT_TRUE(modes->SwitchTo(controller.GetRecordIndex()));
        mark.SetPosition(shown);
        ASSERT_TRUE(modes->SwitchTo(controller.GetNavigationIndex()));
    };
    // No fix yet: the mark goes to (0, 0).
    leaveRecord();
    EXPECT_EQ(mark.GetPosition().x, 0);
    EXPECT_EQ(mark.GetPosition().y, 0);
    // The direction falls from 90 to 0 along with the coordinates, so nothing of the track point
    // shown before remains.
    EXPECT_EQ(mark.GetPosition().direction, 0);

    // The position is set straight on the route guide and has to reach the mark unchanged. It
    // carries only x and y, so direction and velocity are expected to be 0.
    controller.GetRouteGuide()->SetRawPosition(CNaviPoint{35000000, 9000000});
    leaveRecord();
    EXPECT_EQ(mark.GetPosition().x, 35000000);
    EXPECT_EQ(mark.GetPosition().y, 9000000);
    EXPECT_EQ(mark.GetPosition().direction, 0);
    EXPECT_EQ(mark.GetPosition().velocity, 0);
}

TEST_F(ModesTest, ARefusedLeaveLeavesModesOverlaysAndPageUntouched) {
    // The steps of Start are written out here because the refusing page has to be registered
    // between CreateWindows and RegisterPages.
    ASSERT_TRUE(controller.CreateObjects());
    ASSERT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
    // Registered first, so it is the page the route mode enters.
    auto* refusing = new RefusingPage("ROUTE0", &frame);
    // The page lets itself be left until the route mode is reached; the refusal is switched on
    // just before the loop.
    refusing->refuse = false;
    ASSERT_TRUE(controller.RegisterPage(refusing));
    ASSERT_TRUE(controller.RegisterPages(&frame));
    manager = controller.GetPageManager();
    modes = &controller.GetModeList();

    ASSERT_TRUE(modes->SwitchTo(controller.GetRouteIndex()));
    // RegisterPages succeeded although ROUTE0 was already taken, and the page registered first is
    // the one entered.
    ASSERT_EQ(manager->GetCurrentPage(), refusing);
    // Held in a local variable so that the pointer compared in the loop belongs to a living
    // object.
    auto hits = NewCollection();
    controller.GetSpotOverlay()->SetCollection(hits.get());
    refusing->refuse = true;
    const size_t refreshes = Refreshes();

    // The route mode's own index is in the list because a refusal also blocks entering the current
    // mode again. An unchanged collection and refresh count show that the page is asked before the
    // leave touches the map.
    for (int32_t index : {controller.GetNavigationIndex(), controller.GetRouteIndex(), controller.GetRecordIndex()}) {
        EXPECT_FALSE(modes->SwitchTo(index));
        EXPECT_EQ(modes->GetCurrentIndex(), controller.GetRouteIndex());
        EXPECT_EQ(manager->GetCurrentPage(), refusing);
        EXPECT_EQ(controller.GetSpotOverlay()->GetCollection(), hits.get());
        EXPECT_EQ(Refreshes(), refreshes);
    }
}

}  // namespace
}  // namespace navpilot
