#pragma once
// One scenario: a built program started on a copy of a home inside an XSession, driven with real
// input and followed through its report lines and its probe (platform/ui/test_report.h). Waits
// read the report from where the scenario last looked (its cursor), so "the next focus line"
// means one that came after the input just sent.
#include "testing/desktop/x_session.h"
#include "testing/program/program_run.h"

#include <QRect>

#include <filesystem>

#include <optional>
#include <string>
#include <vector>

namespace torvek_testing {

// What the probe said of a widget or window.
struct ProbeSeen {
    std::string className;
    std::string name;  // the object's name, or the window's title
    QRect rect;        // on the screen
    std::string text;  // what an "under" line says it shows
};

class Scenario {
public:
    // `options` as for a ProgramRun; the scenario adds the display, the probe, a bound of several
    // minutes (scenarios walk many steps) and a minute's patience for each wait that names no time
    // of its own (a longer piece of work names its own).
    Scenario(XSession& x, ProgramRun::Options options);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Starts the program and waits for its first window; false (see error()).
    bool start();
    ProgramRun& run() { return run_; }
    XSession& x() { return x_; }
    std::string error() const;

    // The first line after the cursor starting with `prefix` (a lost click or key is told after the
    // run's patience, see error()); moves the cursor past it (and so past every line before it:
    // read lines() from a mark to see those).
    std::optional<ReportLine> next(const std::string& prefix);
    // The window in front once everything sent so far is handled ("<class> <title>", "-" for none).
    std::optional<std::string> sync();
    // As sync, repeated until two answers at least 200 ms apart agree: work the input only queued
    // (a command posted to the next turn of the event loop, a dialog it opens, a button's animated
    // click) has run by then.
    std::optional<std::string> settle();
    // Until the last line since index `from` that starts with `prefix` reads `prefix + value`,
    // everything sent handled: work still under way may report other values first (a branch the
    // keys passed on the way that finished before the next key came). False (see error(), which
    // then names the lines of `prefix` that came) when the program ended or the bound passed.
    bool settlesOn(const std::string& prefix, const std::string& value, size_t from);
    // Presses `key`, waits until the program has handled it and answers where the focus went on
    // the way (in order; none when it stayed); nothing when the key could not be sent or answered.
    std::optional<std::vector<ProbeSeen>> pressForFocus(const std::string& key);

    // The widget under the pointer once it is moved to `at` (tool buttons and sliders take no focus,
    // so a test finds them this way); nothing when no answer came (see error()), a blank class for
    // no widget there.
    std::optional<ProbeSeen> under(QPoint at);

    // What the program handed to the desktop to open (a folder, a page, a link), one entry a call,
    // in order. Scenario programs find a recording stand-in for the desktop's opener first on
    // their PATH, so a test never starts the machine's file manager or browser.
    std::vector<std::string> opened() const;

    // The program's first window, as the probe reported it.
    const ProbeSeen& frame() const { return frame_; }
    // Gives the frame the keyboard: a click into its lowest row (a status bar), then a sync.
    bool focusFrame();

    static ProbeSeen seenIn(const std::string& event);  // from a "focus", "window" or "under" line
    // The texts of a menu line ("menu <n> <text>|<text>|..."), in order: the enabled commands (a
    // sub-menu's text ends in ">").
    static std::vector<std::string> menuTexts(const std::string& event);

private:
    // The lines since `from` that start with `prefix`, in order, for a message.
    std::string saidSince(const std::string& prefix, size_t from) const;

    XSession& x_;
    std::filesystem::path openerDir_;  // made before the run, which names it in PATH
    ProgramRun run_;
    size_t cursor_ = 0;
    ProbeSeen frame_;
    std::string error_;
};

}  // namespace torvek_testing
