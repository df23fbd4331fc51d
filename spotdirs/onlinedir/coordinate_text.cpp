/*
 * Expands the shared coordinate text definitions here, with fractions in tenths.
 */
#include "spotdirs/onlinedir/coordinate_text.h"

namespace onlinedir {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}
