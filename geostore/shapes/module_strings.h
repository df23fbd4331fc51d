#pragma once
// The library's own texts, looked up by id: the message of an object without substance (1), the
// drawing-interrupt message (2-19), the guidance texts of route-node sound codes 2-5 (257-260),
// road type names (1000-1009, 1015, 1016), toll and free (1100, 1101), traffic directions
// (1200-1203), kinds of route point (1300-1305) and "none" (1400). UTF-8.
#include "geostore_export.h"

#include <cstdint>
#include <string_view>

namespace geostore {
// The text of an id; empty for an id without one.
GEOSTORE_EXPORT std::string_view LoadModuleString(uint32_t id);
}  // namespace geostore
