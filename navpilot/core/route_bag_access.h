#pragma once
// Reading and writing the keys of route-point lists, their points and route sections, shared by
// the list functions and the route-point holder.
#include "corebag/corebag_interfaces.h"

namespace navpilot {

// The object's bag; E_POINTER (as com::OleException) for none or an object without one, the
// query's own result for any other failure.
com::Ptr<corebag::ICoreBag> bagOf(com::IUnknown* object);
// The value under key, VT_EMPTY when the bag has none or the read fails.
com::Variant readKey(corebag::ICoreBag& bag, const char* key);
// The bag's answer is not looked at: a locked bag keeps its value.
void writeKey(corebag::ICoreBag& bag, const char* key, com::Variant value);

}  // namespace navpilot
