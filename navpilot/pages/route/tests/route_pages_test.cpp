// The route mode's entry, wizard, map point and stopover pages inside the page manager, with the
// real point list and tree controls, the test directory plug-in under the four directories, the
// common settings of the test's root and the map pane over the map control double: the flows of a
// new route and of an edit, the choices on the back stack, the naming of a point taken on the map,
// the home position refused, the GPS button and the mark overlay.
#include "navpilot/pages/route/route_pages.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/skin_table.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::CRouteWizardPage;
using navpilot::RouteEditState;
using navpilot_test::PageFrame;

// Serves a class that cannot be made in place of the registered one, while it lives.
class RefusedClass {
public:
    // The factory registers normally but hands out an empty pointer, so code that creates the
    // class gets no object. The lambda spells out its return type because none can be deduced from
    // an empty brace pair.
    explicit RefusedClass(const com::CLSID& clsid) {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        auto factory = com::make<com::FunctionFactory<Make>>(Make([]() -> com::Ptr<com::IUnknown> { return {}; }));
        EXPECT_EQ(com::CoRegisterClassObject(clsid, factory->identity(), com::CLSCTX_INPROC_SERVER, 0, &cookie_),
                  com::S_OK);
    }
    // Revoking by the cookie ends the refusal, which is why the tests wrap this object in a block
    // around the one action that has to fail.
    ~RefusedClass() { com::CoRevokeClassObject(cookie_); }

private:
    uint32_t cookie_ = 0;
};

// Runs the real route pages against one shared edit state; plain pages serve as targets for the
// ids that are not tested here. The members are public because the steps of a test call them
// through a RoutePagesTest reference, which protected access would not allow.
class RoutePagesTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        navpilot_test::registerRouteDirectories();
        // The map's centre events reach the pane, as the hosted control's do.
        frame.Map()->centerPosition = [this](int32_t, int32_t) { frame.mapPane.GetBaseWnd()->OnCenterPosition(); };
        frame.mapPane.AddOverlay(&mark);
        // The mark starts hidden, so a test that sees it visible knows that a page has shown it.
        frame.mapPane.SetOverlayVisible(&mark, false);
        // The pages reach these objects through the frame, so they are hung in before the first
        // page is entered.
        frame.system.spotOverlay = &results;
        frame.system.markOverlay = &mark;
        frame.system.routeGuide = &guide;
        // No test attaches a route to this holder, so choosing an edit on the entry page starts
        // with an empty list.
        frame.data.routeHolder = &holder;
        auto* site = &frame.site;
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute0(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute1(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute11(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute12(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute13(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute112(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute2(site, &state, &frame)));
        // These pages end a flow: a test checks that the right id was reached, not what the page
        // does.
        for (const char* id : {"ROUTE3", "ROUTE4", "ROUTE111", "ROUTE113", "ROUTE15"})
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, id)));
        frame.pane.show();
        frame.manager->GoTo("ROUTE0", nullptr);
        pump();
    }
    // A message box that a test did not expect fails it, so a test that does expect one must clear
    // frame.boxes before it ends. The front() is evaluated only when the check fails, hence not on
    // an empty list.
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    void pump() {
        frame.Pump();
        QCoreApplication::processEvents();
    }
    // Looks the item up on the current page at each call, since a click may have changed the page.
    // Null when the item is missing or is no button.
    QAbstractButton* button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }
    // A disabled button ignores click(), so a test that depends on the press should check
    // isEnabled first. The ASSERT leaves this helper, not the calling test.
    void click(int32_t id) {
        QAbstractButton* b = button(id);
        ASSERT_NE(b, nullptr) << id << " on " << frame.CurrentId();
        b->click();
        pump();
    }
    // Chooses the option of the page's group (its first radio button given) and presses "次へ >".
    void choose(int32_t firstRadio, int32_t option) {
        // The option counts from 0 within the group: option 2 of the group starting at 1028 is its
        // third button.
        frame.Current()->SetRadioSelection(firstRadio, option);
        click(1012);
    }
    // Calls GoBack directly instead of pressing the page's own button, because on the entry page
    // that button leaves the route mode.
    void back() {
        frame.Current()->GoBack();
        pump();
    }
    void selectInTree(const char* name) {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kRouteTreeControlId);
        ASSERT_NE(site, nullptr);
        auto* view = qobject_cast<QTreeWidget*>(site->widget());
        view->expandAll();
        // Searches all levels of the tree for the full text; if several rows carry the name, the
        // first one found is taken.
        const auto found = view->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << name;
        view->setCurrentItem(found.front());
        pump();
    }
    // Goes through the settings object, as the home button's page does: the page creates its own
    // object and reads back what was stored here.
    void setHome(int32_t longitude, int32_t latitude) {
        auto settings = com::createInstance<appservices::ICommonSettings>(appservices::kCommonSettingsProgId);
        ASSERT_EQ(settings->SetHomePosition(longitude, latitude), com::S_OK);
    }
    navpilot::CNaviPoint centre() {
        navpilot::CNaviPoint c;
        frame.mapPane.GetCenter(c);
        return c;
    }
    std::vector<std::string> edited() const { return navpilot_test::editedPoints(state); }

    // Declared before the frame, whose map pane lets go of it.
    navpilot::CMarkOverlay mark;
    PageFrame frame;
    RouteEditState state;
    navpilot::CRouteGuide guide;
    navpilot::CRouteHolder holder;
    navpilot::CSpotOverlay results;
};

