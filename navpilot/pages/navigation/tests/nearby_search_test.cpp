// The navigation menu, the genre list and the nearby search inside the page manager: the menu's
// enabling, the genre list's keys and presses, and the search job against the test directory plug-in
// standing in for the facility directory (hits by radius, its reports, "中断"), then once against
// the facility directory itself on generated facility data, through the results and the
// confirmation to the recalculation page.
#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/navigation_menu_pages.h"
#include "navpilot/pages/navigation/nearby_result_pages.h"
#include "navpilot/pages/navigation/nearby_search_page.h"

#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/pages/testing/search_watchdog.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/registry/registry.h"
#include "testing/spotdata/spot_data.h"
#include "testing/spotdir/test_spot_directory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;
using torvek_testing::testSpot;
using torvek_testing::TestSearchScript;
using torvek_testing::TestSearchStep;
namespace keys = navpilot::keys;

// The test directory is registered under this ProgID, so the search page creates it instead of the
// facility directory without knowing the difference.
constexpr const char* kVenueProgId = "SpotDirectoryService.VenueDirectory.1";
// Registering and unregistering must name the same class ID; the case with no directory installed
// relies on taking away exactly this registration.
constexpr const char* kVenueClsid = "{5D2E8B41-7C3A-4F09-B1E6-3A9C0D7F2B11}";
// The search centre of the job tests, E139°45'30" N35°40'12.5" in 1/256 arc-second.
constexpr int32_t kCentreX = (139 * 3600 + 45 * 60 + 30) * 256;
// 128412.5 arc-seconds times 256 is the whole number 32873600, so the cast from double drops
// nothing.
constexpr int32_t kCentreY = static_cast<int32_t>((35 * 3600 + 40 * 60 + 12.5) * 256);

// One scenario is shared by the whole test program and by the search job's thread. It keeps its
// spots, script and recorded requests until reset(), so each test or case that searches resets it
// first.
torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

// A page that keeps what it was entered with: the page under an ID the tests stand in for.
class RecordingPage : public CPageView {
public:
    RecordingPage(std::string id, QObject* owner)
        : CPageView(std::move(id), PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}}, owner) {}
    // Accepts each entry, so the change of page succeeds. Without incoming data the former copy
    // stays in received, and only entries shows that the page was entered again.
    bool OnEnterPage(CPageTransitionData* incoming) override {
        ++entries;
        if (incoming) received = *incoming;
        return true;
    }
    int entries = 0;
    CPageTransitionData received;
};

// The false leaves the bag without a TEMPNODE value, the form in which the genre list hands over
// its map centre. The defaults give the centre the spots of the job tests are placed around.
com::Ptr<corebag::ICoreBag> centreBag(int32_t x = kCentreX, int32_t y = kCentreY) {
    return navpilot::CreateNodeBag(navpilot::kSearchCentreName, navpilot::CNaviPoint(x, y), false)
        .query<corebag::ICoreBag>();
}

// A missing bag gives a text of its own, so lists of names can be compared without a check on each
// object.
std::string nameOf(com::IUnknown* object) {
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    return bag ? navpilot::readKey(*bag, "Name").toString() : std::string("<no bag>");
}

// Items are counted from 1 in this collection, while the result counts from 0. An object that is
// not a collection gives an empty list, which looks the same as a collection with nothing in it.
std::vector<std::string> namesIn(com::IUnknown* collection) {
    std::vector<std::string> out;
    auto list = com::Ptr<com::IUnknown>(collection).query<corebag::IObjectCollection>();
    if (!list) return out;
    int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), com::S_OK);
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> item;
        EXPECT_EQ(list->get_Item(i, item.put()), com::S_OK);
        out.push_back(nameOf(item.get()));
    }
    return out;
}

// Common ground of the menu, genre and search tests: a page manager in a frame, with an empty
// route holder and an empty track log that a test can fill or replace.
class NavigationTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        frame.data.routeHolder = &holder;
        frame.data.drivenTrackLog = &track;
    }
    // Any message box left over fails the test. The text of the first one is read only in that
    // case, so the empty list is not touched.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    // The frame is given as owner, so the tests do not delete the page and may keep the plain
    // pointer as long as the frame lives.
    RecordingPage* record(const char* id) {
        auto* page = new RecordingPage(id, &frame);
        EXPECT_TRUE(frame.manager->RegisterPage(page));
        return page;
    }
    // The ASSERT ends only this helper, not the test that called it. Where going on would make no
    // sense, the call is wrapped in ASSERT_NO_FATAL_FAILURE.
    void openFromStart(const char* target, const CPageTransitionData& data) {
        frame.Current()->GoToPage(target, data);
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), target);
    }
    // Yields null when the current page has no such item or the item is not a button. It follows
    // the page, so fetch it again after each change.
    QAbstractButton* button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }

    PageFrame frame;
    navpilot::CRouteHolder holder;
    navpilot::CTrackLog track;
};

// ---- the menu ----------------------------------------------------------------------------------

class NavigationMenuTest : public NavigationTestBase {
protected:
    void SetUp() override {
        NavigationTestBase::SetUp();
        start = record("START");
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01(&frame.site, &frame)));
        // The order matters: the task test pairs its buttons with these pages by index, so
        // targets[1] has to be NAVIGATION012.
        for (const char* id : {"NAVIGATION011", "NAVIGATION012", "NAVIGATION013", "NAVIGATION014"}) targets.push_back(record(id));
        frame.manager->GoTo("START", nullptr);
    }
    RecordingPage* start = nullptr;
    std::vector<RecordingPage*> targets;
};

