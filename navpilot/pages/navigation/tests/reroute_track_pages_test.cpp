// The reroute pages and the track pages inside the page manager: PrepareReroute's positions, the
// reroute job's input for both methods as the route engine receives it, its failures, its progress
// and "戻る" stopping it; the track views' overlay values, keys and erasing; and a return route
// PathFinder calculates on a builder map.
#include "navpilot/pages/navigation/reroute_pages.h"
#include "navpilot/pages/navigation/track_pages.h"

#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/tests/route_job_fixture.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/class_factory.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using navpilot::CNaviPoint;
using navpilot::CNaviPointEx;
using navpilot::CPageTransitionData;
using navpilot_test::GuidedFrame;
using navpilot_test::pointsOf;
using navpilot_test::readOf;
using torvek_testing::TestRouteEngine;
namespace keys = navpilot::keys;

// Fixture for the reroute tests: a guided frame, a scripted route engine and the pages the job can
// lead to, starting on "MENU". The members are public because case tables hold lambdas that take a
// ReroutePages&; a test class derived from the fixture could not reach protected members through a
// reference to the base.
class ReroutePages : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        ASSERT_TRUE(engine.Served());
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
        menu = new navpilot::CNavigation012(&frame.site, &frame);
        job = new navpilot::CNavigation01211(&frame.site, &frame);
        ASSERT_TRUE(frame.manager->RegisterPage(menu));
        ASSERT_TRUE(frame.manager->RegisterPage(job));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation012111(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
        frame.manager->GoTo("MENU", nullptr);
        // Default answer for tests that set none of their own: success with the guided example
        // route. A test that needs a failure or a recognisable new route calls Answer again before
        // the search runs.
        engine.Answer(com::S_OK, 0, torvek_testing::BuildRoute(navpilot_test::kGuidedRoute));
    }
    // The engine is released before the wait, because a test that ends early may leave it on hold,
    // and WaitForWork would then wait for a search that cannot finish. job is still null when an
    // assertion in SetUp returned before creating it; gtest runs TearDown in that case too.
    void TearDown() override {
        engine.Release();
        if (job) job->WaitForWork();
    }
    // The switch is posted, so Pump has to run before the current page can be checked. The ASSERT
    // here returns from this helper alone; the calling test carries on.
    void openMenu() {
        frame.Current()->GoToPage(navpilot::kRerouteMenuPageId, CPageTransitionData());
        frame.Pump();
        ASSERT_EQ(frame.Current(), menu);
    }
    // Presses a reroute button; finish waits for the job and its page switch.
    void press(int32_t id, bool finish = true) {
        // The cast and the lookup are not checked, so the id must belong to a button on the page
        // that is current now, not on the page the press will open.
        qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id))->click();
        frame.Pump();
        // Pass finish = false while the engine is on hold and nothing will end the search,
        // otherwise the wait blocks the test. The this-> is needed because the parameter hides the
        // method.
        if (finish) this->finish();
    }
    // The wait comes before the pump: the worker's outcome arrives as a posted page switch, so
    // pumping first could find nothing to deliver and leave the progress page current.
    void finish() {
        job->WaitForWork();
        frame.Pump();
    }
    // The vehicle off the route at (350,40) after driving on it between W1 and W2.
    void driveOffTheRoute() {
        // Guiding the route again also puts the example list and route back, so a loop can call
        // this at the start of a pass after the previous pass replaced them.
        frame.GuideExampleRoute();
        frame.guide.UpdatePosition(CNaviPointEx({350, 0}, 3, 50), true);
        // Only the raw position leaves the road, by 40 in y. The guide keeps (350,0) as its last
        // position on the route, so the two differ and a test can tell which one was used.
        frame.guide.SetRawPosition({350, 40});
    }

    GuidedFrame frame;
    TestRouteEngine engine;
    navpilot::CNavigation012* menu = nullptr;
    navpilot::CNavigation01211* job = nullptr;
};

