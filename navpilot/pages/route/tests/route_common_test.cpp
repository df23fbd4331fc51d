// The route page base inside the page manager, with the real point list control and the map pane
// over the map control double: the undo of points taken on the way forward, the phase labels, the
// phases that take nothing, the failing entries, the list's selection moving the map, and the
// background and text colour of the route pages.
#include "navpilot/pages/route/route_common.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/control/control_site.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace L = chartview::lumvix;
namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot::CRouteCommon;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot::RouteEditState;
using navpilot_test::PageFrame;

// The second text that holds %CURR; OnEnterPage labels it together with the title, and the test
// for phases 2 and 3 puts the placeholder back into it by hand.
constexpr int32_t kPrompt = 1041;

// Without the list the page lacks the control its base needs on entry, which is how the failing
// entry is provoked.
PageTemplate routeTemplate(bool withList = true) {
    PageTemplate t{240,
                   300,
                   {
                       {navpilot::kRouteTitleId, PageItemKind::Static, "%CURRの選択", 0, 0, 240, 28},
                       {kPrompt, PageItemKind::Static, "%CURRを選んでください", 8, 32, 224, 20},
                       {1004, PageItemKind::Button, "戻る", 160, 256, 72, 36},
                   }};
    // The list goes in after the fixed items and fills the gap between them: it spans 56 to 246,
    // below the prompt ending at 52 and above the button starting at 256.
    if (withList)
        t.items.push_back(
            {navpilot::kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, 56, 240, 190});
    return t;
}

// A route page as the wizard's pages use the base: the labels shown on entry; a marked page
// leaves the mark in its leave data.
class RoutePage : public CRouteCommon {
public:
    // The base constructor writes to the shared state, setting the phase to 0 and clearing the
    // changed flag. Pages therefore have to be built before a test sets a phase it wants to keep.
    RoutePage(PageFrame& frame, RouteEditState& state, const char* id, bool marked = false,
              PageTemplate t = routeTemplate())
        : CRouteCommon(&frame.site, &state, id, std::move(t), &frame), marked_(marked) {}
    // The base goes first, because a refused entry must be passed on without touching the labels.
    // Labels are filled in here from the phase at entry, so a later change of phase on the same
    // page does not alter them.
    bool OnEnterPage(CPageTransitionData* incoming) override {
        if (!CRouteCommon::OnEnterPage(incoming)) return false;
        ShowPhaseLabel(navpilot::kRouteTitleId);
        ShowPhaseLabel(kPrompt);
        return true;
    }
    // The base writes its undo record into the leave data first, then the mark is added beside it.
    // A point taken in phase 4 goes back to the page whose leave data carries this mark.
    void OnLeavePage(CPageTransitionData* outgoing) override {
        CRouteCommon::OnLeavePage(outgoing);
        if (marked_) outgoing->SetLong(keys::kBackMark, 1);
    }

private:
    bool marked_;
};

// Longitude comes first and varies, latitude is fixed. The caller holds the returned reference; a
// temporary passed with .get() lives until the end of that full expression.
com::Ptr<com::IUnknown> point(const std::string& name, int32_t x) {
    return navpilot::CreateNodeBag(name, navpilot::CNaviPoint(x, 9000000), false);
}

