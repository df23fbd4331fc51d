// A long route search in the route list control: over a generated road network of three levels,
// it shows its progress under the list, rising phase by phase; a click on the Cancel button ends it
// as cancelled, leaving the route as it was, and the control searches again. The route thread is
// held at its first report of the searching phase until the search is cancelled, so the click
// always lands in the middle of the search, never by timing.
#include "chartview/routelist/route_list.h"
#include "pathcore/path_error.h"
#include "route_fixture.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/roadnet/grid_network.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace chartview;
using namespace rl_testing;

namespace {

const torvek_testing::GridNetwork& installGridMap() {
    static const torvek_testing::GridNetwork grid = [] {
        torvek_testing::GridNetworkOptions o = torvek_testing::gridOptionsForLinks(40000, 77);
        o.linesPerUnit = 16;
        o.levels = {0x08000000, 0x02000000, 0x00800000};
        return torvek_testing::makeGridNetwork(o);
    }();
    static torvek_testing::MapFolderBuilder builder = [] {
        torvek_testing::MapFolderBuilder b;
        torvek_testing::writeRoadNetwork(b, grid.description);
        return b;
    }();
    // Each test has a data root of its own.
    const auto folder = torvek_testing::dataRoot() / "grid";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
    return grid;
}

// What the route thread reports, and the hold at the first report of the searching phase.
class Reports {
public:
    explicit Reports(bool hold) : hold_(hold) {
        routelist::RouteSearch::setTestHooks(
            {{}, {}, [this](uint32_t phase, uint32_t percent, const std::atomic<bool>& cancel) {
                 {
                     std::lock_guard lock(m_);
                     seen_.emplace_back(phase, percent);
                 }
                 if (hold_ && phase == 2 && !held_.exchange(true)) {
                     // Until the Cancel button has aborted the search (bounded, so a broken
                     // button fails the test instead of hanging it).
                     const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                     while (!cancel.load() && std::chrono::steady_clock::now() < until)
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                 }
             }});
    }
    ~Reports() { routelist::RouteSearch::setTestHooks({}); }
    std::vector<std::pair<uint32_t, uint32_t>> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

private:
    bool hold_;
    std::atomic<bool> held_{false};
    std::mutex m_;
    std::vector<std::pair<uint32_t, uint32_t>> seen_;
};

// Phases never go back, and neither does the percentage.
void expectRising(const std::vector<std::pair<uint32_t, uint32_t>>& reports) {
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].first, reports[i - 1].first) << "report " << i;
        EXPECT_GE(reports[i].second, reports[i - 1].second) << "report " << i;
    }
}

class RouteSearchProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        grid = &installGridMap();
        makeControl();
    }
    // A control shown in a window of its own, its events recorded.
    void makeControl() {
        list = com::make<RouteList>();
        events = com::make<RouteEvents>();
        ASSERT_EQ(link.advise(list->identity(), DIID__DRouteListEvents, events->identity()), com::S_OK);
        parent = std::make_unique<QWidget>();
        ASSERT_EQ(list->DoVerb(control::OLEIVERB_SHOW, nullptr, parent.get(), QRect(0, 0, 240, 300)), com::S_OK);
        parent->show();
        ASSERT_NE(list->searchStatus(), nullptr);
        ASSERT_NE(list->searchProgress(), nullptr);
        ASSERT_NE(list->cancelButton(), nullptr);
        QObject::connect(list->searchProgress(), &QProgressBar::valueChanged,
                         [this](int value) { shown.push_back(value); });
    }
    void TearDown() override {
        link.unadvise();
        if (list) list->Close();
    }
    com::IDispatch* dispatch() { return list->as<DRouteList>(); }
    int16_t calcRoute() { return com::call(dispatch(), route_list::CalcRoute).toInt16(); }
    bool statusShown() { return list->searchStatus()->isVisible(); }

    const torvek_testing::GridNetwork* grid = nullptr;
    std::unique_ptr<QWidget> parent;  // made once the application exists
    com::Ptr<RouteList> list;
    com::Ptr<RouteEvents> events;
    com::Advised link;
    std::vector<int> shown;  // the progress bar's values, as the user saw them
};

