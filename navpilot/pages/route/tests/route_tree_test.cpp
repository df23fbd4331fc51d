// The directory pages inside the page manager with the real tree and point list controls, the test
// directory plug-in registered under the four directories' ProgIDs in the test's own root and the
// map pane over the map control double: the first folder each page shows, the selection on the map
// and on the next button, the point taken (at the spot, or at the map centre after a move), the
// wizard round through the directory pages, and the entries that fail.
#include "navpilot/pages/route/route_tree.h"

#include "chartview/chartview_ids.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "platform/com/control/control_site.h"
#include "spotdirs/common/directory_classes.h"
#include "testing/spotdir/test_spot_directory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace L = chartview::lumvix;
using navpilot::CPageTransitionData;
using navpilot::CRouteTree;
using navpilot::PageItemKind;
using navpilot::PageTemplate;
using navpilot::RouteEditState;
using navpilot_test::PageFrame;

torvek_testing::TestDirectoryScenario& scenario() { return torvek_testing::testDirectoryScenario(); }

class RouteTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        navpilot_test::registerRouteDirectories();
        frame.system.spotOverlay = &results;
        frame.system.routePointOverlay = &points;
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CPageView(
            "ROUTE0", PageTemplate{40, 30, {{1, PageItemKind::Static, "x", 0, 0, 10, 10}}}, &frame)));
        for (const char* id : {"ROUTE11", "ROUTE1", "ROUTE3"})
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, id)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute112(&frame.site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute113(&frame.site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute13(&frame.site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute15(&frame.site, &state, &frame)));
        frame.pane.show();
        ASSERT_TRUE(state.Begin(nullptr));
        frame.manager->GoTo("ROUTE0", nullptr);
        go("ROUTE11");
    }
    void TearDown() override {
        frame.manager->GoTo("ROUTE0", nullptr);
        frame.Pump();
        QCoreApplication::processEvents();
        EXPECT_EQ(results.GetCollection(), nullptr) << "closing a directory page empties the results";
    }

    void go(const char* target) {
        frame.Current()->GoToPage(target, CPageTransitionData{});
        frame.Pump();
        // The tree reports that it is ready from the event loop.
        QCoreApplication::processEvents();
    }
    CRouteTree* page() const { return dynamic_cast<CRouteTree*>(frame.Current()); }
    QTreeWidget* tree() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kRouteTreeControlId);
        return site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    }
    // The tree's root item and the items under it, opened: "root{a,b}".
    std::string shown() const {
        QTreeWidget* view = tree();
        if (!view || view->topLevelItemCount() != 1) return "(no single root)";
        QTreeWidgetItem* root = view->topLevelItem(0);
        view->expandItem(root);
        std::vector<std::string> names;
        for (int i = 0; i < root->childCount(); ++i) names.push_back(root->child(i)->text(0).toStdString());
        std::sort(names.begin(), names.end());
        std::string out = root->text(0).toStdString() + "{";
        for (const std::string& n : names) out += (out.back() == '{' ? "" : ",") + n;
        return out + "}";
    }
    // Selects the item of that name, opening the folders on the way.
    void select(const char* name) {
        QTreeWidget* view = tree();
        ASSERT_NE(view, nullptr);
        view->expandAll();
        const auto found = view->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << name;
        view->setCurrentItem(found.front());
        QCoreApplication::processEvents();
    }
    QAbstractButton* next() const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(1012)); }
    void clickNext() {
        ASSERT_NE(next(), nullptr);
        next()->click();
        frame.Pump();
        QCoreApplication::processEvents();
    }
    navpilot::CNaviPoint centre() {
        navpilot::CNaviPoint c;
        frame.mapPane.GetCenter(c);
        return c;
    }
    std::vector<std::string> edited() const { return navpilot_test::editedPoints(state); }
    int refreshes() const { return static_cast<int>(frame.Map()->callsOf(L::Refresh).size()); }

    PageFrame frame;
    RouteEditState state;
    navpilot::CSpotOverlay results;
    navpilot::CSpotOverlay points;
};

TEST_F(RouteTreeTest, EachPageShowsItsDirectoryFromItsFirstFolder) {
    struct Case {
        const char* page;
        std::string shown;  // the root and its items, sorted
        const char* title;
        const char* prompt;
    };
    std::vector<std::string> all = {"大阪城", "お気に入り", "東京都", "履歴"};
    std::sort(all.begin(), all.end());
    const std::string everything = all[0] + "," + all[1] + "," + all[2] + "," + all[3];
    const Case cases[] = {
        {"ROUTE112", "テスト{" + everything + "}", "出発地を住所から探す", "出発地を住所から選択してください。"},
        {"ROUTE113", "テスト{" + everything + "}", "出発地を施設から探す", "出発地を施設から選択してください。"},
        {"ROUTE13", "お気に入り{自宅}", "出発地をお気に入りから", "出発地をお気に入りから選択してください。"},
        {"ROUTE15", "履歴{空港}", "出発地を検索履歴から探す", "出発地を検索の履歴から選択してください。"},
    };
    for (const Case& c : cases) {
        for (int visit = 0; visit < 2; ++visit) {
            go(c.page);
            ASSERT_EQ(frame.CurrentId(), c.page) << frame.boxes.size();
            EXPECT_EQ(shown(), c.shown) << c.page << " visit " << visit;
            EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), c.title);
            EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRoutePromptId), c.prompt);
            EXPECT_FALSE(next()->isEnabled()) << c.page << ": nothing selected yet";
            // The tree's ready report puts the shown container's spots on the map.
            EXPECT_NE(results.GetCollection(), nullptr) << c.page;
            // Into the folder and out again: the next visit opens the first folder afresh.
            if (c.shown.rfind("テスト", 0) == 0) select("東京都");
            frame.Current()->GoBack();
            frame.Pump();
            ASSERT_EQ(frame.CurrentId(), "ROUTE11");
            EXPECT_EQ(results.GetCollection(), nullptr) << c.page << ": the close empties the results";
        }
    }
}

