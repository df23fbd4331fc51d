// The route job with its texts and the stop of its search, and the recalculation pages inside the
// page manager: the input list for each guide state as the route engine receives it, the error
// page for each job status, the search's progress on the page and "戻る" stopping it, and a
// stopover worked into a route PathFinder calculates on a builder map.
#include "navpilot/pages/navigation/recalculation_pages.h"

#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/page_text.h"
#include "navpilot/pages/navigation/route_job.h"
#include "navpilot/pages/navigation/tests/route_job_fixture.h"
#include "navpilot/pages/testing/search_watchdog.h"
#include "navpilot/shell/page_keys.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using navpilot::CNaviPoint;
using navpilot::CNaviPointEx;
using navpilot::CPageTransitionData;
using navpilot::RouteJobStatus;
using navpilot_test::GuidedFrame;
using navpilot_test::pointsOf;
using torvek_testing::TestRouteEngine;
namespace keys = navpilot::keys;

// Indexed by the engine's code: 23 entries for the codes 0 to 22, so the position of a text is its
// meaning. An empty entry is a code without a text of its own. Codes such as 14 to 16 share one
// text but still need an entry each, or every text after them would slide to the wrong code.
const char* const kErrorTexts[] = {
    "",
    "計算用のメモリ領域が不足しています。",
    "ルート計算ができる地点ではありません。",
    "一部のルート計算が失敗しました。",
    "すべて非計算区間です。",
    "",
    "ルート計算の距離が遠すぎます。",
    "",
    "原因不明エラーです。",
    "",
    "",
    "出発地の周辺で道路が見つかりませんでした。\n出発地の位置を少し移動してください。",
    "目的地の周辺で道路が見つかりませんでした。\n目的地の位置を少し移動してください。",
    "フェリーを使用しないと行けない場所、\nまたは道路が無い場所です。",
    "メモリ領域が不足しています。\n距離を短くしてください。",
    "メモリ領域が不足しています。\n距離を短くしてください。",
    "メモリ領域が不足しています。\n距離を短くしてください。",
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
    "正常にルートが計算されませんでした。",
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
};

// The job's text is a fixed heading, a blank line and a reason. Status 1 and status 2 bring their
// own reason, while status 3 takes it from the table by the engine's code.
TEST(RouteJobTexts, EveryEngineCodeHasItsTextAndOthersNone) {
    // The bound must stay equal to the last index of the table, since a larger one would read past
    // its end.
    for (int32_t code = 0; code <= 22; ++code) EXPECT_EQ(navpilot::RouteErrorText(code), kErrorTexts[code]) << code;
    // One code below the range, the first one above it and one far above: each gives an empty
    // text.
    for (int32_t code : {-1, 23, 1000}) EXPECT_EQ(navpilot::RouteErrorText(code), "") << code;
    EXPECT_EQ(navpilot::RouteJobErrorText(1, 0), "ルート計算に失敗しました。\n\nルート計算エンジンモジュールがありません。");
    // Code 12 has a text in the table, yet status 2 does not show it. The code counts for status 3
    // alone.
    EXPECT_EQ(navpilot::RouteJobErrorText(2, 12), "ルート計算に失敗しました。\n\nルートデータに問題があります。");
    // Code 5 has an empty entry, so the heading and the blank line stand without a reason.
    EXPECT_EQ(navpilot::RouteJobErrorText(3, 5), "ルート計算に失敗しました。\n\n");
    EXPECT_EQ(navpilot::RouteJobErrorText(3, 12), std::string("ルート計算に失敗しました。\n\n") + kErrorTexts[12]);
}

// Builds a new list on each call, so a test that compares list pointers must keep the one it
// passed. Both points are created with false as the last argument and read back as "A@0,0" and
// "B@600,0"; points created with true read back with a trailing "*", as the input lists further
// down show.
com::Ptr<com::IUnknown> twoPointList() {
    auto list = navpilot::CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(navpilot::CreateNodeBag("A", {0, 0}, false).get());
    items->AddTail(navpilot::CreateNodeBag("B", {600, 0}, false).get());
    return list;
}

