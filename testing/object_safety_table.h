#pragma once
// One table of IObjectSafety answers, run on any control object, so every control that answers
// the interface is checked the same way (GoogleTest expectations; call from a test body).
//
// Safe controls (the suite's usual answer): Get reports 3 and 3 for every interface, S_OK for one
// the control has and E_NOINTERFACE otherwise; Set grants a request whose mask is below 4 and asks
// each touched bit on, refuses anything else with E_FAIL, and records nothing. Not-safe controls:
// Get reports 3 supported and 0 enabled; Set grants only mask 0.
#include "platform/com/unknown.h"

namespace torvek_testing {

enum class SafetyAnswer { Safe, NotSafe };

// `control` is any interface of the control (its controlling IUnknown is asked for IObjectSafety).
void expectObjectSafetyTable(com::IUnknown* control, SafetyAnswer answer = SafetyAnswer::Safe);

}  // namespace torvek_testing
