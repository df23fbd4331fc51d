// What a start that cannot go on tells the user: each message as the box shows it, for a missing,
// an empty and a damaged home and the other refusals; and how a program ends on SIGTERM.
#include "programkit/program_home.h"

#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The widest line a message box shows before it breaks a line itself (platform/ui/message_box.cpp).
constexpr int kBoxLineWidth = 380;

// Runs `start` with TORVEK_HOME naming `home`, then names the test's own root again.
std::optional<std::string> startOn(const fs::path& home) {
    ::setenv("TORVEK_HOME", home.c_str(), 1);
    std::optional<std::string> said = torvek::PrepareProgramHome();
    ::setenv("TORVEK_HOME", torvek_testing::dataRoot().c_str(), 1);
    return said;
}

TEST(ProgramHome, EveryRefusalSpeaksToTheUserOnLinesTheBoxKeepsWhole) {
    const fs::path nowhere = torvek_testing::dataRoot() / "nowhere";
    const fs::path empty = torvek_testing::dataRoot() / "empty";
    fs::create_directories(empty);
    const fs::path damaged = torvek_testing::dataRoot() / "damaged";
    fs::create_directories(damaged / "config");
    fs::copy_file(torvek_testing::dataRoot() / "config" / paths::kMachineStoreFile,
                  damaged / "config" / paths::kMachineStoreFile);
    std::ofstream(damaged / "config" / paths::kMachineStoreFile, std::ios::app) << "not a line of the store\n";
    const fs::path aFile = torvek_testing::dataRoot() / "a-file";
    std::ofstream(aFile) << "not a home\n";

    struct Case {
        const char* what;
        std::optional<std::string> text;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a home that is not there", startOn(nowhere), {nowhere.string(), "TORVEK_HOME", "見つかりません"}},
        {"a home that is a file", startOn(aFile), {aFile.string(), "TORVEK_HOME", "フォルダではありません"}},
        {"an empty home", startOn(empty), {empty.string(), paths::kMachineStoreFile, "登録情報がありません"}},
        {"a damaged machine store", startOn(damaged), {"壊れています", paths::kMachineStoreFile}},
        {"an unregistered component",
         torvek::MissingRegistrationText("qRC.Torvek.TorvekFolderObject.5"),
         {"qRC.Torvek.TorvekFolderObject.5", "登録がありません"}},
        {"a lock that cannot be made",
         torvek::LockFailureText("/home/user/run is not a folder"),
         {"/home/user/run is not a folder", "TORVEK_HOME"}},
    };
    QMessageBox box;
    const QFontMetrics metrics(box.font());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.text.has_value());
        const std::string& text = *c.text;
        for (const std::string& part : c.said) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        // Nothing of the build: its scripts and its sample home are no user's.
        for (const char* developers : {"scripts/", "run.sh", "sample-home", "ビルド"})
            EXPECT_EQ(text.find(developers), std::string::npos) << developers << " in " << text;
        // The box breaks no line of it again, so no word is cut ("があ" / "りません").
        const QString shown = QString::fromStdString(text);
        EXPECT_EQ(ui::balancedMessageLines(shown, metrics, kBoxLineWidth).toStdString(), text);
    }
    // A sound home starts.
    EXPECT_EQ(torvek::PrepareProgramHome(), std::nullopt);
}

// What Qt's file chooser remembers (its last folders) stays in the home the program started on:
// nothing goes to the folder Qt keeps its settings in otherwise, the user's own configuration.
TEST(ProgramHome, TheFileChoosersMemoryStaysInTheHome) {
    const fs::path usersOwn = torvek_testing::dataRoot() / "users-own-config";
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(usersOwn.string()));
    ASSERT_EQ(torvek::PrepareProgramHome(), std::nullopt);
    const fs::path visited = torvek_testing::dataRoot() / "visited";
    fs::create_directories(visited);
    {
        QFileDialog chooser(nullptr, "名前を付けて保存", QString::fromStdString(visited.string()));
        chooser.setOption(QFileDialog::DontUseNativeDialog);
    }  // a chooser remembers where it was as it goes
    EXPECT_FALSE(fs::exists(usersOwn)) << "Qt's settings written outside the home";
    std::ifstream in(paths::configDir() / "QtProject.conf");
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(kept.find(visited.string()), std::string::npos) << kept;
}

