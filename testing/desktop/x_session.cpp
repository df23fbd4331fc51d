#include "testing/desktop/x_session.h"

// Qt before Xlib, whose macros (Status, None, Bool) clash with Qt's names.
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace torvek_testing {
namespace {

// How long the server gets to say its display number.
constexpr int kServerStartMs = 20000;

// Runs `argv` with `extra` added to the environment and waits for it; its exit code, or -1.
int runAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp, args;
    for (auto& text : env) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (auto& text : copy) args.push_back(text.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

XSession::~XSession() {
    if (focusKeeper_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
        focusKeeper_.join();
    }
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool XSession::start(QSize size) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // The server writes its display number to this descriptor once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // The server may outlive a test that crashed: it must not hold the test's output open.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> args;
    for (auto& text : argv) args.push_back(text.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed) {
        ::close(fds[0]);
        error_ = std::string("Xvfb did not start (install the package xvfb): ") + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        error_ = "Xvfb gave no display number";
        return false;
    }
    display_ = ":" + number;
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    focusKeeper_ = std::thread([this] { keepFocus(); });
    return true;
}

namespace {

// A window can go between the server's word that it was mapped and the focus sent to it: the
// server's refusal of that focus is expected, and must not end the test program as Xlib's default
// handler would.
int ignoreGoneWindows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadMatch) return 0;
    std::fprintf(stderr, "X error %d (request %d)\n", error->error_code, error->request_code);
    return 0;
}

}  // namespace

void XSession::keepFocus() {
    XSetErrorHandler(ignoreGoneWindows);
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return;
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XFlush(dpy);
    // The mapped top-level windows, newest last: the newest has the focus, as under a window
    // manager, and when it goes the one before it gets the focus back.
    std::vector<Window> mapped;
    const auto focusNewest = [&] {
        if (mapped.empty()) return;
        XSetInputFocus(dpy, mapped.back(), RevertToPointerRoot, CurrentTime);
        XFlush(dpy);
    };
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                // Menus and tips (override-redirect) keep their owner's focus.
                std::erase(mapped, event.xmap.window);
                mapped.push_back(event.xmap.window);
                focusNewest();
            } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
                const Window gone = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
                const bool hadFocus = !mapped.empty() && mapped.back() == gone;
                std::erase(mapped, gone);
                if (hadFocus) focusNewest();
            }
        }
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
    }
    XCloseDisplay(dpy);
}

bool XSession::xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int code = runAndWait(argv, {"DISPLAY=" + display_});
    if (code != 0) {
        error_ = "xdotool " + (arguments.empty() ? std::string() : arguments[0]) + " failed (" + std::to_string(code) +
                 "; install the package xdotool)";
        return false;
    }
    return true;
}

bool XSession::key(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"key", "--delay", "40"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return xdotool(arguments);
}

bool XSession::addKeys(const std::string& text) {
    const QString characters = QString::fromStdString(text);
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) {
        error_ = "no connection to " + display_;
        return false;
    }
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(dpy, &low, &high);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &perCode);
    bool done = true;
    int code = high;
    for (const char32_t c : characters.toUcs4()) {
        // Unicode keysyms: Latin-1 as itself, anything else 0x1000000 plus the code point.
        const KeySym wanted = c < 0x100 ? c : 0x1000000 + c;
        if (XKeysymToKeycode(dpy, wanted) != 0) continue;
        // The highest key code with no symbol at any level is spare.
        for (; code >= low; --code) {
            bool spare = true;
            for (int level = 0; level < perCode; ++level)
                spare = spare && map[(code - low) * perCode + level] == NoSymbol;
            if (spare) break;
        }
        if (code < low) {
            done = false;
            break;
        }
        KeySym both[2] = {wanted, wanted};
        XChangeKeyboardMapping(dpy, code, 2, both, 1);
        map[(code - low) * perCode] = wanted;
        XSync(dpy, False);
        --code;
    }
    XFree(map);
    XCloseDisplay(dpy);
    if (!done) error_ = "too few spare keys for " + text;
    return done;
}

