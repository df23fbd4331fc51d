#pragma once
// The coordinate texts of links (tenths of a second, truncated), in this library's namespace.
#include "appservices/coordinate_text.h"
#include "programkit_export.h"

namespace torvek {
TORVEK_COORDINATE_TEXT_DECLARATIONS(PROGRAMKIT_EXPORT)
}  // namespace torvek
