// Glance used as a person would: the built program on a copy of the sample home, in an X server of
// its own, docked at the top of the screen and driven with real key and pointer input.
#include "desktop/glance/app_bar_metrics.h"
#include "desktop/glance/glance_app.h"
#include "desktop/glance/glance_main_wnd.h"
#include "platform/ui/message_box.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/scoped_env.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
    // The START picture as the bar draws it: its drawing lays out text, which takes a GUI application.
    static int argc = 1;
    static char name[] = "glance_scenario_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* gui = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)gui;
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
    // directory's word that it cannot open one, and nothing more: no empty result window and no
    // blank info tip beside it.
    ASSERT_TRUE(s.x().type("tokyo"));
    ASSERT_TRUE(s.x().key("Return"));
    const auto stop = s.next("message-box ");
    ASSERT_TRUE(stop) << s.error();
    EXPECT_NE(stop->event.find("データベースを開けません。"), std::string::npos) << stop->event;
    // Not the empty-text message: the typed text arrived.
    EXPECT_EQ(stop->event.find("検索文字列を指定してください。"), std::string::npos) << stop->event;
    const auto box2 = s.next("window QMessageBox");
    ASSERT_TRUE(box2) << s.error();
    const size_t answered = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return"));
    ASSERT_TRUE(s.settle()) << s.error();
    for (size_t i = answered; i < s.run().lines().size(); ++i)
        EXPECT_NE(s.run().lines()[i].event.rfind("window ", 0), 0u) << s.run().lines()[i].event;
    EXPECT_TRUE(s.run().running());
}

// The last item of a popup menu whose top-left corner is `corner`: the menu's background runs down
// its left edge until the X server's patterned root shows below it; the item is just above that.
std::optional<QPoint> lastMenuItem(Scenario& s, QPoint corner) {
    const QImage screen = s.x().grab();
    if (screen.isNull()) return std::nullopt;
    const int x = corner.x() + 3;
    const QRgb menu = screen.pixel(x, corner.y() + 4);
    auto differs = [&](int y) { return y >= screen.height() || screen.pixel(x, y) != menu; };
    for (int y = corner.y() + 4; y < screen.height(); ++y)
        if (differs(y) && differs(y + 1) && differs(y + 2)) return QPoint(corner.x() + 30, y - 9);
    return std::nullopt;
}

// How the user reaches 終了 in each run.
enum class ExitBy { StartMenuByMouse, BarMenuByMouse, Keyboard };

TEST(GlanceScenario, ExitAsksOnceAndEndsTheProgramWhateverTheAnswer) {
    // The question is whether the bar should keep coming up at every login: Yes keeps the
    // autostart entry, No removes it; the bar ends either way, with a clean exit.
    struct Case {
        const char* what;
        ExitBy by;
        const char* answer;
        bool entryKept;
    };
    const Case cases[] = {
        {"START menu by mouse, Yes", ExitBy::StartMenuByMouse, "y", true},
        {"the bar's menu by mouse, No", ExitBy::BarMenuByMouse, "n", false},
        {"keyboard, Yes", ExitBy::Keyboard, "y", true},
        {"keyboard, No", ExitBy::Keyboard, "n", false},
    };
    const QPoint startAt(glance::metrics::kEdgeX, glance::metrics::kEdgeY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s(torvek_testing::sharedXSession(), {.program = "Glance", .home = kSampleHome});
        ASSERT_TRUE(s.start()) << s.error();
        ASSERT_TRUE(s.run().waitFor("bar-shown")) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        fs::path entry;
        {
            const torvek_testing::ScopedEnv root("TORVEK_HOME", s.run().home().string());
            entry = glance::AutostartEntryPath();
        }
        ASSERT_TRUE(fs::exists(entry)) << entry;

        switch (c.by) {
        case ExitBy::StartMenuByMouse:
        case ExitBy::BarMenuByMouse: {
            // START opens its menu below the button; a right click on the button opens the bar's
            // menu at the pointer.
            const bool start = c.by == ExitBy::StartMenuByMouse;
            const QPoint click = startAt + QPoint(20, 10);
            ASSERT_TRUE(s.x().click(click, start ? 1 : 3));
            const auto menu = s.next("menu ");
            ASSERT_TRUE(menu) << s.error();
            ASSERT_NE(menu->event.find("終了(X)"), std::string::npos) << menu->event;
            ASSERT_TRUE(s.settle()) << s.error();
            const auto item = lastMenuItem(s, start ? startAt + QPoint(0, glance::kStartButtonHeight) : click);
            ASSERT_TRUE(item);
            ASSERT_TRUE(s.x().click(*item));
            break;
        }
        case ExitBy::Keyboard: {
            // The keyboard follows the pointer onto the bar; Tab walks to START, Space opens its
            // menu and X chooses 終了.
            ASSERT_TRUE(s.x().moveTo(startAt + QPoint(20, 10)));
            bool onStart = false;
            for (int press = 0; press < 8 && !onStart; ++press) {
                const auto moves = s.pressForFocus("Tab");
                ASSERT_TRUE(moves) << s.error();
                onStart = !moves->empty() && moves->back().name == std::to_string(glance::ID_START);
            }
            ASSERT_TRUE(onStart);
            ASSERT_TRUE(s.x().key("space"));
            const auto menu = s.next("menu ");
            ASSERT_TRUE(menu) << s.error();
            ASSERT_TRUE(s.settle()) << s.error();
            ASSERT_TRUE(s.x().key("x"));
            break;
        }
        }
        ASSERT_TRUE(s.next("action 終了(X)")) << s.error();

        const auto question = s.next(std::string(ui::kEventMessageBox) + " ");
        ASSERT_TRUE(question) << s.error();
        EXPECT_NE(question->event.find(glance::kExitQuestion), std::string::npos) << question->event;
        EXPECT_EQ(question->event.find("Windows"), std::string::npos) << question->event;
        ASSERT_TRUE(s.next("window QMessageBox")) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_TRUE(s.x().key(c.answer));

        // The program ends by itself, with no signal and no sanitizer report (its exit code).
        s.run().waitForPrefix("(never reported)", s.run().lines().size(), std::chrono::seconds(20));
        EXPECT_FALSE(s.run().running());
        EXPECT_FALSE(s.run().endingSignal()) << *s.run().endingSignal();
        EXPECT_EQ(s.run().exitCode(), 0);
        EXPECT_EQ(fs::exists(entry), c.entryKept);
    }
}

}  // namespace
