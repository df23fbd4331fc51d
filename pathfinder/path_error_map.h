#pragma once
// The route search's folded result code (EPathError) as the engine reports it (PATHERRORCODE).
#include <cstdint>

namespace pathfinder {

// 0 for success and for every code the table does not list.
int32_t MapPathError(int32_t pathError);

}  // namespace pathfinder