// Walks the wizard twice, for the departure and then for the destination. ROUTE1 appears both
// times and its title tells which point is being asked for.
TEST_F(RoutePagesTest, ANewRouteFromTheMapAndTheFavouritesReachesTheConditions) {
    frame.Map()->landName = "東京都千代田区";
    // The user scrolls the map: the pane takes the place text of the new centre.
    frame.mapPane.MoveTo(navpilot::CNaviPoint(503100000, 128100000));
    frame.mapPane.ScrollBy(0, 30, 0);
    std::string place;
    frame.mapPane.GetPlaceText(place);
    ASSERT_EQ(place, "東京都千代田区");
    // Read back from the pane, because the scroll has moved the centre away from the coordinates
    // given to MoveTo.
    const navpilot::CNaviPoint start = centre();
    struct Step {
        std::function<void(RoutePagesTest&)> act;
        const char* page;
        const char* title;  // null: a stand-in page
    };
    const Step steps[] = {
        {[](RoutePagesTest& t) { t.choose(navpilot::kNewRouteRadioId, 0); }, "ROUTE1", "出発地の設定"},
        {[](RoutePagesTest& t) { t.choose(1028, 2); }, "ROUTE12", "出発地を地図で直接選ぶ"},
        {[](RoutePagesTest& t) { t.click(1012); }, "ROUTE1", "目的地の設定"},
        {[](RoutePagesTest& t) { t.choose(1028, 1); }, "ROUTE13", "目的地をお気に入りから"},
        {[](RoutePagesTest& t) {
             t.selectInTree("自宅");
             t.click(1012);
         },
         "ROUTE3", nullptr},
    };
    for (const Step& s : steps) {
        s.act(*this);
        // Stops at the first wrong page, since the later steps press items that exist on the
        // expected page.
        ASSERT_EQ(frame.CurrentId(), s.page);
        if (s.title) { EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), s.title) << s.page; }
    }
    // The first point carries the place text and the centre of the map; the second carries the
    // name and position of the row picked in the tree.
    EXPECT_EQ(edited(),
              (std::vector<std::string>{"東京都千代田区@" + std::to_string(start.x) + "," + std::to_string(start.y),
                                        "自宅@502000000,127000000"}));
}

TEST_F(RoutePagesTest, TheEntryStartsANewRouteOrAnEditAndItsBackLeavesTheMode) {
    // An edit with no route set: the editor with an empty list.
    choose(navpilot::kNewRouteRadioId, 1);
    ASSERT_EQ(frame.CurrentId(), "ROUTE4");
    ASSERT_NE(state.points, nullptr);
    // The list exists but has no points: an edit without a route is allowed and differs from
    // having no list.
    EXPECT_TRUE(edited().empty());
    back();
    ASSERT_EQ(frame.CurrentId(), "ROUTE0");
    EXPECT_EQ(frame.Current()->GetRadioSelection(navpilot::kNewRouteRadioId), 1) << "the last choice shows again";
    // Back leaves the route mode; the edit stays as it was.
    const auto points = state.points;
    // This button only sends the message that asks for the navigation mode; the page manager stays
    // on the entry page.
    click(1004);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    EXPECT_EQ(state.points, points);
    EXPECT_EQ(frame.CurrentId(), "ROUTE0");
    // No list can be made: the message, and the page stays.
    {
        // Begin needs a new collection for a new route. With the class refused it fails, and the
        // earlier edit must survive, as checked at the end.
        RefusedClass refused(corebag::CLSID_ObjectCollection);
        choose(navpilot::kNewRouteRadioId, 0);
    }
    EXPECT_EQ(frame.CurrentId(), "ROUTE0");
    ASSERT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kRouteNotCreatedText}));
    frame.boxes.clear();
    EXPECT_EQ(state.points, points);
}

