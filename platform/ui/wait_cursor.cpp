#include "platform/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <memory>
#include <vector>

namespace ui {

WaitCursor::WaitCursor() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    set_ = true;
}

WaitCursor::~WaitCursor() {
    // The application may have ended inside the scope: then there is no cursor left to restore.
    if (set_ && QCoreApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

void showWaitCursor(bool on) {
    thread_local std::vector<std::unique_ptr<WaitCursor>> open;
    if (on) {
        open.push_back(std::make_unique<WaitCursor>());
    } else if (!open.empty()) {
        open.pop_back();
    }
}

}  // namespace ui