// Two independent conditions: route points enable the reroute and the set route together, and a
// driven point enables the track. The nearby search is available in each of the four combinations.
TEST_F(NavigationMenuTest, RerouteAndTheSetRouteNeedRoutePointsAndTheTrackButtonADrivenPoint) {
    struct Case {
        bool routePoints;
        int trackPoints;
        bool reroute, track;
    };
    const Case cases[] = {{false, 0, false, false}, {true, 0, true, false}, {false, 1, false, true}, {true, 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.routePoints) + " route points, " + std::to_string(c.trackPoints) + " track points");
        // The holder and the log live for one case only. The frame is pointed at them before the
        // menu opens, because the menu reads them on entry, and back at the fixture's own before
        // they are destroyed.
        navpilot::CRouteHolder routes;
        // The collection has nothing added to it; being attached is enough to count as route
        // points.
        if (c.routePoints) routes.Attach(navpilot::CreateObjectCollection().get());
        navpilot::CTrackLog driven;
        for (int i = 0; i < c.trackPoints; ++i) {
            navpilot::CTrackPoint p;
            // A single point already enables the track button, and the points are kept 1 unit
            // apart so that each one differs from the one before.
            p.x = 1000 + i;
            p.y = 2000;
            ASSERT_TRUE(driven.AddPoint(p));
        }
        frame.data.routeHolder = &routes;
        frame.data.drivenTrackLog = &driven;
        openFromStart(navpilot::kNavigationMenuPageId, CPageTransitionData{});
        EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "ナビゲーションメニュー");
        EXPECT_TRUE(button(navpilot::kMenuNearbyButtonId)->isEnabled());
        EXPECT_EQ(button(navpilot::kMenuRerouteButtonId)->isEnabled(), c.reroute);
        EXPECT_EQ(button(navpilot::kMenuRouteButtonId)->isEnabled(), c.reroute);
        EXPECT_EQ(button(navpilot::kMenuTrackButtonId)->isEnabled(), c.track);
        button(navpilot::kBackButtonId)->click();
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), "START");
        frame.data.routeHolder = &holder;
        frame.data.drivenTrackLog = &track;
    }
}

TEST_F(NavigationMenuTest, EachTaskOpensItsPageWithNoData) {
    // Both conditions are met before the loop. A disabled button ignores click(), and the test
    // would then stay on the menu for three of the four tasks.
    holder.Attach(navpilot::CreateObjectCollection().get());
    navpilot::CTrackPoint p;
    p.x = 5;
    ASSERT_TRUE(track.AddPoint(p));
    const std::pair<int32_t, const char*> tasks[] = {{navpilot::kMenuNearbyButtonId, "NAVIGATION011"},
                                                     {navpilot::kMenuRerouteButtonId, "NAVIGATION012"},
                                                     {navpilot::kMenuTrackButtonId, "NAVIGATION013"},
                                                     {navpilot::kMenuRouteButtonId, "NAVIGATION014"}};
    for (size_t i = 0; i < std::size(tasks); ++i) {
        openFromStart(navpilot::kNavigationMenuPageId, CPageTransitionData{});
        button(tasks[i].first)->click();
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), tasks[i].second);
        // Each target is visited by exactly one round, so a count of 1 also rules out a button
        // that enters its page twice.
        EXPECT_EQ(targets[i]->entries, 1);
        // The menu passes no data on, and the recording page would show anything left from the
        // menu's own entry.
        EXPECT_EQ(targets[i]->received.Count(), 0u);
        frame.manager->GoTo("START", nullptr);
    }
}

TEST_F(NavigationMenuTest, TheLowerButtonsFollowTheBottomAndTheButtonsTheRightEdge) {
    openFromStart(navpilot::kNavigationMenuPageId, CPageTransitionData{});
    CPageView* page = frame.Current();
    // The page grows by 100 each way, so an item tied to the right or bottom edge moves from 232
    // to 332 and from 292 to 392. The track button follows the right edge only and keeps its top
    // at 172.
    page->MovePage(0, 0, 340, 400);
    navpilot::PageRect r;
    ASSERT_TRUE(page->GetItemRect(navpilot::kBackButtonId, &r));
    EXPECT_EQ(r.right, 232 + 100);
    EXPECT_EQ(r.bottom, 292 + 100);
    ASSERT_TRUE(page->GetItemRect(navpilot::kMenuTrackButtonId, &r));
    EXPECT_EQ(r.right, 232 + 100);
    EXPECT_EQ(r.top, 172) << "above the anchor";
}

// ---- the genre list ----------------------------------------------------------------------------

class GenreListTest : public NavigationTestBase {
protected:
    // The search page is a recording one here, so pressing a genre starts no job and the data
    // meant for the search can be read at leisure. The pane is shown because the tests follow the
    // keyboard focus.
    void SetUp() override {
        NavigationTestBase::SetUp();
        record("START");
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation011(&frame.site, &frame)));
        search = record(navpilot::kNearbySearchPageId);
        frame.manager->GoTo("START", nullptr);
        frame.pane.show();
    }
    // Pumping makes the change of page, and the extra processEvents lets the new buttons be laid
    // out and take the focus before a test looks at them.
    navpilot::CNavigation011* open() {
        openFromStart(navpilot::kNearbyGenrePageId, CPageTransitionData{});
        QApplication::processEvents();
        return dynamic_cast<navpilot::CNavigation011*>(frame.Current());
    }
    int32_t position(const navpilot::CButtonList& list) const {
        // -1 is no valid position, so a list that reports nothing is not mistaken for one at the
        // top.
        int32_t p = -1;
        list.GetState(&p, nullptr, nullptr);
        return p;
    }
    RecordingPage* search = nullptr;
};

TEST_F(GenreListTest, NineGenreButtonsOnTheFirstOfWhichTheFocusRests) {
    auto* page = open();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 9; ++i) texts.push_back(page->GetButton(i)->text().toStdString());
    // The order is part of the contract: the index of a button is also the index into
    // kNearbyGenres from which its search code is taken.
    EXPECT_EQ(texts, (std::vector<std::string>{"ガソリンスタンド", "レジャー", "スポーツ", "宿泊施設", "金融機関",
                                               "ファーストフード", "ファミリーレストラン", "駐車場", "交差点"}));
    EXPECT_EQ(QApplication::focusWidget(), page->GetButton(0));
    int32_t itemCount = 0, perPage = 0;
    page->GetState(nullptr, &itemCount, &perPage);
    EXPECT_EQ(itemCount, 9);
    EXPECT_EQ(perPage, 5) << "the design size has room for five";
    EXPECT_EQ(page->GetItem(navpilot::kListStepMarkerId)->isVisible(), false);
}

