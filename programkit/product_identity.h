#pragma once
// The single-instance identity of the suite's programs (Torvek, NavPilot, DevSync):
// maker, product, version and the program's name joined by ":".
#include "programkit_export.h"

#include <string>

namespace torvek {

inline constexpr const char* kMakerName = "Quarrow Corporation";
inline constexpr const char* kProductName = "Torvek";
inline constexpr const char* kProductVersion = "5.0";

PROGRAMKIT_EXPORT std::string BuildProductIdentity(const std::string& name);

}  // namespace torvek
