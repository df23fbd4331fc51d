// The conditions, the calculation, the result and the failure pages inside the page manager, with
// the real route list controls and the test route engine: the wizard's conditions as the engine
// receives them, the failure texts, the route engine lock, a job left by Back, the search's
// percentage in the page's text and Back stopping the search, the result listed,
// drawn and put under guidance; and a route PathFinder calculates on a builder map, accepted.
#include "navpilot/pages/route/route_calculation_pages.h"

#include "chartview/chartview_ids.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/pages/navigation/tests/route_job_fixture.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_result_pages.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/search_watchdog.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/control/control_site.h"
#include "platform/com/object.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace keys = navpilot::keys;
namespace L = chartview::lumvix;
using navpilot::CPageTransitionData;
using navpilot::RouteConditions;
using navpilot_test::GuidedFrame;
using torvek_testing::TestRouteEngine;

using Conditions = std::map<std::string, int32_t>;

// Takes only values stored as 32-bit integers. A missing key or one of another type is left out,
// so comparing with a full map of five fails instead of reading it as 0.
Conditions conditionsOf(com::IUnknown* list) {
    Conditions out;
    for (const char* key : navpilot::kRouteConditionKeys) {
        const com::Variant v = navpilot_test::readOf(list, key);
        if (v.type() == com::VT_I4) out[key] = v.toInt32();
    }
    return out;
}

// A list of points without a property bag for the conditions.
class BaglessList : public com::Object<BaglessList, corebag::IObjectCollection2> {
public:
    // Passes every call on to the wrapped list, so the points stay the same. The class offers only
    // the collection interface, so asking it for a property bag fails.
    explicit BaglessList(com::Ptr<corebag::IObjectCollection2> inner) : inner_(std::move(inner)) {}
    com::HRESULT get__NewEnum(com::IUnknown** out) override { return inner_->get__NewEnum(out); }
    com::HRESULT get_Item(int32_t i, com::IUnknown** out) override { return inner_->get_Item(i, out); }
    com::HRESULT put_Item(int32_t i, com::IUnknown* item) override { return inner_->put_Item(i, item); }
    com::HRESULT get_Count(int32_t* out) override { return inner_->get_Count(out); }
    com::HRESULT Add(int32_t i, com::IUnknown* item) override { return inner_->Add(i, item); }
    com::HRESULT Remove(int32_t i) override { return inner_->Remove(i); }
    com::HRESULT AddTail(com::IUnknown* item) override { return inner_->AddTail(item); }
    com::HRESULT RemoveAll() override { return inner_->RemoveAll(); }

private:
    com::Ptr<corebag::IObjectCollection2> inner_;
};

// The wizard counts its choices from 0 and the engine from 1: highway 1 becomes 2, public roads 2
// becomes 3. A missing key, or one that is not an integer, counts as 0 and so becomes 1.
TEST(RouteConditions, TheWizardValuesBecomeTheEngineValues) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, com::Variant>> data;
        RouteConditions before;
        RouteConditions after;
    };
    // The starting values tell "set to 1" from "kept": without keys the first four fields drop to
    // 1, while values out of range leave all five as they are here.
    const RouteConditions earlier{2, 4, 2, 2, 1};
    const Case cases[] = {
        {"使う", {{keys::kHighway, 1}, {keys::kPublic, 2}, {keys::kFerry, 0}, {keys::kHier, 0}, {keys::kRest, 1}},
         earlier, {2, 3, 1, 1, 2}},
        {"使わない", {{keys::kHighway, 2}, {keys::kPublic, 2}, {keys::kFerry, 0}, {keys::kHier, 0}, {keys::kRest, 1}},
         earlier, {3, 3, 1, 1, 2}},
        {"no keys", {}, earlier, {1, 1, 1, 1, 1}},
        {"another type reads 0", {{keys::kHighway, com::Variant("2")}, {keys::kPublic, com::Variant(2.0)}},
         earlier, {1, 1, 1, 1, 1}},
        {"the top of each range",
         {{keys::kHighway, 2}, {keys::kPublic, 3}, {keys::kFerry, 1}, {keys::kHier, 2}, {keys::kRest, 1}},
         RouteConditions{}, {3, 4, 2, 3, 2}},
        {"out of range keeps the previous",
         {{keys::kHighway, 3}, {keys::kPublic, 4}, {keys::kFerry, 2}, {keys::kHier, -1}, {keys::kRest, 7}},
         earlier, earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPageTransitionData data;
        for (const auto& [key, value] : c.data) data.SetValue(key, value);
        // Each case works on a copy, since ReadRouteConditions changes the conditions in place and
        // relies on what they held before.
        RouteConditions conditions = c.before;
        navpilot::ReadRouteConditions(&data, conditions);
        EXPECT_EQ(conditions.highway, c.after.highway);
        EXPECT_EQ(conditions.publicRoads, c.after.publicRoads);
        EXPECT_EQ(conditions.ferry, c.after.ferry);
        EXPECT_EQ(conditions.hier, c.after.hier);
        EXPECT_EQ(conditions.rest, c.after.rest);
    }
}

