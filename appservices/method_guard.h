#pragma once
// The boundary every AppServices method shares: a null result pointer answers E_POINTER and
// changes nothing; anything thrown inside answers E_FAIL. Work done before a failure stays done.
// The objects write their logic once, as plain functions that the member tables also serve, and
// each interface slot is one call of these helpers.
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant_types.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace appservices {

namespace detail {
inline void store(com::BSTR* out, const std::string& value) { *out = com::SysAllocStringView(value); }
inline void store(com::VARIANT_BOOL* out, bool value) { *out = value ? com::VARIANT_TRUE : com::VARIANT_FALSE; }
inline void store(int32_t* out, int32_t value) { *out = value; }
}  // namespace detail

// Runs f and stores its value through out.
template <class T, class F>
com::HRESULT answer(T* out, F&& f) noexcept {
    if (!out) return com::E_POINTER;
    try {
        auto value = f();
        detail::store(out, value);
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

// Runs f, which answers nothing.
template <class F>
com::HRESULT perform(F&& f) noexcept {
    try {
        f();
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

}  // namespace appservices
