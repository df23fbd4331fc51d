#include "platform/com/unknown.h"

#include <cstdlib>

namespace com {

bool sameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    Ptr<IUnknown> ua = Ptr<IUnknown>(a).query<IUnknown>();
    Ptr<IUnknown> ub = Ptr<IUnknown>(b).query<IUnknown>();
    return ua && ua == ub;
}

void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void* CoTaskMemRealloc(void* p, std::size_t bytes) { return std::realloc(p, bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

}  // namespace com
