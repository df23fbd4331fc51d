/*
 * Manages what a VARIANT owns (strings, arrays, interface references) and wraps it in the Variant
 * class. VariantCopy and VariantCopyInd build a full duplicate through copyValue, then clear the
 * destination and move the bytes in; VariantCopyInd first resolves a reference with dereference.
 * Variant's copying members go through VariantCopy, its moves transfer the raw bytes and empty the
 * source, and its typed getters convert through convertedTo. The functions at the end turn arrays
 * into vectors and dispatch objects into an array.
 */
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"

#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/record.h"

#include <cstring>
#include <new>
#include <utility>

namespace com {

void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (v->vt & VT_ARRAY) {
        if (!(v->vt & VT_BYREF) && v->parray) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            // A failed destroy returns with the variant unchanged, so it still refers to its
            // array.
            if (FAILED(hr)) return hr;
        }
    } else if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_DISPATCH:
            if (v->pdispVal) v->pdispVal->Release();
            break;
        case VT_UNKNOWN:
        case VT_RECORD:  // the record object (record.h)
            if (v->punkVal) v->punkVal->Release();
            break;
        default: break;
        }
    }
    VariantInit(v);
    return S_OK;
}

namespace {

// Copies src's value into an uninitialised dest (the owned parts are duplicated).
HRESULT copyValue(VARIANT* dest, const VARIANT* src) {
    // Work happens in tmp, so a failed string or array copy leaves dest unwritten. The bitwise
    // copy already carries numbers and null pointers; the branches below only duplicate or add
    // references to the owned parts.
    VARIANT tmp;
    std::memcpy(&tmp, src, sizeof(VARIANT));
    if (src->vt & VT_BYREF) {
        // A reference is copied as a reference.
    } else if (src->vt & VT_ARRAY) {
        if (src->parray) {
            HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
            if (FAILED(hr)) return hr;
        }
    } else {
        switch (src->vt) {
        case VT_BSTR:
            if (src->bstrVal) {
                tmp.bstrVal = SysAllocStringView(bstrView(src->bstrVal));
                if (!tmp.bstrVal) return E_OUTOFMEMORY;
            }
            break;
        case VT_DISPATCH:
            if (src->pdispVal) src->pdispVal->AddRef();
            break;
        case VT_UNKNOWN:
        case VT_RECORD:  // the record object never changes: the copy shares it
            if (src->punkVal) src->punkVal->AddRef();
            break;
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
        case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
            break;
        // A type not listed is refused, since a bitwise copy could leave two variants owning one
        // resource.
        default: return DISP_E_BADVARTYPE;
        }
    }
    std::memcpy(dest, &tmp, sizeof(VARIANT));
    return S_OK;
}

// The value a by-reference variant points at, as a plain variant borrowing its owned parts.
HRESULT dereference(const VARIANT* src, VARIANT* out) {
    // out borrows strings, arrays and interface pointers from the target, so callers must
    // duplicate it with copyValue and must not clear it.
    VariantInit(out);
    // Removing the flag gives the target's type: VT_BYREF | VT_I4 is 0x4003, so base is 3, VT_I4.
    VARTYPE base = src->vt & ~VT_BYREF;
    if (!src->byref) return E_INVALIDARG;
    if (base & VT_ARRAY) {
        out->vt = base;
        out->parray = *src->pparray;
        return S_OK;
    }
    switch (base) {
    case VT_VARIANT:
        // A variant reference may point at another by-reference variant, so the chain is followed
        // until a plain value is reached.
        if (src->pvarVal->vt & VT_BYREF) return dereference(src->pvarVal, out);
        std::memcpy(out, src->pvarVal, sizeof(VARIANT));
        return S_OK;
    case VT_I2: out->iVal = *src->piVal; break;
    case VT_I4: case VT_INT: out->lVal = *src->plVal; break;
    case VT_R4: out->fltVal = *src->pfltVal; break;
    case VT_R8: out->dblVal = *src->pdblVal; break;
    case VT_CY: out->cyVal = *src->pcyVal; break;
    case VT_DATE: out->date = *src->pdate; break;
    case VT_BSTR: out->bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: out->pdispVal = *src->ppdispVal; break;
    case VT_UNKNOWN: out->punkVal = *src->ppunkVal; break;
    case VT_ERROR: out->scode = *src->pscode; break;
    case VT_BOOL: out->boolVal = *src->pboolVal; break;
    case VT_I1: case VT_UI1: out->bVal = *src->pbVal; break;
    case VT_UI2: out->uiVal = *reinterpret_cast<uint16_t*>(src->byref); break;
    case VT_UI4: case VT_UINT: out->ulVal = *reinterpret_cast<uint32_t*>(src->byref); break;
    case VT_I8: case VT_UI8: out->llVal = *src->pllVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    out->vt = base;
    return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT tmp;
    HRESULT hr = copyValue(&tmp, src);
    if (FAILED(hr)) return hr;
    // The copy is finished before the old value is released, so a failed copy leaves dest intact
    // and src may lie inside something dest owns.
    VariantClear(dest);
    std::memcpy(dest, &tmp, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    VARIANT value;
    HRESULT hr = dereference(src, &value);
    if (FAILED(hr)) return hr;
    VARIANT tmp;
    hr = copyValue(&tmp, &value);
    if (FAILED(hr)) return hr;
    VariantClear(dest);
    std::memcpy(dest, &tmp, sizeof(VARIANT));
    return S_OK;
}

// ---- Variant ------------------------------------------------------------------------------------

Variant::Variant(const VARIANT& o) {
    // VariantCopy clears its destination, so without this the uninitialised bytes could be taken
    // for a pointer to free.
    VariantInit(this);
    check(VariantCopy(this, &o));
}
Variant::Variant(Variant&& o) noexcept {
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
    VariantInit(&o);
}
Variant& Variant::operator=(const VARIANT& o) {
    check(VariantCopy(this, &o));
    return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
    // Moving a variant onto itself would otherwise clear the value and then copy the emptied bytes
    // back.
    if (this != &o) {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
        VariantInit(&o);
    }
    return *this;
}

Variant::Variant(bool v) : Variant() { vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
Variant::Variant(uint8_t v) : Variant() { vt = VT_UI1; bVal = v; }
Variant::Variant(int16_t v) : Variant() { vt = VT_I2; iVal = v; }
Variant::Variant(int32_t v) : Variant() { vt = VT_I4; lVal = v; }
Variant::Variant(uint32_t v) : Variant() { vt = VT_UI4; ulVal = v; }
Variant::Variant(int64_t v) : Variant() { vt = VT_I8; llVal = v; }
Variant::Variant(float v) : Variant() { vt = VT_R4; fltVal = v; }
Variant::Variant(double v) : Variant() { vt = VT_R8; dblVal = v; }
Variant::Variant(CY v) : Variant() { vt = VT_CY; cyVal = v; }
Variant::Variant(Date v) : Variant() { vt = VT_DATE; date = v.value; }
Variant::Variant(const char* utf8) : Variant() {
    bstrVal = Bstr(utf8).detach();
    vt = VT_BSTR;
}
Variant::Variant(std::string_view utf8) : Variant() {
    bstrVal = Bstr(utf8).detach();
    vt = VT_BSTR;
}
Variant::Variant(const Bstr& s) : Variant() {
    bstrVal = s.copy();
    vt = VT_BSTR;
}
Variant::Variant(Bstr&& s) : Variant() {
    bstrVal = s.detach();
    vt = VT_BSTR;
}
Variant::Variant(IDispatch* p) : Variant() {
    vt = VT_DISPATCH;
    pdispVal = p;
    // The caller keeps its own reference; the variant takes another, which VariantClear releases.
    // A null pointer is accepted and still typed VT_DISPATCH.
    if (p) p->AddRef();
}
Variant::Variant(IUnknown* p) : Variant() {
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) p->AddRef();
}
Variant::Variant(SafeArray&& a) : Variant() {
    if (!a) throw OleException(E_INVALIDARG);
    // The element type must be read before detach gives the array away. An array of VT_DISPATCH
    // becomes VT_ARRAY | VT_DISPATCH.
    vt = static_cast<VARTYPE>(VT_ARRAY | a.elementType());
    parray = a.detach();
}
Variant Variant::null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}
Variant Variant::error(SCODE sc) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = sc;
    return v;
}
// The variant only borrows target, which must stay alive while the reference is in use. type must
// match what is stored there, because dereference chooses how to read it from the type alone.
Variant Variant::byRef(VARTYPE type, void* target) {
    Variant v;
    v.vt = static_cast<VARTYPE>(type | VT_BYREF);
    v.byref = target;
    return v;
}

void Variant::detach(VARIANT* dest) noexcept {
    // dest is overwritten without being cleared, so it must own nothing beforehand. Afterwards the
    // value is dest's to clear.
    std::memcpy(dest, static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
}

HRESULT Variant::tryChangeType(VARTYPE type, uint16_t flags) noexcept {
    return VariantChangeType(this, this, flags, type);
}
void Variant::changeType(VARTYPE type, uint16_t flags) { check(tryChangeType(type, flags)); }
Variant Variant::convertedTo(VARTYPE type, uint16_t flags) const {
    Variant r;
    check(VariantChangeType(&r, this, flags, type));
    return r;
}

bool Variant::toBool() const { return convertedTo(VT_BOOL).boolVal != 0; }
uint8_t Variant::toUInt8() const { return convertedTo(VT_UI1).bVal; }
int16_t Variant::toInt16() const { return convertedTo(VT_I2).iVal; }
int32_t Variant::toInt32() const { return convertedTo(VT_I4).lVal; }
int64_t Variant::toInt64() const { return convertedTo(VT_I8).llVal; }
float Variant::toFloat() const { return convertedTo(VT_R4).fltVal; }
double Variant::toDouble() const { return convertedTo(VT_R8).dblVal; }
CY Variant::toCurrency() const { return convertedTo(VT_CY).cyVal; }
DATE Variant::toDate() const { return convertedTo(VT_DATE).date; }
std::string Variant::toString() const {
    if (vt == VT_BSTR) return std::string(bstrView(bstrVal));
    // The temporary variant lives until the end of the full expression, so the text is copied
    // before its string is freed.
    return std::string(bstrView(convertedTo(VT_BSTR).bstrVal));
}
Bstr Variant::toBstr() const {
    Variant r = convertedTo(VT_BSTR);
    // Nulling r.bstrVal moves ownership to the returned Bstr; otherwise r would free the same
    // string on destruction.
    return Bstr::adopt(std::exchange(r.bstrVal, nullptr));
}
Ptr<IDispatch> Variant::toDispatch() const {
    Variant r = convertedTo(VT_DISPATCH);
    return Ptr<IDispatch>::adopt(std::exchange(r.pdispVal, nullptr));
}
Ptr<IUnknown> Variant::toUnknown() const {
    Variant r = convertedTo(VT_UNKNOWN);
    return Ptr<IUnknown>::adopt(std::exchange(r.punkVal, nullptr));
}

bool operator==(const Variant& a, const Variant& b) {
    // Nothing is converted for the comparison: a VT_I2 holding 5 differs from a VT_I4 holding 5.
    if (a.vt != b.vt) return false;
    if (a.vt & (VT_BYREF | VT_ARRAY)) {
        if (a.vt & VT_BYREF) return a.byref == b.byref;
        SafeArray x = SafeArray::copyOf(a.parray), y = SafeArray::copyOf(b.parray);
        // The lower bound is part of the value: {1, 2} starting at index 0 differs from {1, 2}
        // starting at index 1.
        if (x.size() != y.size() || x.lowerBound() != y.lowerBound()) return false;
        for (uint32_t i = 0; i < x.size(); ++i)
            if (!(x.at(x.lowerBound() + int32_t(i)) == y.at(y.lowerBound() + int32_t(i)))) return false;
        return true;
    }
    switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_I2: case VT_BOOL: return a.iVal == b.iVal;
    case VT_I4: case VT_ERROR: case VT_INT: case VT_UI4: case VT_UINT: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: case VT_DATE: return a.dblVal == b.dblVal;
    case VT_CY: case VT_I8: case VT_UI8: return a.llVal == b.llVal;
    case VT_BSTR: return Bstr::copyOf(a.bstrVal) == Bstr::copyOf(b.bstrVal);
    case VT_DISPATCH: case VT_UNKNOWN: return sameObject(a.punkVal, b.punkVal);
    case VT_I1: case VT_UI1: return a.bVal == b.bVal;
    case VT_UI2: return a.uiVal == b.uiVal;
    // Types not listed above, VT_RECORD among them, compare unequal even when both sides hold the
    // same object.
    default: return false;
    }
}

std::vector<Variant> arrayElements(const VARIANT& value) {
    std::vector<Variant> out;
    // Anything but a non-null array held by value gives an empty result; a by-reference array is
    // not followed.
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || !value.parray) return out;
    const SafeArray array = SafeArray::copyOf(value.parray);
    out.reserve(array.size());
    // Indexes start at the array's lower bound: with bound 1 and size 3 they are 1, 2 and 3.
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)));
    return out;
}

std::vector<Ptr<IDispatch>> dispatchElements(const VARIANT& value) {
    std::vector<Ptr<IDispatch>> out;
    // The match is exact, so an array of VT_UNKNOWN or VT_VARIANT gives an empty result even if
    // its elements hold dispatch objects.
    if (value.vt != (VT_ARRAY | VT_DISPATCH)) return out;
    for (const Variant& element : arrayElements(value)) out.push_back(element.toDispatch());
    return out;
}

Variant dispatchArray(std::span<const Ptr<IDispatch>> objects) {
    // An empty span still gives an array, with zero elements, rather than an empty variant.
    SafeArray array(VT_DISPATCH, static_cast<uint32_t>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i) array.set(static_cast<int32_t>(i), Variant(objects[i]));
    return Variant(std::move(array));
}

}  // namespace com