// With nine items and five in view the last position is 9 - 5 = 4. PageDown from 0 would want to
// go further and stops there.
TEST_F(GenreListTest, TheKeysScrollTheShortListAndAButtonStillStartsItsOwnGenre) {
    auto* page = open();
    ASSERT_NE(page, nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, page->GetButton(0));
    QTest::keyClick(focus, Qt::Key_PageDown);
    EXPECT_EQ(position(*page), 4);
    // The focus is asked for anew before each key, since scrolling can move it to another button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(position(*page), 0);
    // Down on the last visible button moves the list by one and the focus with it.
    page->GetButton(4)->setFocus();
    // At position 0 the buttons 0 to 4 are in view, so Down from button 4 needs the list to move
    // by one before button 5 can take the focus.
    QTest::keyClick(page->GetButton(4), Qt::Key_Down);
    EXPECT_EQ(position(*page), 1);
    EXPECT_EQ(QApplication::focusWidget(), page->GetButton(5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(position(*page), 4);
    // At position 4 the buttons 4 to 8 are in view. Those outside are disabled, which keeps the
    // keyboard from reaching a button the user cannot see.
    ASSERT_TRUE(page->GetButton(8)->isEnabled());
    EXPECT_FALSE(page->GetButton(0)->isEnabled()) << "scrolled out";

    // Set after the page was opened and just before the click, so a page that took the centre on
    // entry would hand over other numbers.
    frame.Map()->centerLongitude = 503100000;
    frame.Map()->centerLatitude = 128500000;
    page->GetButton(8)->click();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbySearchPageId);
    // The code belongs to button 8, the last genre, although it now stands in the last of only
    // five visible places. A list that used the place on the page would send the code of another
    // genre.
    EXPECT_EQ(search->received.GetString(keys::kSearchGenreCode), "TK0106");
    EXPECT_EQ(search->received.GetLong(keys::kSearchRadius), 1000);
    auto bag = com::Ptr<com::IUnknown>(search->received.GetObject(keys::kSearchPosition)).query<corebag::ICoreBag>();
    ASSERT_TRUE(bag);
    EXPECT_EQ(navpilot::readKey(*bag, "Name").toString(), "周辺検索中心位置");
    EXPECT_EQ(navpilot::readKey(*bag, "Longitude").toInt32(), 503100000);
    EXPECT_EQ(navpilot::readKey(*bag, "Latitude").toInt32(), 128500000);
    // An absent value reads as VT_EMPTY, so this tells a missing TEMPNODE from one that is present
    // with the value 0.
    EXPECT_EQ(navpilot::readKey(*bag, "TEMPNODE").vt, com::VT_EMPTY) << "not temporary";
}

// The pointer reaches every genre: ▽ moves the list on while more lie below, △ back; each press of
// an arrow leaves a genre under the pointer that starts its own search.
TEST_F(GenreListTest, TheArrowsBringEveryGenreUnderThePointer) {
    auto* page = open();
    ASSERT_NE(page, nullptr);
    auto* up = qobject_cast<QAbstractButton*>(page->GetItem(navpilot::kScrollUpButtonId));
    auto* down = qobject_cast<QAbstractButton*>(page->GetItem(navpilot::kScrollDownButtonId));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(up->isVisible() && down->isVisible());
    EXPECT_FALSE(up->isEnabled());
    // A set, because neighbouring positions share four genres; what counts is that each of the
    // nine was within reach at some time.
    std::set<std::string> shown;
    // Both conditions are needed: a genre can be pressed with the pointer only if its button is
    // shown and also takes input.
    const auto collect = [&] {
        for (int i = 0; i < 9; ++i)
            if (page->GetButton(i)->isVisible() && page->GetButton(i)->isEnabled())
                shown.insert(page->GetButton(i)->text().toStdString());
    };
    collect();
    EXPECT_EQ(shown.size(), 5u);
    // Four presses lead from position 0 to 4, each adding one genre to the first five. The limit
    // of 10 ends the loop if the arrow should never switch off.
    for (int press = 0; press < 10 && down->isEnabled(); ++press) {
        QTest::mouseClick(down, Qt::LeftButton);
        frame.Pump();
        collect();
    }
    EXPECT_FALSE(down->isEnabled()) << "▽ stays on at the list's end";
    EXPECT_EQ(position(*page), 4);
    EXPECT_EQ(shown.size(), 9u);
    EXPECT_TRUE(up->isEnabled());
    QTest::mouseClick(up, Qt::LeftButton);
    frame.Pump();
    EXPECT_EQ(position(*page), 3);
    // At position 3 the buttons 3 to 7 are in view, so the list has to move on once more before
    // the last genre can be clicked with the mouse.
    QTest::mouseClick(down, Qt::LeftButton);
    frame.Pump();
    ASSERT_TRUE(page->GetButton(8)->isVisible());

    QTest::mouseClick(page->GetButton(8), Qt::LeftButton);
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbySearchPageId);
    EXPECT_EQ(search->received.GetString(keys::kSearchGenreCode), navpilot::kNearbyGenres[8].code);
}

// The centre differs by i in each round, so a centre kept from an earlier press would show up as a
// wrong coordinate.
TEST_F(GenreListTest, EveryGenreSearchesAroundTheMapCentreOfThePress) {
    for (int i = 0; i < 9; ++i) {
        auto* page = open();
        ASSERT_NE(page, nullptr);
        // The user moved the map away from the vehicle before pressing.
        frame.Map()->centerLongitude = 500000000 + i;
        frame.Map()->centerLatitude = 125000000 - i;
        // Sends the button's command, 5000 plus the index, straight to the page. This also reaches
        // the genres below the visible five without scrolling.
        ASSERT_TRUE(page->OnCommand(5000 + i));
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), navpilot::kNearbySearchPageId) << i;
        EXPECT_EQ(search->received.GetString(keys::kSearchGenreCode), navpilot::kNearbyGenres[i].code);
        auto bag = com::Ptr<com::IUnknown>(search->received.GetObject(keys::kSearchPosition)).query<corebag::ICoreBag>();
        ASSERT_TRUE(bag);
        EXPECT_EQ(navpilot::readKey(*bag, "Longitude").toInt32(), 500000000 + i);
        EXPECT_EQ(navpilot::readKey(*bag, "Latitude").toInt32(), 125000000 - i);
        frame.manager->GoTo("START", nullptr);
    }
}