class RouteCommonTest : public ::testing::Test {
protected:
    // Leaves the menu page current and no edit open, so a test that needs points calls Begin
    // itself before it enters a route page.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        // The menu, the start page, the destination page, a page in between, a page further on and
        // the route editor, which marks itself.
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CPageView(
            "ROUTE0", PageTemplate{40, 30, {{1, PageItemKind::Static, "x", 0, 0, 10, 10}}}, &frame)));
        // A point taken in phase 0 on ROUTE11 leads to ROUTE1, one taken in phase 1 on ROUTE1
        // leads to ROUTE3. The tests rely on these targets, so the ids cannot be changed freely.
        for (const char* id : {"ROUTE11", "ROUTE1", "ROUTE3", "ROUTE31"})
            ASSERT_TRUE(frame.manager->RegisterPage(new RoutePage(frame, state, id)));
        ASSERT_TRUE(frame.manager->RegisterPage(new RoutePage(frame, state, "ROUTE4", true)));
        frame.pane.show();
        frame.manager->GoTo("ROUTE0", nullptr);
    }
    // A message box that a test did not expect fails it here, so tests that provoke one must clear
    // the list. The call to front() is evaluated only when the expectation fails, hence not on an
    // empty list.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    // Gives null on ROUTE0, which is a plain page view; call it only while a route page is
    // current.
    RoutePage* current() const { return dynamic_cast<RoutePage*>(frame.Current()); }
    // The switch is complete only after the pump, so the id is checked behind it. A failed
    // assertion here ends this helper, not the test that called it.
    void go(const char* target, const CPageTransitionData& data = CPageTransitionData{}) {
        frame.Current()->GoToPage(target, data);
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), target);
    }
    void back() {
        frame.Current()->GoBack();
        frame.Pump();
    }
    // Takes a point on the current page as a page that picked it does.
    void take(com::IUnknown* p) {
        CPageTransitionData data;
        // The page takes the point and, depending on the phase, starts the switch itself, so no
        // target is named here. The pump lets that switch finish before the caller looks at the
        // page.
        current()->AddRoutePoint(data, p);
        frame.Pump();
    }
    // The names of the edited points, in order.
    std::string edited() const {
        std::string names;
        int32_t count = 0;
        // Tells a state without a collection from an empty collection, which gives an empty text.
        if (!state.points) return "(none)";
        EXPECT_EQ(state.points->get_Count(&count), com::S_OK);
        // The collection counts from 1: with two points, items 1 and 2 are read. Names are joined
        // without a separator, so the tests use single letters to keep the order readable.
        for (int32_t i = 1; i <= count; ++i) {
            com::Ptr<com::IUnknown> item;
            EXPECT_EQ(state.points->get_Item(i, item.put()), com::S_OK);
            names += navpilot::readKey(*navpilot::bagOf(item.get()), "Name").toString();
        }
        return names;
    }
    // Null when the page has no list control or when the control's widget is not a tree.
    QTreeWidget* list() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kRoutePointListId);
        return site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    }
    // The names the point list shows, the end row left out.
    std::string listed() const {
        QTreeWidget* view = list();
        if (!view) return "(no list)";
        std::string names;
        // Stops one row short: with two points the tree has three rows and rows 0 and 1 are read.
        // An empty tree gives no names.
        for (int i = 0; i + 1 < view->topLevelItemCount(); ++i) names += view->topLevelItem(i)->text(0).toStdString();
        return names;
    }
    // A running total since the call log was last cleared, so compare the difference rather than
    // the number itself.
    int refreshes() const { return static_cast<int>(frame.Map()->callsOf(L::Refresh).size()); }

    PageFrame frame;
    // Shared by the route pages the fixture registers, so a point taken on one page is there when
    // the next one is entered.
    RouteEditState state;
};

// The state is made dirty first so that the reset shows. A page built without arguments has no
// state, and its getters then return null instead of failing.
TEST_F(RouteCommonTest, ConstructingARoutePageStartsTheWizardAfresh) {
    state.phase = 4;
    state.changed = true;
    RoutePage page(frame, state, "ROUTE99");
    EXPECT_EQ(state.phase, 0);
    EXPECT_FALSE(state.changed);
    CRouteCommon dynamic;
    EXPECT_EQ(dynamic.GetEditState(), nullptr);
    EXPECT_EQ(dynamic.GetRoutePoints(), nullptr);
}

