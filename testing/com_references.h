#pragma once
// The references held on a component object, read the only way the interface allows: one more
// taken and given back, Release answering the count that remains.
#include "platform/com/unknown.h"

#include <cstdint>

namespace torvek_testing {

inline uint32_t referencesOf(com::IUnknown* p) {
    p->AddRef();
    return p->Release();
}

}  // namespace torvek_testing
