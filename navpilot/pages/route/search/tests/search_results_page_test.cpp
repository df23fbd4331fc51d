// The search results page inside the page manager with the real directory list and point list, the
// result a container of the test directory plug-in, the history folder in the test's data root
// through the folder object of the AppServices module, and RecentDir reading back the files the
// page wrote.
#include "navpilot/pages/route/search/search_results_page.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/registry_values.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/directory_link.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_manager.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/directory_classes.h"
#include "testing/data_root.h"
#include "testing/spotdir/test_spot_directory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace keys = navpilot::keys;
using navpilot::CPageTransitionData;
using navpilot::CRoute11111;
using navpilot_test::PageFrame;

torvek_testing::TestDirectoryScenario& resultScenario() { return torvek_testing::testDirectoryScenario(); }

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A click of the left button at `at`, or with `twice` a double click, in the events the window
// system hands a widget: press and release, then for the second click a double click and release.
void clickAt(QWidget* w, QPoint at, bool twice) {
    const QPointF local(at);
    const QPointF global = w->mapToGlobal(local);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!twice) return;
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

class SearchResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        resultScenario().reset();
        ASSERT_EQ(torvek_testing::registerTestDirectory(spotdirs::kVenueDirectory.progId, spotdirs::kVenueDirectory.clsid),
                  com::S_OK);
        resultScenario().root.children = {torvek_testing::testSpot("東京駅", "station", 503000000, 128000000),
                                    torvek_testing::testSpot("東京タワー", "tower", 503100000, 128100000)};
        useHistoryFolder(history);
        frame.system.spotOverlay = &results;
        frame.system.routePointOverlay = &points;
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CPageView(
            "ROUTE0", navpilot::PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}},
            &frame)));
        for (const char* id : {"ROUTE111", "ROUTE1", "ROUTE3"})
            ASSERT_TRUE(frame.manager->RegisterPage(new navpilot_test::PlainRoutePage(frame, state, id)));
        ASSERT_TRUE(frame.manager->RegisterPage(new CRoute11111(&frame.site, &state, &frame)));
        frame.pane.show();
        ASSERT_TRUE(state.Begin(nullptr));
        frame.manager->GoTo("ROUTE0", nullptr);
        go("ROUTE111");
    }
    void TearDown() override {
        frame.manager->GoTo("ROUTE0", nullptr);
        frame.Pump();
        EXPECT_EQ(results.GetCollection(), nullptr) << "closing the page takes the results off the map";
    }

    static void useHistoryFolder(const fs::path& folder) {
        appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(),
                                         "HistoryPath", folder.string());
    }
    void go(const char* target, const CPageTransitionData& data = CPageTransitionData{}) {
        frame.Current()->GoToPage(target, data);
        frame.Pump();
        QCoreApplication::processEvents();
    }
    // The test directory's root as the result of a search for "東京", or an empty folder's.
    com::Ptr<spotdir::ISpotContainer> result(bool empty = false) {
        if (empty) resultScenario().root.children = {torvek_testing::testFolder("空", "empty", {})};
        EXPECT_TRUE(link.Open(spotdirs::kVenueDirectory.progId));
        com::Ptr<spotdir::ISpotContainer> root(link.GetDirectory());
        if (!empty) return root;
        spotdir::OBJECTPATH* path = nullptr;
        EXPECT_TRUE(navpilot::CDirectoryLink::MakeObjectPath(&path, "空", "empty"));
        com::Ptr<com::IUnknown> folder;
        EXPECT_EQ(root->GetObject(path, folder.put()), com::S_OK);
        spotdir::FreeObjectPath(path);
        return folder ? folder.query<spotdir::ISpotContainer>() : nullptr;
    }
    void showResult(spotdir::ISpotContainer* container) {
        CPageTransitionData data;
        data.SetObject(keys::kSpotContainer, container);
        data.SetString(keys::kSearchText, "東京");
        go("ROUTE11111", data);
    }
    CRoute11111* page() const { return dynamic_cast<CRoute11111*>(frame.Current()); }
    QTableView* list() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kResultListId);
        return site ? qobject_cast<QTableView*>(site->widget()) : nullptr;
    }
    QAbstractButton* next() const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(navpilot::kRouteNextId)); }
    std::set<std::string> historyFiles() const {
        std::set<std::string> out;
        if (!fs::is_directory(history)) return out;
        for (const auto& e : fs::directory_iterator(history))
            if (e.path().extension() == ".spx") out.insert(e.path().filename().string());
        return out;
    }
    // The spots RecentDir lists in the history file of that name.
    std::vector<std::string> recentSpots(const std::string& file) {
        auto recent = com::createInstance<spotdir::ISpotContainer>(spotdirs::kRecentDirectory.progId);
        spotdir::OBJECTPATH* path = nullptr;
        EXPECT_TRUE(navpilot::CDirectoryLink::MakeHistoryPath(&path));
        com::Ptr<com::IUnknown> folderObject;
        EXPECT_EQ(recent->GetObject(path, folderObject.put()), com::S_OK);
        spotdir::FreeObjectPath(path);
        auto folder = folderObject ? folderObject.query<spotdir::ISpotContainer>() : nullptr;
        std::vector<std::string> out;
        if (!folder) return out;
        spotdir::ObjectPathArray files;
        EXPECT_EQ(folder->EnumObjectPath(files.array(), files.count()), com::S_OK);
        for (int32_t i = 0; i < files.size(); ++i) {
            if (std::string(com::bstrView(files[i]->Name)) + ".spx" != file) continue;
            com::Ptr<com::IUnknown> opened;
            EXPECT_EQ(folder->GetObject(files[i], opened.put()), com::S_OK);
            auto spots = opened ? opened.query<spotdir::ISpotContainer>() : nullptr;
            if (!spots) continue;
            spotdir::ObjectPathArray entries;
            EXPECT_EQ(spots->EnumObjectPath(entries.array(), entries.count()), com::S_OK);
            for (int32_t j = 0; j < entries.size(); ++j) out.push_back(std::string(com::bstrView(entries[j]->Name)));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    PageFrame frame;
    navpilot::RouteEditState state;
    navpilot::CSpotOverlay results;
    navpilot::CSpotOverlay points;
    navpilot::CDirectoryLink link;
    fs::path history = torvek_testing::dataRoot() / "履歴";
};

TEST_F(SearchResultsTest, TheResultIsListedMappedAndKeptInTheHistory) {
    fs::create_directories(history);
    auto container = result();
    showResult(container.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111") << frame.boxes.size();
    EXPECT_TRUE(frame.boxes.empty());
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "出発地の検索結果");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRoutePromptId),
              "「東京」の検索が終わりました。\n出発地を検索結果から選択してください。");
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(list()->currentIndex().row(), 0);
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_EQ(results.GetCollection(), static_cast<com::IUnknown*>(container.get()));
    navpilot::CNaviPoint centre;
    frame.mapPane.GetCenter(centre);
    EXPECT_EQ(centre.x, 503000000) << "the map follows the selection";

    // One history file, in RecentDir with both spots; no style sheet without "default.xsl".
    const std::set<std::string> files = historyFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(page()->GetLastHistoryFile()).filename().string(), *files.begin());
    std::vector<std::string> expected = {"東京駅", "東京タワー"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recentSpots(*files.begin()), expected);
    EXPECT_EQ(readText(page()->GetLastHistoryFile()).find("xml-stylesheet"), std::string::npos);

    // With "default.xsl" in the folder the next file points at it.
    go("ROUTE111");
    std::ofstream(history / "default.xsl") << "<xsl/>";
    showResult(container.get());
    EXPECT_NE(readText(page()->GetLastHistoryFile()).find("href=\"default.xsl\""), std::string::npos);
    EXPECT_EQ(historyFiles().size(), 2u);
}

