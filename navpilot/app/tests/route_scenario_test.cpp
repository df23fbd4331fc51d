// NavPilot's route mode used as a person would: the built program on a copy of the sample home with
// the facility guide of its data disc installed, in an X server of its own, driven by the pointer
// and the keys through the route wizard's pages (each page reports where its controls are).
#include "navpilot/app/main_frame.h"
#include "navpilot/app/tests/page_scenario.h"
#include "navpilot/pages/route/search/text_search_page.h"

#include "appservices/appservices_interfaces.h"
#include "programkit/window_placement_store.h"

#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/desktop/x_session.h"
#include "testing/scoped_env.h"
#include "testing/spotdata/spot_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;
using navpilot_testing::PageSeen;
using navpilot_testing::awaitPage;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

// "<x> <y>" of a "map-centre" or a "goal=" report.
std::pair<int32_t, int32_t> pointIn(const std::string& text) {
    const size_t split = text.find_first_of(" ,");
    return {std::stoi(text.substr(0, split)), std::stoi(text.substr(split + 1))};
}

// The sample home with the facility guide of its data disc installed, as the contents installer
// leaves it for the facility directory.
fs::path homeWithFacilityGuide() {
    const fs::path home = torvek_testing::dataRoot() / "guide-home";
    fs::remove_all(home);
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                                  registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(key.setString("DataPath_0", (home / "disc" / "Guide.dbs").string()), registry::ERROR_SUCCESS);
    return home;
}

// Walks a new route's goal from the route mode's first page to the text search's page
// ("ROUTE111"): the start picked on the map where it is, the goal to be searched by its name.
std::optional<PageSeen> walkToTextSearch(Scenario& s) {
    const auto clickOn = [&](const std::optional<PageSeen>& page, int id) {
        return page && page->rects.count(id) && s.x().click(page->centreOf(id));
    };
    constexpr int kNext = 1012;
    if (!s.x().key("ctrl+r")) return std::nullopt;
    auto page = awaitPage(s, "ROUTE0");
    if (!clickOn(page, kNext)) return std::nullopt;
    page = awaitPage(s, "ROUTE1");
    if (!clickOn(page, 1018) || !clickOn(page, kNext)) return std::nullopt;  // 地図で直接選ぶ
    page = awaitPage(s, "ROUTE12");
    if (!clickOn(page, kNext)) return std::nullopt;
    page = awaitPage(s, "ROUTE1");
    if (!clickOn(page, kNext)) return std::nullopt;  // 検索して探す
    page = awaitPage(s, "ROUTE11");
    if (!clickOn(page, kNext)) return std::nullopt;  // 文字で検索する
    return awaitPage(s, "ROUTE111");
}

