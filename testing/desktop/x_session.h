#pragma once
// A private X server for scenario tests, and real input into it. The server is an Xvfb of its own
// (display number chosen by the server, no TCP), started by the session and ended with it, so a
// scenario's programs run as a user's would: real windows, real focus, keys and pointer through the
// X server (xdotool sends them with the XTest extension). The session also grabs the screen, so a
// test checks what a person would see, message boxes and menus included.
//
// No window manager runs, but the session does the one thing of one a scenario relies on: a
// top-level window that is mapped gets the keyboard focus (a dialog, a message box), and when it goes
// the keyboard follows the pointer again. A thread of the session watches the server for that.
//
// Every input call returns once the X server took the events; the program handles them later, so
// a test waits on the program's report lines (testing/program) rather than sleeping.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace torvek_testing {

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the server with one screen of `size`; false (see error()) when it could not.
    bool start(QSize size = {1280, 960});
    // ":<n>", the value of DISPLAY for the programs of this session.
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

    // Keys by their X names, pressed in turn ("ctrl+o", "Tab", "Return", "alt+f", "Escape").
    bool key(const std::vector<std::string>& keys);
    bool key(const std::string& keys) { return key(std::vector<std::string>{keys}); }
    // Gives every character of `text` (UTF-8) a key of its own for the rest of the session, so that
    // typing it needs no change of the keyboard map while a program reads its keys. Call it before
    // the programs that are to read them start; false when the server has too few spare keys.
    bool addKeys(const std::string& text);
    // Types `text` (UTF-8). A character without a key (see addKeys) is mapped to a spare key for
    // the moment, which a program may read too late: such text can arrive garbled.
    bool type(const std::string& text);
    bool moveTo(QPoint at);
    // One click: a click of the same button near the last press is held back until the desktop's
    // double-click time has passed, so that a fast machine does not turn two clicks into a double
    // click (a tree's row expanded or collapsed, a dialog opened).
    bool click(QPoint at, int button = 1);
    // Two clicks of the left button at `at`, close enough together to make a double click.
    bool doubleClick(QPoint at);
    // Turns the wheel `notches` steps at `at`: positive away from the user (zoom in), negative towards.
    bool wheel(QPoint at, int notches);
    // Presses the left button at `from`, moves to `to` in `steps` steps and releases it there.
    bool drag(QPoint from, QPoint to, int steps = 8);

    // The screen's pixels inside `area` (the whole screen when empty); a null image on failure.
    QImage grab(QRect area = {}) const;
    // The screen's pixels inside `area` once two grabs 100 ms apart agree (a window can be caught
    // between the paints of its parts); after 3 s the last grab as it is.
    QImage grabStill(QRect area = {}) const;

private:
    bool xdotool(const std::vector<std::string>& arguments);
    // Moves to `at` and sends `arguments`, a press of `button`, once it cannot pair with the last
    // press as a double click.
    bool press(QPoint at, int button, const std::vector<std::string>& arguments);
    // The focus keeper's loop (its own connection), until stopPipe_ is written.
    void keepFocus();

    int pid_ = 0;
    std::thread focusKeeper_;
    int stopPipe_[2] = {-1, -1};
    std::string display_;
    std::string error_;
    std::chrono::steady_clock::time_point lastPress_{};
    QPoint lastPressAt_;
    int lastButton_ = 0;
};

// A rectangle a program's probe reported ("<x> <y> <w> <h>" at `index` of the line's words).
QRect probeRect(const std::vector<std::string>& words, size_t index);
// A report line's words, split at blanks.
std::vector<std::string> probeWords(const std::string& event);

}  // namespace torvek_testing