// Calls PrepareReroute directly on an unregistered page and reads back the two bags it stores. The
// vehicle bag comes from the raw position or, without one, from the map centre; the return bag
// comes from the guide's position on the route.
TEST_F(ReroutePages, PrepareRerouteTakesTheVehicleAndTheReturnPosition) {
    struct Case {
        const char* what;
        std::function<void(GuidedFrame&)> arrange;
        bool prepared;
        std::string vehicle, back;  // "x,y" and "x,y node distance"
    };
    CNaviPoint centre;
    // The expected centre is read from the fixture's frame while the cases run in frames of their
    // own, so this relies on new frames starting with the same centre and on guiding the example
    // route not moving it.
    frame.mapPane.GetCenter(centre);
    const std::string centreText = std::to_string(centre.x) + "," + std::to_string(centre.y);
    const Case cases[] = {
        {"a raw position, on the route",
         [](GuidedFrame& f) {
             // The raw (352,3) is deliberately a little off the on-route (350,0). The vehicle bag
             // must hold the first, and the return bag the second with its node 3 and distance 50.
             f.GuideExampleRoute();
             f.guide.UpdatePosition(CNaviPointEx({350, 0}, 3, 50), true);
             f.guide.SetRawPosition({352, 3});
         },
         true, "352,3", "350,0 3 50"},
        {"a raw position, off the route",
         [](GuidedFrame& f) {
             f.GuideExampleRoute();
             f.guide.UpdatePosition(CNaviPointEx({350, 0}, 3, 50), true);
             // Reporting "not on the route" drops the earlier (350,0): the return position is then
             // expected as 0,0 with node 0 and distance 0, although a bag is still stored for it.
             f.guide.UpdatePosition({}, false);
             f.guide.SetRawPosition({350, 90});
         },
         true, "350,90", "0,0 0 0"},
        {"no raw position: the map centre", [](GuidedFrame& f) { f.GuideExampleRoute(); }, true, centreText,
         "0,0 0 0"},
        {"no route under guidance", [](GuidedFrame&) {}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new frame for each case, so a position set by one case cannot reach the next; the map
        // centre case depends on no raw position having been set.
        GuidedFrame f;
        ASSERT_TRUE(f.mapReady);
        navpilot::CNavigation012 page(&f.site, &f);
        c.arrange(f);
        CPageTransitionData data;
        // Both methods write into the same data, so the second pass also shows that the method
        // value is overwritten. The positions are expected to be the same for both methods.
        for (int32_t method : {0, 1}) {
            ASSERT_EQ(page.PrepareReroute(&data, method), c.prepared);
            // Without a route there is nothing to read: the keys below are checked only after a
            // successful preparation.
            if (!c.prepared) continue;
            EXPECT_EQ(data.GetLong(keys::kRerouteMethod), method);
            com::IUnknown* node = data.GetObject(keys::kCurrentPosition);
            com::IUnknown* back = data.GetObject(keys::kRetrivePosition);
            EXPECT_EQ(readOf(node, "Name").toString(), "現在位置（ルートから外れた自車位置）");
            EXPECT_EQ(readOf(node, "TEMPNODE").type(), com::VT_I4);
            EXPECT_EQ(std::to_string(readOf(node, "Longitude").toInt32()) + "," +
                          std::to_string(readOf(node, "Latitude").toInt32()),
                      c.vehicle);
            EXPECT_EQ(readOf(back, "Name").toString(), "現在位置（復帰位置）");
            // The queried bag is a temporary that lives until the end of this full expression, so
            // the raw pointer from get() stays valid during the read. Do not move it into a
            // variable of its own.
            const CNaviPointEx p =
                navpilot::ReadRoutePointBag(com::Ptr<com::IUnknown>(back).query<corebag::ICoreBag>().get());
            EXPECT_EQ(std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.nodeIndex) + " " +
                          std::to_string(p.nodeDistance),
                      c.back);
        }
    }
}

