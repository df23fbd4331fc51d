#pragma once
// The InitDB mode is process-wide: modes 3 and 4 make every later file open read-only with
// read sharing, whichever manager opens it. Kept under a lock.
#include "poiengine_export.h"

#include <cstdint>

namespace poiengine {

void setProcessInitMode(int32_t mode);
int32_t processInitMode();
// Modes 3 and 4: files are opened read-only and shared with other readers.
bool processOpensSharedRead();

}  // namespace poiengine
