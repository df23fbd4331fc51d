// Glance used as a person would: the built program on a copy of the sample home, in an X server of
// its own, docked at the top of the screen and driven with real key and pointer input.
#include "desktop/glance/app_bar_metrics.h"
#include "desktop/glance/glance_main_wnd.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using torvek_testing::Scenario;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

TEST(GlanceScenario, TheBarDocksAtTheTopAndOpensItsMenusByMouse) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "Glance", .home = kSampleHome});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor("bar-shown")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // Docked along the whole top edge (its outer frame edge just off the screen): the START
    // picture at the screen's corner once the bar has slid into place.
    const QImage start = glance::CStartButton::Picture(0);
    const QPoint startAt(glance::metrics::kEdgeX, glance::metrics::kEdgeY);
    QImage screen;
    int same = 0;
    for (int attempt = 0; attempt < 100 && same <= start.width() * start.height() * 9 / 10; ++attempt) {
        if (attempt) QTest::qWait(50);
        screen = s.x().grab();
        same = 0;
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x)
                if (screen.pixel(startAt.x() + x, startAt.y() + y) == start.pixel(x, y)) ++same;
    }
    EXPECT_GT(same, start.width() * start.height() * 9 / 10);
    // Below the bar the screen is the X server's own background.
    const int barHeight = 22 + 3 * glance::metrics::kEdgeY;
    EXPECT_NE(screen.pixel(screen.width() / 2, barHeight / 2), screen.pixel(screen.width() / 2, barHeight + 20));
    const QRect bar(-glance::metrics::kEdgeX, -glance::metrics::kEdgeY, screen.width() + 2 * glance::metrics::kEdgeX,
                    barHeight + glance::metrics::kEdgeY);

    const int row = startAt.y() + 11;

    // The START button opens the START menu with its five entries; Escape closes it.
    ASSERT_TRUE(s.x().click(startAt + QPoint(20, 10)));
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    EXPECT_NE(menu->event.find("プログラム(P)"), std::string::npos) << menu->event;
    EXPECT_NE(menu->event.find("終了(X)"), std::string::npos) << menu->event;
    ASSERT_TRUE(s.x().key("Escape"));
    ASSERT_TRUE(s.settle());

    // A right click right of the bands opens the bar's menu.
    ASSERT_TRUE(s.x().click(QPoint(bar.right() - 20, row), 3));
    const auto barMenu = s.next("menu ");
    ASSERT_TRUE(barMenu) << s.error();
    EXPECT_NE(barMenu->event.find("常に手前に表示(T)"), std::string::npos) << barMenu->event;
    ASSERT_TRUE(s.x().key("Escape"));
    EXPECT_TRUE(s.run().running());
}

TEST(GlanceScenario, ANameTypedIntoTheSearchBoxAndEnterRunsTheSearch) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "Glance", .home = kSampleHome});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor("bar-shown")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // The search text box sits right of the target box, after the START button and the quick
    // launch band: a click there gives it the keyboard.
    const QPoint textBox(glance::metrics::kEdgeX + 416, glance::metrics::kEdgeY + 16);
    ASSERT_TRUE(s.x().click(textBox));
    const auto focus = s.next("focus ");
    ASSERT_TRUE(focus) << s.error();
    const torvek_testing::ProbeSeen box = Scenario::seenIn(focus->event);
    ASSERT_EQ(box.name, "11014") << focus->event;
    ASSERT_TRUE(box.rect.contains(textBox)) << focus->event;

    // Typed keys reach the box's field and Enter starts the search on "名称" (the facility
    // directory). The sample home registers no spot-data database, so what the user sees is the
    // directory's word that it cannot open one, then the result window, empty.
    ASSERT_TRUE(s.x().type("tokyo"));
    ASSERT_TRUE(s.x().key("Return"));
    const auto stop = s.next("message-box ");
    ASSERT_TRUE(stop) << s.error();
    EXPECT_NE(stop->event.find("データベースを開けません。"), std::string::npos) << stop->event;
    // Not the empty-text message: the typed text arrived.
    EXPECT_EQ(stop->event.find("検索文字列を指定してください。"), std::string::npos) << stop->event;
    const auto box2 = s.next("window QMessageBox");
    ASSERT_TRUE(box2) << s.error();
    ASSERT_TRUE(s.x().key("Return"));
    const auto result = s.next("window ");
    ASSERT_TRUE(result) << s.error();
    EXPECT_NE(result->event.find("検索結果 - Glance"), std::string::npos) << result->event;
    EXPECT_TRUE(s.run().running());
}

}  // namespace
