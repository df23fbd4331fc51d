#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "ui_app.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ui_testing::app;

// Takes every failure report for the length of a test.
struct CapturedFailures {
    CapturedFailures() {
        ui::setFailureHook([this](const ui::FailureReport& r) { reports.push_back(r); });
    }
    ~CapturedFailures() { ui::setFailureHook({}); }
    std::vector<ui::FailureReport> reports;
};

TEST(EventGuard, AFailingCallIsReportedInItsModeAndEndsThere) {
    app();
    struct Case {
        ui::Report report;
        ui::Report::Mode mode;
        std::string context;
    } cases[] = {
        {ui::showToUser, ui::Report::Mode::Show, ""},
        {ui::logAs("tree view"), ui::Report::Mode::Log, "tree view"},
        {ui::silentBecause("the next paint tries again"), ui::Report::Mode::Silent, "the next paint tries again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        CapturedFailures failures;
        bool fail = true, after = false;
        EXPECT_FALSE(ui::guarded(c.report, [&] {
            if (fail) throw std::runtime_error("接続できません");
            after = true;
        }));
        EXPECT_FALSE(after);
        ASSERT_EQ(failures.reports.size(), 1u);
        EXPECT_EQ(failures.reports[0].report.mode, c.mode);
        EXPECT_EQ(failures.reports[0].report.context, c.context);
        EXPECT_EQ(failures.reports[0].text, "接続できません");
    }
}

TEST(EventGuard, ACallThatEndsNormallyReportsNothing) {
    app();
    CapturedFailures failures;
    int runs = 0;
    EXPECT_TRUE(ui::guarded([&] { ++runs; }));
    EXPECT_TRUE(ui::guarded(ui::logAs("list"), [&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(failures.reports.empty());
}

TEST(EventGuard, AThrowOfNoExceptionClassIsReportedToo) {
    app();
    CapturedFailures failures;
    EXPECT_FALSE(ui::guarded(ui::logAs("host"), [] { throw 42; }));
    ASSERT_EQ(failures.reports.size(), 1u);
    EXPECT_EQ(failures.reports[0].text, "unknown failure");
}

// Without a failure hook, a failure shown to the user is a warning box with its text; a logged or
// silent one shows no box.
TEST(EventGuard, WithoutAHookOnlyTheShownModeOpensABox) {
    app();
    std::vector<ui::MessageBoxRequest> boxes;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return ui::IDOK;
    });
    const auto fail = [] { throw std::runtime_error("型が一致しません。"); };
    ui::guarded(fail);
    ui::guarded(ui::logAs("event guard test"), fail);
    ui::guarded(ui::silentBecause("a test of the silent mode"), fail);
    ui::setMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "型が一致しません。");
    EXPECT_EQ(boxes[0].icon, ui::Icon::Warning);
    EXPECT_EQ(boxes[0].buttons, ui::Buttons::Ok);
}

}  // namespace
