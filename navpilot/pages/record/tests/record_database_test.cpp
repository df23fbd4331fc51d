// The record wizard's database pages inside the page manager, over the map pane on the map control
// double, with the real record directory, directory list and database engine: user databases made
// by RecLib's fixture builder in the test's data root, routes and tracks stored into them through
// the store page and listed, previewed and confirmed again.
#include "navpilot/pages/record/record_database_pages.h"
#include "navpilot/pages/record/record_run_pages.h"

#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "navpilot/core/dbglue/spot_db_glue.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/record/tests/record_test_points.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "testing/ordinary_user.h"
#include "testing/spotdb/spot_db.h"
#include "tripobj/tripobj_interfaces.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace keys = navpilot::keys;
using navpilot::CNaviPoint;
using navpilot::CPageTransitionData;
using navpilot::CPageView;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot::RecordTask;
using navpilot_test::PageFrame;
using Strings = std::vector<std::string>;

using navpilot_test::kBaseX;
using navpilot_test::kBaseY;
using navpilot_test::kSecond;

// Reads the log from its oldest point on, so two results are equal when the same positions were
// logged in the same order. Other fields of the points are not compared.
std::vector<std::pair<int32_t, int32_t>> pointsOf(const navpilot::CTrackLog& log) {
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t i = 0; i < log.GetCount(); ++i) {
        navpilot::CTrackPoint p;
        log.GetPointFromOldest(p, i);
        points.emplace_back(p.x, p.y);
    }
    return points;
}

// Replaces the log's content with a slanting line. A count of 5 and a step of 10 give x offsets of
// 0, 10, 20, 30 and 40 times kSecond while y grows by one kSecond per point; a negative step runs
// x the other way.
void fill(navpilot::CTrackLog& log, int count, int32_t step) {
    log.Clear();
    for (int i = 0; i < count; ++i) {
        navpilot::CTrackPoint p;
        p.x = kBaseX + i * step * kSecond;
        p.y = kBaseY + i * kSecond;
        log.AddPoint(p);
    }
}

// A route object node by node: per section its name, whether it is a route point, and the
// position and crossing match of every node.
Strings nodesOf(com::IUnknown* route) {
    // One string per section, so a failed comparison shows which section differs and the vector's
    // size is the section count.
    Strings sections;
    navpilot::CGuideRoute guide;
    guide.SetRoute(route);
    for (int32_t s = 0; s < guide.GetSectionCount(); ++s) {
        const bool fixed = navpilot::readKey(*navpilot::bagOf(guide.GetSection(s)), "IsFixed").toInt32() != 0;
        std::string text = guide.GetSectionName(s) + (fixed ? " fixed :" : " :");
        auto nodes = com::Ptr<com::IUnknown>(guide.GetSection(s)).query<tripobj::INodeCollection>();
        int32_t count = 0;
        // A section without a node collection, or whose count fails, still yields its name and
        // flag, so it shows up as a difference instead of vanishing.
        if (!nodes || nodes->get_Count(&count) != com::S_OK) count = 0;
        // The collection counts its items from 1, unlike the sections above, which start at 0.
        for (int32_t k = 1; k <= count; ++k) {
            tripobj::ROUTENODE node;
            nodes->get_Item(k, &node);
            // The plus sign marks a node matched to a crossing, so a lost match shows even when
            // the position is unchanged.
            text += " " + std::to_string(node.Longitude) + "," + std::to_string(node.Latitude) +
                    (node.MatchTheCross ? "+" : "");
        }
        sections.push_back(text);
    }
    return sections;
}

// A route spot whose first point is neither a node nor fixed, stored as a record page would.
void StoreLooseRoute(const std::string& path) {
    // The route is made through the spot object's dispatch interface first; the node flags are
    // then changed on the map object behind it.
    auto spot = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    // Coordinates alternate x and y, so these four numbers are two points, one kSecond apart in x.
    const std::vector<int32_t> points = {kBaseX, kBaseY, kBaseX + kSecond, kBaseY};
    ASSERT_TRUE(com::call(spot.get(), chartview::spot::CreateRoute, com::Variant(com::SafeArray::fromInt32s(points)))
                    .toBool());
    com::putProperty(spot.get(), chartview::spot::Label, std::string("loose"));
    {
        // The global lock is held while the map object is read and changed. The inner block
        // releases it before the database is opened, and a failing ASSERT that returns early
        // releases it too.
        std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
        auto access = spot.query<chartview::ISpotObjectAccess>();
        ASSERT_TRUE(access);
        auto* route = dynamic_cast<CMomRoute*>(access->mapObject());
        ASSERT_NE(route, nullptr);
        auto* first = dynamic_cast<CMomRouteNode*>((*route)[0]);
        ASSERT_NE(first, nullptr);
        // Clearing both flags on the first point makes the stored spot one that the pick page
        // lists but cannot turn into a route.
        first->SetIsNode(0);
        first->SetIsFixed(0);
    }
    navpilot::CSpotDbGlue glue;
    QWidget parent;
    ASSERT_TRUE(glue.CreateControls(path, &parent));
    EXPECT_TRUE(glue.AddSpotObject(com::Ptr<com::IUnknown>(spot)));
    // Closes this connection before the test opens the same file through a page.
    glue.CloseDatabase();
}