// Taking a point leaves a record on the back stack with the page being left; returning to that
// page removes the point and restores the phase. Taking S on ROUTE11 gives phase 1 and "S", and
// going back there gives phase 0 and an empty list.
TEST_F(RouteCommonTest, BackPageByPageUndoesThePointsTakenOnTheWayForward) {
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    struct Step {
        const char* action;  // "take X", "go PAGE", "back"
        const char* page;    // current afterwards
        int32_t phase;
        const char* points;  // edited and listed
        const char* title;
    };
    // The first row has no action and checks the page as just entered. The phase stays 1 after G,
    // so the title there does not change, and only the list tells whether the undo worked.
    const Step steps[] = {
        {"", "ROUTE11", 0, "", "出発地の選択"},        {"take S", "ROUTE1", 1, "S", "目的地の選択"},
        {"take G", "ROUTE3", 1, "SG", "目的地の選択"}, {"go ROUTE31", "ROUTE31", 1, "SG", "目的地の選択"},
        {"back", "ROUTE3", 1, "SG", "目的地の選択"},   // the page in between took nothing
        {"back", "ROUTE1", 1, "S", "目的地の選択"},    // the destination goes again
        {"back", "ROUTE11", 0, "", "出発地の選択"},    // and the start
        {"take T", "ROUTE1", 1, "T", "目的地の選択"},  // once more on the same pages
        {"back", "ROUTE11", 0, "", "出発地の選択"},
    };
    // Raised by 256 before each use, so the first point lies at 35000256 and the next at 35000512,
    // and no two points share a position.
    int32_t x = 35000000;
    // Keeps a reference to each point until the test ends, also after the undo has taken it out of
    // the collection.
    std::vector<com::Ptr<com::IUnknown>> taken;
    for (const Step& s : steps) {
        const std::string action = s.action;
        // A match at position 0 means the action starts with "take "; the name follows from
        // character 5.
        if (action.rfind("take ", 0) == 0) {
            taken.push_back(point(action.substr(5), x += 256));
            take(taken.back().get());
        } else if (action.rfind("go ", 0) == 0) {
            go(action.substr(3).c_str());
        } else if (action == "back") {
            back();
        }
        // Stops at a wrong page, since the list and title checks below would then describe some
        // other page.
        ASSERT_EQ(frame.CurrentId(), s.page) << action;
        EXPECT_EQ(state.phase, s.phase) << action << " to " << s.page;
        EXPECT_EQ(edited(), s.points) << action << " to " << s.page;
        EXPECT_EQ(listed(), s.points) << action << " to " << s.page;
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), s.title) << action << " to " << s.page;
        EXPECT_FALSE(state.changed) << action << ": the leave consumed it";
    }
}