// The guidance events the frame receives, shown as the frame shows them.
class GuidanceReceiver : public QObject {
public:
    // Only the guidance event is taken; anything else goes to QObject, which the normal handling
    // of events needs.
    bool event(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(navpilot::kGuidanceMessage)) return QObject::event(e);
        const int32_t code = static_cast<navpilot::GuidanceEvent*>(e)->code();
        events.push_back(code);
        // Also passes the code to the message object, so a test can check the text shown and not
        // just the number.
        message.ShowEvent(code);
        return true;
    }
    // Delivers the waiting guidance events to this object alone, so a test decides when they
    // arrive.
    void Handle() { QCoreApplication::sendPostedEvents(this, static_cast<int>(navpilot::kGuidanceMessage)); }

    std::vector<int32_t> events;
    navpilot::CGuideMessage message;
};

class RouteCalculationPages : public ::testing::Test {
protected:
    // Registers the pages, starts an edit with the points S and G, and enters the conditions page
    // by way of the menu, so each test begins on ROUTE3.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        // Forwards the test map's centre notification to the pane's window; the coordinates are
        // dropped because the handler takes none.
        frame.Map()->centerPosition = [this](int32_t, int32_t) { frame.mapPane.GetBaseWnd()->OnCenterPosition(); };
        // Guidance events go to the test's receiver, where they stay queued until Handle is
        // called.
        frame.guide.SetNotifyWindow(&guidance);
        frame.data.routeHolder = &frame.holder;
        auto* site = &frame.site;
        // The manager deletes its pages, so the raw pointers kept by the fixture are valid only as
        // long as the manager is.
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(route3 = new navpilot::CRoute3(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(route31 = new navpilot::CRoute31(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(route32 = new navpilot::CRoute32(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute33(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute11112(site, &state, &frame)));
        frame.pane.show();
        // Begin(nullptr) starts with an empty list: the engine later receives just the two points
        // added below.
        ASSERT_TRUE(state.Begin(nullptr));
        for (auto [name, x] : {std::pair{"S", 0}, {"G", 600}})
            ASSERT_EQ(state.points->AddTail(navpilot::CreateNodeBag(name, {x, 0}, false).get()), com::S_OK);
        frame.manager->GoTo("MENU", nullptr);
        go("ROUTE3");
    }
    void TearDown() override {
        // No calculation may outlive the pages and the frame it uses. The pointer is null when a
        // test has already deleted the manager.
        if (route31) route31->WaitForWork();
        // A test that expects a message box has to clear the list itself. front() is evaluated
        // only when the check fails, so an empty list does no harm.
        EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front();
    }

    // Runs the frame's own message queue first and then Qt's events, so a page change asked for by
    // a click is done on return.
    void pump() {
        frame.Pump();
        QCoreApplication::processEvents();
    }
    // Goes to a page without data, which is also how the tests enter a page that normally receives
    // some.
    void go(const char* id) {
        frame.Current()->GoToPage(id, CPageTransitionData{});
        pump();
        ASSERT_EQ(frame.CurrentId(), id);
    }
    void click(int32_t id) {
        // The cast covers push buttons and radio buttons alike; a missing control or another kind
        // of control stops the helper before the click.
        auto* button = qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id));
        ASSERT_NE(button, nullptr) << id << " on " << frame.CurrentId();
        button->click();
        pump();
    }
    // "次へ >" on ROUTE3 with the choice, then the job's end.
    void calculate(int32_t choice) {
        // The radio buttons exist only on ROUTE3, so a test that is on another page fails here
        // with the page's name.
        ASSERT_EQ(frame.CurrentId(), "ROUTE3");
        frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, choice);
        click(navpilot::kRouteNextId);
        finish();
    }
    void finish() {
        // The wait must come before the pump: the job's end reaches the page as a message, which
        // is there to be handled only once the job is done.
        route31->WaitForWork();
        pump();
    }
    int goesTo(const std::string& target) const {
        int n = 0;
        // Adds 1 for each posted page change to the target, whether or not the page was opened in
        // the end.
        for (const auto& m : frame.posted) n += m.kind == navpilot::kPageGoTo && m.target == target;
        return n;
    }

    GuidedFrame frame;
    GuidanceReceiver guidance;
    navpilot::RouteEditState state;
    navpilot::CRoute3* route3 = nullptr;
    navpilot::CRoute31* route31 = nullptr;
    navpilot::CRoute32* route32 = nullptr;
};

class EngineCalculation : public RouteCalculationPages {
protected:
    void SetUp() override {
        // The engine has to be in place and its answer set before the pages are made; tests that
        // need another answer replace it later.
        ASSERT_TRUE(engine.Served());
        route = torvek_testing::BuildRoute(navpilot_test::kGuidedRoute);
        engine.Answer(com::S_OK, 0, route);
        RouteCalculationPages::SetUp();
    }
    void TearDown() override {
        // A held search would keep the job waiting, and the base class waits for the job, so the
        // engine is let go first.
        engine.Release();
        RouteCalculationPages::TearDown();
    }