// A bare page that the tests set out from and come back to. It has a single static text and does
// nothing on its own, so changes to overlays come from the record pages.
class StartPage : public CPageView {
public:
    explicit StartPage(QObject* owner)
        : CPageView("START", PageTemplate{240, 300, {{1019, PageItemKind::Static, "START", 0, 0, 240, 28}}}, owner) {}
};

// Sets up the wizard's pages over a live map pane with a guided route, three route points and a
// driven track, plus a fresh user database. Tests open a page with a task, act through its
// controls and then look at the current page id, the overlays and the message boxes collected by
// the frame.
class RecordDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        // The frame gets plain pointers to the fixture's members, so pages and tests work on the
        // same overlays, holder, route and log. They are set before the pages are created.
        frame.system.routeOverlay = &routeOverlay;
        frame.system.drivenTrackOverlay = &trackOverlay;
        frame.system.routeGuide = &guide;
        frame.mapPane.AddOverlay(&routeOverlay);
        frame.mapPane.AddOverlay(&trackOverlay);
        frame.data.routeHolder = &holder;
        frame.data.guideRoute = &guided;
        frame.data.drivenTrackLog = &driven;
        start = new StartPage(&frame);
        // Covers the pages a test can pass through, since the manager can only go to a page that
        // is registered; a new step in the wizard has to be added here too.
        for (CPageView* page : std::vector<CPageView*>{
                 start, new navpilot::CRecord02111(&frame.site, &frame),
                 new navpilot::CRecord02211(&frame.site, &frame), new navpilot::CRecord01C0(&frame.site, &frame),
                 new navpilot::CRecord02C2(&frame.site, &frame), new navpilot::CRecord02C4(&frame.site, &frame),
                 new navpilot::CRecord02C0(&frame.site, &frame), new navpilot::CRecord02C01(&frame.site, &frame),
                 new navpilot::CRecord02C011(&frame.site, &frame)})
            ASSERT_TRUE(frame.manager->RegisterPage(page));
        frame.pane.show();

        // Three points named with the numbers 0 to 2, at x offsets of 0, 40 and 80 times kSecond
        // and the same y. The adoption test compares the rebuilt points with these values.
        auto points = navpilot::CreateObjectCollection().query<corebag::IObjectCollection2>();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(points->AddTail(navpilot::CreateNodeBag("地点" + std::to_string(i),
                                                              CNaviPoint(kBaseX + i * 40 * kSecond, kBaseY), false)
                                          .get()),
                      com::S_OK);
        holder.Attach(points.get());
        // Has to follow Attach, because the route is built from the holder's collection.
        GuideStraightRoute(true);
        fill(driven, 5, 10);
        trackOverlay.SetTrack(&driven);
        // Arbitrary values unlike those the pick page sets, so a test can tell whether leaving the
        // page brought them back.
        trackOverlay.SetSpacing(1234);
        trackOverlay.SetMaxPoints(77);

        // The two spots are neither routes nor tracks to the record lists, so a list starts out
        // empty although the database is not.
        torvek_testing::SpotDbSpec spec;
        spec.spotCount = 2;
        spec.figures = false;
        database = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "user.dbm").string(), spec).path;
    }
    // Leaves the current page while the overlays, the log and the holder still exist, so its
    // leaving code can put back what it took.
    void TearDown() override { frame.manager->GoTo("START", nullptr); }

    // The guided route straight through the holder's points; fixed: every section a route point, as
    // the route editor makes them.
    void GuideStraightRoute(bool fixed) {
        // One section comes out per point, three with the points from SetUp.
        auto route = navpilot::BuildStraightRoute(holder.GetCollection());
        if (fixed) {
            // A second route object wraps the same route just to reach its sections. The flags go
            // into the sections' own bags, so the guided route set afterwards carries them.
            navpilot::CGuideRoute sections;
            sections.SetRoute(route.get());
            for (int32_t s = 0; s < sections.GetSectionCount(); ++s)
                navpilot::writeKey(*navpilot::bagOf(sections.GetSection(s)), "IsFixed", com::Variant(int32_t{1}));
        }
        guided.SetRoute(route.get());
    }
    // Splits a database path into the task's fields: "/x/user.dbm" becomes title "user" and folder
    // "/x/". The extension is fixed, so the path has to end in ".dbm" for FullPath to give it
    // back.
    RecordTask Task(int32_t readWrite, int32_t dataType, const std::string& path) const {
        const std::filesystem::path p(path);
        return RecordTask{readWrite, dataType, p.stem().string(), p.parent_path().string() + "/", "dbm"};
    }
    // Goes to START first, so an earlier page is left properly and Back from the new page leads to
    // START. A page that refuses to open is not reported here; callers compare the current id.
    void Open(const char* page, const RecordTask& task) {
        frame.manager->GoTo("START", nullptr);
        CPageTransitionData data;
        task.WriteTo(data);
        start->GoToPage(page, data);
        // Lets work that is pending after the page change run, so the caller sees the page in its
        // settled state.
        frame.Pump();
        QApplication::processEvents();
    }
    // Looks the control up on whichever page is current, so the result belongs to that page and
    // should be fetched again after a change of page.
    QWidget* Item(int32_t id) const { return frame.Current()->GetItem(id); }
    bool NextEnabled() const { return Item(navpilot::kNextButtonId)->isEnabled(); }
    // Sends a real mouse click, which Qt does not pass on to a disabled button. Tests rely on that
    // to show that a disabled Next leads nowhere. A failing ASSERT ends this helper, not the test
    // that called it.
    void Click(int32_t id) {
        auto* button = qobject_cast<QAbstractButton*>(Item(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        frame.Pump();
        QApplication::processEvents();
    }
    void TypeName(const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(Item(navpilot::kSpotNameEditId));
        ASSERT_NE(edit, nullptr);
        // Selecting and deleting first makes the new text replace the old one, and lets an empty
        // text clear the field through key events as a user would.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    // Stores the task's object under the name through the store page; the page it ends on.
    std::string Store(int32_t dataType, const std::string& name, const std::string& path) {
        // What gets stored is the fixture's guided route or driven track as it stands at this
        // moment; the path only names the database.
        Open(navpilot::kRecordStorePageId, Task(navpilot::kRecordExport, dataType, path));
        // Stops when the store page did not open, as typing would otherwise look for a name field
        // on another page. The odd text cannot be mistaken for a page id in the caller's
        // comparison.
        if (frame.CurrentId() != navpilot::kRecordStorePageId) return "(no store page)";
        TypeName(name);
        Click(navpilot::kNextButtonId);
        return frame.CurrentId();
    }
    // The list sits inside the hosted control's widget and is found there as a child item view.
    // The result is null when there is no page, no such control or no widget.
    QAbstractItemView* ListView() const {
        const navpilot::CPageView* page = frame.Current();
        const control::ControlSite* site = page ? page->GetControlSite(navpilot::kDatabaseListId) : nullptr;
        return site && site->widget() ? site->widget()->findChild<QAbstractItemView*>() : nullptr;
    }
    // The texts of the list's rows, every column joined.
    Strings Rows() const {
        Strings rows;
        QAbstractItemView* view = ListView();
        // A missing view gives the same empty result as an empty list, so emptiness alone does not
        // prove that the list page is open.
        if (!view || !view->model()) return rows;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                row += view->model()->index(r, c).data().toString().toStdString() + "|";
            rows.push_back(row);
        }
        return rows;
    }
    void ClickRow(int row) {
        QAbstractItemView* view = ListView();
        ASSERT_NE(view, nullptr);
        // Sets the row through the selection model rather than by mouse, so the row need not be
        // scrolled into view. The whole row becomes the sole selection.
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        frame.Pump();
    }
    // Null when another page is current, so tests check the page id or the rows before they use
    // it.
    navpilot::CRecord02211* Pick() const { return dynamic_cast<navpilot::CRecord02211*>(frame.Current()); }

    // Destroyed after the frame, which lets go of its overlays first.
    navpilot::CRouteOverlay routeOverlay;
    navpilot::CTrackOverlay trackOverlay;
    navpilot::CRouteGuide guide;
    navpilot::CRouteHolder holder;
    navpilot::CGuideRoute guided;
    navpilot::CTrackLog driven;
    PageFrame frame;
    StartPage* start = nullptr;
    std::string database;
};

TEST_F(RecordDatabaseTest, NextOnTheStorePageFollowsTheTypedName) {
    Open(navpilot::kRecordStorePageId, Task(navpilot::kRecordExport, navpilot::kRecordRoute, database));
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordStorePageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "データベースに書き出し");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kSpotNameLabelId), "ルートの名称：");
    EXPECT_FALSE(NextEnabled());
    TypeName("drive");
    EXPECT_TRUE(NextEnabled());
    // Typing nothing still deletes the old name, and Next has to follow the text back to disabled.
    TypeName("");
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(RecordDatabaseTest, StoredRoutesAndTracksAreListedAndTracksPreviewedAndHandedOn) {
    ASSERT_EQ(Store(navpilot::kRecordRoute, "route one", database), navpilot::kRecordResultPageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "ルートの書き出し完了");
    // The database now holds one route and one track. The lists below show one row apiece, which
    // proves that they are filtered by the task's data type.
    ASSERT_EQ(Store(navpilot::kRecordTrack, "track one", database), navpilot::kRecordResultPageId);
    // The name choosing an item does not fill in: the store page's list shows the stored route.
    Open(navpilot::kRecordStorePageId, Task(navpilot::kRecordExport, navpilot::kRecordRoute, database));
    ASSERT_EQ(Rows().size(), 1u);
    ClickRow(0);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kSpotNameEditId), "");
    EXPECT_FALSE(NextEnabled());

    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordRoute, database));
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_NE(Rows()[0].find("route one"), std::string::npos) << Rows()[0];
    // No row was clicked: the pick page chooses an entry by itself on opening, so Next is ready at
    // once.
    EXPECT_TRUE(NextEnabled());

    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordTrack, database));
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(NextEnabled());
    // The preview must hold the stored points, five of them from SetUp, read back in the same
    // order.
    EXPECT_EQ(pointsOf(Pick()->GetPreviewTrack()), pointsOf(driven));
    // Compares addresses: the overlay draws the page's own track, not a copy and not the driven
    // one.
    EXPECT_EQ(trackOverlay.GetTrack(), &Pick()->GetPreviewTrack());
    // The spacing 1234 and the limit 77 from SetUp have given way to the values for showing a
    // whole track.
    EXPECT_EQ(trackOverlay.GetSpacing(), navpilot::kWholeTrackSpacing);
    EXPECT_EQ(trackOverlay.GetMaxPoints(), navpilot::kWholeTrackMaxPoints);
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordTrackPreviewPageId);
    auto* confirm = dynamic_cast<navpilot::CRecord01C0*>(frame.Current());
    EXPECT_EQ(pointsOf(confirm->GetTrack()), pointsOf(driven));
    // The confirming page has a track of its own, and the overlay must have moved to it, because
    // the pick page's track is no longer the one on show.
    EXPECT_EQ(trackOverlay.GetTrack(), &confirm->GetTrack());
    // Drops messages from earlier steps, so the comparison below sees just what the last Next
    // posted.
    frame.posted.clear();
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.UserMessages(), (std::vector<int32_t>{keys::kEnterNavigationMessage}));
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(RecordDatabaseTest, AnotherTrackReplacesThePreviewAndIsTheOneConfirmed) {
    const auto first = pointsOf(driven);
    ASSERT_EQ(Store(navpilot::kRecordTrack, "first", database), navpilot::kRecordResultPageId);
    // Three points with x offsets of 0, -20 and -40 times kSecond, so this track differs from the
    // first in length as well as in position.
    fill(driven, 3, -20);
    const auto second = pointsOf(driven);
    ASSERT_EQ(Store(navpilot::kRecordTrack, "second", database), navpilot::kRecordResultPageId);
    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordTrack, database));
    const Strings rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The order of the list is not assumed. The row is found by name, and with two rows 1 -
    // secondRow is the other one: 0 gives 1 and 1 gives 0.
    const int secondRow = rows[0].find("second") != std::string::npos ? 0 : 1;
    // Choosing the other row first makes sure the preview really changes with the next click,
    // whichever row was chosen on opening.
    ClickRow(1 - secondRow);
    EXPECT_EQ(pointsOf(Pick()->GetPreviewTrack()), first);
    ClickRow(secondRow);
    EXPECT_EQ(pointsOf(Pick()->GetPreviewTrack()), second);
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordTrackPreviewPageId);
    // Going back and forward again checks that the pick page can be entered a second time and
    // still hands on the chosen track.
    Click(navpilot::kBackButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    ClickRow(secondRow);
    Click(navpilot::kNextButtonId);
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordTrackPreviewPageId);
    EXPECT_EQ(pointsOf(dynamic_cast<navpilot::CRecord01C0*>(frame.Current())->GetTrack()), second);
    // The drive's own track is left alone.
    EXPECT_EQ(pointsOf(driven), second);
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(RecordDatabaseTest, BackFromThePickRestoresTheGuidedRouteAndTheDrivenTrack) {
    ASSERT_EQ(Store(navpilot::kRecordTrack, "track", database), navpilot::kRecordResultPageId);
    // SetUp leaves the route overlay without a route, so one is put there for the page to take
    // away and give back.
    routeOverlay.SetRoute(&guided);
    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordTrack, database));
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    // While a track is being picked the guided route is off the map, so only the preview is drawn.
    EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), nullptr);
    EXPECT_NE(trackOverlay.GetTrack(), &driven);
    Click(navpilot::kBackButtonId);
    EXPECT_EQ(frame.CurrentId(), "START");
    EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), guided.GetRoute());
    EXPECT_EQ(trackOverlay.GetTrack(), &driven);
    // The spacing and limit set in SetUp must return together with the track; restoring the track
    // alone would draw it with the preview's settings.
    EXPECT_EQ(trackOverlay.GetSpacing(), 1234);
    EXPECT_EQ(trackOverlay.GetMaxPoints(), 77);
}