TEST_F(RoutePagesTest, TheEntryPaintsTheSkinsPictureOfKind0AndItsTextsInSkinColour0) {
    navpilot_test::SkinFolder folder;
    folder.Write("npbk00", QColor(255, 0, 0), 30, 10);
    folder.Write("npbk21", QColor(0, 0, 255), 40, 20);
    // Set before the page is entered again, because the entry page is already open from SetUp and
    // was entered without these pictures.
    frame.skin.currentScheme = navpilot::CSkinTable::kNightScheme;
    // Entered anew, with the pictures in place.
    choose(navpilot::kNewRouteRadioId, 0);
    back();
    ASSERT_EQ(frame.CurrentId(), "ROUTE0");
    auto* page = dynamic_cast<navpilot::CRoute0*>(frame.Current());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetBackgroundKind(), navpilot::kBackgroundPicture);
    QImage image(page->GetSurface()->size(), QImage::Format_RGB32);
    // Black is neither of the picture colours, so a pixel that the page did not paint fails the
    // checks.
    image.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        EXPECT_TRUE(page->OnEraseBackground(painter));
    }
    // The red picture is 10 pixels high: row 1 lies inside it, and row 12 is already in the blue
    // one below.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 12), QColor(0, 0, 255));
    auto* text = qobject_cast<QLabel*>(page->GetItem(1041));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(button(1012)->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
}

// Going back must show the option that was chosen, while going on to the next point must start the
// choice afresh.
TEST_F(RoutePagesTest, TheWizardsNextPagesAndTheOptionOnTheBackStack) {
    choose(navpilot::kNewRouteRadioId, 0);
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    struct Case {
        const char* from;
        int32_t firstRadio;
        int32_t option;
        const char* to;  // "" stays
    };
    const Case cases[] = {
        {"ROUTE1", 1028, 0, "ROUTE11"},   {"ROUTE1", 1028, 1, "ROUTE13"},   {"ROUTE1", 1028, 2, "ROUTE12"},
        {"ROUTE11", 1017, 0, "ROUTE111"}, {"ROUTE11", 1017, 1, "ROUTE112"}, {"ROUTE11", 1017, 2, "ROUTE113"},
        {"ROUTE11", 1017, 3, "ROUTE15"},
    };
    for (const Case& c : cases) {
        if (frame.CurrentId() != c.from) {
            // Each ROUTE11 row starts from ROUTE1, where option 0 leads to ROUTE11. It is set
            // explicitly because the rows before left another option selected.
            frame.Current()->SetRadioSelection(1028, 0);
            click(1012);
        }
        ASSERT_EQ(frame.CurrentId(), c.from);
        choose(c.firstRadio, c.option);
        EXPECT_EQ(frame.CurrentId(), c.to) << c.from << " option " << c.option;
        back();
        ASSERT_EQ(frame.CurrentId(), c.from);
        EXPECT_EQ(frame.Current()->GetRadioSelection(c.firstRadio), c.option) << "the option came back";
        // The text names the departure, as the edit is still in phase 0. The second step back
        // returns to ROUTE1 for the next row.
        if (std::string(c.from) == "ROUTE11") {
            EXPECT_EQ(frame.Current()->GetItemText(1041),
                      "ルートの出発地の計算をします。\n計算する方法を指定してください。");
            back();
        }
    }
    // An option outside the table does nothing.
    auto* page = dynamic_cast<CRouteWizardPage*>(frame.Current());
    ASSERT_NE(page, nullptr);
    frame.Current()->SetRadioSelection(1028, 7);
    // Calls the handler directly, since option 7 matches no radio button; the group has rows for
    // options 0 to 2.
    page->OnNext();
    pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE1");

    // The option is not carried into the next phase.
    choose(1028, 2);
    ASSERT_EQ(frame.CurrentId(), "ROUTE12");
    click(1012);
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "目的地の設定");
    // The same page object now asks for the destination: option 2, chosen for the departure, has
    // gone back to 0.
    EXPECT_EQ(frame.Current()->GetRadioSelection(1028), 0);
}

