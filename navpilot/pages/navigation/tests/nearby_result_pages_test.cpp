// The nearby results and the confirmation inside the page manager: the list of facilities with its
// arrows and the map's search-result overlay, the words of the question, and what "はい" hands to
// the recalculation page (a recording page of the test's own under its ID) for each way the current
// position is known.
#include "navpilot/pages/navigation/nearby_result_pages.h"

#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/navigation_icons.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageTemplate;
using navpilot_test::PageFrame;
namespace keys = navpilot::keys;

// 139 * 3600 + 45 * 60 + 30 gives 503130 arc-seconds; times 256 that is 128801280, which fits an
// int32_t. One step of east or north in these tests is therefore 1/256 arc-second.
constexpr int32_t kCentreX = (139 * 3600 + 45 * 60 + 30) * 256;
// The 12.5 turns the whole expression into a double, hence the cast. Nothing is lost by it: 12.5 *
// 256 is exactly 3200, so the value is the whole number 32873600.
constexpr int32_t kCentreY = static_cast<int32_t>((35 * 3600 + 40 * 60 + 12.5) * 256);

// Stands in for a neighbouring page. It accepts every entry, counts it and keeps a copy of the
// data, so a test can look at what the page before it handed over after the change of page is
// done.
class RecordingPage : public CPageView {
public:
    // The template is a single static item, just enough for a page that can be entered. With mark
    // set, the page also leaves a back mark in its leave data, which the confirmation's "いいえ"
    // looks for.
    RecordingPage(std::string id, QObject* owner, bool mark = false)
        : CPageView(std::move(id), PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}}, owner),
          mark_(mark) {}
    // Returning true lets the change of page go through. An entry without data still counts but
    // leaves the data of the former entry in place, so compare entries before relying on received.
    bool OnEnterPage(CPageTransitionData* incoming) override {
        ++entries;
        if (incoming) received = *incoming;
        return true;
    }
    // Runs while the page is being left, so the mark travels with the record of this page. Pages
    // built without mark leave outgoing untouched and are passed over by a return to the mark.
    void OnLeavePage(CPageTransitionData* outgoing) override {
        if (mark_) outgoing->SetLong(keys::kBackMark, 1);
    }
    int entries = 0;
    CPageTransitionData received;

private:
    bool mark_;
};

// A facility as the directories give them: a spot object of the map control's.
com::Ptr<com::IUnknown> facilityBag(const std::string& name, int32_t east, int32_t north = 0) {
    // The offsets are added to the search centre in 1/256 arc-second, so facilityBag(name, 700,
    // -300) lies 700 units east and 300 south of it. The plain node bag serves only as the source
    // of the copy.
    auto bag = navpilot::CreateNodeBag(name, navpilot::CNaviPoint(kCentreX + east, kCentreY + north), false);
    return navpilot::CopyNodeBag(bag.get(), true);
}

// Names count from 1 and buttons from 0, so button 3 belongs to "施設4", 400 units east. The check
// inside the loop is an EXPECT because an ASSERT cannot be used in a function that returns a
// value.
com::Ptr<corebag::IObjectCollection2> facilities(int count) {
    auto list = com::createInstance<corebag::IObjectCollection2>(navpilot::kObjectCollectionProgId);
    for (int i = 1; i <= count; ++i) EXPECT_EQ(list->AddTail(facilityBag("施設" + std::to_string(i), i * 100).get()), com::S_OK);
    return list;
}

// Comes back empty when the object has no bag interface. text() checks for that; the tests that
// dereference the result directly have read a name through text() first.
com::Ptr<corebag::ICoreBag> bagOf(com::IUnknown* object) {
    return com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
}

// A missing bag becomes a readable text, so a wrong object shows up as a failed comparison instead
// of ending the test program.
std::string text(com::IUnknown* object, const char* key) {
    auto bag = bagOf(object);
    return bag ? navpilot::readKey(*bag, key).toString() : std::string("<no bag>");
}

