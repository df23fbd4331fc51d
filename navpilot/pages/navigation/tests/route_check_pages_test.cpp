// The route task of the navigation menu: the check cursor's steps and jumps on small routes, the
// check page inside the page manager with the real route column (the mark, the map and the column
// following the cursor, a section chosen in the column), a route column missing, no route under
// guidance, and erasing the route.
#include "navpilot/pages/navigation/route_check_pages.h"

#include "navpilot/core/guide_message.h"
#include "navpilot/pages/navigation/navigation_icons.h"
#include "navpilot/pages/navigation/tests/route_job_fixture.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::CGuideRoute;
using navpilot::CNaviPoint;
using navpilot::CNaviPointEx;
using navpilot::CRouteCursor;
using navpilot_test::GuidedFrame;
using navpilot_test::MenuPage;

// Plain value that both a cursor position and a bare map position are turned into, so one
// comparison covers coordinates, node and offset. Positions without route data carry 0 in the last
// two fields.
struct Spot {
    int32_t x, y, node, distance;
    friend bool operator==(const Spot&, const Spot&) = default;
};
Spot spotOf(const CNaviPointEx& p) { return {p.x, p.y, p.nodeIndex, p.nodeDistance}; }
// Lets a failed comparison print the position in readable form; it must stay in the same namespace
// as Spot so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Spot& s) {
    return os << "(" << s.x << "," << s.y << " node " << s.node << " +" << s.distance << ")";
}

// A text line gives one section and its points. Nodes are numbered through the whole route, so
// after a first section with two points the second section starts at node 2.
CGuideRoute routeOf(const char* text) {
    CGuideRoute route;
    route.SetRoute(torvek_testing::BuildRoute(text).get());
    return route;
}

// Presses are replayed on a fresh cursor for each case. The diagonal is a 3-4-5 triangle, so half
// its 500 units lies at exactly (150, 200) and the expected values need no rounding.
TEST(RouteCursor, StepsGrowWithTheScaleAndStayOnTheRoute) {
    const char* diagonal = "1 - - S : 0,0 300,400\n";  // 500 units long
    const char* northward = "1 - - S : 0,0 0,10000\n";
    enum Press { F, B };
    struct Case {
        const char* name;
        const char* route;
        int32_t scale;
        std::vector<Press> presses;
        Spot at;
    };
    const Case cases[] = {
        {"one step at 3125", diagonal, 3125, {F}, {150, 200, 0, 250}},
        {"the second step ends on the last node", diagonal, 3125, {F, F}, {300, 400, 1, 0}},
        {"a third step stays there", diagonal, 3125, {F, F, F}, {300, 400, 1, 0}},
        {"back from the start stays at the start", diagonal, 3125, {B}, {0, 0, 0, 0}},
        {"back from the end", diagonal, 3125, {F, F, B}, {150, 200, 0, 250}},
        {"4000 units at 50000", northward, 50000, {F}, {0, 4000, 0, 4000}},
        {"two of them", northward, 50000, {F, F}, {0, 8000, 0, 8000}},
        {"beyond the end at 50000", northward, 50000, {F, F, F}, {0, 10000, 1, 0}},
    };
    EXPECT_EQ(CRouteCursor::StepAt(3125), 250);
    EXPECT_EQ(CRouteCursor::StepAt(50000), 4000);
    // The step is 8 units per 100 of scale: 3125 gives 250 and 50000 gives 4000, while 6249 gives
    // 499.92 and loses its fraction.
    EXPECT_EQ(CRouteCursor::StepAt(6249), 499);  // truncated
    for (const Case& c : cases) {
        const CGuideRoute route = routeOf(c.route);
        CRouteCursor cursor;
        // Distance 0 is the first node, so the cases count their presses from the route's start.
        cursor.Set(route, route.GetPositionAtDistance(0));
        for (Press p : c.presses) {
            // A step past either end is clamped. At 50000 the third press would reach 12000 on a
            // route of 10000; it stops at the last node, reported as node 1 with offset 0 and not
            // as node 0 with offset 10000.
            if (p == F) cursor.StepForward(route, c.scale);
            else cursor.StepBackward(route, c.scale);
        }
        EXPECT_EQ(spotOf(cursor), c.at) << c.name;
    }
}

