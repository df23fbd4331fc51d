#pragma once
// The suite's one message box and beep. Every library shows its messages through it, so tests can take
// them without a modal window: a hook set by the test receives each request and answers the
// button. Without a hook and without a QApplication (a tool, a worker process) the text goes to
// the standard error stream and the default button answers. A program started by a test
// (test_report.h) reports each box it shows as "message-box <text>" just before showing it.
#include "torvekui_export.h"

#include <functional>
#include <string>

class QFontMetrics;
class QString;

namespace ui {

// Buttons and answers, with the Windows numbers callers compare against.
enum class Buttons { Ok = 0, OkCancel = 1, YesNoCancel = 3, YesNo = 4 };
enum class Icon { None, Information, Warning, Error, Question };
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The test report's event of a box shown (followed by a space and the box's text).
inline constexpr const char* kEventMessageBox = "message-box";

struct MessageBoxRequest {
    std::string text;
    std::string caption;  // "" gives the program's name
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

// Shows the box modally (on the GUI thread) and answers the button pressed.
// The button a box answers with when no one can press one: Yes where it has Yes, else OK.
TORVEKUI_EXPORT int defaultAnswer(Buttons buttons);
TORVEKUI_EXPORT int messageBox(const MessageBoxRequest& request);
TORVEKUI_EXPORT int messageBox(const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None);

// The box's text with its long lines broken evenly, so that no line is wider than maxWidth and
// the last one is not left with a character or two (Japanese text has no spaces to wrap at, and
// the box's own wrap fills each line and leaves the rest alone). A line does not start with
// closing punctuation or a small kana, and a run of Latin letters and digits is not cut.
TORVEKUI_EXPORT QString balancedMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth);

// Test hook: every later box goes to it instead of the screen; an empty function removes it.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
TORVEKUI_EXPORT void setMessageBoxHook(MessageBoxHook hook);

// The warning sound of a refused key or click, of the kind a box of that icon would make. The
// desktop has one beep for every kind; the kind is kept for the hook. Without a GUI application
// nothing sounds.
TORVEKUI_EXPORT void beep(Icon icon = Icon::None);
// Test hook: every later beep goes to it instead of the speaker; an empty function removes it.
using BeepHook = std::function<void(Icon)>;
TORVEKUI_EXPORT void setBeepHook(BeepHook hook);

}  // namespace ui
