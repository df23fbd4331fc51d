#include "programkit/program_home.h"

#include "platform/docview/document.h"
#include "platform/framework/allocator.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "programkit/kept_work.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace torvek {
namespace {

namespace fs = std::filesystem;

int g_endPipe[2] = {-1, -1};
volatile sig_atomic_t g_deadlineArmed = 0;

// How often an end request that waits for nested loops to return looks again.
constexpr int kEndRetryMs = 20;
// How long the session waits for the program to end on its own.
constexpr unsigned kEndDeadlineSeconds = 15;

// Only what a signal handler may call: the words are made before any signal comes.
void onEndDeadline(int) {
    static constexpr char kSaid[] = "not ended 15 s after the session asked: ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    ::_exit(1);
}

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endPipe[1], &byte, 1);
    // The session's deadline runs from its request, not from the loop's next turn: a program busy
    // outside its loop (a long save, a wait that never returns) hears the byte only when that ends,
    // which may be never. A program that has not ended by then (a dialog that refuses to close, a
    // loop that never returns) is ended all the same: the session does not wait for it.
    if (!g_deadlineArmed) {
        g_deadlineArmed = 1;
        ::alarm(kEndDeadlineSeconds);
    }
}

// The machine store the build registers every server into.
fs::path buildStore() { return fs::path(TORVEK_SEED_DIR) / "config" / paths::kMachineStoreFile; }

std::optional<std::string> homeNamed() {
    const char* home = std::getenv("TORVEK_HOME");
    if (!home || !*home) return std::nullopt;
    return std::string(home);
}

// The user's first start on the XDG folders installs the build's registrations there.
bool copyBuildStore(const fs::path& store) {
    std::ifstream in(buildStore(), std::ios::binary);
    if (!in) return false;
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return false;
    std::error_code ec;
    fs::create_directories(store.parent_path(), ec);
    try {
        framework::FileStream out(store, framework::FileStream::Mode::Replace);
        out.write(bytes.data(), bytes.size());
        out.commit();
        return true;
    } catch (const framework::FileException&) {
        return false;
    }
}

// Whether a look at a path was refused (its folder may not be entered), not answered "not there".
bool refused(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The outermost folder on the way to `path` that this user may not enter (or read, for the path
// itself): the one to name.
fs::path refusingFolder(const fs::path& path) {
    fs::path walked;
    for (const fs::path& part : path) {
        walked /= part;
        if (walked == path) return walked;
        if (::access(walked.c_str(), X_OK) != 0 && errno != ENOENT) return walked;
    }
    return path;
}

std::string homeRefusedText(const fs::path& path, const std::error_code& ec) {
    const fs::path folder = refusingFolder(path);
    return "データフォルダ\n" + folder.string() +
           "\n"
           "を読めません。\n" +
           ipc::systemErrorText(ec.value()) +
           "。\n"
           "そのフォルダを読めるユーザーで\n"
           "起動するか、環境変数 TORVEK_HOME に\n"
           "別のデータフォルダを指定してください。";
}

}  // namespace

// The messages below speak to the user of an installed suite. Each sentence sits on lines of its
// own, short enough for a message box not to break them again, and a path stands on a line alone.
std::optional<std::string> PrepareProgramHome() {
    // First of all: every later allocation goes through the allocator as the benchmarks measure it.
    framework::tuneAllocator();
    const std::string seed = buildStore().string();
    std::error_code ec;
    // A home this user may not enter is there all the same: that is what the user is told, not
    // that it or its registrations are missing.
    if (const std::optional<std::string> home = homeNamed(); home && !fs::is_directory(*home, ec) && refused(ec))
        return homeRefusedText(*home, ec);
    // Something there that is not a folder (a file named by mistake) is not missing.
    if (const std::optional<std::string> home = homeNamed();
        home && fs::exists(*home, ec) && !fs::is_directory(*home, ec))
        return ipc::fileMessage("データフォルダを開けません。", *home, "フォルダではありません") +
               "\n"
               "環境変数 TORVEK_HOME には、\n"
               "今あるデータフォルダを指定してください。";
    if (const std::optional<std::string> home = homeNamed(); home && !fs::is_directory(*home, ec))
        return "データフォルダが見つかりません。\n" + *home +
               "\n"
               "環境変数 TORVEK_HOME には、\n"
               "今あるデータフォルダを指定してください。";
    const fs::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    if (!fs::exists(store, ec) && refused(ec)) return homeRefusedText(store, ec);
    if (!fs::exists(store, ec)) {
        if (const std::optional<std::string> home = homeNamed())
            return "データフォルダ\n" + *home +
                   "\n"
                   "には、プログラムの登録情報がありません。\n"
                   "プログラムに付いている登録情報\n" +
                   seed +
                   "\n"
                   "を、次の名前で複写してください。\n" +
                   store.string() +
                   "\n"
                   "または、環境変数 TORVEK_HOME に\n"
                   "別のデータフォルダを指定してください。";
        if (!copyBuildStore(store))
            return "プログラムの登録情報がありません。\n"
                   "プログラムに付いている登録情報\n" +
                   seed +
                   "\n"
                   "も読めないため、複写できませんでした。\n"
                   "プログラムをインストールし直してください。";
    }
    std::string detail;
    const registry::Status status = registry::verifyStore(registry::HKEY_LOCAL_MACHINE, &detail);
    // The store's account names the store first; the message names it on a line of its own.
    if (const std::string named = store.string() + ": "; detail.starts_with(named)) detail.erase(0, named.size());
    if (status != registry::ERROR_SUCCESS)
        return "プログラムの登録情報\n" + store.string() + "\n" +
               (status == registry::ERROR_BADDB ? "が壊れています。\n" : "を読めません。\n") + detail +
               "\n"
               "プログラムに付いている登録情報\n" +
               seed +
               "\n"
               "を、そこへ複写し直してください。";
    // Qt keeps what its own dialogs remember (a file chooser's last folders) in its user settings,
    // by default in the user's own configuration folder: a run on a home of its own, a test's or
    // the sample run's, would write that outside it. It is kept with the suite's settings.
    const QString config = QString::fromStdString(paths::configDir().string());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, config);
    // What a killed program or an earlier build left in the run folder goes before the locks are
    // taken; the locks running programs hold stay.
    ipc::NamedLock::removeUnheldLockFiles();
    return std::nullopt;
}