TEST_F(GenreListTest, TheButtonsGoWithThePage) {
    auto* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsCreated());
    // QPointer becomes null when the widget is deleted. A plain pointer could not be tested after
    // the page has gone.
    QPointer<QAbstractButton> first = page->GetButton(0);
    button(navpilot::kBackButtonId)->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "START");
    // The page object stays registered with the manager and can still be asked; only its window
    // and buttons are gone. That is why page may be used here while the old button may not.
    EXPECT_FALSE(page->IsCreated());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(page->GetItems().empty());
    // Coming back makes them afresh, unscrolled.
    page = open();
    EXPECT_EQ(page->GetItems().size(), 9u);
    EXPECT_EQ(position(*page), 0);
}

// ---- the search job ----------------------------------------------------------------------------

class NearbySearchTest : public NavigationTestBase {
protected:
    // The search and error pages are the real ones, the genre list and the results are recorded.
    // The scenario is reset before the directory is registered, so nothing from an earlier test
    // reaches the first search.
    void SetUp() override {
        NavigationTestBase::SetUp();
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueProgId, com::guid(kVenueClsid)), com::S_OK);
        genres = record("NAVIGATION011");
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0111(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
        results = record(navpilot::kNearbyResultsPageId);
        frame.manager->GoTo("NAVIGATION011", nullptr);
    }
    void TearDown() override {
        // Opens the gate first: a test that failed half way may have left the job's thread waiting
        // there, and the search could not end while the pages are torn down.
        scenario().gateOpen = true;
        NavigationTestBase::TearDown();
    }
    // Spots at planar distances from the centre, east of it: "d<distance>".
    static void spotsAt(std::initializer_list<int32_t> distances) {
        // The running number after the dash is the count of spots so far, which keeps names apart
        // even at equal distances: the first spot at 900 is "d900-0", the next at 100 "d100-1".
        for (int32_t d : distances) {
            const std::string name = "d" + std::to_string(d) + "-" + std::to_string(scenario().root.children.size());
            // Distances are plain coordinate offsets that the test directory compares with the
            // radius as numbers, so a spot at 1100 is missed at radius 1000 and found at 2000.
            scenario().root.children.push_back(testSpot(name, name, kCentreX + d, kCentreY, "TK0A0101"));
        }
    }
    // The three values a genre press hands over: centre, genre code and first radius. The defaults
    // are those of the filling stations at 1000.
    CPageTransitionData searchData(const char* code = "TK0A01", int32_t radius = 1000) const {
        CPageTransitionData data;
        data.SetObject(keys::kSearchPosition, centreBag().get());
        data.SetString(keys::kSearchGenreCode, code);
        data.SetLong(keys::kSearchRadius, radius);
        return data;
    }
    navpilot::CNavigation0111* searchPage() const {
        // Asks the manager by ID rather than taking the current page, because many checks come
        // after the search page has been left.
        return dynamic_cast<navpilot::CNavigation0111*>(frame.manager->FindPage(navpilot::kNearbySearchPageId));
    }
    // Enters the search page and lets its job end.
    void runSearch(const CPageTransitionData& data) {
        // Not openFromStart: a search that ends at once (a stop, a failure) may already have left the
        // page during the pump that entered it; what it did is checked by the caller.
        frame.Current()->GoToPage(navpilot::kNearbySearchPageId, data);
        frame.Pump();
        // The order matters. The job posts its completion to the page's thread, so WaitForWork
        // must come before processEvents, which delivers it, and the last Pump carries out the
        // change of page it asked for.
        searchPage()->WaitForWork();
        QApplication::processEvents();
        frame.Pump();
    }
    std::vector<uint32_t> radii() const {
        std::vector<uint32_t> out;
        // A request should hold two restrictions, the circle first and the genre second. Any other
        // shape is recorded as radius 0, which no case expects.
        for (const auto& set : scenario().received) out.push_back(set.items.size() == 2 ? set.items[0].radius : 0);
        return out;
    }
    // Waits (up to 5 s) until the search waits at the gate.
    static bool waitAtGate() {
        QElapsedTimer timer;
        timer.start();
        while (!scenario().atGate && timer.elapsed() < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Returns the flag itself and not the loop's outcome, so running out of time reads as
        // false and the caller's ASSERT stops the test.
        return scenario().atGate;
    }
    // Unlike WaitForWork this gives up after 5 s. A job that is not aborted would wait at the
    // closed gate for good, and the test is to fail then, not hang.
    bool waitForJobEnd() {
        QElapsedTimer timer;
        timer.start();
        while (searchPage()->IsWorkRunning() && timer.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !searchPage()->IsWorkRunning();
    }

    RecordingPage* genres = nullptr;
    RecordingPage* results = nullptr;
};

// Each case runs a full search and compares the radii asked for, the page reached and what it was
// given. Failures of the directory end on the error page, each with its own text.
TEST_F(NearbySearchTest, TheRadiusDoublesUntilEnoughAreFoundOrSevenSearchesFailed) {
    const std::string tooMany = "検索結果の件数が多すぎます。\n条件を絞り込んでください。";
    const std::string nothing = "条件に該当するデータがありません。";
    // Doubling from 1000 six times gives 64000, so seven searches are the longest run.
    const std::vector<uint32_t> all = {1000, 2000, 4000, 8000, 16000, 32000, 64000};
    struct Case {
        const char* name;
        std::vector<int32_t> distances;
        std::function<void()> arrange;
        std::vector<uint32_t> radii;
        size_t results;  // 0: the error page
        std::string error;
    };
    // The search goes on while three or fewer are found: at 1000 the third case has 100, 200 and
    // 300, at 2000 the same three, at 4000 also 3000, and four are enough. After the seventh
    // search even a single hit is accepted. A stop report alone lets the radius grow further,
    // whereas a failing Search ends the run at 1000.
    const Case cases[] = {
        {"six at once", {100, 200, 300, 400, 500, 900, 1500}, {}, {1000}, 6, ""},
        {"three, then seven", {100, 200, 300, 1100, 1200, 1300, 1900}, {}, {1000, 2000}, 7, ""},
        {"three, then still three, then four", {100, 200, 300, 3000}, {}, {1000, 2000, 4000}, 4, ""},
        {"one far out", {60000}, {}, {1000, 2000, 4000, 8000, 16000, 32000, 64000}, 1, ""},
        {"none within 64000 m, with the stop report", {70000}, {}, all, 0, nothing},
        {"none within 64000 m, without a stop report", {},
         [] { scenario().script = TestSearchScript{}; }, all, 0, nothing},
        {"too many results", {100, 200, 300, 400, 500, 600}, [] { scenario().maxResultCount = 2; }, all, 0, tooMany},
        {"a search that fails", {100}, [] { scenario().script = TestSearchScript{{}, com::E_FAIL, false}; }, {1000},
         0, "周辺検索に失敗しました。"},
        {"a stop without a text", {},
         [] {
             TestSearchScript s;
             // A stop report that carries an error but no text. The error page then has to fall
             // back on a general sentence of its own.
             s.steps.push_back({TestSearchStep::Kind::Stop, true, 0, 0, 0, "", com::E_FAIL});
             scenario().script = s;
         },
         all, 0, "エラーが発生しました"},
        {"a directory without search", {100}, [] { scenario().offerSearch = false; }, {}, 0, "周辺検索に失敗しました。"},
        {"no directory installed", {100},
         [] {
             // Leaves the scenario as it is and removes the class, so creating the directory fails
             // and no request is recorded. The next case has to register it again.
             ASSERT_EQ(torvek_testing::unregisterTestDirectory(kVenueProgId, com::guid(kVenueClsid)), com::S_OK);
         },
         {}, 0, "ＳＤｓ施設コンポーネントがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // reset() comes first because it would wipe out what follows. The case's own changes come
        // last, so that they can replace the script, the limits or the registration set up before
        // them.
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueProgId, com::guid(kVenueClsid)), com::S_OK);
        for (int32_t d : c.distances) spotsAt({d});
        if (c.arrange) c.arrange();
        // The results page is the same object in each case, so one more entry than before is what
        // proves that this search reached it exactly once.
        const int resultsBefore = results->entries;
        runSearch(searchData());
        EXPECT_EQ(radii(), c.radii);
        // Each widening repeats the whole request; only the radius may change. The centre and the
        // genre are therefore checked on all the recorded ones, not just on the first.
        for (const auto& set : scenario().received) {
            ASSERT_EQ(set.items.size(), 2u);
            EXPECT_EQ(set.orFlag, 0);
            EXPECT_EQ(set.items[0].kind, spotdir::RT_AR);
            EXPECT_EQ(set.items[0].longitude, kCentreX);
            EXPECT_EQ(set.items[0].latitude, kCentreY);
            EXPECT_EQ(set.items[0].orFlag, 0);
            EXPECT_EQ(set.items[1].kind, spotdir::RT_PR);
            // The genre travels as a named property with IS_BEGIN. The code "TK0A01" is the front
            // part of the spots' own "TK0A0101".
            EXPECT_EQ(set.items[1].name.view(), "TK99GenreCode");
            EXPECT_EQ(set.items[1].sign, spotdir::IS_BEGIN);
            EXPECT_EQ(set.items[1].value.toString(), "TK0A01");
            EXPECT_EQ(set.items[1].orFlag, 0);
        }
        if (c.results) {
            ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyResultsPageId);
            EXPECT_EQ(results->entries, resultsBefore + 1);
            // Counts what arrived at the results page, so hits collected from two radii or counted
            // twice would be noticed: the second case finds 3 and then 7, and 7 must arrive, not
            // 10.
            EXPECT_EQ(namesIn(results->received.GetObject(keys::kSpotCollection)).size(), c.results);
            auto bag = com::Ptr<com::IUnknown>(results->received.GetObject(keys::kSearchPosition)).query<corebag::ICoreBag>();
            ASSERT_TRUE(bag);
            EXPECT_EQ(navpilot::readKey(*bag, "Longitude").toInt32(), kCentreX);
        } else {
            ASSERT_EQ(frame.CurrentId(), navpilot::kNavigationErrorPageId);
            EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "検索に失敗しました。");
            EXPECT_EQ(frame.Current()->GetItemText(navpilot::kErrorTextId), c.error);
        }
        // The directory, its result container and the searching object are all let go.
        EXPECT_EQ(scenario().liveObjects, 0);
        frame.manager->GoTo("NAVIGATION011", nullptr);
    }
}

