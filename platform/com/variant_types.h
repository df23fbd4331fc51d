/*
 * Gives a value of varying type one fixed record: a type code in vt tells a reader which member of
 * the union holds the value. Nothing here ties the two together, so code that writes a member must
 * set the matching code as well. Flag bits above the base code mark arrays and references.
 */
#pragma once
// The variant record and its value types, with the VT codes of Windows (stored files and callers
// use the numbers).
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

#include <cstdint>

namespace com {

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;
struct VARIANT;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;  // days since 30 December 1899; the fraction is the time of day
using DISPID = int32_t;
using LCID = uint32_t;

// All 16 bits are set, so ~VARIANT_TRUE is VARIANT_FALSE; a test against 1 would miss it.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit count of ten-thousandths.
struct CY {
    // 1.25 is held as 12500.
    int64_t int64;
    friend constexpr bool operator==(const CY&, const CY&) = default;
};

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
// Strips the flag bits: 0x4003 (VT_BYREF | VT_I4) & 0x0FFF gives 3, VT_I4.
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// It has no destructor or copy code: a copy duplicates pointers such as punkVal without adding a
// reference, and nothing is released when it goes out of scope.
struct VARIANT {
    VARTYPE vt;
    // With vt these fill eight bytes, which puts the union at offset 8.
    uint16_t wReserved1, wReserved2, wReserved3;
    union {
        int64_t llVal;
        int32_t lVal;
        uint8_t bVal;
        int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int8_t cVal;
        uint16_t uiVal;
        uint32_t ulVal;
        uint64_t ullVal;
        int32_t intVal;
        uint32_t uintVal;
        uint8_t* pbVal;
        int16_t* piVal;
        int32_t* plVal;
        int64_t* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};

}  // namespace com
