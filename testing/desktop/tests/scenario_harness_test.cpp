// The scenario harness against a program whose input has its effect late: a question answered by
// a mnemonic letter closes only when the button's animated click ends, a click whose dialog opens
// on a short timer. A settled state is the one after those effects, on a fast machine as on a slow one.
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/desktop/x_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using torvek_testing::Scenario;

constexpr const char* kMain = "QWidget probe";
constexpr const char* kQuestion = "QMessageBox ask";

bool startLate(Scenario& s) {
    return s.start() && s.run().waitFor("ready") && s.settle() == std::optional<std::string>(kMain);
}

TEST(ScenarioHarness, AQuestionAnsweredByItsLetterHasClosedWhenSettleAndSyncAnswer) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "report_probe", .arguments = {"--late"}});
    ASSERT_TRUE(startLate(s)) << s.error();
    // Each answer is tried several times: before the harness waited for the click, the box was
    // still in front in most rounds on a fast machine.
    for (const char* letter : {"n", "y", "n", "y", "n", "y"}) {
        SCOPED_TRACE(letter);
        ASSERT_TRUE(s.x().key("alt+a"));
        ASSERT_EQ(s.settle(), std::optional<std::string>(kQuestion)) << s.error();
        ASSERT_TRUE(s.x().key(letter));
        EXPECT_EQ(s.sync(), std::optional<std::string>(kMain)) << s.error();
        EXPECT_EQ(s.settle(), std::optional<std::string>(kMain)) << s.error();
    }
    EXPECT_TRUE(s.run().running());
}

TEST(ScenarioHarness, ADialogOpenedOnAShortTimerAfterTheClickIsInFrontOnceSettled) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "report_probe", .arguments = {"--late"}});
    ASSERT_TRUE(startLate(s)) << s.error();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(s.x().key("alt+l"));
        EXPECT_EQ(s.settle(), std::optional<std::string>("QDialog later")) << s.error();
        ASSERT_TRUE(s.x().key("Escape"));
        EXPECT_EQ(s.settle(), std::optional<std::string>(kMain)) << s.error();
    }
}

// Clicks at one place, one right after another as a probing test sends them, stay single clicks
// however fast the machine; a double click is one still.
TEST(ScenarioHarness, ClicksInARowAtOnePlaceAreNotTakenForADoubleClick) {
    Scenario s(torvek_testing::sharedXSession(), {.program = "report_probe", .arguments = {"--late"}});
    ASSERT_TRUE(startLate(s)) << s.error();
    const auto padLine = s.run().waitForPrefix("pad ", 0);
    ASSERT_TRUE(padLine) << s.error();
    const QRect pad = torvek_testing::probeRect(torvek_testing::probeWords(padLine->event), 1);
    ASSERT_FALSE(pad.isEmpty()) << padLine->event;
    const size_t mark = s.run().lines().size();
    // Three clicks a few pixels apart, as a test walks down a tree's rows, then a double click.
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(s.x().click(pad.center() + QPoint(0, 3 * step)));
    ASSERT_TRUE(s.x().doubleClick(pad.center()));
    ASSERT_TRUE(s.run().waitFor("double")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    std::vector<std::string> seen;
    for (size_t i = mark; i < s.run().lines().size(); ++i)
        if (s.run().lines()[i].event == "press" || s.run().lines()[i].event == "double")
            seen.push_back(s.run().lines()[i].event);
    EXPECT_EQ(seen, (std::vector<std::string>{"press", "press", "press", "press", "double"}));
}

}  // namespace