TEST_F(RouteSearchProgressTest, TheCancelButtonEndsALongSearchAsCancelledAndTheControlSearchesAgain) {
    // Corner to corner of the network, with a via point: two long legs over the top level.
    auto spot = routeSpot({grid->at(2, 2), grid->at(grid->columns / 2, grid->rows - 4),
                           grid->at(grid->columns - 3, grid->rows - 3)});
    com::putProperty(dispatch(), route_list::SpotObject, spot);
    const auto given = pointsOf(spot.get());
    {
        Reports reports(true);
        EXPECT_FALSE(statusShown());
        ASSERT_EQ(calcRoute(), kCalcStarted);
        EXPECT_TRUE(statusShown());
        EXPECT_TRUE(list->cancelButton()->isEnabled());
        // The searching phase reaches the window while the route thread is held inside it.
        ASSERT_TRUE(runUntil([&] { return list->searchProgress()->value() >= 5; }));
        EXPECT_TRUE(list->searching());
        QTest::mouseClick(list->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(list->cancelButton()->isEnabled());
        ASSERT_TRUE(runUntil([&] { return !list->searching(); }));
        ASSERT_TRUE(runUntil([&] { return !statusShown(); }));
        drainEvents();

        // Every leg ended cancelled, the route is untouched and no event fired.
        EXPECT_EQ(list->lastCodes(), (std::vector<int>{PCANCEL, PCANCEL}));
        ASSERT_TRUE(list->lastSearch());
        uint32_t result = 0;
        EXPECT_EQ(list->lastSearch()->GetSearchResult(&result, nullptr, nullptr), com::S_OK);
        EXPECT_EQ(result, static_cast<uint32_t>(pathfinder::PATHERROR_CANCEL));
        EXPECT_TRUE(events->fired.empty());
        EXPECT_EQ(pointsOf(spot.get()), given);

        const auto seen = reports.seen();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front(), std::make_pair(1u, 0u));
        EXPECT_EQ(seen.back().first, 2u);  // it never came to making the route
        expectRising(seen);
        ASSERT_FALSE(shown.empty());
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
    }

    // Usable again: the same route searched to the end, reporting every phase.
    shown.clear();
    Reports reports(false);
    EXPECT_TRUE(com::call(dispatch(), route_list::QueryCalcRoute).toBool());
    ASSERT_EQ(calcRoute(), kCalcStarted);
    EXPECT_TRUE(statusShown());
    EXPECT_TRUE(list->cancelButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return events->calculated.size() == 1; }));
    drainEvents();
    EXPECT_EQ(list->lastCodes(), (std::vector<int>{PNOERROR, PNOERROR}));
    uint32_t result = 99;
    ASSERT_TRUE(list->lastSearch());
    EXPECT_EQ(list->lastSearch()->GetSearchResult(&result, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(result, static_cast<uint32_t>(pathfinder::PATHERROR_NOERROR));
    EXPECT_FALSE(statusShown());
    EXPECT_NE(pointsOf(spot.get()), given);
    const auto seen = reports.seen();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::make_pair(1u, 0u));
    EXPECT_EQ(seen.back(), std::make_pair(3u, 95u));
    expectRising(seen);
    bool searchingPhase = false;
    for (const auto& [phase, percent] : seen) searchingPhase = searchingPhase || (phase == 2 && percent >= 5);
    EXPECT_TRUE(searchingPhase);
}

// The control going away while its long search runs, as a host may make it go: closed, or its
// window destroyed under it and the control released. Either way the search is aborted, the route
// thread joined, nothing fires, the route is untouched and reports still queued find nothing.
TEST_F(RouteSearchProgressTest, TheControlGoingAwayInTheMiddleOfALongSearchEndsItQuietly) {
    enum class Way { Close, WindowThenRelease };
    for (Way way : {Way::Close, Way::WindowThenRelease}) {
        SCOPED_TRACE(way == Way::Close ? "closed" : "window destroyed, then released");
        if (!list) makeControl();
        auto spot = routeSpot({grid->at(2, 2), grid->at(grid->columns - 3, grid->rows - 3)});
        com::putProperty(dispatch(), route_list::SpotObject, spot);
        const auto given = pointsOf(spot.get());
        Reports reports(true);
        ASSERT_EQ(calcRoute(), kCalcStarted);
        ASSERT_TRUE(runUntil([&] { return list->searchProgress()->value() >= 5; }));
        if (way == Way::Close) {
            EXPECT_EQ(list->Close(), com::S_OK);
            EXPECT_FALSE(list->searching());
        } else {
            parent.reset();  // the progress display goes with the window
            EXPECT_EQ(list->searchStatus(), nullptr);
            EXPECT_TRUE(list->searching());
        }
        link.unadvise();
        list = nullptr;  // the last reference: the control goes while reports may still be queued
        drainEvents();
        EXPECT_TRUE(events->fired.empty());
        EXPECT_EQ(pointsOf(spot.get()), given);
        const auto seen = reports.seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().first, 2u);
    }
}

}  // namespace