// The sections start at nodes 0, 2 and 4. A jump forward with no later section goes back to the
// start of the last one, so from x = 450 or 500 it lands on 400. A jump backward goes to the
// section before, not to the start of the current one: from 450 it lands on 200.
TEST(RouteCursor, ItemPointJumpsStopAtTheFirstAndLastSectionStarts) {
    const CGuideRoute route = routeOf(
        "1 - - S : 0,0 100,0\n"
        "1 - - W : 200,0 300,0\n"
        "1 - - G : 400,0 500,0\n");
    struct Case {
        const char* name;
        // Starting position as point, node index and distance past that node; the three must
        // agree, as (450, 0) does with node 4 plus 50.
        CNaviPointEx from;
        bool next;
        Spot at;
    };
    const Case cases[] = {
        {"next in the first section", {CNaviPoint(50, 0), 0, 50}, true, {200, 0, 2, 0}},
        {"next in the last section", {CNaviPoint(450, 0), 4, 50}, true, {400, 0, 4, 0}},
        {"next on the last node", {CNaviPoint(500, 0), 5, 0}, true, {400, 0, 4, 0}},
        {"previous in the first section", {CNaviPoint(50, 0), 0, 50}, false, {0, 0, 0, 0}},
        {"previous in the last section", {CNaviPoint(450, 0), 4, 50}, false, {200, 0, 2, 0}},
    };
    // The case table is a generic parameter because the two tables differ in length, and each is
    // passed as an array.
    const auto expectJumps = [](const CGuideRoute& on, const auto& jumps) {
        for (const Case& c : jumps) {
            CRouteCursor cursor;
            cursor.Set(on, c.from);
            if (c.next)
                cursor.NextItemPoint(on);
            else
                cursor.PreviousItemPoint(on);
            EXPECT_EQ(spotOf(cursor), c.at) << c.name;
        }
    };
    expectJumps(route, cases);
    // As the route engine answers a route whose start lies on a road's node: the start's own
    // section, then the road's from the same point. Each jump moves the mark.
    const CGuideRoute onNode = routeOf(
        "1 - - S : 0,0\n"
        "1 - - X : 0,0 100,0\n"
        "1 - - G : 200,0 300,0\n");
    // Nodes 0 and 1 share the point (0, 0). A jump forward from node 0 therefore passes over node
    // 1 and lands on node 3 at x = 200. Going back from node 1 gives node 0 at the same
    // coordinates, so only the node number tells the two apart.
    const Case fromTheNode[] = {
        {"next from the start", {CNaviPoint(0, 0), 0, 0}, true, {200, 0, 3, 0}},
        {"next from the road's first node", {CNaviPoint(0, 0), 1, 0}, true, {200, 0, 3, 0}},
        {"previous in the last section", {CNaviPoint(250, 0), 3, 50}, false, {0, 0, 1, 0}},
        {"previous from the road's first node", {CNaviPoint(0, 0), 1, 0}, false, {0, 0, 0, 0}},
    };
    expectJumps(onNode, fromTheNode);
}

// ---- the pages

class RouteCheckTest : public ::testing::Test {
protected:
    // Wires the overlay, the message and the event log into the frame before the pages are
    // registered, then opens the menu, from which the tests start.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        frame.system.secondVehicleOverlay = &checkMark;
        frame.system.guideMessage = &message;
        frame.mapPane.AddOverlay(&checkMark);
        // Hidden at first, so a test that finds the mark visible knows that the check page has
        // shown it.
        frame.mapPane.SetOverlayVisible(&checkMark, false);
        frame.guide.SetNotifyWindow(&events);
        // The test map only stores a new centre; this hook passes the change on to the pane's base
        // window.
        frame.Map()->centerPosition = [this](int32_t, int32_t) { frame.mapPane.GetBaseWnd()->OnCenterPosition(); };
        ASSERT_TRUE(frame.manager->RegisterPage(new MenuPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation014(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0141(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0142(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0143(&frame.site, &frame)));
        frame.manager->GoTo("MENU", nullptr);
    }
    // A message box that a test did not expect fails it here. The call to front() is evaluated
    // only when the expectation fails, so an empty list is never read.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    // Moves by page id and not by a button. The id is checked after Pump, when the transition has
    // run. A failed assertion leaves this helper only, and the calling test goes on.
    void go(const char* target) {
        frame.Current()->GoToPage(target, navpilot::CPageTransitionData());
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), target);
    }
    // Presses the button as a user would. Qt ignores click() on a disabled button, so a press that
    // has no effect is not reported here.
    void press(int32_t id) {
        auto* b = qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id));
        ASSERT_TRUE(b) << id;
        b->click();
        frame.Pump();
    }
    // Null while another page is current; callers use it only after entering the check page.
    navpilot::CNavigation0141* check() const { return dynamic_cast<navpilot::CNavigation0141*>(frame.Current()); }
    QTreeWidget* rows() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kCheckListId);
        return site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    }
    // The overlay knows coordinates but no route node, so node and distance are set to 0 and
    // expected values must end in 0, 0.
    Spot mark() const { return {checkMark.GetPosition().x, checkMark.GetPosition().y, 0, 0}; }
    // Longitude is x and latitude is y, the same order as in the mark and the cursor.
    Spot centre() const { return {frame.Map()->centerLongitude, frame.Map()->centerLatitude, 0, 0}; }
    // Fills the frame's route first and then hands its address to the guide, so the guide and the
    // test look at the same route object.
    void guide(const char* text) {
        frame.guided.SetRoute(torvek_testing::BuildRoute(text).get());
        frame.guide.SetRoute(&frame.guided);
    }

    // The guidance events posted, in order.
    class EventLog : public QObject {
    public:
        std::vector<int32_t> codes;

    protected:
        // Records guidance events and leaves other events to QObject. They arrive by posting, so
        // codes grows only once the event queue has been delivered.
        bool event(QEvent* e) override {
            if (auto* g = dynamic_cast<navpilot::GuidanceEvent*>(e)) {
                codes.push_back(g->code());
                return true;
            }
            return QObject::event(e);
        }
    } events;
    // Before the frame: its map pane hands the mark's placement back when it goes.
    navpilot::CVehicleOverlay checkMark;
    navpilot::CGuideMessage message;
    // Declared last and so destroyed first: it holds pointers to the event log, the mark and the
    // message, which must outlive it.
    GuidedFrame frame;
};