// Each way of picking a result moves the map to it: a double click, a click, and the arrow keys.
TEST_F(SearchResultsTest, APickByDoubleClickClickOrArrowKeyMovesTheMapThere) {
    fs::create_directories(history);
    auto container = result();
    showResult(container.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    // Laid out in the pane, as the frame lays out each page it enters, so the rows are where a
    // pointer finds them.
    frame.manager->ResizeCurrentPage(navpilot::kPageDesignWidth, frame.pane.height());
    QTableView* view = list();
    ASSERT_NE(view, nullptr);
    const auto rowCentre = [view](int row) { return view->visualRect(view->model()->index(row, 1)).center(); };
    struct Case {
        const char* pick;
        std::function<void()> act;
        int32_t longitude;
    };
    QWidget* rows = view->viewport();
    const Case cases[] = {
        {"double click on 東京タワー", [&] { clickAt(rows, rowCentre(1), true); }, 503100000},
        {"click on 東京駅", [&] { clickAt(rows, rowCentre(0), false); }, 503000000},
        {"Down", [&] { QTest::keyClick(view, Qt::Key_Down); }, 503100000},
        {"Up", [&] { QTest::keyClick(view, Qt::Key_Up); }, 503000000},
    };
    for (const Case& c : cases) {
        c.act();
        QCoreApplication::processEvents();
        navpilot::CNaviPoint centre;
        frame.mapPane.GetCenter(centre);
        EXPECT_EQ(centre.x, c.longitude) << c.pick;
    }
}

// A name wider than the list: a click on it picks the row and leaves the list where it was
// sideways, the genre icon column in sight; the same after the table's late scroll to the pressed
// cell would have come. The keys still move the pick.
TEST_F(SearchResultsTest, AClickOnAWideNameDoesNotMoveTheListSideways) {
    fs::create_directories(history);
    auto container = result();
    showResult(container.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    frame.manager->ResizeCurrentPage(navpilot::kPageDesignWidth, frame.pane.height());
    QTableView* view = list();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->model()->columnCount(), 2);
    view->horizontalHeader()->resizeSection(1, view->viewport()->width() * 3);
    view->horizontalScrollBar()->setValue(0);
    const QModelIndex name = view->model()->index(1, 1);
    const QRect cell = view->visualRect(name);
    const QPoint at(view->viewport()->width() - 10, cell.center().y());
    ASSERT_EQ(view->indexAt(at), name);
    clickAt(view->viewport(), at, false);
    QTest::qWait(QApplication::doubleClickInterval() + 200);  // the table's delayed scroll to the press
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_GE(view->visualRect(view->model()->index(1, 0)).left(), 0) << "the icon column went out of sight";
    EXPECT_TRUE(view->selectionModel()->isRowSelected(1, QModelIndex()));
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

TEST_F(SearchResultsTest, AnEmptyResultLeavesNextDisabled) {
    fs::create_directories(history);
    showResult(result(true).get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_EQ(historyFiles().size(), 1u) << "an empty result is kept too";
}

TEST_F(SearchResultsTest, ASpotIsTakenAsItIsOrWhereTheMapWasMoved) {
    fs::create_directories(history);
    auto container = result();
    showResult(container.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    next()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(navpilot_test::editedPoints(state), (std::vector<std::string>{"東京駅@503000000,128000000"}));

    // Back from "ROUTE1": the point goes again, the same result shows and another file is written.
    frame.Current()->GoBack();
    frame.Pump();
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    EXPECT_TRUE(navpilot_test::editedPoints(state).empty());
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(historyFiles().size(), 2u);

    // The map moved after the selection: the spot of the result itself is moved and renamed.
    frame.Map()->centerLongitude = 503500000;
    frame.Map()->centerLatitude = 128500000;
    next()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(navpilot_test::editedPoints(state), (std::vector<std::string>{"東京駅+@503500000,128500000"}));
}

// A map control that settles on a centre of its own for the spot picked (one it rounds, or a spot
// off the map it cannot show) saw no move of the user's: the spot is taken as it is, not renamed
// and put where the map stands.
TEST_F(SearchResultsTest, ASpotTheMapCannotCentreOnIsTakenAsItIs) {
    fs::create_directories(history);
    const auto told = frame.Map()->centerPosition;
    frame.Map()->centerPosition = [this, told](int32_t, int32_t) {
        frame.Map()->centerLongitude = 128810982;
        frame.Map()->centerLatitude = 32883827;
        if (told) told(128810982, 32883827);
    };
    auto container = result();
    showResult(container.get());
    ASSERT_EQ(frame.CurrentId(), "ROUTE11111");
    next()->click();
    frame.Pump();
    EXPECT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(navpilot_test::editedPoints(state), (std::vector<std::string>{"東京駅@503000000,128000000"}));
}

TEST_F(SearchResultsTest, AHistoryFolderThatCannotBeWrittenIsReportedAndThePageOpens) {
    // Root writes everywhere: a folder path naming a regular file, and a missing folder.
    std::ofstream(torvek_testing::dataRoot() / "plain") << "x";
    for (const fs::path& folder : {torvek_testing::dataRoot() / "plain", torvek_testing::dataRoot() / "missing"}) {
        useHistoryFolder(folder);
        frame.boxes.clear();
        showResult(result().get());
        EXPECT_EQ(frame.CurrentId(), "ROUTE11111") << folder;
        EXPECT_EQ(frame.boxes, std::vector<std::string>{navpilot::kHistoryNotSavedText}) << folder;
        EXPECT_EQ(page()->GetLastHistoryFile(), "");
        EXPECT_FALSE(fs::exists(torvek_testing::dataRoot() / "missing")) << "a missing folder is not made";
        go("ROUTE111");
    }
}

// An install that lost the suite's folder object (its ProgID names no class): the page says so,
// does not open and writes no history; the page manager then says the page could not open and
// goes back to the page that asked for it (here the conditions page).
TEST_F(SearchResultsTest, WithoutTheFolderObjectThePageSaysSoAndGoesBack) {
    fs::create_directories(history);
    const std::string classKey = std::string(appservices::kTorvekFolderProgId) + "\\CLSID";
    std::string clsid;
    {
        registry::Key key;
        ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, classKey, registry::KEY_READ, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.getString("", clsid), registry::ERROR_SUCCESS);
    }
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId),
              registry::ERROR_SUCCESS);
    auto container = result();
    showResult(container.get());
    const std::vector<std::string> boxes = frame.boxes;
    const std::string shown = frame.CurrentId();
    // The class is named again for the rest of the suite.
    registry::Key key;
    ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, classKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(key.setString("", clsid), registry::ERROR_SUCCESS);

    EXPECT_EQ(boxes, (std::vector<std::string>{navpilot::kNoHistoryFolderText, navpilot::kRefusedText}));
    EXPECT_EQ(shown, "ROUTE111");
    EXPECT_TRUE(historyFiles().empty());
    EXPECT_EQ(results.GetCollection(), nullptr) << "nothing of the result is on the map";
}

}  // namespace