// Runs the job once per row on the calling thread and checks the three kinds of failure: 1 without
// an engine, 2 for an input that is not a usable list, 3 for a search that failed or gave no
// route.
TEST(RouteJob, StatusesAndCodesOfEachEnding) {
    TestRouteEngine engine;
    ASSERT_TRUE(engine.Served());
    // One route object serves all rows, so the test can tell by its address that the job hands on
    // the engine's own object.
    auto route = torvek_testing::BuildRoute(navpilot_test::kGuidedRoute);
    // An object that answers no property bag.
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    // The factory stands in as an object that exists but is no list. Its function is there just to
    // complete the type and gives a null pointer.
    auto bagless = com::make<com::FunctionFactory<Make>>(Make([] { return com::Ptr<com::IUnknown>(); }));
    struct Case {
        const char* what;
        bool makeEngine;
        std::function<com::Ptr<com::IUnknown>()> input;
        com::HRESULT hr;
        // Without a value the engine leaves the caller's code untouched, which differs from
        // writing 0.
        std::optional<int32_t> code;
        bool answerRoute;
        int32_t status, errorCode;
    };
    // The first three rows let the engine answer with success and a route, so their status can
    // come from nothing but the missing engine or the bad input. "Success with a code" ends as 0
    // and keeps code 3, while "success without route" becomes a failure with code 0.
    const Case cases[] = {
        {"no engine", false, twoPointList, com::S_OK, 0, true, 1, 0},
        {"no list", true, [] { return com::Ptr<com::IUnknown>(); }, com::S_OK, 0, true, 2, 0},
        {"a list without property bag", true, [&] { return com::Ptr<com::IUnknown>(bagless->identity()); },
         com::S_OK, 0, true, 2, 0},
        {"engine failure, code 5", true, twoPointList, com::E_FAIL, 5, false, 3, 5},
        {"engine failure, code 12", true, twoPointList, com::E_FAIL, 12, false, 3, 12},
        {"engine failure, an unlisted code", true, twoPointList, com::E_FAIL, 77, false, 3, 77},
        {"success with a code", true, twoPointList, com::S_OK, 3, true, 0, 3},
        {"success without route", true, twoPointList, com::S_OK, 0, false, 3, 0},
        {"failure writing no code after one that wrote 12", true, twoPointList, com::E_FAIL, std::nullopt, false, 3, 0},
    };
    // Order matters for the last row: it follows searches that wrote codes, among them 12, and
    // expects 0. A code kept from an earlier run would show up there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.MakeEngines(c.makeEngine);
        engine.Answer(c.hr, c.code, c.answerRoute ? route : nullptr);
        auto input = c.input();
        const navpilot::RouteJobResult result = navpilot::RunRouteJob(input.get());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.errorCode, c.errorCode);
        // A route comes with status 0 and with no other, so a caller may test either one.
        EXPECT_EQ(result.route.get() != nullptr, c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(result.route.get(), route.get());
            // The result holds the very list that was passed in, not a copy of it.
            EXPECT_EQ(result.input.get(), input.get());
        }
    }
    // The search went without a status callback, with the list's points and conditions.
    const auto searches = engine.Searches();
    // The last row reached the engine, so the last search recorded is one over the two-point list.
    // The assertion comes first because back() on an empty vector is undefined.
    ASSERT_FALSE(searches.empty());
    EXPECT_FALSE(searches.back().withCallback);
    EXPECT_EQ(searches.back().points, (std::vector<std::string>{"A@0,0", "B@600,0"}));
    EXPECT_EQ(searches.back().conditions.size(), 5u);
}

// The third argument names the engine, either by program id or by a class id in braces. Both an
// unregistered class id and an unknown program id end as status 1, the same as a missing engine.
TEST(RouteJob, TheEngineMayBeNamedByItsClassId) {
    TestRouteEngine engine;
    engine.Answer(com::S_OK, 0, torvek_testing::BuildRoute(navpilot_test::kGuidedRoute));
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(navpilot::kRouteEngineProgId, &clsid), com::S_OK);
    auto list = twoPointList();
    EXPECT_EQ(navpilot::RunRouteJob(list.get(), nullptr, clsid.toString()).status, 0);
    EXPECT_EQ(navpilot::RunRouteJob(list.get(), nullptr, "{00000000-0000-0000-0000-0000000000AB}").status, 1);
    EXPECT_EQ(navpilot::RunRouteJob(list.get(), nullptr, "qRC.No.Such.Engine.5").status, 1);
}

// What a search's callback handed on: the reports, and whether the stop held the handle then.
struct Heard {
    // Phase first, percentage second, in the order in which they arrived.
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    // One entry per report, so its length must match that of the reports.
    std::vector<bool> held;
};