// Each test starts on START with the list, the confirmation and a recording recalculation page
// registered. The page manager works on the real pages; only the two ends of the path are
// recorded.
class NearbyResultPagesTest : public ::testing::Test {
protected:
    // The overlay, the guide and the holder are wired in before any page is registered or entered,
    // so the pages find them from their first entry on. The map is checked first, since the tests
    // read its centre and its spots.
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        frame.system.spotOverlay = &overlay;
        frame.system.routeGuide = &guide;
        frame.data.routeHolder = &holder;
        frame.mapPane.AddOverlay(&overlay);
        // START is the one page here that sets the back mark, which makes it the target of "いいえ"
        // however many pages lie between.
        start = new RecordingPage("START", &frame, true);
        ASSERT_TRUE(frame.manager->RegisterPage(start));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation01111(&frame.site, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CNavigation011111(&frame.site, &frame)));
        recalculation = new RecordingPage(navpilot::kRecalculationPageId, &frame);
        ASSERT_TRUE(frame.manager->RegisterPage(recalculation));
        frame.manager->GoTo("START", nullptr);
        // The pane has to be visible for the focus checks: Qt gives the keyboard focus only to
        // widgets that are shown.
        frame.pane.show();
        centre = navpilot::CreateNodeBag("周辺検索中心位置", navpilot::CNaviPoint(kCentreX, kCentreY), false);
    }
    // A message box a test expects must be taken out of boxes by that test. The front() in the
    // message is evaluated only when the check fails, so it is not called on an empty list.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    // The same centre bag goes into each list entry, which lets a later check compare the object
    // handed on by its pointer.
    CPageTransitionData listData(com::IUnknown* collection) const {
        CPageTransitionData data;
        data.SetObject(keys::kSpotCollection, collection);
        data.SetObject(keys::kSearchPosition, centre.get());
        return data;
    }
    // GoToPage only asks for the change, Pump carries it out, and processEvents lets Qt settle the
    // layout and focus. If the entry failed, another page is current and the cast yields null, so
    // callers check the result.
    navpilot::CNavigation01111* openList(com::IUnknown* collection) {
        frame.Current()->GoToPage(navpilot::kNearbyResultsPageId, listData(collection));
        frame.Pump();
        QApplication::processEvents();
        return dynamic_cast<navpilot::CNavigation01111*>(frame.Current());
    }
    // From the list, the facility of list button index.
    navpilot::CNavigation011111* choose(navpilot::CNavigation01111& list, int index) {
        // click() works on a button that is scrolled out only if the button is enabled; the caller
        // has to bring the item into view first.
        list.GetButton(index)->click();
        frame.Pump();
        return dynamic_cast<navpilot::CNavigation011111*>(frame.Current());
    }
    // Looks on whichever page is current at the call. The same ID, such as the back button's,
    // therefore means another widget after each change of page.
    QAbstractButton* button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }
    // The outputs not wanted are passed as null. The -1 tells a position that was never written
    // from the valid first position 0.
    static int32_t position(const navpilot::CButtonList& list) {
        int32_t p = -1;
        list.GetState(&p, nullptr, nullptr);
        return p;
    }

    // Destroyed after the frame, which lets go of its overlays first.
    navpilot::CSpotOverlay overlay;
    navpilot::CRouteGuide guide;
    navpilot::CRouteHolder holder;
    PageFrame frame;
    RecordingPage* start = nullptr;
    RecordingPage* recalculation = nullptr;
    com::Ptr<com::IUnknown> centre;
};

