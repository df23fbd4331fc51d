#pragma once
// Whether a file the shell hands over is of a given kind, judged by the extension of the file it
// finally names: a quoted path is unquoted and a symbolic link stands for its target (the desktop's
// shortcut to a file).
#include "programkit_export.h"

#include <string_view>

namespace torvek {

// One leading double quote is dropped and the text is cut at the last double quote (at most 259
// characters are taken), the path is made absolute and a symbolic link is followed to its target.
// The extension is the text from the last "." on and is compared with `extension` (".lls") without
// regard to ASCII case. False for an empty path and for a path without ".".
PROGRAMKIT_EXPORT bool IsFileOfExtension(std::string_view path, std::string_view extension);

}  // namespace torvek