// RouteSearchStop ties a running search to whoever may want to end it: its callback receives the
// engine's handle when the search starts, and the stop gives the handle up when the search is
// over.
TEST(RouteSearchStop, ASearchReportsThroughItsCallbackAndLetsItsHandleGoAtTheEnd) {
    TestRouteEngine engine;
    auto route = torvek_testing::BuildRoute(navpilot_test::kGuidedRoute);
    engine.Answer(com::S_OK, 0, route);
    engine.Report({{1, 0}, {2, 40}, {3, 100}});
    navpilot::RouteSearchStop stop;
    Heard heard;
    auto list = twoPointList();
    // The callback is a temporary whose pointer is passed on. It lives until the end of this full
    // expression, and so for the whole of RunRouteJob. The first function receives the progress,
    // the second is asked whether the job has been cancelled.
    const navpilot::RouteJobResult result = navpilot::RunRouteJob(
        list.get(), stop.Callback(
                        [&](uint32_t phase, uint32_t percent) {
                            heard.reports.emplace_back(phase, percent);
                            // Asked from inside the report, since the handle is held while the
                            // search runs and is gone once RunRouteJob has returned.
                            heard.held.push_back(stop.Holds());
                        },
                        [] { return false; })
                        .get());
    // A completed search is what it was without the callback.
    EXPECT_EQ(result.status, navpilot::kRouteJobDone);
    EXPECT_EQ(result.route.get(), route.get());
    EXPECT_EQ(heard.reports, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 40}, {3, 100}}));
    EXPECT_EQ(heard.held, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(engine.Searches().back().withCallback);
    EXPECT_FALSE(stop.Holds());
    // With no handle held, Abort answers false and the engine hears nothing, which the count of 0
    // on the next line confirms.
    EXPECT_FALSE(stop.Abort()) << "nothing runs to abort";
    EXPECT_EQ(engine.Aborts(), 0);
    // A handle still alive here would mean a reference that somebody forgot to let go.
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

// The job runs on the worker and the stop is used from the test's thread, as with a page whose
// user presses a button while its job searches.
TEST(RouteSearchStop, AbortFromAnotherThreadEndsARunningSearchCancelled) {
    TestRouteEngine engine;
    engine.Answer(com::S_OK, 0, torvek_testing::BuildRoute(navpilot_test::kGuidedRoute));
    engine.Hold();  // only the Abort lets this search end
    navpilot::RouteSearchStop stop;
    navpilot::RouteJobResult result;
    std::thread worker([&] {
        auto list = twoPointList();
        // An empty first function is allowed: the search can be stopped without anyone listening
        // to its progress.
        result = navpilot::RunRouteJob(list.get(), stop.Callback({}, [] { return false; }).get());
    });
    // Without this wait the Abort could come before the worker's search has handed over its
    // handle. It would then answer false, and the held search would never end.
    engine.WaitForReports(1);
    EXPECT_TRUE(stop.Holds());
    EXPECT_TRUE(stop.Abort());
    // The join must come before the checks: the worker writes the result without a lock, and the
    // list it searched belongs to the worker too.
    worker.join();
    // Being cancelled has a status of its own, apart from failure, so that a page can tell a
    // stopped search from one that deserves an error text.
    EXPECT_EQ(result.status, navpilot::kRouteJobCancelled);
    EXPECT_EQ(result.errorCode, pathfinder::PATHERROR_CANCEL);
    EXPECT_EQ(result.route.get(), nullptr);
    EXPECT_TRUE(engine.Searches().back().cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    EXPECT_FALSE(stop.Holds());
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

TEST(RouteSearchStop, ASearchWhoseJobWasCancelledBeforeItStartedIsAbortedAsItStarts) {
    // The cancel came before the engine handed its handle over, so no Abort could reach it then.
    TestRouteEngine engine;
    engine.Answer(com::S_OK, 0, torvek_testing::BuildRoute(navpilot_test::kGuidedRoute));
    // The engine is held, so RunRouteJob can return here just because the search is aborted.
    engine.Hold();
    navpilot::RouteSearchStop stop;
    // Answers false, as there is no search yet. The stop does not remember the request; the cancel
    // reaches the search through the second function of the callback below.
    EXPECT_FALSE(stop.Abort());
    auto list = twoPointList();
    const navpilot::RouteJobResult result =
        navpilot::RunRouteJob(list.get(), stop.Callback({}, [] { return true; }).get());
    // The search does start and gets its handle, and is then aborted through the ordinary path,
    // hence one Abort counted and the same status as a stop from outside.
    EXPECT_EQ(result.status, navpilot::kRouteJobCancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

// The text put in for a placeholder is not searched again. The name "%POSITION店" therefore
// survives, where replacing one key after the other over the whole text would turn it into "立寄地店".
TEST(PageText, PlaceholdersAreReplacedInOnePass) {
    EXPECT_EQ(navpilot::ReplacePlaceholders("「%TARGET」を\nルートの%POSITIONに", {{"%TARGET", "%POSITION店"},
                                                                                 {"%POSITION", "立寄地"}}),
              "「%POSITION店」を\nルートの立寄地に");
    // Both occurrences of the key are replaced, and the last "%" stays because it begins no known
    // key.
    EXPECT_EQ(navpilot::ReplacePlaceholders("%A%A%", {{"%A", "x"}}), "xx%");
}

// ---- the pages

// A spot object named name (a number when asked, none when empty).
com::Ptr<com::IUnknown> spotNamed(const std::optional<std::string>& name, CNaviPoint at = {380, 40},
                                  bool asNumber = false) {
    // The bag is made with an empty name and gets its real one below, because CreateNodeBag takes
    // a string while the tests also need a number or no value at all.
    com::Ptr<com::IUnknown> spot = navpilot::CopyNodeBag(navpilot::CreateNodeBag("", at, false).get(), true);
    auto bag = spot.query<corebag::ICoreBag>();
    com::Variant value;
    if (asNumber)
        value = com::Variant(int32_t{5});
    else if (name)
        value = com::Variant(*name);
    // The condition reads as (name or asNumber), then the choice. A number wins over a name if
    // both are given, and with neither a null pointer is written in place of a value.
    bag->Write("Name", name || asNumber ? &value : nullptr);
    return spot;
}

// Puts the real pages into a page manager with a menu to start from and a test engine behind them.
// A test arranges the guide state and the engine's answer, calls open(), and reads the page, the
// list and the route afterwards. The manager owns the pages, so first and second are plain
// pointers that are valid as long as it lives.
class RecalculationPages : public ::testing::Test {
protected:
    // Both assertions on top guard the rest: without the map or the registered engine, every test
    // would fail for a reason of its own.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        ASSERT_TRUE(engine.Served());
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
        // Listed twice, as the program lists it: the first is entered.
        for (auto** page : {&first, &second}) {
            *page = new navpilot::CNavigation0111111(&frame.site, &frame);
            // Two pages with the same id are accepted, and the tests work with the one registered
            // first.
            ASSERT_TRUE(frame.manager->RegisterPage(*page));
        }
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01111111(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
        // The menu is entered before any test opens a page, so there is a page for going back and
        // for finishing the task to return to.
        frame.manager->GoTo("MENU", nullptr);
        // The default is a search that succeeds. Tests that need another ending replace this
        // answer before they open the page.
        engine.Answer(com::S_OK, 0, torvek_testing::BuildRoute(navpilot_test::kGuidedRoute));
        spot = spotNamed("コンビニ");
    }
    // The engine is released first, since a test that stopped at a failed assertion may have left
    // it held, and waiting for the page's job would then block for good.
    void TearDown() override {
        engine.Release();
        // The pointer is null after the test that deletes the manager, where no page is left to
        // wait for.
        if (first) first->WaitForWork();
        // The message part is evaluated just when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front();
    }
    // Carries both a measured position at 350,40 and one on the route at 350,0. The page picks one
    // of them by the guide state, and the starting point of the input list shows which. The spot
    // is read at the time of the call, so a test changes it before calling.
    CPageTransitionData entryData() const {
        CPageTransitionData data;
        data.SetObject(keys::kSpotObject, spot.get());
        data.SetObject(keys::kCurrentPosition, navpilot::CreateNodeBag("現在位置", {350, 40}, true).get());
        data.SetObject(keys::kOnRoutePosition,
                       navpilot::CreateRoutePointBag(CNaviPointEx({350, 0}, 3, 50), "ルート上", true).get());
        return data;
    }
    // Opens the progress page from the menu with data; finish waits for the job and its page switch.
    void open(const CPageTransitionData& data, bool finish = true) {
        // The page change travels as a message, so the page is entered in the pump that follows
        // and not within this call.
        frame.Current()->GoToPage(navpilot::kRecalculationPageId, data);
        frame.Pump();
        // A quick job may already have moved on within the pump; a held one has not.
        if (finish)
            this->finish();
        else
            ASSERT_EQ(frame.Current(), first);
    }
    void finish() {
        // Wait first, pump second: the finished job asks for its page switch by a message, and a
        // pump before the job has ended would find nothing to deliver.
        if (first) first->WaitForWork();
        frame.Pump();
    }
    // Counts over all messages recorded since the frame was made, so the number grows with each
    // entry of a test. A result of 0 proves that no switch to that page was requested, even one
    // that was later overtaken.
    int goesTo(const std::string& target) const {
        int n = 0;
        for (const auto& m : frame.posted) n += m.kind == navpilot::kPageGoTo && m.target == target;
        return n;
    }

    // Shared by the two tests that end the program in different ways. It is a member because it
    // needs the engine and open() of the fixture.
    void endDuringTheSearch(const std::function<void()>& end);

    // Declared before the engine and so destroyed after it.
    GuidedFrame frame;
    TestRouteEngine engine;
    navpilot::CNavigation0111111* first = nullptr;
    navpilot::CNavigation0111111* second = nullptr;
    com::Ptr<com::IUnknown> spot;
};

// The list starts at the place the vehicle is taken to be, then comes the spot, then the waypoints
// still ahead. While the vehicle is matched to the route the start is the point on the route; in
// the other states it is the measured position.
TEST_F(RecalculationPages, TheInputListFollowsTheGuideState) {
    struct Case {
        const char* what;
        std::function<void(GuidedFrame&)> arrange;
        std::vector<std::string> input;
        const char* word;
    };
    // A point between the waypoints at 0 and 600 and before W2 at 400, so a spot worked in here
    // must come ahead of W2 and G.
    const CNaviPointEx onRoute({350, 0}, 3, 50);
    const Case cases[] = {
        {"no route: the spot is the goal", [](GuidedFrame&) {}, {"現在位置@350,40*", "コンビニ@380,40"}, "目的地"},
        {"driving on the route", [&](GuidedFrame& f) { f.guide.UpdatePosition(onRoute, true); },
         {"ルート上@350,0*", "コンビニ@380,40", "W2@400,0", "G@600,0"}, "立寄地"},
        {"not started", [](GuidedFrame&) {}, {"現在位置@350,40*", "コンビニ@380,40", "W2@400,0", "G@600,0"}, "立寄地"},
        {"off the route",
         [&](GuidedFrame& f) {
             // The position is matched first and lost afterwards, which makes the state "off the
             // route" and not "not started". The waypoints ahead remain, but the start falls back
             // to the measured position.
             f.guide.UpdatePosition(onRoute, true);
             f.guide.UpdatePosition({}, false);
         },
         {"現在位置@350,40*", "コンビニ@380,40", "W2@400,0", "G@600,0"}, "立寄地"},
        {"no fix", [](GuidedFrame& f) { f.guide.SetPositioningState(navpilot::kPositioningNoFix); },
         {"現在位置@350,40*", "コンビニ@380,40", "W2@400,0", "G@600,0"}, "立寄地"},
        {"the goal reached",
         [](GuidedFrame& f) {
             // The vehicle is placed at 590, just before the goal at 600, with the goal as its
             // next waypoint. Once guidance has ended no waypoint is ahead, so the list is start
             // and spot alone, though the word stays 立寄地 because a route is still there.
             f.guide.SetNextWaypoint(f.guided.GetItemPoint(3));
             f.guide.UpdatePosition(CNaviPointEx({590, 0}, 5, 90), true);
             f.guide.UpdatePosition(CNaviPointEx({590, 0}, 5, 90), true);
             // Inside a lambda a failed assertion leaves the lambda and not the test, so the
             // checks below would still run.
             ASSERT_EQ(f.guide.GetGuideState(), navpilot::kGuideEnded);
         },
         {"現在位置@350,40*", "コンビニ@380,40"}, "立寄地"},
    };
    // All rows share one frame, so each begins by undoing the last: the old list is released, the
    // fix is restored for the row after "no fix", and the example route is put under guidance
    // again except for the row that wants none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.holder.Release();
        frame.guide.SetPositioningState(navpilot::kPositioningFix);
        if (std::string(c.what) != "no route: the spot is the goal") frame.GuideExampleRoute();
        c.arrange(frame);
        // The engine's record grows through all rows, so the check below is for one more search
        // than before.
        const std::size_t before = engine.Searches().size();
        engine.Hold();  // the progress page stays until its texts are read
        open(entryData(), false);
        EXPECT_EQ(first->GetItemText(navpilot::kPageTitleId), std::string("ルートの") + c.word + "に設定中");
        EXPECT_EQ(first->GetItemText(navpilot::kPageTextId),
                  std::string("「コンビニ」を\nルートの") + c.word + "に設定中です。");
        engine.Release();
        finish();
        ASSERT_EQ(engine.Searches().size(), before + 1);
        EXPECT_EQ(engine.Searches().back().points, c.input);
        EXPECT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId);
        EXPECT_EQ(first->GetJobStatus(), 0);
        EXPECT_EQ(pointsOf(first->GetInputRoute()), c.input);
        // Leaves the whole task at once and lands on the menu, where the next row has to begin.
        frame.Current()->ReturnToMark();
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), "MENU");
    }
    // The second page was registered but shows its initial values, which proves that its status 0
    // is no sign of a job that ran.
    EXPECT_EQ(second->GetJobStatus(), 0);
    EXPECT_EQ(second->GetInputRoute(), nullptr);  // never entered
}

// Follows one success through everything it touches: the list in the holder, the guided route, the
// guide's state and the route drawn on the map.
TEST_F(RecalculationPages, SuccessPutsTheNewRouteUnderGuidance) {
    frame.GuideExampleRoute();
    // Matching the vehicle to the route makes the new list start with ルート上 and not with the
    // measured position.
    frame.guide.UpdatePosition(CNaviPointEx({350, 0}, 3, 50), true);
    // Something has to be on the overlay beforehand, or finding it empty afterwards would prove
    // nothing.
    frame.spotOverlay.SetCollection(twoPointList().get());
    auto newRoute = torvek_testing::BuildRoute("1 - - ルート上 : 350,0 380,40\n1 - - コンビニ : 380,40 400,0\n"
                                               "1 - - W2 : 400,0 500,0\n1 - - G : 600,0\n");
    engine.Answer(com::S_OK, 0, newRoute);
    open(entryData());
    EXPECT_EQ(frame.spotOverlay.GetCollection(), nullptr);  // the search hits left the map
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId);
    navpilot::CPageView* done = frame.Current();
    // The word is the one the progress page showed, tested before the new list became current.
    EXPECT_EQ(done->GetItemText(navpilot::kPageTitleId), "ルートの立寄地に設定完了");
    EXPECT_EQ(done->GetItemText(navpilot::kPageTextId), "「コンビニ」を\nルートの立寄地に設定しました。");
    // The same object, not an equal one: the list that was searched is the list that becomes
    // current.
    EXPECT_EQ(frame.holder.GetCollection(), first->GetInputRoute());
    EXPECT_EQ(pointsOf(frame.holder.GetCollection()),
              (std::vector<std::string>{"ルート上@350,0*", "コンビニ@380,40", "W2@400,0", "G@600,0"}));
    // Interface pointers are compared as IUnknown, the one interface by which an object's identity
    // can be told.
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), newRoute.get());
    EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNotStarted);  // guidance restarted
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.routeOverlay.GetGuideRoute().GetRoute()), newRoute.get());
    // "完了" returns to the menu the task started from.
    qobject_cast<QAbstractButton*>(done->GetItem(navpilot::kNextButtonId))->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "MENU");
}