    TestRouteEngine engine;
    com::Ptr<com::IUnknown> route;
};

TEST_F(EngineCalculation, TheHighwayChoiceReachesTheEngineAndBackKeepsIt) {
    // The conditions a test does not choose on the page, already as engine values, so they are the
    // same for both highway choices.
    const Conditions others{{"Public", 3}, {"Ferry", 1}, {"Hier", 1}, {"Rest", 2}};
    for (int32_t choice : {0, 1}) {
        SCOPED_TRACE(choice);
        calculate(choice);
        ASSERT_EQ(frame.CurrentId(), "ROUTE32");
        Conditions expected = others;
        // Radio 0 reaches the engine as 2 and radio 1 as 3: one step up to the wizard's value, one
        // more to the engine's.
        expected["Highway"] = choice == 0 ? 2 : 3;
        ASSERT_FALSE(engine.Searches().empty());
        EXPECT_EQ(engine.Searches().back().conditions, expected);
        // Each point is written as name@x,y, in driving order.
        EXPECT_EQ(engine.Searches().back().points, (std::vector<std::string>{"S@0,0", "G@600,0"}));
        // The edited list keeps the conditions the job had.
        EXPECT_EQ(conditionsOf(state.points.get()), expected);
        EXPECT_TRUE(com::sameObject(route31->GetResultRoute(), route.get()));
        // Back passes over the calculation: the conditions page with the choice made before.
        click(navpilot::kRouteBackId);
        ASSERT_EQ(frame.CurrentId(), "ROUTE3");
        EXPECT_EQ(frame.Current()->GetRadioSelection(navpilot::kUseHighwayRadioId), choice);
        EXPECT_EQ(frame.routeOverlay.GetGuideRoute().GetRoute(), nullptr);  // the route left the map
    }
    // Two calculations have run by now, one after the other.
    EXPECT_EQ(engine.MostAtOnce(), 1);
    // "次へ >" while the route is calculated does nothing.
    engine.Hold();
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 0);
    click(navpilot::kRouteNextId);
    // Two searches were made in the loop, so the third is this one. Waiting for it makes sure that
    // the next click falls into a running calculation.
    engine.WaitForSearches(3);
    click(navpilot::kRouteNextId);
    EXPECT_EQ(frame.CurrentId(), "ROUTE31");
    engine.Release();
    finish();
    EXPECT_EQ(frame.CurrentId(), "ROUTE32");
    // Still three: the second click neither started another search nor queued one for later.
    EXPECT_EQ(engine.Searches().size(), 3u);
}

