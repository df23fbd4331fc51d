#pragma once
// Automation: IDispatch and the records of Invoke.
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>

namespace com {

struct ITypeInfo;

// Invoke flags.
constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// Reserved dispatch ids.
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Arguments in reverse order: rgvarg[0] is the last one. For a property put the value is
// rgvarg[0], named DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    uint16_t wCode = 0;
    uint16_t wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    uint32_t dwHelpContext = 0;
    void* pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
    SCODE scode = 0;
};

// Frees the strings of an EXCEPINFO and zeroes it.
TORVEKCOM_EXPORT void clearExcepInfo(EXCEPINFO* info);

struct IDispatch : IUnknown {
    static constexpr IID iid = guid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** out) = 0;
    // Names are UTF-8 and match without regard to letter case.
    virtual HRESULT GetIDsOfNames(REFIID riid, const char* const* names, uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    // result and excepInfo (either may be null) are overwritten, not freed first.
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) = 0;
};

// Client-side helpers. Arguments are given left to right; failures throw OleException, and an
// exception raised by the callee comes back as DispatchException with its EXCEPINFO.
TORVEKCOM_EXPORT Variant invoke(IDispatch* target, DISPID id, uint16_t flags, const Variant* args = nullptr,
                                uint32_t count = 0);
TORVEKCOM_EXPORT DISPID dispidOf(IDispatch* target, const char* name);

template <class... A>
Variant call(IDispatch* target, DISPID id, A&&... args) {
    Variant list[sizeof...(A) + 1] = {Variant(std::forward<A>(args))...};
    return invoke(target, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, list, sizeof...(A));
}
template <class... A>
Variant getProperty(IDispatch* target, DISPID id, A&&... index) {
    Variant list[sizeof...(A) + 1] = {Variant(std::forward<A>(index))...};
    return invoke(target, id, DISPATCH_PROPERTYGET, list, sizeof...(A));
}
template <class... A>
void putProperty(IDispatch* target, DISPID id, A&&... indexThenValue) {
    Variant list[sizeof...(A)] = {Variant(std::forward<A>(indexThenValue))...};
    invoke(target, id, DISPATCH_PROPERTYPUT, list, sizeof...(A));
}

}  // namespace com