// A route stored into the database comes back node by node: listed, previewed, confirmed and put
// under guidance as it was stored, whether its sections are route points or a straight route's.
TEST_F(RecordDatabaseTest, AStoredRouteIsPreviewedConfirmedAndAdoptedAsStored) {
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "route points" : "straight route");
        // A database of its own for each round, so the list has exactly one row in the second
        // round as well.
        const std::string path =
            torvek_testing::makeSpotDb((torvek_testing::dataRoot() / (fixed ? "fixed.dbm" : "straight.dbm")).string(),
                                       torvek_testing::SpotDbSpec{.spotCount = 1, .figures = false})
                .path;
        GuideStraightRoute(fixed);
        // Written down before storing, as the guided route is replaced when the stored one is
        // adopted.
        const Strings stored = nodesOf(guided.GetRoute());
        ASSERT_EQ(stored.size(), 3u);
        // Keeps the stored object alive to the end of the round. Were it freed, the route read
        // back could get the same address and the inequality below would prove nothing.
        const com::Ptr<com::IUnknown> storedRoute(guided.GetRoute());
        ASSERT_EQ(Store(navpilot::kRecordRoute, "route one", path), navpilot::kRecordResultPageId);

        Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordRoute, path));
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
        ASSERT_EQ(Rows().size(), 1u);
        EXPECT_NE(Rows()[0].find("route one"), std::string::npos) << Rows()[0];
        // The streamed front() is evaluated only when the expectation fails, that is when there is
        // a box to show.
        EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front();
        ASSERT_TRUE(NextEnabled());
        // The chosen route and the one on the overlay are compared separately, since the page
        // could choose rightly and still draw something else.
        EXPECT_EQ(nodesOf(Pick()->GetChosen()), stored);
        EXPECT_EQ(nodesOf(routeOverlay.GetGuideRoute().GetRoute()), stored);

        Click(navpilot::kNextButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRoutePreviewPageId);
        EXPECT_EQ(nodesOf(routeOverlay.GetGuideRoute().GetRoute()), stored);
        Click(navpilot::kNextButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRouteQuestionPageId);
        // Yes is already checked on entry, so the next click adopts the route without a choice
        // being made.
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(Item(navpilot::kAdoptYesId))->isChecked());
        Click(navpilot::kNextButtonId);
        ASSERT_EQ(frame.CurrentId(), navpilot::kRecordRouteAdoptionPageId);
        // The guided route is the stored one read back, not the object that was stored.
        EXPECT_NE(guided.GetRoute(), storedRoute.get());
        EXPECT_EQ(nodesOf(guided.GetRoute()), stored);
        EXPECT_EQ(routeOverlay.GetGuideRoute().GetRoute(), guided.GetRoute());
        // The route points are rebuilt from the sections that are route points.
        EXPECT_EQ(holder.GetCount(), fixed ? 3 : 0);
        for (int32_t i = 0; i < holder.GetCount(); ++i) {
            std::string name;
            CNaviPoint at;
            ASSERT_TRUE(holder.GetRoutePoint(i, name, at));
            EXPECT_EQ(name, "地点" + std::to_string(i));
            EXPECT_EQ(at.x, kBaseX + i * 40 * kSecond);
            EXPECT_EQ(at.y, kBaseY);
        }
        EXPECT_TRUE(frame.boxes.empty());
        frame.boxes.clear();
        // The next round starts from the holder's three points again.
        auto points = navpilot::CreateObjectCollection().query<corebag::IObjectCollection2>();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(points->AddTail(navpilot::CreateNodeBag("地点" + std::to_string(i),
                                                              CNaviPoint(kBaseX + i * 40 * kSecond, kBaseY), false)
                                          .get()),
                      com::S_OK);
        holder.Attach(points.get());
    }
}