TEST_F(ReroutePages, NoRouteUnderGuidanceSaysSoOnBothButtons) {
    openMenu();
    // No job starts here, so there is nothing to wait for. Staying on the menu after the first
    // press is also what lets the second button be found.
    for (int32_t id : {navpilot::kRerouteButtonId, navpilot::kReturnRouteButtonId}) press(id, false);
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{"リルートできません。", "リルートできません。"}));
    frame.boxes.clear();
    EXPECT_EQ(frame.Current(), menu);
    EXPECT_TRUE(engine.Searches().empty());
    // "戻る" returns to the menu the task started from.
    press(navpilot::kBackButtonId, false);
    EXPECT_EQ(frame.CurrentId(), "MENU");
}

// Follows both buttons from the press to the done page. With the vehicle at x = 350, S and W1 lie
// behind it and drop out of the engine's input, while W2 and G stay. The return method also
// inserts a point at (400,0), where the next section starts, between the vehicle and W2.
TEST_F(ReroutePages, BothMethodsAskForTheirListAndPutTheRouteUnderGuidance) {
    struct Case {
        int32_t button;
        const char* word;
        std::vector<std::string> input;
    };
    const Case cases[] = {
        {navpilot::kRerouteButtonId, "全ルート計算", {"現在位置（ルートから外れた自車位置）@350,40*", "W2@400,0", "G@600,0"}},
        {navpilot::kReturnRouteButtonId,
         "復帰ルート計算",
         {"現在位置（ルートから外れた自車位置）@350,40*", "復帰地点@400,0*", "W2@400,0", "G@600,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        driveOffTheRoute();
        // Three lines make three sections, which is the count checked on the job's result below.
        // The test keeps its own reference, so the pointer comparisons are made against an object
        // that is still alive.
        auto newRoute = torvek_testing::BuildRoute("1 - - X : 350,40 400,0\n1 - - W2 : 400,0 500,0\n1 - - G : 600,0\n");
        engine.Answer(com::S_OK, 0, newRoute);
        openMenu();
        engine.Hold();  // the progress page stays until its texts are read
        press(c.button, false);
        ASSERT_EQ(frame.Current(), job);
        EXPECT_EQ(job->GetItemText(navpilot::kPageTitleId), c.word);
        EXPECT_EQ(job->GetItemText(navpilot::kPageTextId), std::string(c.word) + "中です。");
        engine.Release();
        finish();
        ASSERT_FALSE(engine.Searches().empty());
        // The engine's record of searches grows over both passes, so the latest entry is the one
        // that belongs to this case.
        EXPECT_EQ(engine.Searches().back().points, c.input);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRerouteDonePageId);
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), std::string(c.word) + "完了");
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTextId),
                  std::string(c.word) + "が終わりました。\nナビゲーションに戻ります。");
        EXPECT_EQ(pointsOf(frame.holder.GetCollection()), c.input);
        // These checks compare object identity, not content: guidance, the job's result and the
        // overlay must share the very route the engine returned.
        EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), newRoute.get());
        EXPECT_EQ(static_cast<com::IUnknown*>(job->GetNewRoute().GetRoute()), newRoute.get());
        EXPECT_EQ(job->GetNewRoute().GetSectionCount(), 3);  // its tables were built by the job
        EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNotStarted);
        EXPECT_EQ(static_cast<com::IUnknown*>(frame.routeOverlay.GetGuideRoute().GetRoute()), newRoute.get());
        // Leaving through this button closes the task and returns to "MENU", from where the next
        // pass opens the reroute menu again.
        press(navpilot::kNextButtonId, false);  // "完了"
        EXPECT_EQ(frame.CurrentId(), "MENU");
    }
}

