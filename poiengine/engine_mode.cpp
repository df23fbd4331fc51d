/*
 * Holds the init mode behind a mutex; processOpensSharedRead fetches it through processInitMode,
 * so the non-recursive lock is taken once per call.
 */
#include "poiengine/engine_mode.h"

#include <mutex>

namespace poiengine {
namespace {
std::mutex modeMutex;
int32_t mode = 0;
}  // namespace

void setProcessInitMode(int32_t m) {
    std::lock_guard lock(modeMutex);
    mode = m;
}

int32_t processInitMode() {
    std::lock_guard lock(modeMutex);
    return mode;
}

bool processOpensSharedRead() {
    int32_t m = processInitMode();
    return m == 3 || m == 4;
}

}  // namespace poiengine
