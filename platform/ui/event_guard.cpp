#include "platform/ui/event_guard.h"

#include "platform/ui/message_box.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace ui {
namespace {

std::mutex g_failureMutex;
FailureHook g_failureHook;

}  // namespace

void setFailureHook(FailureHook hook) {
    std::lock_guard lock(g_failureMutex);
    g_failureHook = std::move(hook);
}

void reportFailure(const Report& report, const std::string& text) {
    FailureHook hook;
    {
        std::lock_guard lock(g_failureMutex);
        hook = g_failureHook;
    }
    if (hook) {
        hook({report, text});
        return;
    }
    switch (report.mode) {
    case Report::Mode::Show: messageBox(text, Buttons::Ok, Icon::Warning); break;
    case Report::Mode::Log: {
        const QByteArray program = QCoreApplication::applicationName().toUtf8();
        std::fprintf(stderr, "%s: %s: %s\n", program.isEmpty() ? "torvek" : program.constData(), report.context,
                     text.c_str());
        break;
    }
    case Report::Mode::Silent: break;
    }
}

}  // namespace ui