// Twelve items with five to a page can scroll by 12 - 5 = 7, so positions run from 0 to 7 and the
// arrows switch off at the two ends.
TEST_F(NearbyResultPagesTest, TwelveResultsOnAShortPageScrollWithTheArrowsAndKeepEachButtonOnItsFacility) {
    auto list = facilities(12);
    auto* page = openList(list.get());
    ASSERT_NE(page, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back(page->GetButton(i)->text().toStdString());
    EXPECT_EQ(texts.front(), "施設1");
    EXPECT_EQ(texts.back(), "施設12");
    int32_t perPage = 0;
    page->GetState(nullptr, nullptr, &perPage);
    EXPECT_EQ(perPage, 5);
    EXPECT_FALSE(button(navpilot::kScrollUpButtonId)->isEnabled());
    EXPECT_TRUE(button(navpilot::kScrollDownButtonId)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page->GetButton(0));

    // The facilities on the map, each with its label.
    EXPECT_EQ(overlay.GetCollection(), list.get());
    EXPECT_EQ(overlay.GetItemFlags(), std::vector<uint8_t>(12, 1));
    EXPECT_EQ(frame.Map()->spots.size(), 12u);

    // ▽ pressed with the mouse: one item down, the focus back on the list button the user was on.
    page->GetButton(2)->setFocus();
    // A real mouse click is used here rather than click(), because pressing with the mouse can
    // take the focus to the arrow. The focus check after it would prove nothing otherwise.
    QTest::mouseClick(button(navpilot::kScrollDownButtonId), Qt::LeftButton);
    EXPECT_EQ(position(*page), 1);
    EXPECT_TRUE(button(navpilot::kScrollUpButtonId)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page->GetButton(2));
    QTest::mouseClick(button(navpilot::kScrollUpButtonId), Qt::LeftButton);
    EXPECT_EQ(position(*page), 0);
    EXPECT_FALSE(button(navpilot::kScrollUpButtonId)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page->GetButton(2));
    // A key the list takes renews the arrows as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // End goes to the last full page, not to the last item: at position 7 the buttons 7 to 11 are
    // in view.
    EXPECT_EQ(position(*page), 7);
    EXPECT_FALSE(button(navpilot::kScrollDownButtonId)->isEnabled());
    EXPECT_TRUE(button(navpilot::kScrollUpButtonId)->isEnabled());
    // A taller page shows more and has less to scroll.
    page->MovePage(0, 0, 240, 300);
    frame.manager->ResizeCurrentPage(240, 300);
    EXPECT_FALSE(button(navpilot::kScrollDownButtonId)->isEnabled());

    // The last button, scrolled into view, still stands for the twelfth facility.
    auto* confirm = choose(*page, 11);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(text(confirm->GetFacility(), "Name"), "施設12");
}

// Three facilities are fewer than the five that fit, so both arrows are disabled, yet they must
// still carry their icons.
TEST_F(NearbyResultPagesTest, TheArrowsShowTheirIcons) {
    auto list = facilities(3);
    openList(list.get());
    auto* up = dynamic_cast<navpilot::CTransparentButton*>(button(navpilot::kScrollUpButtonId));
    auto* down = dynamic_cast<navpilot::CTransparentButton*>(button(navpilot::kScrollDownButtonId));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->GetContent(), 2);
    EXPECT_EQ(up->GetImagePosition(), 1);
    const QImage* upIcon = navpilot::NavigationIcon(navpilot::kScrollUpIcon);
    const QImage* downIcon = navpilot::NavigationIcon(navpilot::kScrollDownIcon);
    ASSERT_TRUE(upIcon && downIcon);
    EXPECT_EQ(upIcon->size(), QSize(32, 32));
    // △ is wide at the bottom and ends in a point under its bar, ▽ the other way round.
    EXPECT_EQ(qAlpha(upIcon->pixel(7, 24)), 255);
    EXPECT_EQ(qAlpha(upIcon->pixel(7, 14)), 0);
    EXPECT_EQ(qAlpha(upIcon->pixel(16, 7)), 255);
    // Rows are counted from the top of a 32-pixel image, so the base of △ in row 24 corresponds to
    // row 31 - 24 = 7 in ▽, and the tips swap the same two rows.
    EXPECT_EQ(qAlpha(downIcon->pixel(7, 7)), 255);
    EXPECT_EQ(qAlpha(downIcon->pixel(7, 18)), 0);
    EXPECT_EQ(qAlpha(downIcon->pixel(16, 24)), 255);
    // Both fit: no scrolling, both arrows off.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
}

TEST_F(NearbyResultPagesTest, AnythingButAnObjectCollectionFailsTheEntry) {
    ASSERT_TRUE(frame.manager->RegisterPage(new RecordingPage("PREVIOUS", &frame)));
    // Two ways to be wrong: an object that is a single facility rather than a collection, and no
    // object at all. Both have to end in the same message.
    for (com::Ptr<com::IUnknown> given : {facilityBag("一つ", 0), com::Ptr<com::IUnknown>()}) {
        // The manager comes back to the page that asked.
        frame.Current()->GoToPage("PREVIOUS", CPageTransitionData{});
        frame.Pump();
        frame.Current()->GoToPage(navpilot::kNearbyResultsPageId, listData(given.get()));
        frame.Pump();
        EXPECT_EQ(frame.CurrentId(), "PREVIOUS");
        ASSERT_EQ(frame.boxes.size(), 1u);
        EXPECT_EQ(frame.boxes.front(), "初期化に失敗し移動できません。");
        // The box was expected, so it is removed. Left in place it would make the next round count
        // two and fail the check in TearDown.
        frame.boxes.clear();
    }
    EXPECT_EQ(overlay.GetCollection(), nullptr);
}

