#pragma once
// The task-allocated arrays of property names the directories hand their hosts (search properties,
// secondary properties); the caller frees each name and the array.
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace spotdirs {

// E_OUTOFMEMORY, with nothing left allocated and the outputs untouched, when memory runs out.
com::HRESULT newNameArray(std::span<const char* const> names, int32_t* count, com::BSTR** out);
inline com::HRESULT newNameArray(std::initializer_list<const char*> names, int32_t* count, com::BSTR** out) {
    return newNameArray(std::span<const char* const>(names.begin(), names.size()), count, out);
}

}  // namespace spotdirs