TEST_F(NearbySearchTest, TheNearestFirstAndTheLeaveDataSkipTheSearchPageOnTheWayBack) {
    // Added out of order on purpose. The names carry the order of adding, so the expected list
    // shows both the distance and the place each spot came from. All seven are within 1000, so one
    // search is enough.
    spotsAt({900, 100, 700, 300, 500, 200, 800});
    runSearch(searchData("TK07", 1000));
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyResultsPageId);
    EXPECT_EQ(namesIn(results->received.GetObject(keys::kSpotCollection)),
              (std::vector<std::string>{"d100-1", "d200-5", "d300-3", "d500-4", "d700-2", "d800-6", "d900-0"}));
    // Compares pointers: the page keeps the very collection it gave to the results, not a second
    // one with the same content.
    EXPECT_EQ(searchPage()->GetSortedResult(), results->received.GetObject(keys::kSpotCollection))
        << "the page keeps what it handed on";
    // Back from the results passes over the search page to the genre list.
    frame.Current()->GoBack();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "NAVIGATION011");
}

TEST_F(NearbySearchTest, TheLeaveDataCarryTheSearchAndPassOverThePage) {
    spotsAt({100, 200, 300, 400, 500, 600});
    CPageTransitionData data = searchData("TK0902", 1500);
    openFromStart(navpilot::kNearbySearchPageId, data);
    CPageTransitionData left;
    // Called directly while the page is still current, so its leave data can be read without a
    // change of page that would consume them.
    searchPage()->OnLeavePage(&left);
    EXPECT_EQ(left.GetLong(keys::kSkipBack), 0);
    // A zero by itself would not show that the key was written, so the type is checked too.
    EXPECT_EQ(left.GetValue(keys::kSkipBack).vt, com::VT_I4);
    EXPECT_EQ(left.GetObject(keys::kSearchPosition), data.GetObject(keys::kSearchPosition));
    // The genre came in under kSearchGenreCode and goes out under kSearchText. Code that reads the
    // leave data has to use the second key.
    EXPECT_EQ(left.GetString(keys::kSearchText), "TK0902");
    EXPECT_EQ(left.GetLong(keys::kSearchRadius), 1500);
    // The job is still running or has just ended at this point. It is waited for so that its
    // requests are complete before the radii are compared.
    searchPage()->WaitForWork();
    frame.Pump();
    EXPECT_EQ(radii(), std::vector<uint32_t>{1500});
}