// The four rows end in the same way for the user: an error page with the matching reason, the old
// route untouched, and one step back to the menu.
TEST_F(RecalculationPages, AFailedJobOpensTheErrorPageAndBackSkipsTheProgressPage) {
    struct Case {
        const char* what;
        std::function<void(TestRouteEngine&, CPageTransitionData&)> arrange;
        std::string reason;
    };
    const Case cases[] = {
        {"no engine", [](TestRouteEngine& e, CPageTransitionData&) { e.MakeEngines(false); },
         "ルート計算エンジンモジュールがありません。"},
        {"the engine finds no road at the start",
         [](TestRouteEngine& e, CPageTransitionData&) { e.Answer(com::E_FAIL, 11, nullptr); },
         "出発地の周辺で道路が見つかりませんでした。\n出発地の位置を少し移動してください。"},
        {"an entry without the spot", [](TestRouteEngine&, CPageTransitionData& d) { d.SetLong(keys::kSpotObject, 1); },
         "ルートデータに問題があります。"},
        {"an entry without a position bag",
         [](TestRouteEngine&, CPageTransitionData& d) { d.SetObject(keys::kOnRoutePosition, nullptr); },
         "ルートデータに問題があります。"},
    };
    frame.GuideExampleRoute();
    // Kept for comparison alone, without a reference of their own.
    com::IUnknown* routeBefore = frame.guided.GetRoute();
    com::IUnknown* listBefore = frame.holder.GetCollection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the first row. The failure with code 11 from the second row stays set, but the
        // last two rows show the text for bad data, in which the engine's code plays no part.
        engine.MakeEngines(true);
        CPageTransitionData data = entryData();
        c.arrange(engine, data);
        open(data);
        ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationErrorPageId);
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "ルート計算失敗");
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kErrorTextId), "ルート計算に失敗しました。\n\n" + c.reason);
        // The route in force stays as it was.
        EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), routeBefore);
        EXPECT_EQ(static_cast<com::IUnknown*>(frame.holder.GetCollection()), listBefore);
        // Going back to the progress page would start from a job that has already failed, so the
        // step leads past it to the menu.
        qobject_cast<QAbstractButton*>(frame.Current()->GetItem(navpilot::kBackButtonId))->click();
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), "MENU");
    }
}

