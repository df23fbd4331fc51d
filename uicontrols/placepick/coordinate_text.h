#pragma once
// The coordinate texts of the selected hit ("N35.37.47.5", "E139.45.30.0": tenths of a second),
// in this module's namespace.
#include "appservices/coordinate_text.h"

#define PLACEPICK_NO_EXPORT
namespace placepick {
TORVEK_COORDINATE_TEXT_DECLARATIONS(PLACEPICK_NO_EXPORT)
}
#undef PLACEPICK_NO_EXPORT