TEST_F(NearbySearchTest, SortingKeepsTheNearestTwelveAndTheDirectorysOrderAtEqualDistances) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> offsets;  // hit order
        std::vector<std::string> expected;
    };
    std::vector<std::pair<int32_t, int32_t>> twenty;
    std::vector<std::string> nearestTwelve;
    // 7 and 20 share no factor, so (i * 7) % 20 takes each value from 0 to 19 once. The first
    // offsets are 100, 800, 1500 and 200, all different and out of order.
    for (int i = 0; i < 20; ++i) twenty.push_back({((i * 7) % 20 + 1) * 100, 0});  // a shuffle of 100 … 2000
    // Builds the expectation by looking up which hit has each of the distances 100 to 1200. It
    // begins with s0 at 100 and s3 at 200; the eight hits from 1300 on must be dropped.
    for (int d = 1; d <= 12; ++d)
        for (int i = 0; i < 20; ++i)
            if (twenty[i].first == d * 100) nearestTwelve.push_back("s" + std::to_string(i));
    // In the second case six hits lie at exactly 500, among them (300, 400) and (-400, -300),
    // since 300² + 400² = 500². They keep the order of the hits, behind s5 at 100, so the sort has
    // to be a stable one.
    const Case cases[] = {
        {"12 of 20", twenty, nearestTwelve},
        {"equal distances", {{0, 500}, {500, 0}, {0, -500}, {300, 400}, {-500, 0}, {100, 0}, {-400, -300}},
         {"s5", "s0", "s1", "s2", "s3", "s4", "s6"}},
        {"one", {{3, 4}}, {"s0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario().reset();
        TestSearchScript script;
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            const std::string id = "s" + std::to_string(i);
            scenario().root.children.push_back(
                testSpot(id, id, kCentreX + c.offsets[i].first, kCentreY + c.offsets[i].second));
            // The hits are scripted one by one, which fixes the order in the container whatever
            // the distance. Without that, the case of equal distances could not say which order is
            // right.
            script.steps.push_back({TestSearchStep::Kind::Hit, true, 0, 0, 0, id});
        }
        scenario().script = script;
        auto directory = com::createInstance<spotdir::ISpotSearch>(kVenueProgId);
        spotdirs::RestrictionList list{0, {spotdirs::aroundRestriction(kCentreX, kCentreY, 1000)}};
        // The built set is handed out as a plain pointer that needs its own release function. The
        // deleter also covers the way out through a failed ASSERT.
        std::unique_ptr<spotdir::RESTRICTIONSET, spotdirs::RestrictionSetFree> set(spotdirs::buildRestrictionSet(list));
        com::Ptr<spotdir::ISpotContainer> raw;
        ASSERT_EQ(directory->Search(set.get(), nullptr, raw.put()), com::S_OK);
        auto sorted = navpilot::CNavigation0111::SortResultsByDistance(raw.get(), centreBag().get());
        ASSERT_TRUE(sorted);
        EXPECT_EQ(namesIn(sorted.get()), c.expected);
    }
    // Nothing found sorts into nothing.
    scenario().reset();
    scenario().script = TestSearchScript{};
    auto directory = com::createInstance<spotdir::ISpotSearch>(kVenueProgId);
    spotdirs::RestrictionList list{0, {spotdirs::aroundRestriction(kCentreX, kCentreY, 1000)}};
    std::unique_ptr<spotdir::RESTRICTIONSET, spotdirs::RestrictionSetFree> set(spotdirs::buildRestrictionSet(list));
    com::Ptr<spotdir::ISpotContainer> raw;
    ASSERT_EQ(directory->Search(set.get(), nullptr, raw.put()), com::S_OK);
    // No hits give a null collection, not an empty one, so a caller has to test the result before
    // using it.
    EXPECT_FALSE(navpilot::CNavigation0111::SortResultsByDistance(raw.get(), centreBag().get()));
}

// A search that holds at the gate; with handOver its searching object reaches the page first.
TestSearchScript gatedScript(bool handOver, bool gateFirst) {
    // A gate is where the search waits until the test opens it or, once it can be aborted, an
    // abort lets it through. This gives the tests a fixed moment at which the job is known to be
    // inside a search.
    TestSearchScript s;
    auto gate = TestSearchStep{TestSearchStep::Kind::Gate};
    auto start = TestSearchStep{TestSearchStep::Kind::Start, handOver};
    // With the gate in front of the start report, the search is held before it has given the page
    // anything to abort. With the start first, the page can already hold the searching object
    // while the job waits.
    if (gateFirst) s.steps = {gate, start};
    else s.steps = {start, gate};
    // The first step after the gate, so an aborted search ends here and reports no hits.
    s.steps.push_back({TestSearchStep::Kind::CheckAbort});
    // Six hits are more than the search needs, so a job that is not aborted is finished after one
    // request. A second request can then only come from the job going on when it should not.
    for (int i = 0; i < 6; ++i) s.steps.push_back({TestSearchStep::Kind::Hit, true, 0, 0, 0, "h" + std::to_string(i)});
    s.steps.push_back({TestSearchStep::Kind::Progress, true, 6, 6, 3});
    return s;
}

// The same press of "中断" at three moments: before the search has started, in the middle of it, and
// after it has ended but before its completion was handled. All three must lead to the genre list
// and never to the results.
TEST_F(NearbySearchTest, AbortBeforeDuringAndAfterTheSearchGoesBackAndNoCompletionArrives) {
    enum When { Before, During, After };
    for (When when : {Before, During, After}) {
        SCOPED_TRACE(when);
        scenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(kVenueProgId, com::guid(kVenueClsid)), com::S_OK);
        for (int i = 0; i < 6; ++i)
            scenario().root.children.push_back(testSpot("h" + std::to_string(i), "h" + std::to_string(i), kCentreX + i, kCentreY));
        // Every search holds at the gate until the page shows: one that ended before the page was
        // opened would be handled by the opening's own pump.
        scenario().script = gatedScript(true, when == Before);
        // Closed before the page is entered. Closing it afterwards would be a race with the job,
        // which starts on entry.
        scenario().gateOpen = false;
        const int resultsBefore = results->entries;
        // The helper's own ASSERT would only leave the helper, and the rest of the round would
        // then wait for a job that was never started.
        ASSERT_NO_FATAL_FAILURE(openFromStart(navpilot::kNearbySearchPageId, searchData()));
        if (when == After) {
            ASSERT_TRUE(waitAtGate());
            // No events are processed between the end of the job and the click. The completion is
            // thus still in the queue when the page is left, and must be dropped when it comes
            // out.
            scenario().gateOpen = true;
            searchPage()->WaitForWork();  // its completion is posted, not yet handled
        } else {
            ASSERT_TRUE(waitAtGate());
            QApplication::processEvents();  // the callback's enabling
        }
        ASSERT_TRUE(button(navpilot::kBackButtonId)->isEnabled());
        button(navpilot::kBackButtonId)->click();
        if (when == Before) scenario().gateOpen = true;  // the search had not begun: nothing to abort
        // During the search only the abort can let it past the gate.
        ASSERT_TRUE(waitForJobEnd());
        // Gives a late completion every chance to be delivered before the test claims that none
        // arrived.
        QApplication::processEvents();
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), "NAVIGATION011");
        EXPECT_EQ(results->entries, resultsBefore);
        // One request shows that the abort ended the loop over the radii too, and not just the
        // search that was running.
        EXPECT_EQ(scenario().received.size(), 1u) << "the job stops after its search";
        EXPECT_EQ(scenario().liveObjects, 0);
    }
}

