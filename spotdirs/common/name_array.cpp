/*
 * Copies a list of names into one task-allocated array, all or nothing: the outputs are set only
 * once every name is copied.
 */
#include "spotdirs/common/name_array.h"

#include "platform/com/unknown.h"

namespace spotdirs {

com::HRESULT newNameArray(std::span<const char* const> names, int32_t* count, com::BSTR** out) {
    auto* array = static_cast<com::BSTR*>(com::CoTaskMemAlloc(sizeof(com::BSTR) * names.size()));
    if (!array) return com::E_OUTOFMEMORY;
    int32_t n = 0;
    for (const char* name : names) {
        array[n] = com::Bstr(name).detach();
        if (!array[n]) {
            // Slots from n on were never filled, so only the earlier ones are freed.
            for (int32_t j = 0; j < n; ++j) com::SysFreeString(array[j]);
            com::CoTaskMemFree(array);
            return com::E_OUTOFMEMORY;
        }
        ++n;
    }
    *count = n;
    *out = array;
    return com::S_OK;
}

}  // namespace spotdirs
