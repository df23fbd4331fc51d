// The scenario harness against a program whose input has its effect late: a question answered by
// a mnemonic letter closes only when the button's animated click ends, a click whose dialog opens
// on a short timer. A settled state is the one after those effects, on a fast machine as on a slow one.
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