TEST_F(EngineCalculation, AFailureShowsItsTextAndBackLandsOnTheConditions) {
    struct Case {
        const char* what;
        bool makeEngine;
        com::HRESULT hr;
        // No value means that the engine writes no code at all. The last case uses this after code
        // 12 was answered earlier: the empty reason shows that an old code is not reported again.
        std::optional<int32_t> code;
        bool bagless;
        std::string reason;
    };
    const Case cases[] = {
        {"no engine", false, com::S_OK, 0, false, "ルート計算エンジンモジュールがありません。"},
        {"a list without a bag for the conditions", true, com::S_OK, 0, true, "ルートデータに問題があります。"},
        {"code 12", true, com::E_FAIL, 12, false,
         "目的地の周辺で道路が見つかりませんでした。\n目的地の位置を少し移動してください。"},
        {"code 5", true, com::E_FAIL, 5, false, ""},
        {"a failure writing no code after 12", true, com::E_FAIL, std::nullopt, false, ""},
    };
    // Keeps the real list while state.points is exchanged for the bagless one, and lets its
    // conditions be read at the end.
    com::Ptr<corebag::IObjectCollection2> points = state.points;
    auto bagless = com::make<BaglessList>(points);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.MakeEngines(c.makeEngine);
        engine.Answer(c.hr, c.code, nullptr);
        // Set anew for each case, so the cases after the bagless one work on the real list again.
        state.points = c.bagless ? com::Ptr<corebag::IObjectCollection2>(bagless.get()) : points;
        calculate(1);
        ASSERT_EQ(frame.CurrentId(), "ROUTE33");
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "ルート計算失敗");
        // The reason follows the fixed sentence after an empty line; for a code without a text the
        // prompt simply ends there.
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRoutePromptId), "ルート計算に失敗しました。\n\n" + c.reason);
        // "次へ >" does nothing; Back passes over the calculation.
        click(navpilot::kRouteNextId);
        EXPECT_EQ(frame.CurrentId(), "ROUTE33");
        click(navpilot::kRouteBackId);
        ASSERT_EQ(frame.CurrentId(), "ROUTE3");
        EXPECT_EQ(frame.Current()->GetRadioSelection(navpilot::kUseHighwayRadioId), 1);
    }
    // The list kept the conditions of the failed searches.
    EXPECT_EQ(conditionsOf(points.get()), (Conditions{{"Highway", 3}, {"Public", 3}, {"Ferry", 1}, {"Hier", 1},
                                                      {"Rest", 2}}));
    EXPECT_EQ(goesTo("ROUTE32"), 0);
}

TEST_F(EngineCalculation, AJobWaitsForTheRouteEngineLockWithoutTouchingTheEngine) {
    // Taken by the test's own thread before the click, so the job finds the lock held from its
    // first moment.
    std::unique_lock held(navpilot::RouteEngineLock());
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 0);
    click(navpilot::kRouteNextId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE31");
    // A job that did not wait would have made its engine by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pump();
    EXPECT_TRUE(route31->IsWorkRunning());
    // Zero engines shows that the lock is taken before the engine is created, not just around the
    // search.
    EXPECT_EQ(engine.EnginesMade(), 0);
    EXPECT_TRUE(engine.Searches().empty());
    EXPECT_EQ(frame.CurrentId(), "ROUTE31");
    // Has to come before finish, which waits for the job and would otherwise wait for the lock
    // this thread holds.
    held.unlock();
    finish();
    EXPECT_EQ(engine.EnginesMade(), 1);
    EXPECT_EQ(frame.CurrentId(), "ROUTE32");
}

