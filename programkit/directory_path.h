#pragma once
// Making a folder path level by level, the one implementation the suite's programs call (Torvek,
// DevSync, NavPilot).
#include "programkit_export.h"

#include <filesystem>

namespace torvek {

// Creates every missing level of the path; true when every level is a folder afterwards. A level
// that is a file gives false. An absolute path starts at "/", a relative one below the current
// directory, which is never changed. A path beginning with two separators (a network form this
// system has no counterpart for) is refused and nothing is created.
// The levels it makes get mode (less the umask) as they are made: 0700 for private folders.
// On false errno tells why: the system's error of the level that could not be made (EACCES, EROFS,
// ENOSPC...), ENOTDIR for a file in the way, EINVAL for the network form.
PROGRAMKIT_EXPORT bool CreateDirectoryPath(const std::filesystem::path& path, unsigned mode = 0777);
// True when the path names an existing folder.
PROGRAMKIT_EXPORT bool IsDirectory(const std::filesystem::path& path);
// True when the path names a folder this process may enter (search permission), found without
// changing the current directory.
PROGRAMKIT_EXPORT bool FolderExists(const std::filesystem::path& path);

}  // namespace torvek
