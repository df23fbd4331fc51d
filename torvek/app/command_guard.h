#pragma once
// A command or event handler of a view that calls the map control, the engine or a spot: a failing
// call ends the handler with its text shown in a message box, and nothing of it reaches the
// control's event or the event loop.
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"

#include <exception>
#include <string>

namespace torvek {

// The text a user sees for a failed call: the object's own description, else the code's message.
inline std::string ErrorTextOf(const std::exception& e) {
    if (const auto* d = dynamic_cast<const com::DispatchException*>(&e); d && !d->description().empty())
        return d->description();
    if (const auto* o = dynamic_cast<const com::OleException*>(&e))
        return com::messageOf(o->scode());
    return e.what();
}

// Runs f; true when it ended normally, false when a failure was shown.
template <class F>
bool guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ui::messageBox(ErrorTextOf(e), ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
}

}  // namespace torvek
