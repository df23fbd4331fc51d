// The page worker, driven by the test: a gate holds DoWork until the test lets a job through, and
// the reports are read from a receiver; nothing here waits on a clock.
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/tests/page_test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using navpilot::CPageView;
using navpilot::PageTemplate;

// Lets jobs through one at a time, and keeps the order of what happened.
class Gate {
public:
    void enter(int job) {
        std::unique_lock lock(mutex_);
        log_.push_back("enter " + std::to_string(job));
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return passes_ > 0; });
        --passes_;
    }
    void leave(int job, bool sawCancel) {
        std::lock_guard lock(mutex_);
        log_.push_back("leave " + std::to_string(job) + (sawCancel ? " cancelled" : ""));
    }
    void note(const std::string& what) {
        std::lock_guard lock(mutex_);
        log_.push_back(what);
    }
    void letThrough(int count) {
        std::lock_guard lock(mutex_);
        passes_ += count;
        changed_.notify_all();
    }
    void waitEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0, passes_ = 0;
    std::vector<std::string> log_;
};

class WorkingPage : public CPageView {
public:
    WorkingPage(QObject* owner, Gate& gate)
        : CPageView("NAVIGATION1", PageTemplate{100, 100, {}}, owner), gate_(gate) {}
    ~WorkingPage() override { StopWork(); }

    void DoWork() override {
        const int job = ++jobs_;
        gate_.enter(job);
        gate_.leave(job, IsWorkCanceled());
    }

private:
    Gate& gate_;
    std::atomic<int> jobs_{0};
};

TEST(PageWork, ADoneJobReportsDoneWithItsToken) {
    navpilot_test::Receiver receiver;
    Gate gate;
    WorkingPage page(&receiver, gate);
    gate.letThrough(1);
    page.StartWork();
    page.WaitForWork();
    EXPECT_FALSE(page.IsWorkRunning());
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, navpilot::kPageMessage);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkDone);
    EXPECT_EQ(got[0].record->token.page, &page);
    EXPECT_EQ(got[0].record->token.job, 1u);
    EXPECT_EQ(got[0].record->data.Count(), 0u);
    EXPECT_TRUE(page.IsLatestWork(got[0].record->token));
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"enter 1", "leave 1"}));
}

TEST(PageWork, ACancelWhileTheJobRunsReportsCancelled) {
    navpilot_test::Receiver receiver;
    Gate gate;
    WorkingPage page(&receiver, gate);
    page.StartWork();
    gate.waitEntered(1);
    EXPECT_TRUE(page.IsWorkRunning());
    page.CancelWork();
    gate.letThrough(1);
    page.WaitForWork();
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkCanceled);
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"enter 1", "leave 1 cancelled"}));
}

TEST(PageWork, ACancelRightAfterStartWorkIsNeverLost) {
    navpilot_test::Receiver receiver;
    Gate gate;
    WorkingPage page(&receiver, gate);
    // The cancel comes before the worker may have begun; the gate keeps the job from ending first.
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        page.StartWork();
        page.CancelWork();
        gate.letThrough(1);
        page.WaitForWork();
    }
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), static_cast<size_t>(kRounds));
    for (const auto& m : got) EXPECT_EQ(m.kind, navpilot::kPageWorkCanceled) << "job " << m.record->token.job;
    for (const std::string& line : gate.log()) {
        if (line.rfind("leave", 0) == 0) { EXPECT_NE(line.find("cancelled"), std::string::npos) << line; }
    }
}

TEST(PageWork, APageClosedWhileItsJobRunsReportsCancelled) {
    navpilot_test::Receiver receiver;
    Gate gate;
    QWidget pane;
    WorkingPage page(&receiver, gate);
    ASSERT_TRUE(page.CreatePage(&pane, {0, 0, 100, 100}, 1));
    page.StartWork();
    gate.waitEntered(1);
    page.OnClosePage();
    page.DestroyPage();
    gate.letThrough(1);
    page.WaitForWork();
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkCanceled);
}

TEST(PageWork, AWindowDestroyedWithItsParentCancelsTheJob) {
    navpilot_test::Receiver receiver;
    Gate gate;
    auto pane = std::make_unique<QWidget>();
    WorkingPage page(&receiver, gate);
    ASSERT_TRUE(page.CreatePage(pane.get(), {0, 0, 100, 100}, 1));
    page.SetItemExtent(5, 10, 10);
    page.StartWork();
    gate.waitEntered(1);
    pane.reset();
    EXPECT_EQ(page.GetWindow(), nullptr);
    EXPECT_TRUE(page.GetRecordedRects().empty());
    EXPECT_EQ(page.GetMaximumSizes().size(), 1u);
    gate.letThrough(1);
    page.WaitForWork();
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkCanceled);
    // The page can make a new window in a new pane.
    QWidget another;
    EXPECT_TRUE(page.CreatePage(&another, {0, 0, 100, 100}, 1));
}

TEST(PageWork, ASecondStartWorkWaitsForTheFirstJobAndOnlyTheLatestIsCurrent) {
    navpilot_test::Receiver receiver;
    Gate gate;
    WorkingPage page(&receiver, gate);
    page.StartWork();
    gate.waitEntered(1);
    page.StartWork();
    gate.note("second started");
    gate.letThrough(1);
    gate.waitEntered(2);
    gate.letThrough(1);
    page.WaitForWork();
    // The second job entered only after the first had left: one worker per page at a time.
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"enter 1", "second started", "leave 1", "enter 2", "leave 2"}));
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkDone);
    EXPECT_EQ(got[1].kind, navpilot::kPageWorkDone);
    EXPECT_EQ(got[0].record->token.job, 1u);
    EXPECT_EQ(got[1].record->token.job, 2u);
    // The first job's report is not the page's latest job any more: the page manager drops it.
    EXPECT_FALSE(page.IsLatestWork(got[0].record->token));
    EXPECT_TRUE(page.IsLatestWork(got[1].record->token));
    // A token of another page is never this page's.
    Gate otherGate;
    WorkingPage other(&receiver, otherGate);
    EXPECT_FALSE(other.IsLatestWork(got[1].record->token));
}

TEST(PageWork, CancelWorkCancelsTheQueuedJobsToo) {
    navpilot_test::Receiver receiver;
    Gate gate;
    WorkingPage page(&receiver, gate);
    page.StartWork();
    gate.waitEntered(1);
    page.StartWork();
    page.CancelWork();
    page.StartWork();  // after the cancel: runs normally
    gate.letThrough(3);
    page.WaitForWork();
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkCanceled);
    EXPECT_EQ(got[1].kind, navpilot::kPageWorkCanceled);
    EXPECT_EQ(got[2].kind, navpilot::kPageWorkDone);
}

TEST(PageWork, StoppingAPageWaitsForItsJobAndDropsTheQueuedOnes) {
    navpilot_test::Receiver receiver;
    Gate gate;
    auto page = std::make_unique<WorkingPage>(&receiver, gate);
    page->StartWork();
    gate.waitEntered(1);
    page->StartWork();  // queued: never runs
    std::atomic<bool> stopped{false};
    std::thread shutdown([&] {
        page->StopWork();
        gate.note("stopped");
        stopped = true;
    });
    // StopWork has cancelled the job (which the job sees) but cannot return while DoWork is held.
    while (!page->IsWorkCanceled()) std::this_thread::yield();
    EXPECT_FALSE(stopped.load());
    gate.letThrough(2);
    shutdown.join();
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"enter 1", "leave 1 cancelled", "stopped"}));
    page.reset();  // the page goes with no worker left on it
    auto& got = receiver.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, navpilot::kPageWorkCanceled);
}

}  // namespace
