#pragma once
// Opening a file or an address with the desktop's own handler (the browser for web pages).
// Tests inject their own opener to see what would be opened.
#include "torvekui_export.h"

#include <functional>
#include <string>

namespace ui {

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
