#pragma once
// Runs a test's event loop until what it waits for has happened. The deadline only guards against
// a hang: a test waits on events, never on time.
#include <QCoreApplication>
#include <QDeadlineTimer>

namespace torvek_testing {

template <class F>
bool pumpUntil(F done, int deadlineMs = 20000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace torvek_testing