// A new route: the start where the map is, the goal found by the text search for "駅". Picking a
// result by the pointer or the arrow keys moves the map to it; "次へ >" takes the result picked as
// the goal, under its own name and at its own place, and the route calculated leads there.
TEST(NavPilotRouteScenario, ASearchedDestinationIsTheRoutesGoal) {
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys("駅"));
    Scenario s(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = homeWithFacilityGuide()});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto clickOn = [&](const PageSeen& page, int id) {
        ASSERT_TRUE(page.rects.count(id)) << "no control " << id;
        ASSERT_TRUE(s.x().click(page.centreOf(id))) << s.x().error();
    };
    constexpr int kNext = 1012;

    ASSERT_TRUE(s.x().key("ctrl+r")) << s.x().error();
    auto page = awaitPage(s, "ROUTE0");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);
    // The start: picked on the map, where the map is.
    page = awaitPage(s, "ROUTE1");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, 1018);  // 地図で直接選ぶ
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE12");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);
    // The goal: searched by its name.
    page = awaitPage(s, "ROUTE1");
    ASSERT_TRUE(page) << s.error();
    EXPECT_EQ(page->texts[1019], "目的地の設定");
    clickOn(*page, kNext);  // 検索して探す
    page = awaitPage(s, "ROUTE11");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);  // 文字で検索する
    page = awaitPage(s, "ROUTE111");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, 1025);  // the search text
    ASSERT_TRUE(s.x().type("駅")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE11111");
    ASSERT_TRUE(page) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // The results 駅1, 駅2, 駅3 (the sample's facility guide), the first picked. The list takes the
    // pointer's click; a second Home, on the first row, is a key the list lets pass, and the list
    // keeps the keys after it; each arrow key picks a result and the map moves to it.
    const auto station = [](int n) {
        const spotdata::Entry& e = spotdata::sampleGuideData().groups.at(0).children.at(0).children.at(n - 1);
        return std::pair<int32_t, int32_t>{e.longitude, e.latitude};
    };
    const auto near = [](std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
        // The map control may settle on its own pixel grid.
        return std::abs(a.first - b.first) <= 300 && std::abs(a.second - b.second) <= 300;
    };
    const QRect list = page->rects.at(1039);
    ASSERT_TRUE(s.x().click({list.left() + 60, list.top() + 30})) << s.x().error();
    ASSERT_TRUE(s.x().key("Home")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Home")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const std::string centreEvent = navpilot::kEventMapCentre;
    for (const auto& [key, n] : std::vector<std::pair<std::string, int>>{{"Down", 2}, {"Up", 1}, {"Down", 2}}) {
        ASSERT_TRUE(s.x().key(key)) << s.x().error();
        const auto moved = s.next(centreEvent);
        ASSERT_TRUE(moved) << key << ": " << s.error();
        EXPECT_TRUE(near(pointIn(moved->event.substr(centreEvent.size() + 1)), station(n)))
            << key << " to 駅" << n << ": " << moved->event;
    }
    ASSERT_TRUE(s.settle()) << s.error();

    clickOn(*page, kNext);
    // The route's conditions, its calculation and its result.
    page = awaitPage(s, "ROUTE3");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE32");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);  // 完了
    const auto set = s.next("guidance 1 ");
    ASSERT_TRUE(set) << s.error();
    const std::string& e = set->event;
    const size_t goal = e.find("goal="), name = e.find(" name="), metres = e.find(" metres=");
    ASSERT_NE(goal, std::string::npos) << e;
    ASSERT_NE(name, std::string::npos) << e;
    ASSERT_NE(metres, std::string::npos) << e;
    EXPECT_EQ(pointIn(e.substr(goal + 5)), station(2)) << e;
    EXPECT_EQ(e.substr(name + 6, metres - name - 6), "駅2") << e;
    EXPECT_GT(std::stoi(e.substr(metres + 8)), 50) << "a route to where the car is, not to the result: " << e;
    EXPECT_TRUE(s.run().running());
}

// A small screen: in a window of 800 x 480 the text search's page shows every control whole in the
// page pane, "次へ >" among them, each found under the pointer at its centre.
TEST(NavPilotRouteScenario, TheTextSearchFitsAnEightHundredByFourHundredEightyWindow) {
    torvek_testing::XSession small;
    // The window takes the screen less the default placement's margins.
    constexpr int kMargin = torvek::kDefaultPlacementMargin;
    ASSERT_TRUE(small.start({800 + 2 * kMargin, 480 + 2 * kMargin})) << small.error();
    Scenario s(small, {.program = "NavPilot", .home = homeWithFacilityGuide()});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect frame = s.frame().rect;
    ASSERT_EQ(frame.size(), QSize(800, 480));
    const auto page = walkToTextSearch(s);
    ASSERT_TRUE(page) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    const QRect pane(frame.left(), frame.top(), navpilot::kPagePaneWidth, frame.height());
    // Every control of the page: the title, the search text, the fields and places with their
    // labels, the two restrictions with their buttons, the genre check, the route's points, Back
    // and Next.
    for (const navpilot::PageItem& item : navpilot::TextSearchTemplate().items) {
        const int id = item.id;
        ASSERT_TRUE(page->rects.count(id)) << "control " << id << " not shown";
        const QRect control = page->rects.at(id);
        EXPECT_TRUE(pane.contains(control)) << "control " << id << " at " << control.x() << "," << control.y() << " "
                                            << control.width() << "x" << control.height();
        const auto seen = s.under(control.center());
        ASSERT_TRUE(seen) << s.error();
        EXPECT_TRUE(control.contains(seen->rect))
            << "control " << id << ": under its centre is " << seen->className << " " << seen->text;
    }
    const auto next = s.under(page->centreOf(1012));
    ASSERT_TRUE(next) << s.error();
    EXPECT_EQ(next->text, "次へ >");
    EXPECT_TRUE(s.run().running());
}

}  // namespace
