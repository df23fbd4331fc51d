#pragma once
// The data root a program of the suite starts on (platform/paths/data_root.h), checked before the
// program takes its single-instance lock (which would make folders there), and how a start that
// cannot go on tells the user. The machine store holds the registrations every component is
// created through; a program without it has nothing to start with.
//
//   | data root                                          | the start                                |
//   |----------------------------------------------------|------------------------------------------|
//   | $TORVEK_HOME names no folder                       | refused (nothing is made there)          |
//   | $TORVEK_HOME without a machine store (empty home)  | refused                                  |
//   | the XDG folders without a machine store (a first   | the build's registered store is copied   |
//   | start of the user)                                 | in; refused when the build has none      |
//   | a damaged machine store                            | refused, with the store's own account    |
// A refusal names what is missing and what to do. A home named by $TORVEK_HOME is a test's or the
// sample run's, made by its maker; the XDG folders are the user's own, where the first start
// installs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;

namespace torvek {

// Nothing when the program can start on the data root; else the text for the user. Every program
// calls it first in its start: it also sets the allocator as the programs run it
// (platform/framework/allocator.h), and takes away the lock files of the run folder nobody holds.
std::optional<std::string> PrepareProgramHome();

// Nothing when the user's settings (the user store) can be read or are not there yet; else the text
// for the user, naming the file and why. The program starts on its defaults then (no database,
// toolbars and position of the last run), and the file is left as it is: the store writes nothing
// over a file it cannot read.
std::optional<std::string> UnreadableUserSettingsText();

// The text for a component the machine store does not register (a store of another build, or one
// edited by hand): what is missing and what to do.
std::string MissingRegistrationText(std::string_view progId);

// The text for a single-instance lock that could not be taken at all (its folder cannot be made
// or written), with the lock's own account of why: not another start, a home this user cannot use.
std::string LockFailureText(const std::string& why);

// The standard error stream gets "<program>: <text>", then a message box shows the text.
void ShowStartFailure(std::string_view program, const std::string& text);

// The session's end (or a test that started the program) asks with SIGTERM, a closing terminal
// with SIGHUP, a Ctrl+C in it with SIGINT (either left ignored when the starter ignored it): from
// then on the program quits its loop as it does when closed, keeping its settings and placement.
// Call it before the loop runs; a request that comes while the program still starts ends it once the
// loop runs. What the user has not saved is kept first (kept_work.h) and no save question is asked
// after it. Open menus and modal dialogs close first, and the program ends once the loops they
// ran have returned, so no window is closed for good under code still running in it. A program
// still running 15 s after the request (a dialog that refuses to close, a loop that never returns)
// is ended with code 1.
// `end`, when given, ends the program in place of quit() (a window that refuses to close).
// What waits for a dialog to return (ui::runOutsideDialogs: a link handed over behind it) is
// dropped then, never run on the way out; a test that reads the report gets "end-dropped <count>".
void EndOnTerminate(QCoreApplication& application, std::function<void()> end = {});
inline constexpr const char* kEventEndDropped = "end-dropped";
// A test that reads the report and sets TORVEK_TEST_HOLD_OUTSIDE_LOOP gets this once the program is
// held outside its loop for good, where only the deadline can end it.
inline constexpr const char* kEventHeldOutsideLoop = "held-outside-loop";

// While it lives, and only under a test that reads the program's report (platform/ui/test_report.h),
// every message box is a report line "message-box <text>" (ui::kEventMessageBox) answered with its default button: no one
// could close a box of a program that a test started, and a start that fails must end.
class StartMessagesReported {
public:
    StartMessagesReported();
    ~StartMessagesReported();
    StartMessagesReported(const StartMessagesReported&) = delete;
    StartMessagesReported& operator=(const StartMessagesReported&) = delete;

private:
    bool hooked_ = false;
};

}  // namespace torvek
