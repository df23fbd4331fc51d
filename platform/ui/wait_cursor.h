#pragma once
// The wait cursor for the life of a scope: Qt's override cursor, set when the scope starts and
// restored however it ends, exceptions included. Scopes nest; each restores only what it set.
// Outside a GUI application, or off its GUI thread (a worker has no cursor to change), a scope
// does nothing.
#include "torvekui_export.h"

namespace ui {

class TORVEKUI_EXPORT WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool set_ = false;
};

// The same cursor for callers that announce a long task's start and end instead of holding a
// scope (an on/off hook of a lower layer): each `true` opens a scope on the calling thread, each
// `false` ends the latest one still open there; a `false` without one does nothing.
TORVEKUI_EXPORT void showWaitCursor(bool on);

}  // namespace ui
