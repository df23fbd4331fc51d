#pragma once
// One-dimensional safe arrays with a lower bound. Elements of type BSTR, VARIANT, IUnknown* and
// IDispatch* are owned by the array: put copies (or adds a reference), get hands out a copy,
// destroy frees them.
#include "platform/com/variant_types.h"
#include "torvekcom_export.h"

#include <cstdint>
#include <span>
#include <vector>

namespace com {

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    VARTYPE vt;  // element type
    SAFEARRAYBOUND rgsabound[1];
};

// Only cDims == 1 is supported; anything else gives null. Null also for an element type that
// cannot live in an array.
TORVEKCOM_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds);
TORVEKCOM_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
TORVEKCOM_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* psa);
TORVEKCOM_EXPORT uint32_t SafeArrayGetDim(SAFEARRAY* psa);
TORVEKCOM_EXPORT uint32_t SafeArrayGetElemsize(SAFEARRAY* psa);
TORVEKCOM_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
TORVEKCOM_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* psa, uint32_t dim, int32_t* lower);
TORVEKCOM_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* psa, uint32_t dim, int32_t* upper);
TORVEKCOM_EXPORT HRESULT SafeArrayLock(SAFEARRAY* psa);
TORVEKCOM_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* psa);
TORVEKCOM_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
TORVEKCOM_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// For BSTR, IUnknown* and IDispatch* elements `value` is the BSTR or pointer itself, for VARIANT a
// VARIANT*, for the rest a pointer to the value (as on Windows). Get copies into `out`.
TORVEKCOM_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* psa, const int32_t* index, const void* value);
TORVEKCOM_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* psa, const int32_t* index, void* out);
TORVEKCOM_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
// New size (and lower bound); dropped elements are freed, new ones zeroed.
TORVEKCOM_EXPORT HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* bound);

class Variant;

// Owning wrapper over a one-dimensional array.
class TORVEKCOM_EXPORT SafeArray {
public:
    SafeArray() = default;
    SafeArray(VARTYPE vt, uint32_t count, int32_t lowerBound = 0);  // throws bad_alloc / OleException
    static SafeArray adopt(SAFEARRAY* psa);
    static SafeArray copyOf(SAFEARRAY* psa);
    static SafeArray fromBytes(std::span<const uint8_t> bytes, int32_t lowerBound = 0);
    // A VT_I4 array of the values (the coordinate and id lists the automation members take).
    static SafeArray fromInt32s(std::span<const int32_t> values, int32_t lowerBound = 0);
    SafeArray(const SafeArray& o);
    SafeArray(SafeArray&& o) noexcept;
    SafeArray& operator=(SafeArray o) noexcept;
    ~SafeArray();

    SAFEARRAY* get() const { return psa_; }
    SAFEARRAY* detach();
    explicit operator bool() const { return psa_ != nullptr; }
    VARTYPE elementType() const { return psa_ ? psa_->vt : VT_EMPTY; }
    uint32_t size() const { return psa_ ? psa_->rgsabound[0].cElements : 0; }
    int32_t lowerBound() const { return psa_ ? psa_->rgsabound[0].lLbound : 0; }

    // Element at a position counted from the lower bound, converted to and from a variant.
    Variant at(int32_t index) const;
    void set(int32_t index, const VARIANT& value);
    std::vector<uint8_t> bytes() const;  // a VT_UI1 array's content

private:
    SAFEARRAY* psa_ = nullptr;
};

}  // namespace com
