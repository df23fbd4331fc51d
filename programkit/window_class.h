#pragma once
// The window classes of the process. A program's main window carries a class name by which a
// second start of the program finds it: the name of the program's endpoint (platform/ipc) and the
// window's class as the X11 window manager sees it. A class is made by copying one the framework
// registered (its frame class) under a new name and with the program's icon.
#include "programkit_export.h"

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace torvek {

// The framework's class of frame windows, registered at start.
inline constexpr const char* kFrameWindowClass = "TorvekFrameOrView";

struct WindowClass {
    std::string name;
    int iconId = 0;  // the program's icon resource (0: none)
};

// Registers a class; false when the name is empty or taken.
PROGRAMKIT_EXPORT bool RegisterWindowClass(const WindowClass& windowClass);
// The registered class of that name.
PROGRAMKIT_EXPORT std::optional<WindowClass> FindWindowClass(std::string_view name);

// A copy of the existing class with the new name and icon, registered; answers the new name, or
// nothing when the existing class is unknown or the new name cannot be registered. Registering the
// same copy again (same name, same icon) answers the name.
PROGRAMKIT_EXPORT std::optional<std::string> RegisterSimilarClass(std::string_view newName,
                                                                  std::string_view existingName, int iconId);

// Gives the window the class: its name as the window's class name (property "windowClass") and its
// object name. False for an unknown class.
PROGRAMKIT_EXPORT bool SetWindowClass(QWidget* window, std::string_view name);
// The class a window was given; empty when none.
PROGRAMKIT_EXPORT std::string WindowClassOf(const QWidget* window);

}  // namespace torvek