// A failed calculation leads to the error page with the job's status and reason, and the route
// under guidance stays the same object. The engine's failure with code 12 gives status 3 and a
// text about the destination; a missing engine gives status 1.
TEST_F(ReroutePages, FailuresOpenTheErrorPageAndKeepTheRoute) {
    struct Case {
        const char* what;
        std::function<void(ReroutePages&)> arrange;
        int32_t status;
        std::string reason;
    };
    const Case cases[] = {
        {"the engine fails",
         [](ReroutePages& t) { t.engine.Answer(com::E_FAIL, 12, nullptr); },
         3, "目的地の周辺で道路が見つかりませんでした。\n目的地の位置を少し移動してください。"},
        {"no engine", [](ReroutePages& t) { t.engine.MakeEngines(false); }, 1,
         "ルート計算エンジンモジュールがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driveOffTheRoute();
        // Kept for the address comparison after the failure; the test takes no reference of its
        // own.
        com::IUnknown* routeBefore = frame.guided.GetRoute();
        c.arrange(*this);
        openMenu();
        press(navpilot::kRerouteButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationErrorPageId);
        EXPECT_EQ(job->GetJobStatus(), c.status);
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "ルート計算失敗");
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kErrorTextId), "ルート計算に失敗しました。\n\n" + c.reason);
        EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), routeBefore);
        // Back skips the progress page.
        press(navpilot::kBackButtonId, false);
        EXPECT_EQ(frame.Current(), menu);
        // Undoes the second case's change; after the first case it alters nothing. The failing
        // answer set by the first case remains, but the second case never gets as far as an
        // answer.
        engine.MakeEngines(true);
        // Back led to the reroute menu, not to the start, so the task is left here for the next
        // openMenu to begin from the mark.
        frame.Current()->ReturnToMark();
        frame.Pump();
    }
}

TEST_F(ReroutePages, AnInsertionThatFailsOrRaisesEndsTheJob) {
    driveOffTheRoute();
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    // Serves merely as a COM object that is not a property bag, for the list in the last case. The
    // test holds it for its whole length, so it outlives the list that refers to it.
    auto bagless = com::make<com::FunctionFactory<Make>>(Make([] { return com::Ptr<com::IUnknown>(); }));
    struct Case {
        const char* what;
        std::function<void(CPageTransitionData&)> data;
        int32_t status;
        std::string reason;
    };
    const Case cases[] = {
        {"no vehicle bag", [](CPageTransitionData& d) { d.SetObject(keys::kCurrentPosition, nullptr); }, 2,
         "ルートデータに問題があります。"},
        {"no return position", [](CPageTransitionData& d) { d.SetLong(keys::kRetrivePosition, 3); }, 2,
         "ルートデータに問題があります。"},
        {"an insertion that raises (a point ahead without a bag)",
         [&](CPageTransitionData&) {
             // The vehicle is at x = 350, past S and W1, so the third item counts as a point ahead
             // and has to be read as a bag. That raises, and the job ends with status 3 and an
             // empty reason: the error text stops after its two line breaks.
             auto list = navpilot::CreateObjectCollection();
             auto items = list.query<corebag::IObjectCollection2>();
             for (auto [name, x] : {std::pair{"S", 0}, {"W1", 200}})
                 items->AddTail(navpilot::CreateNodeBag(name, {x, 0}, false).get());
             items->AddTail(bagless->identity());
             items->AddTail(navpilot::CreateNodeBag("G", {600, 0}, false).get());
             frame.holder.Attach(list.get());
         },
         3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openMenu();
        CPageTransitionData data;
        // Starts from valid data so that each case spoils a single thing. The page is then opened
        // with GoToPage instead of the button, since the button would prepare fresh data and lose
        // the change.
        ASSERT_TRUE(menu->PrepareReroute(&data, 0));
        c.data(data);
        menu->GoToPage(navpilot::kReroutePageId, data);
        frame.Pump();
        finish();
        ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationErrorPageId);
        EXPECT_EQ(job->GetJobStatus(), c.status);
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kErrorTextId), "ルート計算に失敗しました。\n\n" + c.reason);
        frame.Current()->ReturnToMark();
        frame.Pump();
    }
    // No current list to edit: the input is not built.
    frame.holder.Release();
    openMenu();
    press(navpilot::kReturnRouteButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationErrorPageId);
    EXPECT_EQ(job->GetJobStatus(), 2);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kErrorTextId),
              "ルート計算に失敗しました。\n\nルートデータに問題があります。");
    // The record covers the whole test, so this one check shows that none of the four failures
    // reached the engine.
    EXPECT_TRUE(engine.Searches().empty());
}