// The start every program makes sets the allocator as the benchmarks run: a block of 24 MB comes from
// the heap (by default it is a mapping of its own, made and unmade at each allocation), and once freed
// it stays in the heap for the next one instead of going back to the system.
TEST(ProgramHome, TheStartSetsTheAllocatorAsTheBenchmarksRunIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the heap's and reports nothing of it";
#endif
    (void)torvek::PrepareProgramHome();
    const std::size_t size = std::size_t{24} << 20;
    const struct mallinfo2 before = ::mallinfo2();
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[size - 1] = 1;
    const struct mallinfo2 held = ::mallinfo2();
    EXPECT_EQ(held.hblks, before.hblks) << "the block was given a mapping of its own";
    std::free(block);
    EXPECT_GE(::mallinfo2().keepcost, size) << "the freed block went back to the system";
}

// A frame whose close deletes its view at once, with everything the view owns.
class ClosingFrame : public QWidget {
public:
    ClosingFrame() : view(new QWidget(this)) {}
    QPointer<QWidget> view;

protected:
    void closeEvent(QCloseEvent* event) override {
        delete view;
        QWidget::closeEvent(event);
    }
};

// In the child of a death test: the program ends on SIGTERM, which comes while `open` runs a loop
// of something the view owns. Exits with 0 when the loop returned to `open` before the frame
// closed, the frame did close, and the application's loop ended with 0.
[[noreturn]] void endWhileOpen(const std::function<void(QWidget& view)>& open) {
    torvek::EndOnTerminate(*QApplication::instance());
    ClosingFrame frame;
    frame.show();
    bool viewLivedPastTheLoop = false;
    QTimer::singleShot(0, &frame, [&] {
        QPointer<QWidget> view = frame.view;
        open(*view);
        viewLivedPastTheLoop = !view.isNull();
    });
    const int code = QApplication::exec();
    std::fprintf(stderr, "loop ended %d, the view lived past the box %d, the frame closed %d\n", code,
                 viewLivedPastTheLoop, frame.view.isNull());
    std::fflush(stderr);
    // Without the process's teardown: the test's application outlives this function.
    std::_Exit(code == 0 && viewLivedPastTheLoop && frame.view.isNull() ? 0 : 1);
}

// SIGTERM while a box or a menu of the view runs its own loop: the box (here with a question over
// it, as the print dialog asks before it replaces a file) or the menu closes, its loop returns to
// the code that opened it, and only then does the program end, closing the frame as the session's
// end closes it.
TEST(ProgramHomeDeathTest, TheEndWaitsUntilTheLoopsOfWhatIsOpenHaveReturned) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(QWidget& view)> open;
    };
    const Case cases[] = {
        {"a dialog asking a question",
         [](QWidget& view) {
             QDialog box(&view);
             QTimer::singleShot(0, &box, [&box] {
                 QMessageBox question(QMessageBox::Question, "Torvek", "replace?", QMessageBox::Yes | QMessageBox::No,
                                      &box);
                 QTimer::singleShot(0, &question, [] { std::raise(SIGTERM); });
                 question.exec();
             });
             box.exec();
         }},
        {"a context menu",
         [](QWidget& view) {
             QMenu menu(&view);
             menu.addAction("Torvek");
             QTimer::singleShot(0, &menu, [] { std::raise(SIGTERM); });
             menu.exec(view.mapToGlobal(QPoint(4, 4)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(endWhileOpen(c.open), ::testing::ExitedWithCode(0), "the frame closed 1");
    }
}

// SIGTERM while the program is busy outside its loop, and stays so: no turn of the loop ever hears
// the request, yet the program ends once the session's deadline has passed since the request,
// with code 1. (The guard of a minute only keeps a program that never ends from hanging the test.)
TEST(ProgramHomeDeathTest, AProgramBusyOutsideItsLoopEndsAtTheDeadlineCountedFromTheRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto busyAfterTheRequest = [] {
        torvek::EndOnTerminate(*QApplication::instance());
        std::raise(SIGTERM);
        for (int tenths = 0; tenths < 600; ++tenths) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fprintf(stderr, "still running a minute after the request\n");
        std::_Exit(2);
    };
    EXPECT_EXIT(busyAfterTheRequest(), ::testing::ExitedWithCode(1), "not ended 15 s after the session asked");
}

}  // namespace
