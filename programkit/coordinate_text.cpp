/*
 * Expands the shared macro into this library's coordinate text functions, using tenths.
 */
#include "programkit/coordinate_text.h"

namespace torvek {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}  // namespace torvek