TEST_F(RouteCommonTest, TheLeaveDataRecordsThePointAndThePhaseItHadBefore) {
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    auto start = point("S", 35000256);
    take(start.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    // The last entry is the one for the page just left. The reference points into the stack, so it
    // is not used again after the next switch; the entry is fetched anew there.
    const CPageTransitionData& left = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(left.GetString(keys::kPageName), "ROUTE11");
    // The type matters as well as the value: a MOVEBACK kept as a text does not trigger the undo.
    EXPECT_EQ(left.GetValue(keys::kMoveBack).type(), com::VT_I4);
    EXPECT_EQ(left.GetLong(keys::kMoveBack), 1);
    EXPECT_TRUE(com::sameObject(left.GetObject(keys::kRouteEditObject), start.get()));
    // The phase is already 1 by now; the record must hold the 0 from before the point, or going
    // back could not restore it.
    EXPECT_EQ(left.GetLong(keys::kChangePhase), 0);
    EXPECT_EQ(state.lastAdded, start);
    // Leaving again without a new point leaves no record.
    go("ROUTE3");
    const CPageTransitionData& again = frame.manager->GetBackStackEntry(frame.manager->GetBackStackSize() - 1);
    EXPECT_EQ(again.GetString(keys::kPageName), "ROUTE1");
    EXPECT_FALSE(again.Has(keys::kMoveBack));
    EXPECT_FALSE(again.Has(keys::kRouteEditObject));
    EXPECT_FALSE(again.Has(keys::kChangePhase));
}

TEST_F(RouteCommonTest, EntriesWithoutAFullUndoRecordRemoveNothing) {
    ASSERT_TRUE(state.Begin(nullptr));
    auto s = point("S", 35000256);
    go("ROUTE11");
    take(s.get());
    struct Case {
        const char* name;
        bool moveBack, object, moveBackAsText;
    };
    const Case cases[] = {
        {"forward with the object alone", false, true, false},
        {"MOVEBACK without the object", true, false, false},
        {"MOVEBACK as a text", false, true, true},
    };
    for (const Case& c : cases) {
        CPageTransitionData data;
        if (c.moveBack) data.SetLong(keys::kMoveBack, 1);
        if (c.moveBackAsText) data.SetString(keys::kMoveBack, "1");
        // This is the very object in the collection. Another one would never be removed, and the
        // case would pass without proving anything.
        if (c.object) data.SetObject(keys::kRouteEditObject, s.get());
        go("ROUTE3", data);
        EXPECT_EQ(edited(), "S") << c.name;
        EXPECT_EQ(listed(), "S") << c.name;
        // Moves off ROUTE3 so that the next case enters it afresh with its own data.
        go("ROUTE31");
    }
}

TEST_F(RouteCommonTest, APointInPhase4ReturnsToTheMarkedEditorWithoutAnUndoRecord) {
    ASSERT_TRUE(state.Begin(nullptr));
    // Added straight to the collection, not through a page, so neither point has an undo record.
    ASSERT_EQ(state.points->AddTail(point("S", 35000256).get()), com::S_OK);
    ASSERT_EQ(state.points->AddTail(point("G", 35000512).get()), com::S_OK);
    go("ROUTE4");
    // The editor asks for a further point.
    state.phase = navpilot::kPhaseFurtherPoint;
    go("ROUTE1");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "地点の選択");
    // Measured with ROUTE1 current. Returning to the editor takes entries off the stack, whereas a
    // forward switch would have made it grow.
    const size_t stack = frame.manager->GetBackStackSize();
    auto further = point("V", 35000768);
    take(further.get());
    EXPECT_EQ(frame.CurrentId(), "ROUTE4");
    EXPECT_EQ(edited(), "SGV");
    EXPECT_EQ(listed(), "SGV");
    EXPECT_EQ(state.phase, navpilot::kPhaseFurtherPoint);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.lastAdded, further);
    EXPECT_LT(frame.manager->GetBackStackSize(), stack);
    // A record left behind would let a later step back remove V from the edited route.
    for (size_t i = 0; i < frame.manager->GetBackStackSize(); ++i)
        EXPECT_FALSE(frame.manager->GetBackStackEntry(i).Has(keys::kMoveBack)) << i;
}

TEST_F(RouteCommonTest, Phases2And3TakeNothingStayAndStillRefreshTheMap) {
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    for (int32_t phase : {2, 3}) {
        state.phase = phase;
        EXPECT_EQ(frame.Current()->GetItemText(kPrompt), "出発地を選んでください");  // labelled on entry
        // Entry has already replaced the placeholder, so it is put back before the label is filled
        // again for the new phase.
        frame.Current()->ReplaceItemText(kPrompt, "出発地", "%CURR");
        current()->ShowPhaseLabel(kPrompt);
        EXPECT_EQ(frame.Current()->GetItemText(kPrompt), "立寄地を選んでください") << phase;
        // Restores the text from entry, which the second pass expects at its start.
        frame.Current()->ReplaceItemText(kPrompt, "立寄地", "出発地");
        const int before = refreshes();
        take(point("V", 35000256).get());
        EXPECT_EQ(frame.CurrentId(), "ROUTE11") << phase;
        EXPECT_EQ(edited(), "") << phase;
        EXPECT_FALSE(state.changed) << phase;
        EXPECT_EQ(refreshes(), before + 1) << phase;
    }
}