TEST_F(EngineCalculation, OnlyTheJobOfTheCurrentEntryActs) {
    // Left while its search runs, entered again with the other choice: the first job's end is
    // ignored, the second one opens the result once.
    engine.Hold();
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 0);
    click(navpilot::kRouteNextId);
    // Back must be pressed after the search has reached the engine; pressed earlier, it would test
    // a job that had not begun.
    engine.WaitForSearches(1);
    click(navpilot::kRouteBackId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE3");
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 1);
    click(navpilot::kRouteNextId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE31");
    engine.Release();
    // Both jobs have ended after this, so the end of the first one had its chance to open a page.
    finish();
    EXPECT_EQ(frame.CurrentId(), "ROUTE32");
    // Two searches ran but only one page change was posted: the first job's result did not lead
    // anywhere.
    EXPECT_EQ(goesTo("ROUTE32"), 1);
    const auto searches = engine.Searches();
    ASSERT_EQ(searches.size(), 2u);
    // The first search kept the choice it started with, although the page was entered again with
    // the other one while it ran.
    EXPECT_EQ(searches[0].conditions.at("Highway"), 2);
    EXPECT_EQ(searches[1].conditions.at("Highway"), 3);
    // The second job waited for the first to leave the engine instead of searching beside it.
    EXPECT_EQ(engine.MostAtOnce(), 1);

    // A job that ends while another page is current leaves that page alone.
    click(navpilot::kRouteBackId);
    engine.Hold();
    click(navpilot::kRouteNextId);
    // The third search overall, after the two above.
    engine.WaitForSearches(3);
    click(navpilot::kRouteBackId);
    engine.Release();
    finish();
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");
    // The count is unchanged from before, so the job that ended on ROUTE3 posted no change of
    // page.
    EXPECT_EQ(goesTo("ROUTE32"), 1);
}

TEST_F(EngineCalculation, ThePromptShowsThePercentageAndBackStopsTheSearch) {
    engine.Report({{1, 0}, {2, 60}});
    engine.Hold();  // only the abort ends this search
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 0);
    click(navpilot::kRouteNextId);
    // Waits until the engine has reported, so the percentage is on its way before the text is
    // read.
    engine.WaitForReports(1);
    ASSERT_EQ(frame.CurrentId(), "ROUTE31");
    // The template has no room for a bar: the percentage follows the prompt.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The report comes from the job's thread and reaches the page as a queued call, which the line
    // before delivers. Of the two reports, the later one with 60 is shown.
    EXPECT_EQ(route31->GetItemText(navpilot::kRoutePromptId), "ルート計算中です。（60%）");
    EXPECT_TRUE(route31->GetProgress().HoldsSearch());

    click(navpilot::kRouteBackId);
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");
    // The engine is still held here, so this returns only because Back has aborted the search.
    finish();
    ASSERT_EQ(engine.Searches().size(), 1u);
    EXPECT_TRUE(engine.Searches()[0].cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    // The job gives up its search handle also when it is aborted, and the page's progress no
    // longer refers to it.
    EXPECT_EQ(engine.HandlesAlive(), 0);
    EXPECT_FALSE(route31->GetProgress().HoldsSearch());
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");
    // A stopped search is neither a result nor a failure, so no page is opened for it.
    EXPECT_EQ(goesTo("ROUTE32") + goesTo("ROUTE33"), 0);

    // The next calculation starts from its own text and completes as before.
    engine.Release();
    // Replaces the reports of the aborted search, so the second run has its own percentage.
    engine.Report({{2, 100}});
    calculate(0);
    EXPECT_EQ(frame.CurrentId(), "ROUTE32");
    EXPECT_TRUE(com::sameObject(route31->GetResultRoute(), route.get()));
}

