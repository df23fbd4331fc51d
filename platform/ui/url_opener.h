#pragma once
// Opening a file or an address with the desktop's own handler (the browser for web pages), and
// starting any of the desktop's programs (its mail program) so that it outlives the caller.
// Tests inject their own opener to see what would be opened.
#include "torvekui_export.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// Starts `program` (looked up on PATH) with `arguments`, each one argument and never a shell's, in a
// session of its own that no object of the caller owns: it runs on when the window that started it
// closes or the program ends at once. True when it started; false, with errno set, when it could not
// be started at all. While the caller lives, its end is still heard: `ended`, when given, is called
// from the event loop with its exit code (-1 when a signal ended it); once the caller has ended,
// nobody waits for it.
using ProgramEnded = std::function<void(int exitCode)>;
TORVEKUI_EXPORT bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                   ProgramEnded ended = {});

// A caller about to end (a program that hands a link on and ends) first hears what it started: the
// loop runs until every program started with an `ended` has ended and been heard, or `within` has
// passed (a program that runs on, a browser the opener waits for, is then left to run).
struct HeardPrograms {
    bool allHeard = true;  // none is left unheard
    int failed = 0;        // the programs heard to have ended with a failure, since the start
};
TORVEKUI_EXPORT HeardPrograms waitForStartedPrograms(std::chrono::milliseconds within);

// An absolute path is opened as a local file, anything else as an address. True when the
// desktop's opener started (not whether the target exists); false when it could not be started.
// The opener is detached: it outlives the caller, which may end at once. In a GUI program that is
// still running when the opener then finds no file, no program for it or a program that fails,
// that is told to the user in a message box.
TORVEKUI_EXPORT bool openUrl(const std::string& urlOrPath);

// Test hook: replaces the desktop's handler; an empty function restores it.
using UrlOpener = std::function<bool(const std::string&)>;
TORVEKUI_EXPORT void setUrlOpener(UrlOpener opener);

}  // namespace ui
