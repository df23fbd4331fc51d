#include "navpilot/core/qt_timer_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace navpilot {
namespace {

using std::chrono::milliseconds;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "navpilot_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` or a generous guard ends it; the timers under test are 0 ms.
template <typename Done>
void runUntil(Done done) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(0);
    loop.exec();
}

TEST(QtTimers, FireOnceRestartReplacesStopCancels) {
    application();
    QtTimerSource timers;
    int first = 0;
    int second = 0;
    int stopped = 0;
    int later = 0;
    timers.start(1, milliseconds(0), [&] { ++first; });
    timers.start(1, milliseconds(0), [&] { ++second; });  // the restart replaces the handler
    timers.start(2, milliseconds(0), [&] { ++stopped; });
    timers.stop(2);
    timers.stop(3);  // never started
    EXPECT_TRUE(timers.isActive(1));
    EXPECT_FALSE(timers.isActive(2));
    timers.start(4, milliseconds(0), [&] { ++later; });
    runUntil([&] { return later > 0 && second > 0; });
    // A few more turns of the loop: single shots stay fired once.
    int turns = 0;
    runUntil([&] { return ++turns > 5; });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(timers.isActive(1));
}

}  // namespace
}  // namespace navpilot