TEST_F(EngineCalculation, DeletingThePageManagerDuringTheSearchAbortsIt) {
    engine.Report({{2, 60}});
    engine.Hold();  // only the abort ends this search
    frame.Current()->SetRadioSelection(navpilot::kUseHighwayRadioId, 0);
    click(navpilot::kRouteNextId);
    engine.WaitForReports(1);
    ASSERT_EQ(frame.CurrentId(), "ROUTE31");
    // If the deletion below did not abort the search, it would wait for a held engine without end.
    // The watchdog then releases the engine, and the test fails instead of hanging.
    navpilot_test::SearchWatchdog watchdog([this] { engine.Release(); });
    // The page is deleted while current: it is not closed first, so only its stop aborts the search.
    frame.manager.reset();
    // The pages went with the manager; TearDown looks at route31 and must not find the old
    // address.
    route3 = nullptr;
    route31 = nullptr;
    route32 = nullptr;
    // Stopped before its state is read, so it cannot fire during the checks.
    watchdog.Disarm();
    EXPECT_FALSE(watchdog.Fired()) << "the search was not aborted";
    ASSERT_EQ(engine.Searches().size(), 1u);
    EXPECT_TRUE(engine.Searches()[0].cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

TEST_F(EngineCalculation, TheResultIsListedDrawnAndPutUnderGuidance) {
    calculate(0);
    ASSERT_EQ(frame.CurrentId(), "ROUTE32");
    navpilot::CPageView* page = frame.Current();
    EXPECT_EQ(page->GetItemText(navpilot::kRouteTitleId), "ルート計算結果");
    EXPECT_EQ(page->GetItemText(navpilot::kRouteNextId), "完了");
    EXPECT_TRUE(com::sameObject(frame.routeOverlay.GetGuideRoute().GetRoute(), route.get()));
    // The list shows the four sections; a section moves the map to its first node.
    control::ControlSite* site = page->GetControlSite(navpilot::kRouteListId);
    ASSERT_NE(site, nullptr);
    auto* view = qobject_cast<QTreeWidget*>(site->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->topLevelItemCount(), 4);
    // Forgets the calls made while the result page was opened, so just the move caused by the
    // click is counted.
    frame.Map()->calls.clear();
    // Clicks the middle of the third row in the list's viewport, as a user would, so the control's
    // own click handling is part of the test.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualItemRect(view->topLevelItem(2)).center());
    const auto moves = frame.Map()->callsOf(L::SetCenter);
    ASSERT_EQ(moves.size(), 1u);
    // The third section begins at x 400, y 0 on the test route.
    EXPECT_EQ(moves[0].args.at(0).toInt32(), 400);
    EXPECT_EQ(moves[0].args.at(1).toInt32(), 0);

    // "完了": the edited points current, the route guided, guidance restarted, the navigation mode.
    corebag::IObjectCollection2* edited = state.points.get();
    click(navpilot::kRouteNextId);
    EXPECT_EQ(frame.holder.GetCollection(), edited);
    EXPECT_TRUE(com::sameObject(frame.guided.GetRoute(), route.get()));
    // The route is set but guidance has not begun; the state differs from kGuideNoRoute, which the
    // page without a route leaves.
    EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNotStarted);
    // The event was only queued by the click, so it is delivered before the list is read.
    guidance.Handle();
    EXPECT_EQ(guidance.events, (std::vector<int32_t>{1}));
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

TEST_F(EngineCalculation, AResultPageWithoutARouteListsNothingAndGuidesNoRoute) {
    calculate(0);
    ASSERT_EQ(frame.CurrentId(), "ROUTE32");
    click(navpilot::kRouteBackId);
    // Entered directly instead of through a calculation, so the page gets no route although the
    // one before it had a result.
    go("ROUTE32");
    EXPECT_EQ(route32->GetResultRoute(), nullptr);
    EXPECT_EQ(frame.routeOverlay.GetGuideRoute().GetRoute(), nullptr);
    auto* view = qobject_cast<QTreeWidget*>(frame.Current()->GetControlSite(navpilot::kRouteListId)->widget());
    EXPECT_EQ(view->topLevelItemCount(), 0);
    // Puts a route under guidance first; without it, the null route after "完了" would prove
    // nothing.
    frame.GuideExampleRoute();
    click(navpilot::kRouteNextId);
    EXPECT_EQ(frame.guided.GetRoute(), nullptr);
    EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNoRoute);
    // Finishing without a route still leaves the wizard for the navigation mode.
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

TEST_F(EngineCalculation, ARouteTheListRefusesFailsTheResultPage) {
    // A list of points is no route of sections: the route list control refuses it.
    CPageTransitionData data;
    // The points stand in the place of the route: an object that is a collection but does not hold
    // sections.
    data.SetObject(keys::kRouteContainer, state.points.get());
    frame.Current()->GoToPage("ROUTE32", data);
    pump();
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kNoRouteListText}));
    // The box was expected, and TearDown fails on any that is left.
    frame.boxes.clear();
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");  // a failed switch comes back to the page that asked
    // The refused object did not reach the map either.
    EXPECT_EQ(frame.routeOverlay.GetGuideRoute().GetRoute(), nullptr);
}

