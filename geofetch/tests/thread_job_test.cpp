// The worker-job base: a job stepped by the test through a gate (never by timing).
#include "geofetch/tkcontrol/thread_job.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Lets the worker pass one step per release.
class Gate {
public:
    // Steps are counted, so a release made before the worker reaches the gate is not lost, and one
    // call can let several steps through.
    void release(int steps = 1) {
        std::lock_guard<std::mutex> lock(m_);
        open_ += steps;
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(m_);
        // The condition is tested under the lock, which covers both an early release and a
        // spurious wake-up. Each pass uses up one step.
        cv_.wait(lock, [this] { return open_ > 0; });
        --open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int open_ = 0;
};

// Posts its values one per gate step; stops at a step that finds the job cancelled.
class SteppedJob final : public CThreadJob {
public:
    explicit SteppedJob(std::vector<intptr_t> values) : values_(std::move(values)) {}
    // Waits here and not in the base class, because Run uses the gate and the values, which are
    // destroyed before the base destructor runs. Enough steps must have been released by then, or
    // Run stays at the gate and this wait does not end.
    ~SteppedJob() override { Wait(); }
    Gate gate;
    // A plain int written by the worker, so a test reads it only after Wait.
    int steps = 0;

private:
    int Run() override {
        for (intptr_t v : values_) {
            gate.pass();
            // Checked after the gate, so a cancel made between two releases is seen at the very
            // next step, before that step counts or posts its value.
            if (IsCancelled()) {
                PostProgress(-1);
                return -1;
            }
            ++steps;
            PostProgress(v, v * 10);
        }
        return 42;
    }
    std::vector<intptr_t> values_;
};

struct Posts {
    std::mutex m;
    std::condition_variable arrived;
    std::vector<std::pair<intptr_t, intptr_t>> seen;
    uint32_t message = 0;
    // The sink keeps a pointer to this object, so Posts must outlive the job. The tests declare it
    // before the job, which makes the job go first.
    CThreadJob::ProgressSink sink() {
        return [this](uint32_t msg, intptr_t w, intptr_t l) {
            std::lock_guard<std::mutex> lock(m);
            message = msg;
            seen.emplace_back(w, l);
            arrived.notify_all();
        };
    }
    void waitForCount(size_t n) {
        std::unique_lock<std::mutex> lock(m);
        // Compares with the total so far, so posts that came before the call count too.
        arrived.wait(lock, [&] { return seen.size() >= n; });
    }
    std::vector<intptr_t> values() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<intptr_t> out;
        for (auto [w, l] : seen) out.push_back(w);
        return out;
    }
};

// Any value but 0 would do here: with message 0 nothing is posted.
constexpr uint32_t kMessage = 0x400 + 35;

TEST(ThreadJob, RunsOnItsThreadPostsEachChangeAndKeepsTheResult) {
    struct Case {
        std::vector<intptr_t> posted;
        std::vector<intptr_t> arrived;
    };
    const Case cases[] = {
        {{5, 5, 7, 7, 7, 100}, {5, 7, 100}},
        // 0 (finished) and -1 (cancelled) always go out, and do not hide the value before them.
        {{5, 0, 0, 5, -1, -1}, {5, 0, 0, 5, -1, -1}},
        {{1, 2, 1, 2}, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        Posts posts;
        SteppedJob job(c.posted);
        ASSERT_TRUE(job.Start(posts.sink(), kMessage));
        // Certain to hold, because the worker is held at the gate until the release below.
        EXPECT_TRUE(job.IsRunning());
        job.gate.release(static_cast<int>(c.posted.size()));
        job.Wait();
        EXPECT_FALSE(job.IsRunning());
        EXPECT_EQ(job.GetResult(), 42);
        EXPECT_EQ(posts.values(), c.arrived);
        EXPECT_EQ(posts.message, kMessage);
    }
}

TEST(ThreadJob, CancelIsSeenByRunAtItsNextStep) {
    Posts posts;
    SteppedJob job({10, 20, 30});
    ASSERT_TRUE(job.Start(posts.sink(), kMessage));
    job.gate.release();  // the first step runs and posts
    // Makes sure the first step is over before the cancel; otherwise the cancel could reach that
    // step and 10 would never be posted.
    posts.waitForCount(1);
    job.Cancel();
    job.gate.release();
    job.Wait();
    EXPECT_EQ(job.GetResult(), -1);
    EXPECT_TRUE(job.IsCancelled());
    EXPECT_EQ(job.steps, 1);
    EXPECT_EQ(posts.values(), (std::vector<intptr_t>{10, -1}));
    // The second number of a post is ten times the value, so 10 arrives with 100.
    EXPECT_EQ(posts.seen.front().second, 100);
}

TEST(ThreadJob, WithoutASinkOrAMessageNothingIsPosted) {
    for (bool withSink : {false, true}) {
        Posts posts;
        SteppedJob job({3, 0, -1});
        // The first round has a message but no sink, the second a sink but message 0. Either gap
        // alone silences the posts, while Run still ends with 42.
        ASSERT_TRUE(job.Start(withSink ? posts.sink() : CThreadJob::ProgressSink(), withSink ? 0u : kMessage));
        job.gate.release(3);
        job.Wait();
        EXPECT_EQ(job.GetResult(), 42);
        EXPECT_TRUE(posts.values().empty());
    }
}

TEST(ThreadJob, AStartAgainClearsTheCancelTheResultAndTheLastValue) {
    Posts posts;
    SteppedJob job({7});
    ASSERT_TRUE(job.Start(posts.sink(), kMessage));
    job.Cancel();
    // The worker is still at the gate, so this start is refused. It must also leave the cancel in
    // place, as the result of -1 below shows.
    EXPECT_FALSE(job.Start(posts.sink(), kMessage)) << "one job at a time";
    job.gate.release();
    job.Wait();
    EXPECT_EQ(job.GetResult(), -1);

    ASSERT_TRUE(job.Start(posts.sink(), kMessage));
    EXPECT_FALSE(job.IsCancelled());
    job.gate.release();
    job.Wait();
    EXPECT_EQ(job.GetResult(), 42);
    // One entry from each run: -1 from the cancelled one, 7 from the second.
    EXPECT_EQ(posts.values(), (std::vector<intptr_t>{-1, 7}));
}

}  // namespace
