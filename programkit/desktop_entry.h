#pragma once
// The text the programs put into their desktop entries (.desktop files), one rule for all of them.
#include "programkit_export.h"

#include <string>
#include <string_view>

namespace torvek {

// A path for a desktop entry's Exec key: in double quotes, with the characters the key reserves
// escaped (\" \` \$ \\) and every "%" doubled, since "%" marks the key's field codes.
PROGRAMKIT_EXPORT std::string DesktopExecQuoted(std::string_view path);

}  // namespace torvek