TEST_F(NearbyResultPagesTest, TheConfirmationCentresTheFacilityAndNamesItInTheQuestion) {
    struct Case {
        bool routePoints;
        std::string name;
        std::string title, question;
    };
    // The choice of words depends on whether route points are attached: without them the facility
    // becomes the destination, with them a stop on the way. The third name contains a placeholder
    // itself and must appear unchanged in the question.
    const Case cases[] = {
        {false, "駅前スタンド", "ルートの目的地へに設定", "「駅前スタンド」を\nルートの目的地に設定しますか？"},
        {true, "駅前スタンド", "ルートの立寄地へに設定", "「駅前スタンド」を\nルートの立寄地に設定しますか？"},
        {false, "%POSITION店", "ルートの目的地へに設定", "「%POSITION店」を\nルートの目的地に設定しますか？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.routePoints ? " with" : " without") + " route points");
        // Starts each case without a route, since the holder is shared by the cases. Attaching a
        // new collection with nothing added already counts as having route points.
        holder.Release();
        if (c.routePoints) holder.Attach(navpilot::CreateObjectCollection().get());
        auto list = com::createInstance<corebag::IObjectCollection2>(navpilot::kObjectCollectionProgId);
        // A nearer facility takes index 0, so the test fails if the page always hands on the first
        // item instead of the chosen one.
        ASSERT_EQ(list->AddTail(facilityBag("手前", 10).get()), com::S_OK);
        ASSERT_EQ(list->AddTail(facilityBag(c.name, 700, -300).get()), com::S_OK);
        auto* page = openList(list.get());
        ASSERT_NE(page, nullptr);
        auto* confirm = choose(*page, 1);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->GetItemText(navpilot::kPageTitleId), c.title);
        EXPECT_EQ(confirm->GetItemText(navpilot::kQuestionId), c.question);
        EXPECT_EQ(frame.Map()->centerLongitude, kCentreX + 700);
        EXPECT_EQ(frame.Map()->centerLatitude, kCentreY - 300);
        // The facility alone on the map, labelled.
        EXPECT_EQ(overlay.GetItemFlags(), std::vector<uint8_t>{1});
        EXPECT_EQ(frame.Map()->spots.size(), 1u);
        frame.manager->GoTo("START", nullptr);
    }
}

// The current position is taken from the first source that has one: the position on the route,
// then the raw fix, then the search centre. The cases remove these one by one until none is left
// and "はい" does nothing.
TEST_F(NearbyResultPagesTest, YesHandsTheFacilityWithTheCurrentPositionOfEachKindToTheRecalculation) {
    struct Case {
        const char* name;
        bool onRoute, rawFix, searchCentre;
        std::optional<std::string> currentName;  // none: nothing happens
        int32_t currentX, currentY;
        bool temporary;
    };
    // Each source gets its own offset (-500, -900 and 0 from the centre), so the coordinates that
    // arrive tell which one was used. The 3 and 250 have to survive the trip through the bag as
    // well.
    const navpilot::CNaviPointEx onRoute(navpilot::CNaviPoint(kCentreX - 500, kCentreY + 20), 3, 250);
    const navpilot::CNaviPoint raw(kCentreX - 900, kCentreY + 40);
    const Case cases[] = {
        {"on the route", true, true, true, "現在位置（ルート上の位置）", onRoute.x, onRoute.y, true},
        {"off it with a raw fix", false, true, true, "現在位置（センタリング位置）", raw.x, raw.y, true},
        {"no fix at all", false, false, true, "周辺検索中心位置", kCentreX, kCentreY, false},
        {"no fix and no search centre", false, false, false, std::nullopt, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A guide of its own for each case, because a position once set would still be there in
        // the next one. It dies at the end of the round, so the frame is pointed back at the
        // fixture's guide before that.
        auto fresh = std::make_unique<navpilot::CRouteGuide>();
        if (c.rawFix) fresh->SetRawPosition(raw);
        if (c.onRoute) fresh->UpdatePosition(onRoute, true);
        ASSERT_EQ(fresh->IsOnRoute(), c.onRoute);
        frame.system.routeGuide = fresh.get();
        CPageTransitionData data;
        auto facility = facilityBag("スタンド", 300);
        data.SetObject(keys::kSpotObject, facility.get());
        if (c.searchCentre) data.SetObject(keys::kSearchPosition, centre.get());
        // Goes straight to the confirmation without the list, which needs only the facility and,
        // where the case has one, the search centre.
        frame.Current()->GoToPage(navpilot::kNearbyConfirmPageId, data);
        frame.Pump();
        ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyConfirmPageId);
        // The recording page lives through all the cases and its counter runs on, so only the
        // difference to this value means anything.
        const int before = recalculation->entries;
        button(navpilot::kYesButtonId)->click();
        frame.Pump();
        if (!c.currentName) {
            EXPECT_EQ(frame.CurrentId(), navpilot::kNearbyConfirmPageId) << "the page stays";
            EXPECT_EQ(recalculation->entries, before);
            frame.manager->GoTo("START", nullptr);
            frame.system.routeGuide = &guide;
            continue;
        }
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecalculationPageId);
        const CPageTransitionData& got = recalculation->received;
        EXPECT_EQ(got.GetObject(keys::kSpotObject), facility.get());
        com::IUnknown* current = got.GetObject(keys::kCurrentPosition);
        EXPECT_EQ(text(current, "Name"), *c.currentName);
        EXPECT_EQ(navpilot::readKey(*bagOf(current), "Longitude").toInt32(), c.currentX);
        EXPECT_EQ(navpilot::readKey(*bagOf(current), "Latitude").toInt32(), c.currentY);
        // Bags made for the occasion carry TEMPNODE as a long. The search centre was created
        // without it, so the type of the value alone tells the two kinds apart.
        EXPECT_EQ(navpilot::readKey(*bagOf(current), "TEMPNODE").vt == com::VT_I4, c.temporary);
        if (!c.temporary) {
            EXPECT_EQ(current, centre.get()) << "the search centre bag itself";
        }
        com::IUnknown* last = got.GetObject(keys::kOnRoutePosition);
        EXPECT_EQ(text(last, "Name"), "現在位置（ルート上にいた最後の位置）");
        EXPECT_EQ(navpilot::readKey(*bagOf(last), "TEMPNODE").toInt32(), 1);
        const navpilot::CNaviPointEx carried = navpilot::ReadRoutePointBag(bagOf(last).get());
        // The last position on the route is handed over in each case that proceeds. Where the
        // guide never was on the route, its bag holds the values of a default CNaviPointEx.
        const navpilot::CNaviPointEx expected = c.onRoute ? onRoute : navpilot::CNaviPointEx();
        EXPECT_EQ(carried.x, expected.x);
        EXPECT_EQ(carried.nodeIndex, expected.nodeIndex);
        EXPECT_EQ(carried.nodeDistance, expected.nodeDistance);
        frame.manager->GoTo("START", nullptr);
        frame.system.routeGuide = &guide;
    }
}