// Leaves a full reroute while its search is running and enters again with the return method. The
// abandoned job must neither switch pages nor edit the list.
TEST_F(ReroutePages, OnlyTheJobOfTheLatestEntryActs) {
    driveOffTheRoute();
    engine.Hold();
    openMenu();
    press(navpilot::kRerouteButtonId, false);
    // Makes sure that the first search has reached the engine before Back is pressed; without it
    // the job could be stopped earlier and the count of two searches below would depend on timing.
    engine.WaitForSearches(1);
    press(navpilot::kBackButtonId, false);  // stops the search and goes back at once
    ASSERT_EQ(frame.Current(), menu);
    press(navpilot::kReturnRouteButtonId, false);
    engine.Release();
    finish();
    EXPECT_EQ(engine.Searches().size(), 2u);
    int done = 0;
    // Adds one for each posted switch to the done page. Two would mean that the abandoned job had
    // also reported success.
    for (const auto& m : frame.posted) done += m.kind == navpilot::kPageGoTo && m.target == navpilot::kRerouteDonePageId;
    EXPECT_EQ(done, 1);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRerouteDonePageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "復帰ルート計算完了");
    EXPECT_EQ(job->GetRerouteMethod(), 1);
    // The vehicle, the return point, W2 and G. The full method would have left three points, so
    // four shows that the second entry's list was put in place.
    EXPECT_EQ(pointsOf(frame.holder.GetCollection()).size(), 4u);
}

TEST_F(ReroutePages, TheSearchShowsItsProgressAndBackStopsIt) {
    driveOffTheRoute();
    com::IUnknown* routeBefore = frame.guided.GetRoute();
    engine.Report({{1, 0}, {2, 55}});
    engine.Hold();  // only the abort ends this search
    openMenu();
    press(navpilot::kRerouteButtonId, false);
    engine.WaitForReports(1);
    ASSERT_EQ(frame.Current(), job);
    auto* bar = qobject_cast<QProgressBar*>(job->GetItem(navpilot::kPageProgressId));
    ASSERT_NE(bar, nullptr);
    // The reports come from the worker thread and are queued for the GUI thread, so the bar cannot
    // move until events are delivered.
    EXPECT_EQ(bar->value(), 0);  // the reports wait for the GUI thread
    // Delivers the queued calls alone, for all receivers, and leaves other kinds of posted events
    // waiting. The bar then shows 55, the value of the last report.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(bar->value(), 55);
    EXPECT_EQ(job->GetItemText(navpilot::kPageTextId), "全ルート計算中です。");

    // This press waits for the job although the engine is still on hold: the abort has to end the
    // search, or the test would hang here.
    press(navpilot::kBackButtonId);
    EXPECT_EQ(frame.Current(), menu);
    ASSERT_EQ(engine.Searches().size(), 1u);
    EXPECT_TRUE(engine.Searches()[0].cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    // Stopping must also clean up: no engine handle is left open and the progress object has let
    // go of the search.
    EXPECT_EQ(engine.HandlesAlive(), 0);
    EXPECT_FALSE(job->GetProgress().HoldsSearch());
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), routeBefore);
    // A stop by the user is not a failure, so no message for the error page may have been posted
    // at any point.
    for (const auto& m : frame.posted) EXPECT_NE(m.target, navpilot::kNavigationErrorPageId);
}