// Shutting the manager down while a job is held in a search has to stop the job by itself; nobody
// presses a button here.
TEST_F(NearbySearchTest, ThePageManagersShutdownAbortsTheSearchAndNoCompletionArrives) {
    for (int i = 0; i < 6; ++i)
        scenario().root.children.push_back(testSpot("h" + std::to_string(i), "h" + std::to_string(i), kCentreX + i, kCentreY));
    scenario().script = gatedScript(true, false);
    scenario().gateOpen = false;  // only the abort lets the search past the gate
    const int resultsBefore = results->entries;
    openFromStart(navpilot::kNearbySearchPageId, searchData());
    ASSERT_TRUE(waitAtGate());
    // Shutdown waits for the job. If it failed to abort the search, it would wait for ever at the
    // closed gate, so after a while the watchdog opens the gate and remembers having done so.
    navpilot_test::SearchWatchdog watchdog([] { scenario().gateOpen = true; });
    frame.manager->Shutdown();
    // Disarmed as soon as Shutdown is back, so that Fired() speaks only about the time the
    // shutdown took.
    watchdog.Disarm();
    EXPECT_FALSE(watchdog.Fired()) << "the search was not aborted";
    EXPECT_FALSE(searchPage()->IsWorkRunning());
    QApplication::processEvents();
    // The job may have posted its completion before it ended. Handling the events after the
    // shutdown shows that such a message finds no page to act on.
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "");
    EXPECT_EQ(results->entries, resultsBefore);
    EXPECT_EQ(scenario().received.size(), 1u) << "the job stops after its search";
    EXPECT_EQ(scenario().liveObjects, 0);
}

// Two jobs overlap here: the first is left at the gate when its page goes, the second belongs to
// the next entry. Only the second may lead to the results, although both find their six hits.
TEST_F(NearbySearchTest, TheCompletionOfAJobThePageLeftReachesNoPageAndTheNextEntrySearchesAgain) {
    for (int i = 0; i < 6; ++i)
        scenario().root.children.push_back(testSpot("h" + std::to_string(i), "h" + std::to_string(i), kCentreX + i, kCentreY));
    // The start report comes without a searching object, so the page learns that the search runs
    // but gets nothing it could abort.
    scenario().script = gatedScript(false, false);
    scenario().gateOpen = false;
    openFromStart(navpilot::kNearbySearchPageId, searchData());
    ASSERT_TRUE(waitAtGate());
    // The callback runs on the job's thread and its effect on the button arrives as an event, so
    // this has to be handled before the button is checked.
    QApplication::processEvents();
    // Without a searching object the search cannot be stopped: "中断" and Esc do nothing.
    EXPECT_FALSE(button(navpilot::kBackButtonId)->isEnabled());
    frame.pane.show();
    // The key is sent to the disabled button itself, to show that Esc does not offer a way round
    // it.
    QTest::keyClick(button(navpilot::kBackButtonId), Qt::Key_Escape);
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), navpilot::kNearbySearchPageId);
    // The page is left all the same (the frame switches modes, say) and entered again.
    frame.manager->GoTo("NAVIGATION011", nullptr);
    openFromStart(navpilot::kNearbySearchPageId, searchData("TK05"));
    EXPECT_TRUE(button(navpilot::kBackButtonId)->isEnabled()) << "a new entry starts with its button";
    // Lets both jobs go on. The first ends after its one search because its entry is over, and the
    // second carries its result to the page.
    scenario().gateOpen = true;
    ASSERT_TRUE(waitForJobEnd());
    QApplication::processEvents();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyResultsPageId);
    EXPECT_EQ(results->entries, 1) << "only the second entry's job went on";
    ASSERT_EQ(scenario().received.size(), 2u);
    // Index 0 is the request of the entry that was left, index 1 that of the new one. Within it,
    // items[1] is the genre restriction, so the new search used the new data.
    EXPECT_EQ(scenario().received[1].items[1].value.toString(), "TK05");
}

// The count goes 0, 1, 2 with the two successful queries, 3 with AddRef, then 2, 1 and 0 with the
// releases. The page's own hold is not counted, so each reference taken here has to be given back.
TEST_F(NearbySearchTest, TheStatusCallbackAnswersItsInterfacesAndCountsItsReferences) {
    spotdir::ISpotSearchStatusCallback* callback = searchPage()->GetStatusCallback();
    ASSERT_NE(callback, nullptr);
    void* out = nullptr;
    EXPECT_EQ(callback->QueryInterface(com::IUnknown::iid, &out), com::S_OK);
    EXPECT_EQ(out, static_cast<void*>(callback));
    EXPECT_EQ(callback->QueryInterface(spotdir::ISpotSearchStatusCallback::iid, &out), com::S_OK);
    EXPECT_EQ(callback->QueryInterface(spotdir::ISpotSearch::iid, &out), com::E_NOINTERFACE);
    // A refused query has to clear the output. It still held the callback from the query before,
    // and a caller could have released it once too often.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback->QueryInterface(com::IUnknown::iid, nullptr), com::E_POINTER);
    EXPECT_EQ(callback->AddRef(), 3u);
    EXPECT_EQ(callback->Release(), 2u);
    callback->Release();
    EXPECT_EQ(callback->Release(), 0u);
}

