#pragma once
// The registration switches of the suite's programs that register themselves (Torvek, NavPilot).
#include "programkit_export.h"

#include <string>
#include <vector>

namespace torvek {

enum class RegistrationSwitch { None, Register, Unregister };

// "RegServer" or "UnregServer" after "-" or "/", in any letter case, counts only as the last
// argument (the rest of the command line from the switch must be the switch alone).
PROGRAMKIT_EXPORT RegistrationSwitch FindRegistrationSwitch(const std::vector<std::string>& arguments);

}  // namespace torvek