bool XSession::type(const std::string& text) { return xdotool({"type", "--delay", "30", "--", text}); }

bool XSession::moveTo(QPoint at) {
    // xdotool's --sync waits for the pointer to move: sent where the pointer already is (a second
    // click on the same button), it waits out its whole bound of about 15 s for a motion that never
    // comes.
    if (Display* dpy = XOpenDisplay(display_.c_str())) {
        Window root = 0, child = 0;
        int rootX = -1, rootY = -1, x = 0, y = 0;
        unsigned int mask = 0;
        const bool known = XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rootX, &rootY, &x, &y, &mask);
        XCloseDisplay(dpy);
        if (known && QPoint(rootX, rootY) == at) return true;
    }
    return xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
}

namespace {

// Longer than the desktop's double-click time (400 ms) and farther than its double-click distance
// (5 px), with room for the X server's clock and the programs' own settings.
constexpr std::chrono::milliseconds kDoubleClickTime{600};
constexpr int kDoubleClickDistance = 10;

}  // namespace

bool XSession::press(QPoint at, int button, const std::vector<std::string>& arguments) {
    if (!moveTo(at)) return false;
    const QPoint apart = at - lastPressAt_;
    if (button == lastButton_ && std::abs(apart.x()) <= kDoubleClickDistance &&
        std::abs(apart.y()) <= kDoubleClickDistance)
        std::this_thread::sleep_until(lastPress_ + kDoubleClickTime);
    const bool sent = xdotool(arguments);
    lastPress_ = std::chrono::steady_clock::now();
    lastPressAt_ = at;
    lastButton_ = button;
    return sent;
}

bool XSession::click(QPoint at, int button) { return press(at, button, {"click", std::to_string(button)}); }

bool XSession::doubleClick(QPoint at) { return press(at, 1, {"click", "--repeat", "2", "--delay", "60", "1"}); }

QImage XSession::grabStill(QRect area) const {
    QImage last = grab(area);
    for (int look = 0; look < 30; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QImage now = grab(area);
        if (now == last) return now;
        last = std::move(now);
    }
    return last;
}

bool XSession::wheel(QPoint at, int notches) {
    if (notches == 0) return moveTo(at);
    return moveTo(at) && xdotool({"click", "--repeat", std::to_string(std::abs(notches)), "--delay", "80",
                                  notches > 0 ? "4" : "5"});
}

bool XSession::drag(QPoint from, QPoint to, int steps) {
    if (!press(from, 1, {"mousedown", "1"})) return false;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        if (!moveTo(at)) break;
    }
    return xdotool({"mouseup", "1"});
}

QImage XSession::grab(QRect area) const {
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return {};
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, root, &attributes);
    const QRect screen(0, 0, attributes.width, attributes.height);
    const QRect wanted = area.isEmpty() ? screen : area.intersected(screen);
    QImage image;
    if (!wanted.isEmpty()) {
        if (XImage* x = XGetImage(dpy, root, wanted.x(), wanted.y(), static_cast<unsigned>(wanted.width()),
                                  static_cast<unsigned>(wanted.height()), AllPlanes, ZPixmap)) {
            image = QImage(wanted.size(), QImage::Format_RGB32);
            for (int y = 0; y < wanted.height(); ++y)
                for (int x0 = 0; x0 < wanted.width(); ++x0) {
                    const unsigned long pixel = XGetPixel(x, x0, y);
                    image.setPixel(x0, y, 0xff000000u | static_cast<QRgb>(pixel & 0xffffff));
                }
            XDestroyImage(x);
        }
    }
    XCloseDisplay(dpy);
    return image;
}

std::vector<std::string> probeWords(const std::string& event) {
    std::vector<std::string> words;
    std::istringstream in(event);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

QRect probeRect(const std::vector<std::string>& words, size_t index) {
    if (words.size() < index + 4) return {};
    try {
        return {std::stoi(words[index]), std::stoi(words[index + 1]), std::stoi(words[index + 2]),
                std::stoi(words[index + 3])};
    } catch (...) {  // not a rectangle: the caller sees an empty one
        return {};
    }
}

}  // namespace torvek_testing