// ---- the facility directory itself -------------------------------------------------------------

spotdata::Entry facility(std::string code, std::string name, std::string genre, int32_t east) {
    // Moves only east of the centre, so the offset alone decides the order by distance.
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ヨミ";
    e.genreCode = std::move(genre);
    e.longitude = kCentreX + east;
    e.latitude = kCentreY;
    e.prefCode = 13;
    return e;
}

spotdata::Entry group(std::string code, std::string name, std::vector<spotdata::Entry> children) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ジャンル";
    // A group is a heading in the genre tree and no place of its own, so it has no coordinates and
    // is not written as a point.
    e.pointRow = false;
    e.children = std::move(children);
    return e;
}

// The whole path with the real pages and the real directory: genre, search, results, confirmation,
// recalculation. Only START and the recalculation page are recorded.
TEST(NearbySearchEndToEnd, AGenreFromTheListFindsTheNearestFacilitiesAndOneBecomesTheRoutesNextPoint) {
    // Filling stations and a station around the centre, written by the facility data generator and
    // named in the facility directory's settings.
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    std::vector<spotdata::Entry> stands;
    // Numbers and distances run against each other: "スタンド1" lies 8 * 256 = 2048 units east and
    // "スタンド8" only 256. A list in the order of the file would thus be the exact reverse of the
    // right one.
    for (int i = 0; i < 8; ++i)
        stands.push_back(facility("000" + std::to_string(i + 1), "スタンド" + std::to_string(i + 1), "TK0A0101",
                                  (8 - i) * 256));
    // The railway station is nearest of all, 10 units from the centre, but in another genre. It
    // would head the list if the genre were not applied.
    d.groups = {group("0A", "自動車", {group("01", "ガソリンスタンド", stands)}),
                group("01", "交通", {group("01", "駅", {facility("0001", "駅1", "TK010101", 10)})})};
    const std::string path = (torvek_testing::dataRoot() / "guide.dbs").string();
    spotdata::write(path, d);
    registry::Key key;
    // The directory finds its data through this key, so path and file have to be in place before
    // the search creates it.
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    key.setString("DataPath_0", path);

    // Declared before the frame and so destroyed after it, since the frame holds plain pointers to
    // both.
    navpilot::CSpotOverlay overlay;
    navpilot::CRouteGuide guide;
    PageFrame frame;
    ASSERT_TRUE(frame.mapReady);
    frame.system.spotOverlay = &overlay;
    frame.system.routeGuide = &guide;
    frame.mapPane.AddOverlay(&overlay);
    ASSERT_TRUE(frame.manager->RegisterPage(new RecordingPage("START", &frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation011(&frame.site, &frame)));
    // Kept in a variable because the test has to wait for this page's job, which runs on its own
    // thread.
    auto* search = new navpilot::CNavigation0111(&frame.site, &frame);
    ASSERT_TRUE(frame.manager->RegisterPage(search));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation0C1(&frame.site, &frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01111(&frame.site, &frame)));
    ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation011111(&frame.site, &frame)));
    auto* recalculation = new RecordingPage(navpilot::kRecalculationPageId, &frame);
    ASSERT_TRUE(frame.manager->RegisterPage(recalculation));
    frame.manager->GoTo("START", nullptr);
    frame.Current()->GoToPage(navpilot::kNearbyGenrePageId, CPageTransitionData{});
    frame.Pump();
    auto* genres = dynamic_cast<navpilot::CNavigation011*>(frame.Current());
    ASSERT_NE(genres, nullptr);
    // Moves the map to the stands after the list is open; the genre page takes the centre at the
    // moment of the press.
    frame.Map()->centerLongitude = kCentreX;
    frame.Map()->centerLatitude = kCentreY;
    genres->GetButton(0)->click();  // ガソリンスタンド
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbySearchPageId);
    // As with the test directory: first the job's end, then the delivery of its completion, then
    // the change of page it asks for.
    search->WaitForWork();
    QApplication::processEvents();
    frame.Pump();
    // If the search failed, the error page is current, and its text in the message tells why.
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyResultsPageId) << frame.Current()->GetItemText(navpilot::kErrorTextId);
    auto* results = dynamic_cast<navpilot::CNavigation01111*>(frame.Current());
    ASSERT_NE(results, nullptr);
    // The farthest stand is 2048 / 256 = 8 arc-seconds away, roughly 200 m at this latitude. The
    // first radius of 1000 m therefore finds all eight, and no wider search is needed.
    EXPECT_EQ(results->GetItems(), (std::vector<std::string>{"スタンド8", "スタンド7", "スタンド6", "スタンド5",
                                                             "スタンド4", "スタンド3", "スタンド2", "スタンド1"}));
    EXPECT_EQ(frame.Map()->spots.size(), 8u) << "the facilities on the map";

    // The nearest one, with a fix off the route: it goes to the recalculation with the fix.
    guide.SetRawPosition(navpilot::CNaviPoint(kCentreX - 100, kCentreY));
    results->GetButton(0)->click();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyConfirmPageId);
    // No route points were set in this frame, hence the wording for a destination and not for a
    // stop on the way.
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kQuestionId), "「スタンド8」を\nルートの目的地に設定しますか？");
    // The 256 is the offset of "スタンド8", (8 - 7) * 256, so the map moved from the search centre to
    // the chosen stand.
    EXPECT_EQ(frame.Map()->centerLongitude, kCentreX + 256);
    qobject_cast<QAbstractButton*>(frame.Current()->GetItem(navpilot::kYesButtonId))->click();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecalculationPageId);
    EXPECT_EQ(nameOf(recalculation->received.GetObject(keys::kSpotObject)), "スタンド8");
    EXPECT_EQ(nameOf(recalculation->received.GetObject(keys::kCurrentPosition)), "現在位置（センタリング位置）");
    // This bag is handed over even though the vehicle never was on a route here; a receiver has to
    // expect it with default values.
    EXPECT_EQ(nameOf(recalculation->received.GetObject(keys::kOnRoutePosition)), "現在位置（ルート上にいた最後の位置）");
    // This test has no fixture whose TearDown would look for message boxes, so it checks for them
    // itself.
    EXPECT_TRUE(frame.boxes.empty());
}

}  // namespace
