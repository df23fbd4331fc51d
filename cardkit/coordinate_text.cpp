/*
 * Defines cardkit's coordinate text functions from the shared macro, in tenths.
 */
#include "cardkit/coordinate_text.h"

namespace cardkit {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}