TEST_F(RecordDatabaseTest, ARouteSpotThatIsNoRouteIsReportedAndNotHandedOn) {
    StoreLooseRoute(database);
    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordRoute, database));
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    // The spot still counts as a route for the list; the failure comes when it is turned into a
    // route for the preview.
    ASSERT_EQ(Rows().size(), 1u);
    // Comparing the whole vector also proves that the failure is reported once, not again for
    // later refreshes.
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kRoutePreviewFailedText}));
    EXPECT_EQ(Pick()->GetChosen(), nullptr);
    EXPECT_FALSE(NextEnabled());
    // The click on the disabled button must change nothing, so the page id is checked again.
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    frame.boxes.clear();
}

TEST_F(RecordDatabaseTest, AnEmptyContainerLeavesNextDisabled) {
    // The builder's two spots are in the file, yet none is a stored route, so the list has nothing
    // to choose on opening.
    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordRoute, database));
    ASSERT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(NextEnabled());
    Click(navpilot::kNextButtonId);
    EXPECT_EQ(frame.CurrentId(), navpilot::kRecordPickPageId);
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(RecordDatabaseTest, StoresThatFailEndOnTheErrorPage) {
    // Removing write permission does not stop root, so the refused store below needs an ordinary
    // user to fail.
    TORVEK_RUN_AS_ORDINARY_USER();
    // A track without points cannot be stored, which gives a failure while the database itself is
    // still writable.
    driven.Clear();
    ASSERT_EQ(Store(navpilot::kRecordTrack, "nothing", database), navpilot::kRecordErrorPageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "軌跡の書き出し失敗");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTextId), "軌跡の書き出しは失敗しました。");

    // A database the engine will not write to.
    namespace fs = std::filesystem;
    fs::permissions(database, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Getting the error page rather than Store's own text shows that the store page opened on the
    // write-protected file and that the write was what failed.
    ASSERT_EQ(Store(navpilot::kRecordRoute, "refused", database), navpilot::kRecordErrorPageId);
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kPageTitleId), "ルートの書き出し失敗");
    // Write permission is given back before the file is opened again; the empty list then shows
    // that the refused route left no entry behind.
    fs::permissions(database, fs::perms::owner_write, fs::perm_options::add);
    Open(navpilot::kRecordPickPageId, Task(navpilot::kRecordImport, navpilot::kRecordRoute, database));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(RecordDatabaseTest, EntriesThatCannotOpenTheListAreReported) {
    // The file does not exist, so the page must refuse to open and say so in a single box.
    Open(navpilot::kRecordPickPageId,
         Task(navpilot::kRecordImport, navpilot::kRecordTrack, (torvek_testing::dataRoot() / "none.dbm").string()));
    EXPECT_NE(frame.CurrentId(), navpilot::kRecordPickPageId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kDatabaseNotOpenedText}));
    // The track overlay was never taken.
    EXPECT_EQ(trackOverlay.GetTrack(), &driven);
    frame.boxes.clear();

    // Without its registration the record directory cannot be created. The database itself exists
    // this time, so the message can only concern the directory. This comes last, as later pages in
    // this test would fail the same way.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, navpilot::kRecordDirectoryProgId),
              registry::ERROR_SUCCESS);
    Open(navpilot::kRecordStorePageId, Task(navpilot::kRecordExport, navpilot::kRecordRoute, database));
    EXPECT_NE(frame.CurrentId(), navpilot::kRecordStorePageId);
    EXPECT_EQ(frame.boxes, (Strings{navpilot::kNoRecordDirectoryText}));
    frame.boxes.clear();
}

}  // namespace
