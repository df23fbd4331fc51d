#pragma once
// The coordinate texts of the map position the web search sends ("E139.45.30.0", "N35.40.12.5").
#include "appservices/coordinate_text.h"

#define ONLINEDIR_NO_EXPORT
namespace onlinedir {
TORVEK_COORDINATE_TEXT_DECLARATIONS(ONLINEDIR_NO_EXPORT)
}
#undef ONLINEDIR_NO_EXPORT
