#pragma once
// The one guard of an event boundary: a command handler, a widget's event, an event fired to a host.
// Whatever fails inside the guarded call ends that call and is reported, never swallowed and never
// let out into the event loop. The caller names how it is reported:
//   showToUser           a warning box with the failure's text (the user asked for the thing)
//   logAs("where")       a line on the standard error stream (a host's handler, a background refresh)
//   silentBecause("why") nothing said, and the caller states why nothing can be said
// A test takes every report, whatever its mode, through setFailureHook.
#include "torvekui_export.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace ui {

struct Report {
    enum class Mode { Show, Log, Silent };
    Mode mode = Mode::Show;
    const char* context = "";  // Log: where it failed; Silent: why nothing is said
};
inline constexpr Report showToUser{Report::Mode::Show, ""};
constexpr Report logAs(const char* where) { return {Report::Mode::Log, where}; }
constexpr Report silentBecause(const char* reason) { return {Report::Mode::Silent, reason}; }

struct FailureReport {
    Report report;
    std::string text;
};

// The text a user sees for a failure. Component exceptions carry it as their what(): an automation
// error its own description, a result code its message.
inline std::string errorTextOf(const std::exception& e) { return e.what(); }

// Reports one failure in its mode (to the hook instead, when a test set one).
TORVEKUI_EXPORT void reportFailure(const Report& report, const std::string& text);

// Test hook: every later failure goes to it instead of the box or the log; an empty function removes it.
using FailureHook = std::function<void(const FailureReport&)>;
TORVEKUI_EXPORT void setFailureHook(FailureHook hook);

// Runs f; true when it ended normally, false when it failed and the failure was reported.
template <class F>
bool guarded(const Report& report, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        reportFailure(report, errorTextOf(e));
    } catch (...) {
        reportFailure(report, "unknown failure");
    }
    return false;
}

// The same with the failure shown to the user.
template <class F>
bool guarded(F&& f) {
    return guarded(showToUser, std::forward<F>(f));
}

}  // namespace ui