TEST_F(RouteCommonTest, TheRoutePointOverlayShowsTheEditedPoints) {
    navpilot::CSpotOverlay overlay;
    frame.system.routePointOverlay = &overlay;
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    EXPECT_TRUE(com::sameObject(overlay.GetCollection(), state.points.get()));
    // Emptied so that the check below can be met only by the take. Phase 2 adds no point and
    // changes no page, so the overlay is set again by AddRoutePoint itself.
    overlay.SetCollection(nullptr);
    state.phase = 2;
    take(point("V", 35000256).get());
    EXPECT_TRUE(com::sameObject(overlay.GetCollection(), state.points.get()));
}

TEST_F(RouteCommonTest, AFailingEntryIsReportedByThePageManager) {
    // The switches in this test avoid go(), because it asserts arrival at the target and these
    // must end on ROUTE0.
    ASSERT_TRUE(frame.manager->RegisterPage(new RoutePage(frame, state, "ROUTE12", false, routeTemplate(false))));
    ASSERT_TRUE(state.Begin(nullptr));
    // A failed switch comes back to the page that asked for it.
    frame.Current()->GoToPage("ROUTE12", CPageTransitionData{});
    frame.Pump();
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kNoPointListText}));
    ASSERT_EQ(frame.CurrentId(), "ROUTE0");
    frame.boxes.clear();

    // With no edit open the list cannot take the points: the dispatch call fails.
    state.Clear();
    // The list control exists this time, so the entry gets past the first check and fails later,
    // with a different text.
    frame.Current()->GoToPage("ROUTE11", CPageTransitionData{});
    frame.Pump();
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kRefusedText}));
    EXPECT_EQ(frame.CurrentId(), "ROUTE0");
    frame.boxes.clear();
}

TEST_F(RouteCommonTest, SelectingAPointInTheListMovesTheMapThere) {
    ASSERT_TRUE(state.Begin(nullptr));
    ASSERT_EQ(state.points->AddTail(point("S", 35000256).get()), com::S_OK);
    // Longitude and latitude kept as texts still give a position.
    auto texts = navpilot::CreateNodeBag("G", navpilot::CNaviPoint(0, 0), false);
    // The bag starts at position 0, 0, so a centre of 35100000, 9100000 can come only from these
    // texts.
    navpilot::writeKey(*navpilot::bagOf(texts.get()), "Longitude", com::Variant("35100000"));
    navpilot::writeKey(*navpilot::bagOf(texts.get()), "Latitude", com::Variant("9100000"));
    ASSERT_EQ(state.points->AddTail(texts.get()), com::S_OK);
    go("ROUTE11");
    QTreeWidget* view = list();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->topLevelItemCount(), 3);  // two points and the end row
    frame.Map()->calls.clear();
    // Clicked from the bottom up, so the first move belongs to G and the second to S.
    for (int row : {1, 0}) {
        // Item rectangles are in viewport coordinates, which is why the click goes to the viewport
        // and not to the tree.
        const QPoint at = view->visualItemRect(view->topLevelItem(row)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    const auto moves = frame.Map()->callsOf(L::SetCenter);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].args.at(0).toInt32(), 35100000);
    EXPECT_EQ(moves[0].args.at(1).toInt32(), 9100000);
    EXPECT_EQ(moves[1].args.at(0).toInt32(), 35000256);
    EXPECT_EQ(moves[1].args.at(1).toInt32(), 9000000);
}

