#include "platform/ui/url_opener.h"

#include "platform/ui/message_box.h"

#include <QEventLoop>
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
#include <vector>

extern char** environ;

namespace ui {
namespace {

std::mutex g_openerMutex;
UrlOpener g_opener;
// The programs whose end is still to be heard, and those heard to have failed (the loop's thread).
int g_unheard = 0;
int g_failed = 0;
QEventLoop* g_waiting = nullptr;  // a caller's wait for them

void heardOne() {
    if (--g_unheard <= 0 && g_waiting) g_waiting->quit();
}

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

// The program is started in a session of its own and is nobody's object here: a program that opens a
// link and then ends (LinkOpen ends as soon as it has handed the link on), or a window that hands a
// mail on and is closed, must not take it along, as a child process object would when it is
// destroyed. While the caller lives, the program's end is still heard (a descriptor of the process,
// read in the event loop), because the desktop's opener and mail program start without complaint
// and only then find that nothing can take the target, which the user would otherwise never learn.
// A program it starts outlives it in any case. The pid, or -1 with errno set when it could not be
// started at all.
pid_t spawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return -1;
    // Nothing of this program's signal handling goes over: no mask, and the signals it catches or
    // ignores are the started program's defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Hears the program's end while the caller runs, and hands it to `ended` from the event loop.
// Without a loop or a wish to hear it, or where the system gives no process descriptor, the program
// is only reaped, off the loop.
void follow(pid_t pid, ProgramEnded ended) {
    const int fd = ended && QCoreApplication::instance() ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd < 0) {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return;
    }
    auto* watch = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    ++g_unheard;
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, fd, pid, ended = std::move(ended)] {
        watch->setEnabled(false);
        watch->deleteLater();
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        ::close(fd);
        if (reaped != pid) {
            heardOne();
            return;
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0) ++g_failed;
        // Told from the loop, not from inside the notifier's signal.
        QTimer::singleShot(0, [ended, code] {
            ended(code);
            heardOne();
        });
    });
}

}  // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& arguments, ProgramEnded ended) {
    const pid_t pid = spawnDetached(program, arguments);
    if (pid < 0) return false;
    follow(pid, std::move(ended));
    return true;
}

HeardPrograms waitForStartedPrograms(std::chrono::milliseconds within) {
    if (g_unheard > 0 && !g_waiting) {
        QEventLoop loop;
        g_waiting = &loop;
        QTimer::singleShot(within, &loop, &QEventLoop::quit);
        loop.exec();
        g_waiting = nullptr;
    }
    return {g_unheard <= 0, g_failed};
}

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
    // A failure is told only where there is a user to see it.
    ProgramEnded told;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        told = [urlOrPath](int code) {
            if (code <= 0) return;
            ui::messageBox(openerFailureText(code, urlOrPath), ui::Buttons::Ok, ui::Icon::Warning);
        };
    return startDetached(kOpener, {argument}, std::move(told));
}

}  // namespace ui
