#pragma once
// The coordinate texts of the card's position fields, CardKit32's own copy (tenths of a second).
#include "appservices/coordinate_text.h"
#include "cardkit32_export.h"

namespace cardkit {
TORVEK_COORDINATE_TEXT_DECLARATIONS(CARDKIT32_NO_EXPORT)
}