// Back leads one page up: from either sub-page to the task's own page, and from there to the menu.
TEST_F(RouteCheckTest, TheMenuLeadsToTheCheckAndTheEraseAndBack) {
    go("NAVIGATION014");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kCheckRouteButtonId), "ルート確認");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kEraseRouteButtonId), "ルート消去");
    press(navpilot::kEraseRouteButtonId);
    EXPECT_EQ(frame.CurrentId(), navpilot::kRouteErasePageId);
    press(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "NAVIGATION014");
    press(navpilot::kCheckRouteButtonId);
    EXPECT_EQ(frame.CurrentId(), navpilot::kRouteCheckViewPageId);
    press(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "NAVIGATION014");
    press(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "MENU");
}

TEST_F(RouteCheckTest, TheMarkStartsAtTheRouteStartAndStepsWithTheMapScale) {
    guide("1 - - S : 0,0 0,100 100,100\n");
    // Set before the page opens and kept for the whole test; it makes one step 250 units, more
    // than the 200 of this route.
    frame.mapPane.SetScale(0, 3125);
    go("NAVIGATION014");
    go(navpilot::kRouteCheckViewPageId);
    EXPECT_TRUE(frame.mapPane.IsOverlayVisible(&checkMark));
    EXPECT_EQ(mark(), (Spot{0, 0, 0, 0}));
    EXPECT_EQ(centre(), (Spot{0, 0, 0, 0}));
    EXPECT_EQ(checkMark.GetPosition().direction, 0);  // north along the first segment
    EXPECT_EQ(checkMark.GetPosition().velocity, 0);
    EXPECT_EQ(checkMark.GetPosition().date, 0);
    EXPECT_EQ(checkMark.GetPosition().time, 0);
    // 250 units a press: the first segment is 100 long, the second ends the route at 200.
    press(navpilot::kForwardButtonId);
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{100, 100, 2, 0}));
    EXPECT_EQ(mark(), (Spot{100, 100, 0, 0}));
    EXPECT_EQ(centre(), (Spot{100, 100, 0, 0}));
    // At the last node the heading is the last segment's: east.
    EXPECT_EQ(checkMark.GetPosition().direction, 90);
    press(navpilot::kReverseButtonId);
    // 200 minus 250 would lie before the start, so the cursor stops at node 0.
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{0, 0, 0, 0}));
    press(navpilot::kNextPointButtonId);
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{0, 0, 0, 0}));  // one section: its start
    // The cursor starts at the route's start on every entry.
    press(navpilot::kForwardButtonId);
    press(navpilot::kBackButtonId);
    // Leaving the page hides the mark again, so it does not stay on the map of other pages.
    EXPECT_FALSE(frame.mapPane.IsOverlayVisible(&checkMark));
    go(navpilot::kRouteCheckViewPageId);
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{0, 0, 0, 0}));
}

