/*
 * Tests object identity and provides the malloc-based task allocator, whose allocations are
 * counted against the innermost AllocationFailure scope of the calling thread.
 */
#include "platform/com/unknown.h"

#include <cstdlib>

namespace com {

bool sameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // One object can expose its interfaces at different addresses, so the pointers QueryInterface
    // gives for IUnknown are compared instead.
    Ptr<IUnknown> ua = Ptr<IUnknown>(a).query<IUnknown>();
    Ptr<IUnknown> ub = Ptr<IUnknown>(b).query<IUnknown>();
    return ua && ua == ub;
}

namespace {
thread_local AllocationFailure* currentFailure = nullptr;
}  // namespace

AllocationFailure::AllocationFailure(uint64_t failAt) : failAt_(failAt), outer_(currentFailure) {
    currentFailure = this;
}

AllocationFailure::~AllocationFailure() { currentFailure = outer_; }

bool allocationMayProceed() {
    AllocationFailure* scope = currentFailure;
    if (!scope) return true;
    return ++scope->count_ != scope->failAt_;
}

void* CoTaskMemAlloc(std::size_t bytes) {
    if (!allocationMayProceed()) return nullptr;
    // malloc(0) may return null, which callers would take for out of memory.
    return std::malloc(bytes ? bytes : 1);
}

void* CoTaskMemRealloc(void* p, std::size_t bytes) {
    if (!allocationMayProceed()) return nullptr;
    return std::realloc(p, bytes ? bytes : 1);
}
void CoTaskMemFree(void* p) { std::free(p); }

}  // namespace com
