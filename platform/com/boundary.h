#pragma once
// Vtable methods of dual and custom interfaces: each slot is one line over the class's plain
// functions (the same ones its member table serves).
//
//   HRESULT get_Name(BSTR* out) override { return com::answer(out, [&] { return name(); }); }
//   HRESULT put_Name(BSTR v) override { return com::perform([&] { setName(std::string(com::bstrView(v))); }); }
//
// answer(): a null out-pointer gives E_POINTER and runs nothing; the value is stored with the
// out-parameter's type (BSTR*, VARIANT_BOOL*, VARIANT*, interface pointers with a new reference, and
// plain numbers). Exceptions become results as at every boundary (resultFromCurrentException).
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace com {

namespace detail {
inline void storeOut(BSTR* out, std::string_view v) { *out = Bstr(v).detach(); }
inline void storeOut(BSTR* out, const std::string& v) { *out = Bstr(std::string_view(v)).detach(); }
inline void storeOut(BSTR* out, const char* v) { *out = Bstr(v).detach(); }
inline void storeOut(BSTR* out, const Bstr& v) { *out = v.copy(); }
inline void storeOut(VARIANT_BOOL* out, bool v) { *out = v ? VARIANT_TRUE : VARIANT_FALSE; }
inline void storeOut(VARIANT* out, const VARIANT& v) {
    VariantInit(out);
    check(VariantCopy(out, &v));
}
template <class I, class T>
void storeOut(I** out, const Ptr<T>& v) {
    *out = v.get();
    if (*out) (*out)->AddRef();
}
template <class T, class V>
    requires(std::is_arithmetic_v<T> && std::is_convertible_v<V, T>)
void storeOut(T* out, V v) {
    *out = static_cast<T>(v);
}
inline void storeOut(CY* out, CY v) { *out = v; }
}  // namespace detail

template <class T, class F>
HRESULT answer(T* out, F&& f) noexcept {
    if (!out) return E_POINTER;
    try {
        detail::storeOut(out, f());
        return S_OK;
    } catch (...) {
        return resultFromCurrentException();
    }
}

template <class F>
HRESULT perform(F&& f) noexcept {
    return resultOf(std::forward<F>(f));
}

}  // namespace com
