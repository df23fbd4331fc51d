#pragma once
// The size of the route search's work buffer, one value for the whole module (the exported
// GetRouteMemorySize/SetRouteMemorySize answer it). It is kept in the user's registry store so a
// size set once holds for the next run; a missing or unusable stored value gives the default.
#include <cstdint>

namespace chartview::routelist {

// The user key and the value that keep the size.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Settings";
inline constexpr const char* kRouteMemoryValue = "RouteMemory";
inline constexpr int32_t kDefaultRouteMemory = 8 * 1024 * 1024;
// Smaller buffers cannot hold even one level search's tables.
inline constexpr int32_t kSmallestRouteMemory = 64 * 1024;

int32_t routeMemorySize();
// Answers the previous size; a size below the smallest is refused (the current one is kept and
// answered).
int32_t setRouteMemorySize(int32_t bytes);

}  // namespace chartview::routelist