// ---- the track pages

class TrackPages : public ::testing::Test {
protected:
    // Goes to the track menu by way of "MENU", which becomes the page that erasing later returns
    // to. Each track test therefore starts on the track menu.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation013(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0131(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0132(&frame.site, &frame)));
        frame.manager->GoTo("MENU", nullptr);
        frame.Current()->GoToPage(navpilot::kTrackMenuPageId, CPageTransitionData());
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), navpilot::kTrackMenuPageId);
    }
    // None of the track pages is expected to open a message box. front() is evaluated only when
    // the check fails, that is, when there is at least one box.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }
    void press(int32_t id) {
        qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id))->click();
        frame.Pump();
    }
    // Places the points 1000 apart on a line: n = 5 gives x from 0 to 4000 at y = 500, and n = 0
    // adds nothing.
    void addPoints(navpilot::CTrackLog& log, int n) {
        for (int i = 0; i < n; ++i) {
            navpilot::CTrackPoint p;
            p.x = 1000 * i;
            p.y = 500;
            log.AddPoint(p);
        }
    }

    GuidedFrame frame;
};

TEST_F(TrackPages, TheViewsShowTheWholeTrackAndGiveTheOverlayItsValuesBack) {
    // Another page set its own limit before.
    frame.trackOverlay.SetMaxPoints(250);
    // Both values differ from what the views set (3000 and 460800), so a view that failed to give
    // them back would be noticed.
    frame.trackOverlay.SetSpacing(1000);
    for (int32_t button : {navpilot::kShowTrackButtonId, navpilot::kEraseTrackButtonId}) {
        SCOPED_TRACE(button);
        press(button);
        ASSERT_NE(frame.CurrentId(), navpilot::kTrackMenuPageId);
        EXPECT_EQ(frame.trackOverlay.GetMaxPoints(), 3000);
        EXPECT_EQ(frame.trackOverlay.GetSpacing(), 460800);
        EXPECT_NE(frame.trackOverlay.centerRequest, 0);
        press(navpilot::kBackButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kTrackMenuPageId);
        EXPECT_EQ(frame.trackOverlay.GetMaxPoints(), 250);
        EXPECT_EQ(frame.trackOverlay.GetSpacing(), 1000);
        // Cleared so that the second view has to make its own centre request instead of passing on
        // the one left by the first.
        frame.trackOverlay.centerRequest = 0;
    }
}

TEST_F(TrackPages, TheArrowKeysScrollTheMapOnTheViewOnly) {
    struct Case {
        int32_t button;
        bool scrolls;
    };
    for (const Case& c : {Case{navpilot::kShowTrackButtonId, true}, Case{navpilot::kEraseTrackButtonId, false}}) {
        SCOPED_TRACE(c.button);
        press(c.button);
        CNaviPoint before, after;
        frame.mapPane.GetCenter(before);
        QWidget* target = frame.Current()->GetItem(navpilot::kBackButtonId);
        // The focus is on a button, not on the map, so the keys arrive at a child of the page and
        // the page itself has to pass them on as scrolling.
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Right);
        QTest::keyClick(target, Qt::Key_Down);
        frame.mapPane.GetCenter(after);
        // Right has to change x and Down has to change y for the view to count as scrolling; one
        // direction alone is not enough.
        EXPECT_EQ(before.x != after.x && before.y != after.y, c.scrolls)
            << before.x << "," << before.y << " -> " << after.x << "," << after.y;
        press(navpilot::kBackButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kTrackMenuPageId);
    }
}

