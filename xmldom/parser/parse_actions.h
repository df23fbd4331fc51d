#pragma once
// What each production of the grammar does when it is reduced: calls to the session's handlers,
// scanner mode switches, and the records and content models built along the way.
#include "xmldom/parser/parser_engine.h"

namespace uDOX {

// The library's action table; its user data is the ParseSession.
const ActionTable& ParseActions();

}  // namespace uDOX