TEST_F(RouteCheckTest, TheStepButtonsShowTheArrowIcons) {
    frame.GuideExampleRoute();
    go(navpilot::kRouteCheckViewPageId);
    // Content 3 is what the two step buttons report once they carry their arrow icons; the jump
    // button checked below reports something else.
    for (int32_t id : {navpilot::kReverseButtonId, navpilot::kForwardButtonId}) {
        auto* b = dynamic_cast<navpilot::CTransparentButton*>(frame.Current()->GetItem(id));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetContent(), 3) << id;
    }
    // No button on the page has this id, so the call reports failure.
    EXPECT_FALSE(check()->SetButtonIcon(4711, navpilot::kScrollDownIcon));
    // The button exists but the icon number is refused, and the check below shows that its content
    // did not become 3.
    EXPECT_FALSE(check()->SetButtonIcon(navpilot::kPreviousPointButtonId, 1));
    auto* previous = dynamic_cast<navpilot::CTransparentButton*>(frame.Current()->GetItem(navpilot::kPreviousPointButtonId));
    ASSERT_TRUE(previous);
    EXPECT_NE(previous->GetContent(), 3);
}

TEST_F(RouteCheckTest, ASectionChosenInTheColumnPutsTheMarkAtItsStart) {
    frame.GuideExampleRoute();
    go(navpilot::kRouteCheckViewPageId);
    ASSERT_TRUE(rows());
    ASSERT_EQ(rows()->topLevelItemCount(), 4);
    QScrollBar* bar = rows()->verticalScrollBar();
    // The column must start unscrolled, or the last expectation would not prove that the choice
    // scrolled it.
    ASSERT_EQ(bar->value(), 0);
    // The third section, W2, starts at node 4, (400, 0): the column's top edge shows a part of it.
    QTreeWidgetItem* third = rows()->topLevelItem(2);
    // The row is partly outside the visible area, so the centre of its full rectangle might miss
    // the viewport. Clipping first gives a point that can be clicked.
    const QRect at = rows()->visualItemRect(third).intersected(rows()->viewport()->rect());
    ASSERT_FALSE(at.isEmpty());
    // Item views receive the mouse through their viewport, so the click goes there and takes the
    // whole path from selection to cursor.
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{400, 0, 4, 0}));
    EXPECT_EQ(mark(), (Spot{400, 0, 0, 0}));
    EXPECT_EQ(centre(), (Spot{400, 0, 0, 0}));
    // The column was told the mark's place and brought its row into view.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(RouteCheckTest, NoSelectionOrAnItemThatIsNoSectionChangesNothing) {
    frame.GuideExampleRoute();
    go(navpilot::kRouteCheckViewPageId);
    // Moves away from the start first, so that a wrong reset to node 0 would show as a change.
    press(navpilot::kNextPointButtonId);
    const Spot before = spotOf(check()->GetCursor());
    ASSERT_EQ(before, (Spot{200, 0, 2, 0}));
    rows()->clearSelection();
    // Called directly, with nothing selected, to reach the handler's empty case.
    check()->OnRouteListSelChanged();
    EXPECT_EQ(spotOf(check()->GetCursor()), before);
    EXPECT_FALSE(check()->SelectSection(nullptr));
    // This object lies at the very point where the third section starts, yet it is refused:
    // coordinates alone do not make a match.
    const auto stranger = navpilot::CreateNodeBag("x", {400, 0}, false);
    EXPECT_FALSE(check()->SelectSection(stranger.get()));
    // A section of another route, even with the same nodes, is not one of the guided route's.
    const auto copy = torvek_testing::BuildRoute(navpilot_test::kGuidedRoute).query<corebag::IObjectCollection>();
    com::Ptr<com::IUnknown> otherThird;
    // The collection counts from 1 and GetSection below from 0, so 3 here and 2 there both mean
    // the third section.
    ASSERT_EQ(copy->get_Item(3, otherThird.put()), com::S_OK);
    EXPECT_FALSE(check()->SelectSection(otherThird.get()));
    EXPECT_EQ(spotOf(check()->GetCursor()), before);
    // The guided route's own object is accepted, which shows that the refusals above depend on the
    // argument.
    EXPECT_TRUE(check()->SelectSection(frame.guided.GetSection(2)));
    EXPECT_EQ(spotOf(check()->GetCursor()), (Spot{400, 0, 4, 0}));
}

TEST_F(RouteCheckTest, WithoutARouteUnderGuidanceTheMapStaysAndTheStepsAreOff) {
    // A centre away from (0, 0) makes an unwanted move to a default position visible.
    frame.mapPane.MoveTo(CNaviPoint(7000, 8000));
    go(navpilot::kRouteCheckViewPageId);
    EXPECT_EQ(centre(), (Spot{7000, 8000, 0, 0}));
    EXPECT_FALSE(frame.mapPane.IsOverlayVisible(&checkMark));
    EXPECT_EQ(rows()->topLevelItemCount(), 0);
    for (int32_t id : {navpilot::kPreviousPointButtonId, navpilot::kReverseButtonId, navpilot::kForwardButtonId,
                       navpilot::kNextPointButtonId})
        EXPECT_FALSE(frame.Current()->GetItem(id)->isEnabled()) << id;
    // Calls the handler directly, since a click on the disabled button would never reach it.
    check()->OnForward();
    EXPECT_EQ(centre(), (Spot{7000, 8000, 0, 0}));
}

