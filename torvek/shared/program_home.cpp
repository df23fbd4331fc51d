/*
 * Readies a program's start and its end. PrepareProgramHome finds out whether the data folder and
 * the machine store can be used and returns a text for the user when they can't; ShowStartFailure
 * puts such a text on stderr and in a box. StartMessagesReported sends box texts to a listening
 * test for as long as it lives. EndOnTerminate turns SIGTERM into an orderly close by way of a
 * pipe and the event loop.
 */
#include "torvek/shared/program_home.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace torvek {
namespace {

namespace fs = std::filesystem;

int g_endPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, so the handler just writes one byte to the pipe;
// the notifier set up in EndOnTerminate does the real work from the event loop.
void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endPipe[1], &byte, 1);
}

// The machine store the build registers every server into.
fs::path buildStore() { return fs::path(TORVEK_SEED_DIR) / "config" / paths::kMachineStoreFile; }

// An empty TORVEK_HOME counts as not set.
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
    } catch (const framework::FileException&) { return false; }
}

}  // namespace

// No text returned means the start may go on. A named home and its store have to exist already;
// without a named home, a missing store is copied from the build. The store is then verified
// either way, a fresh copy included.
std::optional<std::string> PrepareProgramHome() {
    const std::string seed = buildStore().string();
    std::error_code ec;
    if (const std::optional<std::string> home = homeNamed(); home && !fs::is_directory(*home, ec))
        return "データフォルダ " + *home + " がありません (環境変数 TORVEK_HOME)。\n" +
               "bash scripts/run.sh で見本のデータフォルダ build/sample-home を作って起動するか、" +
               "TORVEK_HOME に既存のデータフォルダを指定してください。";
    const fs::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    if (!fs::exists(store, ec)) {
        // A home the user named is left untouched: the text says what to copy there.
        if (const std::optional<std::string> home = homeNamed())
            return "データフォルダ " + *home + " に登録情報 " + store.string() + " がありません。\n" +
                   "ビルドの登録情報 " + seed + " をそこへ複写するか、bash scripts/run.sh で見本のデータフォルダ" +
                   "を使ってください。";
        if (!copyBuildStore(store))
            return "登録情報 " + store.string() + " がなく、ビルドの登録情報 " + seed + " を複写できません。\n" +
                   "bash scripts/run.sh でビルドしてから起動してください。";
    }
    std::string detail;
    const registry::Status status = registry::verifyStore(registry::HKEY_LOCAL_MACHINE, &detail);
    if (status != registry::ERROR_SUCCESS)
        return "登録情報 " + store.string() +
               (status == registry::ERROR_BADDB ? " が壊れています。\n" : " を読めません。\n") + detail +
               "\nビルドの登録情報 " + seed +
               " を複写し直してください (見本のデータフォルダには bash scripts/run.sh が複写し直します)。";
    return std::nullopt;
}

std::string MissingRegistrationText(std::string_view progId) {
    return std::string(progId) + " を作成できません。登録情報 " +
           registry::storePath(registry::HKEY_LOCAL_MACHINE).string() + " にその登録がありません。\n" +
           "ビルドの登録情報 " + buildStore().string() +
           " を複写し直してください (見本のデータフォルダには bash scripts/run.sh が複写し直します)。";
}

std::string LockFailureText(const std::string& why) {
    return "二重起動を防ぐロックを作れません。\n" + why + "\n" +
           "そのフォルダに書き込めるユーザーで起動するか、TORVEK_HOME に書き込めるデータフォルダを指定してください。";
}

// The text is flushed to stderr first, so it is out before the box waits for the user. The length
// is passed along because a string_view need not end in a null.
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
    // The test gets the text and the box's default answer is returned, so nothing waits for a
    // click.
    ui::setMessageBoxHook([](const ui::MessageBoxRequest& request) {
        ui::reportTestEvent(std::string(ui::kEventMessageBox) + " " + request.text);
        return ui::defaultAnswer(request.buttons);
    });
    hooked_ = true;
}

StartMessagesReported::~StartMessagesReported() {
    // Without a hook of its own the object leaves the current one alone.
    if (hooked_) ui::setMessageBoxHook({});
}

// When no pipe can be made, the signal keeps its earlier handling. The pipe and its notifier exist
// before the handler is installed, so the handler can't run while the pipe ends are still -1.
void EndOnTerminate(QCoreApplication& application, std::function<void()> end) {
    if (::pipe(g_endPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [end = std::move(end)] {
        // A program whose loop is a dialog's own (the installers, DevSync, LinkOpen) has no
        // application loop for quit() to end: its dialogs close as their close box closes them,
        // innermost first.
        for (QWidget* modal = QApplication::activeModalWidget(); modal; modal = QApplication::activeModalWidget()) {
            // A dialog may refuse to close, so the active modal widget is compared afterwards;
            // otherwise the loop would spin on it forever. After a refusal, end or quit still
            // runs.
            modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;  // it refused to close: the program decides
        }
        if (end)
            end();
        else
            QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace torvek