// Two entries into the same page, the first one left during its search. One page object serves
// both, so a late result of the first job could be taken for that of the second.
TEST_F(RecalculationPages, OnlyTheJobOfTheLatestEntryActs) {
    engine.Hold();
    open(entryData(), false);
    // The first job must have reached the engine before it is stopped, otherwise it might end
    // without a search and the count of two below would not hold.
    engine.WaitForSearches(1);
    // "戻る" stops the search and goes back at once.
    qobject_cast<QAbstractButton*>(first->GetItem(navpilot::kBackButtonId))->click();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), "MENU");
    // Another name and another place, so the texts and the list at the end show which entry they
    // came from.
    spot = spotNamed("ガソリンスタンド", {390, 40});
    open(entryData(), false);
    engine.Release();
    finish();
    EXPECT_EQ(engine.Searches().size(), 2u);
    // The second search begins after the first has ended: the jobs of a page run one after the
    // other.
    EXPECT_EQ(engine.MostAtOnce(), 1);
    // One switch for two entries: the stopped job asked for none.
    EXPECT_EQ(goesTo(navpilot::kRecalculationDonePageId), 1);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTextId), "「ガソリンスタンド」を\nルートの目的地に設定しました。");
    EXPECT_EQ(pointsOf(frame.holder.GetCollection()),
              (std::vector<std::string>{"現在位置@350,40*", "ガソリンスタンド@390,40"}));
}

