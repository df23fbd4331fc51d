// What input would wait while a command runs on the user-interface thread: an event posted to it
// every 10 ms from a thread of its own, the longest any of them waited to be handled.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace torvek_bench {

// Posts an event every 10 ms, as input would come, and keeps the longest any waited.
class LatenessProbe : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    LatenessProbe() {
        ticker_ = std::thread([this] {
            while (!stop_) {
                QCoreApplication::postEvent(this, new Stamp(Clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~LatenessProbe() override {
        stop_ = true;
        ticker_.join();
        QCoreApplication::removePostedEvents(this);
    }
    double longestMs() const { return longest_.count(); }

protected:
    bool event(QEvent* event) override {
        if (event->type() != Stamp::kType) return QObject::event(event);
        longest_ = std::max(
            longest_, std::chrono::duration<double, std::milli>(Clock::now() - static_cast<Stamp*>(event)->posted));
        return true;
    }

private:
    struct Stamp : QEvent {
        static constexpr auto kType = static_cast<QEvent::Type>(QEvent::User + 71);
        explicit Stamp(Clock::time_point at) : QEvent(kType), posted(at) {}
        Clock::time_point posted;
    };
    std::atomic<bool> stop_{false};
    std::thread ticker_;
    std::chrono::duration<double, std::milli> longest_{0};
};

}  // namespace torvek_bench