// Three ways out are compared: back from the confirmation restores the list, "いいえ" jumps over the
// list to the marked page, and back from the list takes the facilities off the map.
TEST_F(NearbyResultPagesTest, NoGoesToTheDrivingScreenBackToTheSameListAndTheListsCloseClearsTheMap) {
    auto list = facilities(7);
    auto* page = openList(list.get());
    ASSERT_NE(page, nullptr);
    auto* confirm = choose(*page, 3);
    ASSERT_NE(confirm, nullptr);
    // "戻る": the same list again.
    button(navpilot::kBackButtonId)->click();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), navpilot::kNearbyResultsPageId);
    page = dynamic_cast<navpilot::CNavigation01111*>(frame.Current());
    // Pointer equality shows that the list was rebuilt from the collection it had before, without
    // a new search. The seven flags after it show that the overlay is back from the single
    // facility to all of them.
    EXPECT_EQ(page->GetCollection(), list.get());
    EXPECT_EQ(page->GetItems().size(), 7u);
    EXPECT_EQ(overlay.GetItemFlags(), std::vector<uint8_t>(7, 1));
    // "いいえ": straight to the page that set the mark.
    choose(*page, 0);
    button(navpilot::kNoButtonId)->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "START");
    // "戻る" from the list leaves it too, and clears the map.
    openList(list.get());
    // Confirms that the overlay was filled, so that finding it empty after "戻る" really means it
    // was cleared.
    EXPECT_EQ(overlay.GetCollection(), list.get());
    button(navpilot::kBackButtonId)->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "START");
    EXPECT_EQ(overlay.GetCollection(), nullptr);
    EXPECT_TRUE(frame.Map()->spots.empty());
}

// The second argument replaces %TARGET and the third %POSITION. Inserted text is not scanned
// again, so a target named "%POSITION" stays as it is; "%POSITION%TARGET%" becomes "b", "a" and
// the lone "%"; a cut-off "%TARG" is left alone.
TEST(NearbyPlaceholders, ReplacedInOnePass) {
    EXPECT_EQ(navpilot::ReplacePlaceholders("「%TARGET」を%POSITIONに", "%POSITION", "目的地"), "「%POSITION」を目的地に");
    EXPECT_EQ(navpilot::ReplacePlaceholders("%POSITION%TARGET%", "a", "b"), "ba%");
    EXPECT_EQ(navpilot::ReplacePlaceholders("%TARG", "a", "b"), "%TARG");
}

}  // namespace
