#pragma once
// Internet shortcuts (.url files): an INI file whose "[InternetShortcut]" section holds "URL=<link>".
#include "platform/com/hresult.h"
#include "programkit_export.h"

#include <filesystem>
#include <string>

namespace torvek {

// Writes (atomically) the link into the file; false when it cannot be written (errno then says
// why, 0 when no system call failed).
PROGRAMKIT_EXPORT bool WriteInternetShortcut(const std::string& url, const std::filesystem::path& path);
// The file's link; E_FAIL when the file or its "URL=" line is missing.
PROGRAMKIT_EXPORT com::HRESULT ReadInternetShortcutUrl(const std::filesystem::path& path, std::string& url);

}  // namespace torvek