TEST_F(TrackPages, ErasingClearsTheDriveTrackOnlyAndReturnsToTheMark) {
    // The second pass erases an empty track and must end in the same way: the count is 0 and the
    // page goes back to "MENU".
    for (int points : {5, 0}) {
        SCOPED_TRACE(points);
        addPoints(frame.drivenTrack, points);
        addPoints(frame.rawTrack, 7);
        // Read back instead of assuming 7, because the raw track is never cleared and the second
        // pass adds to what the first left.
        const int32_t raw = frame.rawTrack.GetCount();
        frame.trackOverlay.SetMaxPoints(100);
        press(navpilot::kEraseTrackButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kTrackErasePageId);
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kEraseTrackButtonId), "軌跡消去の実行");
        // The same id is used on two pages: the first press opened the erase page from the menu,
        // and this one carries out the erasing.
        press(navpilot::kEraseTrackButtonId);
        EXPECT_EQ(frame.CurrentId(), "MENU");
        EXPECT_EQ(frame.drivenTrack.GetCount(), 0);
        EXPECT_EQ(frame.rawTrack.GetCount(), raw);
        EXPECT_EQ(frame.trackOverlay.GetMaxPoints(), 100);  // given back by the closing page
        frame.Current()->GoToPage(navpilot::kTrackMenuPageId, CPageTransitionData());
        frame.Pump();
    }
}

// ---- end to end with PathFinder


std::string at(const CNaviPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Runs the return method without the scripted engine, on a small built map. It checks that the
// list given to guidance is the vehicle, the join point and the goal, and that guidance waits to
// be started.
TEST(RerouteWithPathFinder, AReturnRouteJoinsTheOldRouteAtTheNextSectionStart) {
    navpilot_test::InstallCrossMap();

    GuidedFrame frame;
    ASSERT_TRUE(frame.mapReady);
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
    auto* menu = new navpilot::CNavigation012(&frame.site, &frame);
    auto* job = new navpilot::CNavigation01211(&frame.site, &frame);
    ASSERT_TRUE(frame.manager->RegisterPage(menu));
    ASSERT_TRUE(frame.manager->RegisterPage(job));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation012111(&frame.site, &frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
    frame.manager->GoTo("MENU", nullptr);

    // West to east, on through a stopover up the north road to a goal down the south road.
    navpilot_test::GuideAcrossTheCross(frame);
    // An ASSERT that fails inside the helper returns only from the helper, so the test has to stop
    // itself before it uses a route that may not be there.
    if (HasFatalFailure()) return;
    // Item 1 is read below as the join point, which needs a second section.
    ASSERT_GE(frame.guided.GetSectionCount(), 2);
    // The vehicle drove onto the route at its start, then left it south of the road.
    frame.guide.UpdatePosition(frame.guided.GetItemPoint(0), true);
    frame.guide.UpdatePosition({}, false);
    frame.guide.SetRawPosition(navpilot_test::OnCross(2000, 3700));
    // Copied before the job runs, because a successful reroute replaces the route held in guided
    // and item 1 would then belong to the new one.
    const CNaviPointEx join = frame.guided.GetItemPoint(1);

    frame.Current()->GoToPage(navpilot::kRerouteMenuPageId, CPageTransitionData());
    frame.Pump();
    qobject_cast<QAbstractButton*>(menu->GetItem(navpilot::kReturnRouteButtonId))->click();
    frame.Pump();
    job->WaitForWork();
    frame.Pump();
    // On failure the message shows the error text carried by the last posted switch, which tells
    // why the calculation did not succeed.
    ASSERT_EQ(frame.CurrentId(), navpilot::kRerouteDonePageId)
        << (frame.posted.empty() ? "" : frame.posted.back().data.GetString(keys::kErrorText));
    // The return point is the start of the old route's second section; the goal follows.
    EXPECT_EQ(pointsOf(frame.holder.GetCollection()),
              (std::vector<std::string>{"現在位置（ルートから外れた自車位置）@" + at(navpilot_test::OnCross(2000, 3700)) + "*",
                                        "復帰地点@" + at(join) + "*", "目的地@" + at(navpilot_test::OnCross(8500, 4000))}));
    EXPECT_EQ(frame.guided.GetWaypointCount(), 3);
    EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNotStarted);
}

}  // namespace
