/*
 * Generates this namespace's coordinate-text functions, with tenths as the fraction unit.
 */
#include "appservices/app_coordinate_text.h"

namespace appservices {
TORVEK_COORDINATE_TEXT_DEFINITIONS(::coordtext::FractionUnit::Tenths)
}  // namespace appservices
