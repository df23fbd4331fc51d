#include "platform/ui/url_opener.h"

#include "platform/ui/message_box.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

extern char** environ;

namespace ui {
namespace {

std::mutex g_openerMutex;
UrlOpener g_opener;

// The desktop opener's own exit codes: 2 a file that is not there, 3 no program for it, 4 the
// program failed.
constexpr int kOpenerNoFile = 2;
constexpr int kOpenerNoProgram = 3;
constexpr const char* kOpener = "xdg-open";

std::string openerFailureText(int code, const std::string& target) {
    if (code == kOpenerNoFile) return "次のファイルが見つかりません。\n" + target;
    if (code == kOpenerNoProgram) return "次のファイルを開くアプリケーションが見つかりませんでした。\n" + target;
    return "次のファイルを開けませんでした。\n" + target;
}

// The opener is handed the target in a session of its own and is nobody's object here: a program
// that opens a link and then ends (LinkOpen ends as soon as it has handed the link on) must not
// take the opener with it, as a child process object would when it is destroyed. While the
// program lives, the opener's end is still heard (a descriptor of the process, read in the event
// loop), because the desktop's opener starts without complaint and only then finds that nothing
// can open the target, which the user would otherwise never learn. A program it starts outlives
// it in any case. The pid, or -1 with errno set when it could not be started at all.
pid_t spawnOpener(const std::string& argument) {
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return -1;
    // Nothing of this program's signal handling goes over: no mask, and the signals it catches or
    // ignores are the opener's defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, kOpener, nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Hears the opener's end while the program runs, and tells a failure from the event loop of a GUI
// program. Without one, or where the system gives no process descriptor, the opener is only
// reaped, off the loop.
void followOpener(pid_t pid, const std::string& target) {
    const bool tell = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const int fd = tell ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return;
    }
    auto* ended = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, fd, pid, target] {
        ended->setEnabled(false);
        ended->deleteLater();
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        ::close(fd);
        if (reaped != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 0) return;
        // Told from the loop, not from inside the notifier's signal.
        QTimer::singleShot(0, [text = openerFailureText(WEXITSTATUS(status), target)] {
            ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
        });
    });
}

}  // namespace

void setUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}

bool openUrl(const std::string& urlOrPath) {
    UrlOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener) return opener(urlOrPath);
    if (urlOrPath.empty()) return false;
    const QString text = QString::fromStdString(urlOrPath);
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    if (!url.isValid()) return false;
    // The text is one argument, never a shell's.
    const std::string argument = (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    const pid_t pid = spawnOpener(argument);
    if (pid < 0) return false;
    followOpener(pid, urlOrPath);
    return true;
}

}  // namespace ui
