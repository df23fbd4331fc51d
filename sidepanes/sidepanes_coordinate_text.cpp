/*
 * Expands the shared coordinate-text definitions inside namespace sidepanes, with
 * FractionUnit::Tenths.
 */
#include "sidepanes/sidepanes_coordinate_text.h"

namespace sidepanes {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}  // namespace sidepanes
