#pragma once
// Opening a file or an address with the desktop's own handler (the browser for web pages).
// Tests inject their own opener to see what would be opened.
#include "torvekui_export.h"

#include <functional>
#include <string>

namespace ui {

// An absolute path is opened as a local file, anything else as an address. True when the
// desktop's opener started (not whether the target exists). In a GUI program, an opener that then
// finds no file, no program for it or a program that fails is told to the user in a message box.
TORVEKUI_EXPORT bool openUrl(const std::string& urlOrPath);

// Test hook: replaces the desktop's handler; an empty function restores it.
using UrlOpener = std::function<bool(const std::string&)>;
TORVEKUI_EXPORT void setUrlOpener(UrlOpener opener);

}  // namespace ui