// The check page built from a template that lacks the route column, to make its entry fail.
class LackingCheckPage : public navpilot::CNavigation0141 {
public:
    LackingCheckPage(navpilot::CPageSite* site, QObject* owner) : CNavigation0141(site, withoutList(), owner) {}
    // Static because it runs as an argument of the base constructor, before the object exists. It
    // edits a copy and leaves the other items in place.
    static navpilot::PageTemplate withoutList() {
        navpilot::PageTemplate t = navpilot::RouteCheckViewTemplate();
        std::erase_if(t.items, [](const navpilot::PageItem& i) { return i.id == navpilot::kCheckListId; });
        return t;
    }
};

// Uses its own frame and not the fixture, whose TearDown would fail on the message box expected
// here. It also calls GoToPage directly, because go() asserts that the page is reached.
TEST(RouteCheck, ATemplateWithoutTheRouteColumnFailsTheEntry) {
    GuidedFrame frame;
    frame.GuideExampleRoute();
    ASSERT_TRUE(frame.manager->RegisterPage(new MenuPage(&frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new LackingCheckPage(&frame.site, &frame)));
    frame.manager->GoTo("MENU", nullptr);
    frame.Current()->GoToPage(navpilot::kRouteCheckViewPageId, navpilot::CPageTransitionData());
    frame.Pump();
    EXPECT_NE(frame.CurrentId(), navpilot::kRouteCheckViewPageId);
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{"ルートリストコントロールが生成できない"}));
}

TEST_F(RouteCheckTest, ErasingClearsTheRouteEverywhereAndReturnsToTheMark) {
    frame.GuideExampleRoute();
    // The overlay is given the route separately, so the test can show that erasing clears it there
    // as well.
    frame.routeOverlay.SetRoute(&frame.guided);
    ASSERT_TRUE(frame.holder.GetCollection());
    go("NAVIGATION014");
    go(navpilot::kRouteErasePageId);
    // Delivers what starting guidance and entering the pages may have posted, so that after the
    // clear the log holds events from the erase alone.
    QCoreApplication::sendPostedEvents(&events, 0);
    events.codes.clear();
    press(navpilot::kEraseRouteButtonId);
    QCoreApplication::sendPostedEvents(&events, 0);
    // The erase page was entered through the task's page, but after erasing the path goes past it
    // to the menu.
    EXPECT_EQ(frame.CurrentId(), "MENU");
    EXPECT_EQ(frame.holder.GetCollection(), nullptr);
    EXPECT_EQ(frame.guided.GetRoute(), nullptr);
    EXPECT_EQ(frame.routeOverlay.GetGuideRoute().GetRoute(), nullptr);
    // Exactly one event is expected; a second one from clearing the route twice would fail here.
    EXPECT_EQ(events.codes, (std::vector<int32_t>{9}));
    // The code is handed to the message by hand, because in this fixture the events go to the log.
    message.ShowEvent(events.codes.back());
    EXPECT_EQ(message.GetText(), "ルートがクリアされました。");
    EXPECT_EQ(frame.guide.GetGuideState(), 0);
}

TEST_F(RouteCheckTest, TheMapCheckPageCarriesItsSelectionThrough) {
    navpilot::CPageTransitionData data;
    data.SetLong(navpilot::keys::kGroup1Select, 3);
    frame.Current()->GoToPage(navpilot::kRouteMapCheckPageId, data);
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kRouteMapCheckPageId);
    auto* page = dynamic_cast<navpilot::CNavigation0142*>(frame.Current());
    EXPECT_EQ(page->GetGroup1Select(), 3);
    navpilot::CPageTransitionData out;
    // Called by hand with separate data, to see what the page writes on leaving without depending
    // on the page that follows.
    page->OnLeavePage(&out);
    EXPECT_EQ(out.GetLong(navpilot::keys::kGroup1Select), 3);
    press(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "MENU");
    // A selection that is no integer counts as 0.
    data.SetString(navpilot::keys::kGroup1Select, "3");
    frame.Current()->GoToPage(navpilot::kRouteMapCheckPageId, data);
    frame.Pump();
    EXPECT_EQ(dynamic_cast<navpilot::CNavigation0142*>(frame.Current())->GetGroup1Select(), 0);
}

}  // namespace
