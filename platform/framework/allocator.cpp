#include "platform/framework/allocator.h"

#include <malloc.h>

namespace framework {

bool tuneAllocator() {
    // Either setting fixes its threshold, which the allocator would otherwise move as blocks come
    // and go.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kAllocatorMapThreshold)) == 1;
    const bool kept = ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kAllocatorKeepThreshold)) == 1;
    return mapped && kept;
}

}  // namespace framework
