#pragma once
// SidePanes' own copy of the coordinate-text functions (appservices/coordinate_text.h), exported by
// the module under the namespace sidepanes.
#include "appservices/coordinate_text.h"

#define SIDEPANES_COORDINATE_EXPORT __attribute__((visibility("default")))

namespace sidepanes {
TORVEK_COORDINATE_TEXT_DECLARATIONS(SIDEPANES_COORDINATE_EXPORT)
}  // namespace sidepanes