TEST_F(RecalculationPages, AJobStillQueuedWhenItsPageIsLeftDoesNotSearch) {
    // An engine slow to stop keeps the first search running after "戻る", so the next entry's job
    // queues behind it.
    engine.StopOnAbort(false);
    // With aborts ignored and the engine held, the first search goes on until Release below,
    // whatever the page does.
    engine.Hold();
    open(entryData(), false);
    engine.WaitForSearches(1);
    // The first round leaves the page that is already open. The second opens it again, while the
    // first search still runs, and leaves it before its job has had a turn.
    for (int entry = 0; entry < 2; ++entry) {
        if (entry == 1) open(entryData(), false);  // queued behind the held search
        qobject_cast<QAbstractButton*>(first->GetItem(navpilot::kBackButtonId))->click();
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), "MENU");
    }
    engine.Release();
    finish();
    // The count of one shows that the queued job saw it was no longer wanted and ended without
    // calling the engine. The first search ran to its end, yet its result moved no page.
    EXPECT_EQ(engine.Searches().size(), 1u);
    EXPECT_EQ(frame.CurrentId(), "MENU");
    EXPECT_EQ(goesTo(navpilot::kRecalculationDonePageId), 0);
}

// The engine reports from the job's thread, while a widget may be touched on the GUI thread alone.
// The reports therefore cross over as queued calls.
TEST_F(RecalculationPages, TheSearchProgressReachesTheBarOnTheGuiThread) {
    engine.Report({{1, 0}, {2, 40}, {2, 75}});
    engine.Hold();
    open(entryData(), false);
    engine.WaitForReports(1);
    auto* bar = qobject_cast<QProgressBar*>(first->GetItem(navpilot::kPageProgressId));
    ASSERT_NE(bar, nullptr);
    // The reports are made; they wait for the GUI thread to show them.
    EXPECT_EQ(bar->value(), 0);
    std::vector<int> values;
    bool guiThreadOnly = true;
    // A direct connection runs this function on the thread that changes the value, so the thread
    // seen here is the one that touched the bar. A queued one would hide a change made on the
    // wrong thread.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        values.push_back(value);
        guiThreadOnly = guiThreadOnly && QThread::currentThread() == qApp->thread();
    }, Qt::DirectConnection);
    // Delivers the queued calls and nothing else, so the page stays as it is while the bar catches
    // up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Three reports but two changes: the bar already stands at 0, so the report {1, 0} emits no
    // signal. The percentage is shown as it comes, without a share for the phase, so {2, 40} gives
    // 40.
    EXPECT_EQ(values, (std::vector<int>{40, 75}));
    EXPECT_TRUE(guiThreadOnly);
    EXPECT_TRUE(first->GetProgress().HoldsSearch());
    // The search completes as it did before it reported.
    engine.Release();
    finish();
    EXPECT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId);
    EXPECT_EQ(first->GetJobStatus(), navpilot::kRouteJobDone);
    EXPECT_FALSE(first->GetProgress().HoldsSearch());
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

