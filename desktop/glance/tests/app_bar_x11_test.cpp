// The application bar on X11 (run under xvfb-run, no window manager): the dock type, the strut of a
// docked bar and none while it auto-hides, always on top, and one auto-hide bar per edge between
// two processes of this program that signal each other through pipes.
#include "desktop/glance/app_bar.h"

#include "testing/prompt_recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace glance;

constexpr const char* kHoldSwitch = "--hold-auto-hide";

AppBarState topBar(bool autoHide, bool onTop = false) {
    AppBarState s;
    s.edge = ABE_TOP;
    s.autoHide = autoHide;
    s.alwaysOnTop = onTop;
    s.dockSize[ABE_TOP] = 30;
    return s;
}

// The program's own connection: what it asked of the server is answered before what is read here.
struct Ewmh {
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    Ewmh() {
        connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr);
    }
    ~Ewmh() { xcb_ewmh_connection_wipe(&ewmh); }
    std::vector<xcb_atom_t> windowTypes(xcb_window_t w) {
        std::vector<xcb_atom_t> out;
        xcb_ewmh_get_atoms_reply_t r;
        if (xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, w), &r, nullptr)) {
            out.assign(r.atoms, r.atoms + r.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&r);
        }
        return out;
    }
    std::vector<xcb_atom_t> states(xcb_window_t w) {
        std::vector<xcb_atom_t> out;
        xcb_ewmh_get_atoms_reply_t r;
        if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, w), &r, nullptr)) {
            out.assign(r.atoms, r.atoms + r.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&r);
        }
        return out;
    }
    bool strut(xcb_window_t w, xcb_ewmh_wm_strut_partial_t& s) {
        return xcb_ewmh_get_wm_strut_partial_reply(&ewmh, xcb_ewmh_get_wm_strut_partial(&ewmh, w), &s, nullptr) != 0;
    }
};

std::unique_ptr<CAppBarDialog> shownBar() {
    auto bar = std::make_unique<CAppBarDialog>();
    bar->show();
    bar->Create();
    return bar;
}

TEST(AppBarX11, ADockedTopBarIsADockWithATopStrutAndNoneWhileItAutoHides) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto bar = shownBar();
    bar->SetAppBarState(topBar(false, true));
    Ewmh x;
    const xcb_window_t w = static_cast<xcb_window_t>(bar->winId());
    EXPECT_EQ(x.windowTypes(w), std::vector<xcb_atom_t>{x.ewmh._NET_WM_WINDOW_TYPE_DOCK});
    xcb_ewmh_wm_strut_partial_t strut{};
    ASSERT_TRUE(x.strut(w, strut));
    EXPECT_EQ(strut.top, 30u);
    EXPECT_EQ(strut.top_start_x, 0u);
    EXPECT_EQ(strut.top_end_x, static_cast<uint32_t>(bar->Service().ScreenSize().width() - 1));
    EXPECT_EQ(strut.left + strut.right + strut.bottom, 0u);
    EXPECT_EQ(x.states(w), std::vector<xcb_atom_t>{x.ewmh._NET_WM_STATE_ABOVE});

    bar->SetAppBarState(topBar(true));
    EXPECT_EQ(bar->GetAutoHideEdge(), ABE_TOP);
    EXPECT_FALSE(x.strut(w, strut));
    EXPECT_TRUE(x.states(w).empty());

    bar->SetAppBarState(topBar(false));
    ASSERT_TRUE(x.strut(w, strut));
    EXPECT_EQ(strut.top, 30u);
    bar->Destroy();
    EXPECT_FALSE(x.strut(w, strut));
}

// Events are taken in until the condition holds or the bound passes (the X server answers at once).
template <class Done>
bool processUntil(Done done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < bound)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(AppBarX11, AFullScreenActiveWindowPutsAnAlwaysOnTopBarAtTheBottomAndItsEndBack) {
    auto bar = shownBar();
    bar->SetAppBarState(topBar(false, true));
    ASSERT_EQ(bar->CurrentZOrder(), ZOrder::Topmost);
    Ewmh x;
    QWidget other;
    other.show();
    const xcb_window_t w = static_cast<xcb_window_t>(other.winId());
    xcb_atom_t fullScreen = x.ewmh._NET_WM_STATE_FULLSCREEN;
    // What a window manager would do: the window full screen, then made the active one.
    xcb_ewmh_set_wm_state(&x.ewmh, w, 1, &fullScreen);
    xcb_ewmh_set_active_window(&x.ewmh, 0, w);
    xcb_flush(x.connection);
    EXPECT_TRUE(processUntil([&] { return bar->FullScreenAppOpen(); }));
    EXPECT_EQ(bar->CurrentZOrder(), ZOrder::Bottom);
    EXPECT_EQ(x.states(static_cast<xcb_window_t>(bar->winId())), std::vector<xcb_atom_t>{x.ewmh._NET_WM_STATE_BELOW});
    // Another window becomes active: the full-screen application has ended for the bar.
    xcb_ewmh_set_active_window(&x.ewmh, 0, static_cast<xcb_window_t>(bar->winId()));
    xcb_flush(x.connection);
    EXPECT_TRUE(processUntil([&] { return !bar->FullScreenAppOpen(); }));
    EXPECT_EQ(bar->CurrentZOrder(), ZOrder::Topmost);
}

// The other process: holds the top edge's auto-hide place until its pipe ends.
int holdAutoHide(int argc, char** argv, int answerFd, int endFd) {
    QApplication app(argc, argv);
    auto bar = shownBar();
    bar->SetAppBarState(topBar(true));
    const std::string answer = bar->GetAutoHideEdge() == ABE_TOP ? "held\n" : "refused\n";
    if (write(answerFd, answer.data(), answer.size()) < 0) return 2;
    char c;
    while (read(endFd, &c, 1) > 0) {
    }
    return 0;
}

std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

TEST(AppBarX11, ASecondProcessCannotTakeAHeldAutoHideEdge) {
    int answer[2], end[2];
    ASSERT_EQ(pipe(answer), 0);
    ASSERT_EQ(pipe(end), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, answer[0]);
    posix_spawn_file_actions_addclose(&actions, end[1]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string a = std::to_string(answer[1]), e = std::to_string(end[0]);
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>(kHoldSwitch), a.data(), e.data(),
                               nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(answer[1]);
    close(end[0]);
    EXPECT_EQ(readLine(answer[0]), "held");

    torvek_testing::PromptRecorder prompts;
    auto bar = shownBar();
    bar->SetAppBarState(topBar(true));
    EXPECT_FALSE(bar->State().autoHide);
    EXPECT_EQ(bar->GetAutoHideEdge(), -1);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Glance");
    // Refused, it docks normally: with its strut.
    Ewmh x;
    xcb_ewmh_wm_strut_partial_t strut{};
    ASSERT_TRUE(x.strut(static_cast<xcb_window_t>(bar->winId()), strut));
    EXPECT_EQ(strut.top, 30u);

    // Once the other process has ended, the edge is free.
    close(end[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(answer[0]);
    bar->SetAppBarState(topBar(true));
    EXPECT_EQ(bar->GetAutoHideEdge(), ABE_TOP);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kHoldSwitch)
        return holdAutoHide(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    // A data root of its own for the locks, which the other process shares.
    char root[] = "/tmp/glance-x11-XXXXXX";
    if (!mkdtemp(root)) return 2;
    setenv("TORVEK_HOME", root, 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
