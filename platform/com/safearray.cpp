/*
 * Implements one-dimensional arrays of automation values: a set of C-style functions over a
 * heap-allocated SAFEARRAY, and a SafeArray class that owns one and turns failures into
 * exceptions. Elements sit in one zero-filled block, and strings, interface pointers and variants
 * in it belong to the array, so they are copied or referenced going in and coming out. Indexes are
 * counted from the array's lower bound. A lock count blocks destroying and resizing while someone
 * holds the raw data, but does not block element writes.
 */
#include "platform/com/safearray.h"

#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace com {
namespace {

// Zero marks a type that cannot be an element; creation and the SafeArray constructor both rely on
// that.
uint32_t elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// Releases what slots from up to, but not including, to own. The slots keep their stale contents,
// so the caller must discard them.
void freeElements(SAFEARRAY* psa, uint32_t from, uint32_t to) {
    auto* base = static_cast<char*>(psa->pvData);
    for (uint32_t i = from; i < to; ++i) {
        void* slot = base + std::size_t(i) * psa->cbElements;
        switch (psa->vt) {
        case VT_BSTR: SysFreeString(*static_cast<BSTR*>(slot)); break;
        case VT_DISPATCH: case VT_UNKNOWN:
            if (auto* p = *static_cast<IUnknown**>(slot)) p->Release();
            break;
        case VT_VARIANT: VariantClear(static_cast<VARIANT*>(slot)); break;
        default: break;
        }
    }
}

HRESULT slotOf(SAFEARRAY* psa, const int32_t* index, void** slot) {
    if (!psa || !index) return E_INVALIDARG;
    // Widened to 64 bits because the difference can exceed int32: index 2147483647 with lower
    // bound -1 gives 2147483648. With lower bound 1 and 3 elements, index 3 gives slot 2 and index
    // 4 is refused.
    int64_t k = int64_t(*index) - psa->rgsabound[0].lLbound;
    if (k < 0 || k >= int64_t(psa->rgsabound[0].cElements)) return DISP_E_BADINDEX;
    *slot = static_cast<char*>(psa->pvData) + std::size_t(k) * psa->cbElements;
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds) {
    uint32_t size = elementSize(vt);
    if (cDims != 1 || !bounds || size == 0) return nullptr;
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!psa) return nullptr;
    psa->cDims = 1;
    psa->cbElements = size;
    psa->vt = vt;
    psa->rgsabound[0] = bounds[0];
    std::size_t bytes = std::size_t(bounds[0].cElements) * size;
    // An empty array still gets one byte, since calloc of zero may return null and look like a
    // failed allocation. The zero fill makes new slots null strings, null pointers or empty
    // variants, which can be released at once.
    psa->pvData = std::calloc(bytes ? bytes : 1, 1);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    SAFEARRAYBOUND b{count, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    freeElements(psa, 0, psa->rgsabound[0].cElements);
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

uint32_t SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
uint32_t SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (!psa || !vt) return E_INVALIDARG;
    *vt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, uint32_t dim, int32_t* lower) {
    if (!psa || !lower) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *lower = psa->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 1 with 3 elements gives 3, and an empty array at lower bound
// 0 gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, uint32_t dim, int32_t* upper) {
    if (!psa || !upper) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *upper = int32_t(int64_t(psa->rgsabound[0].lLbound) + int64_t(psa->rgsabound[0].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Takes a lock along with the pointer, so each successful call needs a matching
// SafeArrayUnaccessData before the array can be resized or destroyed.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (!psa || !data) return E_INVALIDARG;
    ++psa->cLocks;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// For strings and interfaces, value is the BSTR or pointer itself; for other types it is the
// address of the element.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const int32_t* index, const void* value) {
    void* slot = nullptr;
    HRESULT hr = slotOf(psa, index, &slot);
    if (FAILED(hr)) return hr;
    switch (psa->vt) {
    case VT_BSTR: {
        BSTR src = static_cast<BSTR>(const_cast<void*>(value));
        // Copied before the old string is freed, so running out of memory leaves the slot as it
        // was and storing a slot's own string works.
        BSTR copy = src ? SysAllocStringView(bstrView(src)) : nullptr;
        if (src && !copy) return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(slot));
        *static_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        auto* p = static_cast<IUnknown*>(const_cast<void*>(value));
        if (psa->vt == VT_DISPATCH) p = static_cast<IDispatch*>(const_cast<void*>(value));
        // The new reference is taken before the old one is dropped; otherwise storing the same
        // object again could destroy it in between.
        if (p) p->AddRef();
        if (auto* old = *static_cast<IUnknown**>(slot)) old->Release();
        *static_cast<IUnknown**>(slot) = p;
        return S_OK;
    }
    case VT_VARIANT:
        if (!value) return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(value));
    default:
        if (!value) return E_INVALIDARG;
        std::memcpy(slot, value, psa->cbElements);
        return S_OK;
    }
}

// The caller owns what it receives. Whatever out held before is overwritten without being
// released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const int32_t* index, void* out) {
    void* slot = nullptr;
    HRESULT hr = slotOf(psa, index, &slot);
    if (FAILED(hr)) return hr;
    if (!out) return E_INVALIDARG;
    switch (psa->vt) {
    case VT_BSTR: {
        BSTR src = *static_cast<BSTR*>(slot);
        BSTR copy = src ? SysAllocStringView(bstrView(src)) : nullptr;
        if (src && !copy) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(out) = copy;
        return S_OK;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        auto* p = *static_cast<IUnknown**>(slot);
        if (p) p->AddRef();
        *static_cast<IUnknown**>(out) = p;
        return S_OK;
    }
    case VT_VARIANT:
        VariantInit(static_cast<VARIANT*>(out));
        return VariantCopy(static_cast<VARIANT*>(out), static_cast<VARIANT*>(slot));
    default:
        std::memcpy(out, slot, psa->cbElements);
        return S_OK;
    }
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = SafeArrayCreate(psa->vt, 1, psa->rgsabound);
    if (!copy) return E_OUTOFMEMORY;
    for (uint32_t i = 0; i < psa->rgsabound[0].cElements; ++i) {
        int32_t index = psa->rgsabound[0].lLbound + int32_t(i);
        void* slot = nullptr;
        slotOf(psa, &index, &slot);
        const void* value = slot;
        // SafeArrayPutElement expects these types as the pointer itself, so the slot is read once
        // here; other types pass the slot's address.
        if (psa->vt == VT_BSTR || psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN) value = *static_cast<void**>(slot);
        HRESULT hr = SafeArrayPutElement(copy, &index, value);
        if (FAILED(hr)) {
            // Slots not yet filled are still zero, so a partial copy can be destroyed like a full
            // one.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* bound) {
    if (!psa || !bound) return E_INVALIDARG;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    uint32_t oldCount = psa->rgsabound[0].cElements, newCount = bound->cElements;
    if (newCount < oldCount) freeElements(psa, newCount, oldCount);
    std::size_t bytes = std::size_t(newCount) * psa->cbElements;
    // Asks for at least one byte, as a zero-size realloc may free the block and return null.
    void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
    if (!data) return E_OUTOFMEMORY;
    // Growth must be zeroed because realloc leaves it undefined: going from 3 to 5 VT_I4 elements
    // clears bytes 12 to 19.
    if (newCount > oldCount)
        std::memset(static_cast<char*>(data) + std::size_t(oldCount) * psa->cbElements, 0,
                    std::size_t(newCount - oldCount) * psa->cbElements);
    psa->pvData = data;
    // The lower bound is replaced too, so kept elements are renumbered: moving from 0 to 1 makes
    // the element at index 0 answer at 1.
    psa->rgsabound[0] = *bound;
    return S_OK;
}

// ---- SafeArray ----------------------------------------------------------------------------------

SafeArray::SafeArray(VARTYPE vt, uint32_t count, int32_t lowerBound)
    : psa_(SafeArrayCreateVector(vt, lowerBound, count)) {
    if (!psa_) {
        // Creation reports either failure as null, so the element size is asked again to tell an
        // unsupported type from lack of memory.
        if (elementSize(vt) == 0) throw OleException(DISP_E_BADVARTYPE);
        throw std::bad_alloc();
    }
}
// Takes ownership without copying; the caller must not destroy psa afterwards. Null gives an empty
// wrapper.
SafeArray SafeArray::adopt(SAFEARRAY* psa) {
    SafeArray a;
    a.psa_ = psa;
    return a;
}
SafeArray SafeArray::copyOf(SAFEARRAY* psa) {
    SafeArray a;
    check(SafeArrayCopy(psa, &a.psa_));
    return a;
}
SafeArray SafeArray::fromBytes(std::span<const uint8_t> bytes, int32_t lowerBound) {
    SafeArray a(VT_UI1, static_cast<uint32_t>(bytes.size()), lowerBound);
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(a.psa_->pvData, bytes.data(), bytes.size());
    return a;
}
SafeArray SafeArray::fromInt32s(std::span<const int32_t> values, int32_t lowerBound) {
    SafeArray a(VT_I4, static_cast<uint32_t>(values.size()), lowerBound);
    if (!values.empty()) std::memcpy(a.psa_->pvData, values.data(), values.size_bytes());
    return a;
}
SafeArray::SafeArray(const SafeArray& o) : SafeArray(copyOf(o.psa_)) {}
SafeArray::SafeArray(SafeArray&& o) noexcept : psa_(o.detach()) {}
// The parameter is already a copy or a moved-from value, so swapping is enough, and the old array
// goes when o is destroyed.
SafeArray& SafeArray::operator=(SafeArray o) noexcept {
    std::swap(psa_, o.psa_);
    return *this;
}
SafeArray::~SafeArray() {
    if (psa_) {
        // A remaining lock would make SafeArrayDestroy refuse and leak the array, so the count is
        // dropped first. Pointers from SafeArrayAccessData end with the wrapper.
        psa_->cLocks = 0;
        SafeArrayDestroy(psa_);
    }
}
// Leaves the wrapper empty; the caller now has to destroy the array.
SAFEARRAY* SafeArray::detach() {
    SAFEARRAY* p = psa_;
    psa_ = nullptr;
    return p;
}

Variant SafeArray::at(int32_t index) const {
    void* slot = nullptr;
    check(slotOf(psa_, &index, &slot));
    if (psa_->vt == VT_VARIANT) return Variant(*static_cast<VARIANT*>(slot));
    VARIANT view;
    VariantInit(&view);
    view.vt = psa_->vt;
    // The view only borrows the slot's string or pointer, so it must not be cleared: the array
    // still owns that value.
    std::memcpy(&view.llVal, slot, psa_->cbElements);
    return Variant(view);  // copies owned parts
}

void SafeArray::set(int32_t index, const VARIANT& value) {
    if (!psa_) throw OleException(E_INVALIDARG);
    if (psa_->vt == VT_VARIANT) {
        check(SafeArrayPutElement(psa_, &index, &value));
        return;
    }
    Variant converted;
    check(VariantChangeType(&converted, &value, 0, psa_->vt));
    const void* p = &converted.llVal;
    // Strings and interfaces are handed over by pointer, other types by address. The array stores
    // its own copy or reference, and converted keeps its own.
    if (psa_->vt == VT_BSTR || psa_->vt == VT_DISPATCH || psa_->vt == VT_UNKNOWN) p = converted.byref;
    check(SafeArrayPutElement(psa_, &index, p));
}

// Signed bytes are returned by bit pattern, so a VT_I1 element of -1 comes back as 255.
std::vector<uint8_t> SafeArray::bytes() const {
    if (!psa_ || (psa_->vt != VT_UI1 && psa_->vt != VT_I1)) throw OleException(DISP_E_TYPEMISMATCH);
    auto* p = static_cast<const uint8_t*>(psa_->pvData);
    return std::vector<uint8_t>(p, p + psa_->rgsabound[0].cElements);
}

}  // namespace com