std::optional<std::string> UnreadableUserSettingsText() {
    const fs::path store = registry::storePath(registry::HKEY_CURRENT_USER);
    std::string detail;
    const registry::Status status = registry::verifyStore(registry::HKEY_CURRENT_USER, &detail);
    if (status == registry::ERROR_SUCCESS) return std::nullopt;
    if (const std::string named = store.string() + ": "; detail.starts_with(named)) detail.erase(0, named.size());
    return "ユーザー設定のファイル\n" + store.string() + "\n" +
           (status == registry::ERROR_BADDB ? "が壊れています。\n" : "を読めません。\n") + detail +
           "\n"
           "前回までの設定を使わずに起動します。\n"
           "設定は、このファイルには保存されません。";
}

std::string MissingRegistrationText(std::string_view progId) {
    return std::string(progId) +
           " を作成できません。\n"
           "プログラムの登録情報\n" +
           registry::storePath(registry::HKEY_LOCAL_MACHINE).string() +
           "\n"
           "に、その登録がありません。\n"
           "プログラムに付いている登録情報\n" +
           buildStore().string() +
           "\n"
           "を、そこへ複写し直してください。";
}

std::string LockFailureText(const std::string& why) {
    // The lock's own account names its file, whose name is spelled for the file system: the user is
    // told of the folder, which they know, and of why nobody or only this user cannot write there.
    const fs::path run = paths::runtimeDir();
    fs::path existing = run;
    std::error_code ec;
    while (!fs::exists(existing, ec) && existing.has_relative_path()) existing = existing.parent_path();
    // Something not a folder in the run folder's place is what the lock's own account says.
    const bool isFolder = fs::is_directory(existing, ec);
    const int writable = !isFolder || ::access(existing.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    struct statvfs volume {};
    const bool readOnly =
        isFolder && (writable == EROFS || (::statvfs(existing.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)));
    const std::string variable = homeNamed() ? "TORVEK_HOME" : "XDG_RUNTIME_DIR";
    const std::string folder = homeNamed() ? "データフォルダ" : "フォルダ";
    const auto refused = [&](int reason, const std::string& advice) {
        return "二重起動を防ぐロックを作れません。\n" +
               ipc::fileMessage("次のフォルダに書き込めません。", run.string(), ipc::systemErrorText(reason)) + "\n" +
               advice;
    };
    // A folder of this user's own that they made read-only (a home kept as it is): no other user
    // could write there either, and the folder is left as its owner made it.
    struct stat mode {};
    if (isFolder && (writable == EACCES || writable == EPERM) && ::stat(existing.c_str(), &mode) == 0 &&
        mode.st_uid == ::geteuid() && !(mode.st_mode & S_IWUSR))
        return "二重起動を防ぐロックを作れません。\n" +
               ipc::fileMessage("次のフォルダに書き込めません。", existing.string(), "読み取り専用になっています") +
               "\nそのフォルダを書き込めるようにするか、\n環境変数 " + variable + " に\n書き込める" + folder +
               "を指定してください。";
    if (readOnly)
        return refused(EROFS, "どのユーザーも書き込めないため、\n環境変数 " + variable + " に\n書き込める場所の" +
                                  folder + "を指定してください。");
    if (writable == EACCES || writable == EPERM)
        return refused(writable, "そのフォルダに書き込めるユーザーで\n起動するか、環境変数 " + variable +
                                     " に\n書き込める" + folder + "を指定してください。");
    return "二重起動を防ぐロックを作れません。\n" + why +
           "\n"
           "そのフォルダに書き込めるユーザーで\n"
           "起動するか、環境変数 TORVEK_HOME に\n"
           "書き込めるデータフォルダを指定してください。";
}

void ShowStartFailure(std::string_view program, const std::string& text) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), text.c_str());
    std::fflush(stderr);
    // The application of a start that fails is made for this box alone.
    ui::loadQtTranslations();
    ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Error);
}