TEST_F(EngineCalculation, TheFailurePagesShowWhatTheyAreGiven) {
    CPageTransitionData data;
    // Gives a title but no message, so the prompt has to come out empty and not with a text from
    // elsewhere.
    data.SetString(keys::kErrorTitle, "ルート計算失敗");
    frame.Current()->GoToPage("ROUTE33", data);
    pump();
    ASSERT_EQ(frame.CurrentId(), "ROUTE33");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "ルート計算失敗");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRoutePromptId), "");
    click(navpilot::kRouteBackId);
    go("ROUTE11112");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "%sの計算に失敗");
    click(navpilot::kRouteNextId);
    // A failure page has nothing to go on to, so "次へ >" leaves it where it is.
    EXPECT_EQ(frame.CurrentId(), "ROUTE11112");
    click(navpilot::kRouteBackId);
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");
}

// ---- PathFinder on a builder map

TEST_F(RouteCalculationPages, ARouteCalculatedByPathFinderIsGuidedAfterDone) {
    // No test engine is set up in this test, so the calculation runs on the map built here.
    navpilot_test::InstallCrossMap();
    // Drops the list with S and G, whose positions belong to the other tests; Begin then starts a
    // new one for points on this map.
    state.points = nullptr;
    ASSERT_TRUE(state.Begin(nullptr));
    ASSERT_EQ(state.points->AddTail(navpilot::CreateNodeBag("出発地", navpilot_test::OnCross(1500, 4000), false).get()),
              com::S_OK);
    ASSERT_EQ(state.points->AddTail(navpilot::CreateNodeBag("目的地", navpilot_test::OnCross(8500, 4000), false).get()),
              com::S_OK);
    calculate(0);
    ASSERT_EQ(frame.CurrentId(), "ROUTE32") << frame.Current()->GetItemText(navpilot::kRoutePromptId);
    ASSERT_NE(route31->GetResultRoute(), nullptr);
    int32_t sections = 0;
    ASSERT_EQ(route31->GetResultRoute()->get_Count(&sections), com::S_OK);
    // The exact number depends on how the route is cut, so only a lower bound is checked, and the
    // list is compared with the number found.
    EXPECT_GE(sections, 2);
    auto* view = qobject_cast<QTreeWidget*>(frame.Current()->GetControlSite(navpilot::kRouteListId)->widget());
    EXPECT_EQ(view->topLevelItemCount(), sections);
    // The route object carries the conditions of its search.
    EXPECT_EQ(conditionsOf(route31->GetResultRoute()),
              (Conditions{{"Highway", 2}, {"Public", 3}, {"Ferry", 1}, {"Hier", 1}, {"Rest", 2}}));

    corebag::IObjectCollection2* edited = state.points.get();
    click(navpilot::kRouteNextId);
    EXPECT_EQ(frame.holder.GetCollection(), edited);
    // Start and destination are compared by name and position, since the holder must get the
    // points as they were entered.
    EXPECT_EQ(navpilot_test::pointsOf(frame.holder.GetCollection()),
              (std::vector<std::string>{"出発地@" + std::to_string(navpilot_test::OnCross(1500, 4000).x) + "," +
                                            std::to_string(navpilot_test::OnCross(1500, 4000).y),
                                        "目的地@" + std::to_string(navpilot_test::OnCross(8500, 4000).x) + "," +
                                            std::to_string(navpilot_test::OnCross(8500, 4000).y)}));
    // The object under guidance is the calculated route itself, still held by the calculation
    // page.
    EXPECT_TRUE(com::sameObject(frame.guided.GetRoute(), route31->GetResultRoute()));
    guidance.Handle();
    EXPECT_EQ(guidance.events, (std::vector<int32_t>{1}));
    // The receiver has turned event 1 into its text, so the whole way from "完了" to the message
    // shown is covered.
    EXPECT_EQ(guidance.message.GetText(), "ルートが設定されました。");
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
}

}  // namespace
