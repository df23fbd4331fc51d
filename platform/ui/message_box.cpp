#include "platform/ui/message_box.h"

#include "platform/ui/test_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <mutex>

namespace ui {
namespace {

std::mutex g_mutex;
MessageBoxHook g_hook;
BeepHook g_beepHook;

QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

int defaultAnswer(Buttons b) { return (b == Buttons::YesNo || b == Buttons::YesNoCancel) ? IDYES : IDOK; }

int messageBox(const MessageBoxRequest& request) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    if (hook) return hook(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return defaultAnswer(request.buttons);
    }
    reportTestEvent(std::string(kEventMessageBox) + " " + request.text);
    QMessageBox box(qtIcon(request.icon),
                    request.caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(request.caption),
                    QString::fromStdString(request.text));
    switch (request.buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

int messageBox(const std::string& text, Buttons buttons, Icon icon) {
    return messageBox(MessageBoxRequest{text, {}, buttons, icon});
}

}  // namespace ui

namespace ui {

void setBeepHook(BeepHook hook) {
    std::lock_guard lock(g_mutex);
    g_beepHook = std::move(hook);
}

void beep(Icon icon) {
    BeepHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_beepHook;
    }
    if (hook) {
        hook(icon);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace ui
