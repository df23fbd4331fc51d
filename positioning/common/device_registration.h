#pragma once
// What every receiver's server library registers beyond its class entries: the positioning
// category (kept when a class goes) and, on the versioned ProgID, the DisplayName and
// Description the receiver list shows.
#include "platform/com/hresult.h"

#include <string_view>

namespace positioning {

com::HRESULT RegisterPositioningDevice(bool registering, std::string_view progId, std::string_view displayName);

}  // namespace positioning
