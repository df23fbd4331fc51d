/*
 * Instantiates the shared coordinate text code here, with fractions as tenths.
 */
#include "uicontrols/placepick/coordinate_text.h"

namespace placepick {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}