TEST_F(RouteCommonTest, AFailingCallInTheSelectionMovesNothingAndStaysInTheHandler) {
    ASSERT_TRUE(state.Begin(nullptr));
    ASSERT_EQ(state.points->AddTail(point("S", 35000256).get()), com::S_OK);
    go("ROUTE11");
    QTreeWidget* view = list();
    ASSERT_NE(view, nullptr);
    const int32_t longitude = frame.Map()->centerLongitude;
    // The double still logs the call but leaves its centre alone, so one logged call with an
    // unchanged longitude means the move was tried and failed. The error has to end in the
    // handler, as Qt does not support exceptions passing through its signal delivery.
    frame.Map()->failing.insert(L::SetCenter);
    frame.Map()->calls.clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualItemRect(view->topLevelItem(0)).center());
    EXPECT_EQ(frame.Map()->callsOf(L::SetCenter).size(), 1u);
    EXPECT_EQ(frame.Map()->centerLongitude, longitude);
    EXPECT_EQ(frame.CurrentId(), "ROUTE11");
    // The end row is no point: selecting it moves nothing.
    frame.Map()->failing.clear();
    frame.Map()->calls.clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualItemRect(view->topLevelItem(1)).center());
    EXPECT_TRUE(frame.Map()->callsOf(L::SetCenter).empty());
}

TEST_F(RouteCommonTest, RemoveRoutePointTakesOnlyTheSameObject) {
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    auto s = point("S", 1), g = point("G", 2);
    current()->AppendRoutePoint(s.get());
    current()->AppendRoutePoint(g.get());
    current()->RemoveRoutePoint(nullptr);
    current()->RemoveRoutePoint(point("S", 1).get());  // equal, but another object
    EXPECT_EQ(edited(), "SG");
    // Asked through another of its interfaces, it is the same object.
    const auto lock = g.query<corebag::ILockObject>();
    ASSERT_NE(lock, nullptr);
    // Proves that the two interface pointers differ as addresses, so the removal below succeeds
    // only if objects are compared by COM identity and not by pointer.
    ASSERT_NE(static_cast<void*>(lock.get()), static_cast<void*>(g.get()));
    current()->RemoveRoutePoint(lock.get());
    EXPECT_EQ(edited(), "S");
    EXPECT_TRUE(com::sameObject(current()->GetRoutePoints().get(), state.points.get()));
}

TEST_F(RouteCommonTest, AppendRaisesTheCollectionsErrorAndChangesNothing) {
    ASSERT_TRUE(state.Begin(nullptr));
    go("ROUTE11");
    // A locked collection refuses every change.
    auto lock = state.points.query<corebag::ILockObject>();
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->put_Lock(com::VARIANT_TRUE), com::S_OK);
    auto s = point("S", 1);
    EXPECT_THROW(current()->AppendRoutePoint(s.get()), com::OleException);
    // The append fails before phase, changed flag or last point are written, and the exception
    // leaves take() before its pump. That order keeps the state consistent when the collection
    // refuses.
    EXPECT_THROW(take(s.get()), com::OleException);
    EXPECT_EQ(state.phase, 0);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.lastAdded, nullptr);
    ASSERT_EQ(lock->put_Lock(com::VARIANT_FALSE), com::S_OK);
    EXPECT_EQ(edited(), "");
}

TEST_F(RouteCommonTest, RoutePagesPaintTheSkinOfKind0AndTheirTextsInSkinColour0) {
    navpilot_test::SkinFolder folder;
    folder.Write("npbk00", QColor(255, 0, 0), 30, 10);
    folder.Write("npbk11", QColor(0, 255, 0), 40, 20);
    ASSERT_TRUE(state.Begin(nullptr));
    // Set before the page is entered, so the route page is shown under the night scheme from the
    // start.
    frame.skin.currentScheme = navpilot::CSkinTable::kNightScheme;
    folder.Write("npbk21", QColor(0, 0, 255), 40, 20);
    go("ROUTE11");
    QImage image(frame.Current()->GetSurface()->size(), QImage::Format_RGB32);
    // Black is none of the skin colours, so a pixel the page failed to paint would show.
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        EXPECT_TRUE(current()->OnEraseBackground(painter));
    }
    // The red picture is 10 high, so row 1 falls inside it and row 12 below it, where the second
    // picture shows.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 12), QColor(0, 0, 255));  // the night's own picture of kind 0
    auto* prompt = qobject_cast<QLabel*>(frame.Current()->GetItem(kPrompt));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    auto* back = qobject_cast<QAbstractButton*>(frame.Current()->GetItem(1004));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
}

}  // namespace