// A stop by the user is no failure: the page goes back where it came from, with neither the done
// page nor the error page in between.
TEST_F(RecalculationPages, BackDuringTheSearchStopsItAndReturnsWhereThePageCameFrom) {
    frame.GuideExampleRoute();
    com::IUnknown* routeBefore = frame.guided.GetRoute();
    engine.Report({{2, 30}});
    engine.Hold();  // only the abort ends this search
    open(entryData(), false);
    // The search must be running, with its handle held, for the button to have something to abort.
    engine.WaitForReports(1);
    qobject_cast<QAbstractButton*>(first->GetItem(navpilot::kBackButtonId))->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "MENU");
    // The page has been left already, but its job may still be winding up. Waiting for it makes
    // the counts below final.
    finish();
    const auto searches = engine.Searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_TRUE(searches[0].cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    EXPECT_EQ(engine.HandlesAlive(), 0);
    EXPECT_FALSE(first->GetProgress().HoldsSearch());
    EXPECT_EQ(frame.CurrentId(), "MENU");
    EXPECT_EQ(goesTo(navpilot::kRecalculationDonePageId), 0);
    EXPECT_EQ(goesTo(navpilot::kNavigationErrorPageId), 0);
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), routeBefore);
    // The stopped search's report, still queued, does not show on the next entry's bar.
    engine.Report({});
    open(entryData(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(qobject_cast<QProgressBar*>(first->GetItem(navpilot::kPageProgressId))->value(), 0);
    engine.Release();
    finish();
    EXPECT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId);
}

// The program's end while a search runs that only an abort can end: end() returns once the
// engine has been told, and the search ends cancelled with its handle let go.
void RecalculationPages::endDuringTheSearch(const std::function<void()>& end) {
    engine.Report({{2, 30}});
    engine.Hold();
    open(entryData(), false);
    engine.WaitForReports(1);
    // If end() waits for a search that nobody aborts, both would wait forever. The watchdog then
    // releases the engine, so the test fails with a message instead of hanging.
    navpilot_test::SearchWatchdog watchdog([this] { engine.Release(); });
    end();
    // Disarmed as soon as end() has returned, so that a slow check further down cannot set it off.
    watchdog.Disarm();
    EXPECT_FALSE(watchdog.Fired()) << "the search was not aborted";
    // The engine is asked and not the page, because the page may have been deleted by now.
    const auto searches = engine.Searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_TRUE(searches[0].cancelled);
    EXPECT_EQ(engine.Aborts(), 1);
    EXPECT_EQ(engine.HandlesAlive(), 0);
}

TEST_F(RecalculationPages, ThePageManagersShutdownAbortsTheSearchAndItsReportReachesNoPage) {
    // Shutdown leaves the page objects alive, so the two checks after it may still use first.
    endDuringTheSearch([this] { frame.manager->Shutdown(); });
    EXPECT_FALSE(first->IsWorkRunning());
    EXPECT_FALSE(first->GetProgress().HoldsSearch());
    // Delivers whatever the search had queued before it was stopped; none of it may bring a page
    // back.
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "");
    EXPECT_EQ(goesTo(navpilot::kRecalculationDonePageId), 0);
    EXPECT_EQ(goesTo(navpilot::kNavigationErrorPageId), 0);
}

TEST_F(RecalculationPages, DeletingThePageManagerDuringTheSearchAbortsIt) {
    endDuringTheSearch([this] {
        frame.manager.reset();
        // The pages went with their manager. The pointers are cleared so that TearDown does not
        // wait on a deleted page.
        first = second = nullptr;
    });
}

// The name is placed into the text as it stands: a number as its digits, a missing name as empty
// brackets, and a name containing %POSITION unchanged, since placeholders are replaced in one
// pass.
TEST_F(RecalculationPages, SpotNamesAsTheyAreShown) {
    struct Case {
        const char* what;
        com::Ptr<com::IUnknown> spot;
        std::string shown;
    };
    const Case cases[] = {
        {"a name that is no text", spotNamed(std::nullopt, {380, 40}, true), "「5」を\nルートの目的地に設定中です。"},
        {"no name", spotNamed(std::nullopt), "「」を\nルートの目的地に設定中です。"},
        {"a name holding a placeholder", spotNamed("%POSITION亭"), "「%POSITION亭」を\nルートの目的地に設定中です。"},
    };
    // The search fails on purpose. Each row then ends on the error page and no route is put under
    // guidance, so the word stays 目的地 for the next row.
    engine.Answer(com::E_FAIL, 0, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spot = c.spot;
        engine.Hold();
        open(entryData(), false);
        EXPECT_EQ(first->GetItemText(navpilot::kPageTextId), c.shown);
        engine.Release();
        finish();
        // A single step back from the error page skips the progress page and reaches the menu.
        frame.Current()->GoBack();
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), "MENU");
    }
}

// ---- end to end with PathFinder