TEST_F(RouteTreeTest, AFolderEmptiesTheResultsAndASpotMovesTheMapAndIsTheOneShown) {
    go("ROUTE112");
    ASSERT_EQ(frame.CurrentId(), "ROUTE112");
    select("大阪城");
    EXPECT_EQ(centre().x, 487000000);
    EXPECT_EQ(centre().y, 124000000);
    ASSERT_NE(results.GetCollection(), nullptr);
    EXPECT_NE(com::Ptr<com::IUnknown>(results.GetCollection()).query<com::IDispatch>(), nullptr)
        << "the spot itself is the collection";
    EXPECT_EQ(results.GetItemFlags(), (std::vector<uint8_t>{1}));
    EXPECT_TRUE(next()->isEnabled());

    const int before = refreshes();
    select("東京都");
    EXPECT_EQ(results.GetCollection(), nullptr);
    EXPECT_GT(refreshes(), before);
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_EQ(centre().x, 487000000) << "a folder leaves the map where it is";
    // A folder is no point: next takes nothing.
    page()->OnNext();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE112");
    EXPECT_TRUE(edited().empty());
}

TEST_F(RouteTreeTest, NextTakesTheSpotOrThePointAtTheMapCentreAfterAMove) {
    // Without a move the spot is taken as it is.
    go("ROUTE112");
    select("東京駅");
    clickNext();
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(edited(), (std::vector<std::string>{"東京駅@503000000,128000000"}));
    EXPECT_EQ(state.phase, navpilot::kPhaseDestination);

    // After a move the destination is where the map is now, its name marked.
    go("ROUTE113");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "目的地を施設から探す");
    select("大阪城");
    frame.mapPane.MoveTo(navpilot::CNaviPoint(487000256, 124000512));
    clickNext();
    ASSERT_EQ(frame.CurrentId(), "ROUTE3");
    EXPECT_EQ(edited(), (std::vector<std::string>{"東京駅@503000000,128000000", "大阪城+@487000256,124000512"}));
}

TEST_F(RouteTreeTest, NextWithNothingSelectedStays) {
    go("ROUTE15");
    ASSERT_EQ(frame.CurrentId(), "ROUTE15");
    page()->OnNext();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE15");
    EXPECT_TRUE(edited().empty());
}

TEST_F(RouteTreeTest, TheWizardRoundAndBackRemovesTheDestination) {
    go("ROUTE13");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "出発地をお気に入りから");
    select("自宅");
    clickNext();
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    go("ROUTE112");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "目的地を住所から探す");
    select("皇居");
    clickNext();
    ASSERT_EQ(frame.CurrentId(), "ROUTE3");
    EXPECT_EQ(edited(), (std::vector<std::string>{"自宅@502000000,127000000", "皇居@503001000,128001000"}));
    // Back to the page that took the destination: it goes again.
    frame.Current()->GoBack();
    frame.Pump();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.CurrentId(), "ROUTE112");
    EXPECT_EQ(edited(), (std::vector<std::string>{"自宅@502000000,127000000"}));
    EXPECT_EQ(state.phase, navpilot::kPhaseDestination);
}

TEST_F(RouteTreeTest, EntriesThatFailLetTheDirectoryGo) {
    const int live = scenario().liveObjects.load();
    // No directory under the address page's ProgID.
    ASSERT_EQ(
        torvek_testing::unregisterTestDirectory(spotdirs::kStreetDirectory.progId, spotdirs::kStreetDirectory.clsid),
        com::S_OK);
    frame.boxes.clear();
    go("ROUTE112");
    EXPECT_NE(frame.CurrentId(), "ROUTE112");
    EXPECT_EQ(frame.manager->FindPage("ROUTE112")->GetWindow(), nullptr);
    ASSERT_EQ(frame.boxes.size(), 1u);
    EXPECT_EQ(frame.boxes[0], navpilot::kNoDirectoryText);
    go("ROUTE11");

    // A template without the tree.
    PageTemplate noTree = navpilot::RouteTreeTemplate("%CURR", "%CURR");
    std::erase_if(noTree.items, [](const navpilot::PageItem& i) { return i.id == navpilot::kRouteTreeControlId; });
    ASSERT_TRUE(frame.manager->RegisterPage(
        new CRouteTree(&frame.site, &state, "ROUTE99", noTree, spotdirs::kVenueDirectory.progId, &frame)));
    frame.boxes.clear();
    go("ROUTE99");
    EXPECT_NE(frame.CurrentId(), "ROUTE99");
    EXPECT_EQ(frame.manager->FindPage("ROUTE99")->GetWindow(), nullptr);
    ASSERT_EQ(frame.boxes.size(), 1u);
    EXPECT_EQ(frame.boxes[0], navpilot::kNoSpotPickText);
    EXPECT_EQ(scenario().liveObjects.load(), live) << "the opened directory was let go";
    frame.boxes.clear();
}

}  // namespace
