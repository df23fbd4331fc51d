#pragma once
// The one offscreen application of the main program's tests.
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <functional>

namespace torvek_testing {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "torvek_app_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A fixture's first base when its members are widgets: the application exists before they do,
// whichever tests a run picks.
struct ApplicationFirst {
    ApplicationFirst() { app(); }
};

// The event loop turned, as the running program turns it, while `busy` holds (at most `turns`
// times, then for what waits on a timer or on another thread, such as a list read apart, until a
// few seconds have passed); whether it stopped holding.
inline bool turnEventLoopWhile(const std::function<bool()>& busy, int turns = 100) {
    for (int turn = 0; busy() && turn < turns; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents);
    const QDeadlineTimer patience(std::chrono::seconds(10));
    while (busy() && !patience.hasExpired()) {
        QThread::msleep(1);
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return !busy();
}

}  // namespace torvek_testing