TEST(RouteJobWithPathFinder, TheEngineReportsByPhaseAndStopsAJobCancelledBeforeItsSearch) {
    // From here on the real engine searches a built map, so the results depend on its roads and
    // not on an answer set beforehand.
    navpilot_test::InstallCrossMap();
    auto list = navpilot::CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    // Both points lie at the same height, 4000, with 1500 and 8500 along the other axis, so a
    // route along one straight road exists.
    items->AddTail(navpilot::CreateNodeBag("出発地", navpilot_test::OnCross(1500, 4000), false).get());
    items->AddTail(navpilot::CreateNodeBag("目的地", navpilot_test::OnCross(8500, 4000), false).get());
    navpilot::RouteSearchStop stop;
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    const navpilot::RouteJobResult done = navpilot::RunRouteJob(
        list.get(), stop.Callback([&](uint32_t phase, uint32_t percent) { reports.emplace_back(phase, percent); },
                                  [] { return false; })
                        .get());
    EXPECT_EQ(done.status, navpilot::kRouteJobDone) << done.errorCode;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (std::pair<uint32_t, uint32_t>{1, 0}));
    EXPECT_EQ(reports.back(), (std::pair<uint32_t, uint32_t>{3, 100}));
    // Pairs compare by phase first and by percentage second. The percentage may thus start again
    // at 0 with a new phase, as {1, 100} sorts before {2, 0}, but may not fall within one.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << "phases and percentages never fall back";
    EXPECT_FALSE(stop.Holds());

    // The same stop and the same list serve again, which works because the first search has let
    // its handle go.
    const navpilot::RouteJobResult cancelled =
        navpilot::RunRouteJob(list.get(), stop.Callback({}, [] { return true; }).get());
    EXPECT_EQ(cancelled.status, navpilot::kRouteJobCancelled);
    EXPECT_EQ(cancelled.errorCode, pathfinder::PATHERROR_CANCEL);
    EXPECT_EQ(cancelled.route.get(), nullptr);
    EXPECT_FALSE(stop.Holds());
}


// Takes the whole way with the real engine: a route under guidance, a stopover chosen on the way,
// a new search, and the new route and list in place of the old ones.
TEST(RecalculationWithPathFinder, AStopoverTakenWhileDrivingIsGuidedWithTheNewListCurrent) {
    navpilot_test::InstallCrossMap();

    GuidedFrame frame;
    ASSERT_TRUE(frame.mapReady);
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::MenuPage(&frame)));
    auto* page = new navpilot::CNavigation0111111(&frame.site, &frame);
    ASSERT_TRUE(frame.manager->RegisterPage(page));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01111111(&frame.site, &frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
    frame.manager->GoTo("MENU", nullptr);

    // West to east along the cross's east-west road, under guidance, the vehicle at its start.
    navpilot_test::GuideAcrossTheCross(frame);
    // A fatal failure inside the helper returns from the helper alone, so the test has to look for
    // it and stop by itself.
    if (HasFatalFailure()) return;
    // Holds a reference to the old route. Were it freed, the new route could be placed at the same
    // address and the comparison below would mean nothing.
    const com::Ptr<com::IUnknown> route(static_cast<com::IUnknown*>(frame.guided.GetRoute()));
    const CNaviPointEx start = frame.guided.GetItemPoint(0);
    // Matching the vehicle to the route's first point sets the state on which the choice of the
    // start depends.
    frame.guide.UpdatePosition(start, true);
    ASSERT_EQ(frame.guide.GetGuideState(), navpilot::kGuideOnRoute);

    // A stopover up the north road.
    CPageTransitionData data;
    auto stopover = navpilot::CopyNodeBag(navpilot::CreateNodeBag("北の店", navpilot_test::OnCross(5000, 6500), false).get(), true);
    data.SetObject(keys::kSpotObject, stopover.get());
    // The measured position is at 4100, a little beside the road at 4000, so the list shows
    // clearly that the point on the route was taken instead.
    data.SetObject(keys::kCurrentPosition, navpilot::CreateNodeBag("現在位置", navpilot_test::OnCross(1500, 4100), true).get());
    data.SetObject(keys::kOnRoutePosition, navpilot::CreateRoutePointBag(start, "ルート上", true).get());
    frame.Current()->GoToPage(navpilot::kRecalculationPageId, data);
    frame.Pump();
    // The same order as in finish() above: the job has to be over before the pump can deliver its
    // page switch.
    page->WaitForWork();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecalculationDonePageId)
        << (frame.posted.empty() ? "" : frame.posted.back().data.GetString(keys::kErrorText));

    // Reduced to the plain point, as the list's text is built from x and y alone.
    const CNaviPoint s = start;
    EXPECT_EQ(pointsOf(frame.holder.GetCollection()),
              (std::vector<std::string>{"ルート上@" + std::to_string(s.x) + "," + std::to_string(s.y) + "*",
                                        "北の店@" + std::to_string(navpilot_test::OnCross(5000, 6500).x) + "," +
                                            std::to_string(navpilot_test::OnCross(5000, 6500).y),
                                        "目的地@" + std::to_string(navpilot_test::OnCross(8500, 4000).x) + "," +
                                            std::to_string(navpilot_test::OnCross(8500, 4000).y)}));
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.guided.GetRoute()), page->GetOutputRoute());
    // Being equal to the page's result is not enough; the guided route must also be another object
    // than the one from before.
    EXPECT_NE(static_cast<com::IUnknown*>(frame.guided.GetRoute()), route.get());
    // Three route points now: start, the stopover and the goal.
    EXPECT_EQ(frame.guided.GetWaypointCount(), 3);
    // The new route starts afresh: the position matched on the old one does not carry over, and
    // guidance waits for the next update.
    EXPECT_EQ(frame.guide.GetGuideState(), navpilot::kGuideNotStarted);
    EXPECT_EQ(static_cast<com::IUnknown*>(frame.routeOverlay.GetGuideRoute().GetRoute()), page->GetOutputRoute());
}

}  // namespace
