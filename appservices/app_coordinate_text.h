#pragma once
// AppServices' own copy of the coordinate-text functions (coordinate_text.h), exported by the
// server module under the namespace appservices.
#include "appservices/coordinate_text.h"

#define APPSERVICES_COORDINATE_EXPORT __attribute__((visibility("default")))

namespace appservices {
TORVEK_COORDINATE_TEXT_DECLARATIONS(APPSERVICES_COORDINATE_EXPORT)
}  // namespace appservices
