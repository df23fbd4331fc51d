#pragma once
// The special page links ("tk://torvek/start/", ".../notfound/", ".../error/") stand for pages of the
// web folder; every other text stands for itself.
#include "programkit_export.h"

#include <string>

namespace torvek {

// The page file the link stands for, or the text unchanged. False, after telling the user, when the
// folder object that knows the web folder cannot be made.
PROGRAMKIT_EXPORT bool ResolveStartPageUrl(const std::string& text, std::string& target);

}  // namespace torvek
