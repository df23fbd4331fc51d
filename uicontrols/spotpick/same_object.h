#pragma once
// SameComObject: whether two interface pointers reach one object, by their IUnknown identities.
// Two nulls are the same; a null and an object are not.
#include "platform/com/unknown.h"

namespace dirclient {

inline bool SameComObject(com::IUnknown* a, com::IUnknown* b) { return com::sameObject(a, b); }

}  // namespace dirclient