// The name depends on comparing the map centre with the home point exactly: 503200000 gives ホーム,
// and 503200001 gives the place text.
TEST_F(RoutePagesTest, AMapPointIsNamedHomeOnlyExactlyAtTheHomePoint) {
    frame.Map()->landName = "P City";
    setHome(503200000, 128200000);
    // The manager keeps one page object for all rows, so the row without the home button runs
    // first, while no press has happened on it.
    auto* page = dynamic_cast<navpilot::CRoute12*>(frame.manager->FindPage("ROUTE12"));
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* name;
        bool home;                    // press "ホーム(&H)" first
        navpilot::CNaviPoint moveBy;  // then move the map
        const char* expected;
    };
    const Case cases[] = {
        {"before the home button was pressed", false, {0, 0}, "P City@503000000,128000000"},
        {"at home", true, {0, 0}, "ホーム@503200000,128200000"},
        {"one unit off home", true, {1, 0}, "P City@503200001,128200000"},
    };
    for (const Case& c : cases) {
        // Each row starts a new route from the entry page, so the list holds exactly the one point
        // taken in that row.
        frame.manager->GoTo("ROUTE0", nullptr);
        pump();
        // The row before may have left the map at the home point, so the centre is put back before
        // the map page opens.
        frame.mapPane.MoveTo(navpilot::CNaviPoint(503000000, 128000000));
        choose(navpilot::kNewRouteRadioId, 0);
        choose(1028, 2);
        ASSERT_EQ(frame.CurrentId(), "ROUTE12");
        if (c.home) {
            click(navpilot::kHomeButtonId);
            EXPECT_EQ(centre().x, 503200000) << c.name;
            EXPECT_EQ(page->GetHomePoint().x, 503200000);
        }
        // Taken after the home button, so moveBy counts from home when it was pressed and from the
        // starting centre otherwise.
        const navpilot::CNaviPoint at = centre();
        frame.mapPane.MoveTo(navpilot::CNaviPoint(at.x + c.moveBy.x, at.y + c.moveBy.y));
        click(1012);
        EXPECT_EQ(frame.CurrentId(), "ROUTE1") << c.name;
        EXPECT_EQ(edited(), (std::vector<std::string>{c.expected})) << c.name;
    }
}

TEST_F(RoutePagesTest, AHomePositionThatCannotBeReadLeavesTheMapWithTheMessage) {
    choose(navpilot::kNewRouteRadioId, 0);
    choose(1028, 2);
    ASSERT_EQ(frame.CurrentId(), "ROUTE12");
    // A centre chosen by the test, so that any move caused by the failed home button would show in
    // the check below.
    frame.mapPane.MoveTo(navpilot::CNaviPoint(500000000, 120000000));
    {
        // Refused just for the press: the page has to create the settings object at that moment to
        // read the home position.
        RefusedClass refused(appservices::CLSID_CommonSettingsObject);
        click(navpilot::kHomeButtonId);
    }
    EXPECT_EQ(frame.boxes, (std::vector<std::string>{navpilot::kNoHomePositionText}));
    frame.boxes.clear();
    EXPECT_EQ(centre().x, 500000000);
    EXPECT_EQ(frame.CurrentId(), "ROUTE12");
}

// The page reads the guide's raw position in its periodic update, so a new position does not
// enable the button by itself.
TEST_F(RoutePagesTest, TheGpsButtonFollowsTheRawPositionAndTheMarkShowsWhileTheMapPageIsOpen) {
    choose(navpilot::kNewRouteRadioId, 0);
    EXPECT_FALSE(frame.mapPane.IsOverlayVisible(&mark));
    choose(1028, 2);
    ASSERT_EQ(frame.CurrentId(), "ROUTE12");
    EXPECT_TRUE(frame.mapPane.IsOverlayVisible(&mark));
    EXPECT_FALSE(button(navpilot::kGpsButtonId)->isEnabled()) << "no position yet";
    guide.SetRawPosition(navpilot::CNaviPoint(504000000, 129000000));
    EXPECT_FALSE(button(navpilot::kGpsButtonId)->isEnabled()) << "until the next periodic update";
    // Called by hand in place of the periodic call, so the test does not wait for it.
    frame.Current()->OnUpdatePage();
    ASSERT_TRUE(button(navpilot::kGpsButtonId)->isEnabled());
    click(navpilot::kGpsButtonId);
    EXPECT_EQ(centre().x, 504000000);
    EXPECT_EQ(centre().y, 129000000);
    back();
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_FALSE(frame.mapPane.IsOverlayVisible(&mark)) << "hidden when the map page closes";
}

// Option 1 is "no" and is selected on entry, unlike the other wizard pages, which start at option
// 0.
TEST_F(RoutePagesTest, TheStopoverQuestionSaysNoFirstAndYesTakesNothing) {
    choose(navpilot::kNewRouteRadioId, 0);
    // Opens the question straight from ROUTE1. Starting a new route first gives the state an empty
    // list for edited() to read.
    frame.Current()->GoToPage("ROUTE2", CPageTransitionData{});
    pump();
    ASSERT_EQ(frame.CurrentId(), "ROUTE2");
    EXPECT_EQ(frame.Current()->GetRadioSelection(1048), 1);
    // "Yes" keeps the page open and adds no point; "no" goes on to the conditions.
    choose(1048, 0);
    EXPECT_EQ(frame.CurrentId(), "ROUTE2");
    EXPECT_TRUE(edited().empty());
    choose(1048, 1);
    EXPECT_EQ(frame.CurrentId(), "ROUTE3");
    back();
    ASSERT_EQ(frame.CurrentId(), "ROUTE2");
    EXPECT_EQ(frame.Current()->GetRadioSelection(1048), 1);
}

}  // namespace
