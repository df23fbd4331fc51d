#pragma once
// For the page tests whose search only an abort can end: a watchdog that, when the step under test
// has not come back within a generous bound, lets the search end some other way (opens the test
// directory's gate, releases the test engine's hold). A missing abort then fails the test's own
// assertions (Fired(), the engine's abort count) instead of hanging the run. The bound is never
// what a test asserts. Header only.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace navpilot_test {

class SearchWatchdog {
public:
    explicit SearchWatchdog(std::function<void()> release, std::chrono::seconds bound = std::chrono::seconds(60))
        : release_(std::move(release)), thread_([this, bound] {
              std::unique_lock lock(mutex_);
              if (changed_.wait_for(lock, bound, [this] { return disarmed_; })) return;
              fired_ = true;
              release_();
          }) {}
    ~SearchWatchdog() { Disarm(); }
    SearchWatchdog(const SearchWatchdog&) = delete;
    SearchWatchdog& operator=(const SearchWatchdog&) = delete;

    // The step came back: the watchdog stops; whether it had to step in stays readable.
    void Disarm() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool Fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::function<void()> release_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool disarmed_ = false;
    bool fired_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace navpilot_test
