/*
 * Reads the route search's buffer size from the registry on each call and keeps no copy in memory.
 * One mutex covers both entry points, so no other call in this process can come between a set's
 * reading of the old size and its write.
 */
#include "chartview/routelist/route_memory.h"

#include "platform/registry/registry.h"

#include <mutex>

namespace chartview::routelist {

namespace {

std::mutex& sizeMutex() {
    static std::mutex m;
    return m;
}

int32_t storedSize() {
    registry::Key key;
    uint32_t value = 0;
    if (registry::openKey(registry::HKEY_CURRENT_USER, kSettingsKey, registry::KEY_READ, key) != registry::ERROR_SUCCESS ||
        key.getDword(kRouteMemoryValue, value) != registry::ERROR_SUCCESS)
        return kDefaultRouteMemory;
    // Compared unsigned, before the cast, so 0x80000000 gives the default instead of a negative
    // size. 65535 also gives the default, 65536 is accepted.
    if (value < static_cast<uint32_t>(kSmallestRouteMemory) || value > static_cast<uint32_t>(INT32_MAX))
        return kDefaultRouteMemory;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t routeMemorySize() {
    std::lock_guard lock(sizeMutex());
    return storedSize();
}

int32_t setRouteMemorySize(int32_t bytes) {
    std::lock_guard lock(sizeMutex());
    const int32_t previous = storedSize();
    if (bytes < kSmallestRouteMemory) return previous;
    registry::Key key;
    if (registry::createKey(registry::HKEY_CURRENT_USER, kSettingsKey, registry::KEY_ALL_ACCESS, key) ==
        registry::ERROR_SUCCESS)
        key.setDword(kRouteMemoryValue, static_cast<uint32_t>(bytes));
    return previous;
}

}  // namespace chartview::routelist
