// NavPilot's search results page when what it needs is missing, in the running program: the home's
// class store lacks the folder object that keeps the search history. A text search walked to its
// results by the pointer and the keys says why the page cannot open, and the wizard goes back to
// where the user can search again.
#include "navpilot/app/main_frame.h"
#include "navpilot/pages/route/search/search_results_page.h"
#include "navpilot/shell/page_manager.h"

#include "appservices/appservices_interfaces.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/scoped_env.h"
#include "route_pages_seen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace navpilot_results_failures {

namespace fs = std::filesystem;
using navpilot_route_pages::awaitPage;
using navpilot_route_pages::PageSeen;
using torvek_testing::Scenario;

const fs::path kSampleHomeForResults = TORVEK_SAMPLE_HOME;

TEST(NavPilotResultsFailureScenario, WithoutTheHistoryFolderObjectTheSearchSaysWhyAndGoesBack) {
    const std::vector<std::string> messages = {navpilot::kNoHistoryFolderText, navpilot::kRefusedText};
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys("駅"));
    const fs::path home = navpilot_route_pages::homeWithFacilityGuide(kSampleHomeForResults, "results-home");
    {
        torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
        ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kTorvekFolderProgId),
                  registry::ERROR_SUCCESS);
    }
    Scenario s(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto clickOn = [&](const PageSeen& page, int id) {
        ASSERT_TRUE(page.rects.count(id)) << "no control " << id;
        ASSERT_TRUE(s.x().click(page.centreOf(id))) << s.x().error();
    };
    constexpr int kNext = 1012;

    // A new route, its start on the map, its goal searched by the text "駅".
    ASSERT_TRUE(s.x().key("ctrl+r")) << s.x().error();
    auto page = awaitPage(s, "ROUTE0");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE1");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, 1018);  // 地図で直接選ぶ
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE12");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);
    page = awaitPage(s, "ROUTE1");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);  // 検索して探す
    page = awaitPage(s, "ROUTE11");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, kNext);  // 文字で検索する
    page = awaitPage(s, "ROUTE111");
    ASSERT_TRUE(page) << s.error();
    clickOn(*page, 1025);  // the search text
    ASSERT_TRUE(s.x().type("駅")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const size_t searched = s.run().lines().size();
    clickOn(*page, kNext);

    // Each box says why, and goes with Return.
    for (const std::string& text : messages) {
        const auto box = s.next(std::string(ui::kEventMessageBox) + " ");
        ASSERT_TRUE(box) << "no box saying " << text << ": " << s.error();
        EXPECT_EQ(box->event, std::string(ui::kEventMessageBox) + " " + text);
        const auto front = s.settle();
        ASSERT_TRUE(front) << s.error();
        EXPECT_EQ(front->rfind("QMessageBox", 0), 0u) << *front;
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    }
    // The wizard is back on a page the user can search from again (the page manager goes back
    // past the page that was left); the results page never showed.
    page = awaitPage(s, "ROUTE11");
    ASSERT_TRUE(page) << s.error();
    EXPECT_TRUE(page->rects.count(kNext));
    const auto front = s.settle();
    ASSERT_TRUE(front) << s.error();
    EXPECT_EQ(front->find("QMessageBox"), std::string::npos) << "a box is left: " << *front;
    for (size_t i = searched; i < s.run().lines().size(); ++i) {
        EXPECT_NE(s.run().lines()[i].event.rfind("page ROUTE11111 ", 0), 0u) << "the results page showed";
        if (s.run().lines()[i].event.rfind(ui::kEventMessageBox, 0) == 0) {
            EXPECT_NE(std::find(messages.begin(), messages.end(),
                                s.run().lines()[i].event.substr(std::string(ui::kEventMessageBox).size() + 1)),
                      messages.end())
                << s.run().lines()[i].event;
        }
    }
    EXPECT_TRUE(s.run().running());
}

}  // namespace navpilot_results_failures