StartMessagesReported::StartMessagesReported() {
    if (!ui::testReportAsked()) return;
    // A scenario drives the real box with its own input.
    if (std::getenv("TORVEK_TEST_PROBE")) return;
    ui::setMessageBoxHook([](const ui::MessageBoxRequest& request) {
        ui::reportTestEvent(std::string(ui::kEventMessageBox) + " " + request.text);
        return ui::defaultAnswer(request.buttons);
    });
    hooked_ = true;
}

StartMessagesReported::~StartMessagesReported() {
    if (hooked_) ui::setMessageBoxHook({});
}

void EndOnTerminate(QCoreApplication& application, std::function<void()> end) {
    if (::pipe(g_endPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, &application);
    // The byte stays in the pipe: the request holds until the program has ended, so every later
    // turn of a loop hears it again.
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier, end = std::move(end)] {
        static bool heard = false;
        if (!heard) {
            heard = true;
            // Before anything closes: what the user has not saved is kept in the home (offered back
            // at the next start), and from now on no document asks its save question, which a later
            // turn here would close as キャンセル and so refuse the end for ever.
            KeepUnsavedWork();
            docview::setSessionEnding(true);
            // A link handed over behind a dialog is not followed on the way out.
            if (const size_t dropped = ui::dropWaitingActs())
                ui::reportTestEvent(std::string(kEventEndDropped) + " " + std::to_string(dropped));
        }
        // A program whose loop is a dialog's own (the installers, DevSync, LinkOpen) has no
        // application loop for quit() to end: its dialogs close as their close box closes them,
        // innermost first. An open menu runs a loop of its own too.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup) break;
        }
        bool refused = false;
        for (QWidget* modal = QApplication::activeModalWidget(); modal; modal = QApplication::activeModalWidget()) {
            modal->close();
            if (QApplication::activeModalWidget() == modal) {  // it refused to close: the program decides
                refused = true;
                break;
            }
        }
        // A closed box has only been told to return: the code that opened it is still below us on
        // the stack, and a box owned by a window is freed with it when that window closes for good
        // (a frame deletes its views). The end waits until those loops have returned.
        if (!refused && QThread::currentThread()->loopLevel() > 1) {
            notifier->setEnabled(false);
            QTimer::singleShot(kEndRetryMs, notifier, [notifier] { notifier->setEnabled(true); });
            return;
        }
        if (end)
            end();
        else
            QCoreApplication::quit();
    });
    struct sigaction deadline {};
    deadline.sa_handler = onEndDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closing terminal (SIGHUP) or a Ctrl+C in it (SIGINT) ends the program as the session's end
    // does, not by the signal's default, which keeps nothing. One the starter chose to ignore (a
    // start under nohup, a background job of a script) stays ignored: the program was to outlive it.
    for (const int signal : {SIGHUP, SIGINT}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    // Test seam: the program held outside its loop, as a save that takes long or a wait that never
    // returns holds it, so a test can end the session there. Only for a program a test reads.
    if (std::getenv("TORVEK_TEST_HOLD_OUTSIDE_LOOP") && std::getenv("TORVEK_TEST_REPORT")) {
        ui::reportTestEvent(kEventHeldOutsideLoop);
        for (;;) ::pause();
    }
}

}  // namespace torvek
