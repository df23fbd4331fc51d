// IDispatch served from a class's member table.
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/type_info.h"
#include "platform/text/ascii_case.h"

#include <algorithm>

namespace com {

// Starts from a copy of the base table and lets own entries replace those with the same id. Base
// ids 1 and 2 with own ids 2 and 5 give the base's 1, then the own 2 and 5. If own repeats an id,
// the later entry wins.
DispatchTable::DispatchTable(const DispatchTable* base, std::vector<MemberEntry> own) {
    if (base) entries_.assign(base->entries().begin(), base->entries().end());
    for (const MemberEntry& e : own) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const MemberEntry& x) { return x.id == e.id; });
        if (it != entries_.end())
            *it = e;
        else
            entries_.push_back(e);
    }
    // find does a binary search, so the entries must be in ascending id order; negative ids come
    // first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const MemberEntry& a, const MemberEntry& b) { return a.id < b.id; });
}

// lower_bound stops at the first id not below the one sought: with ids 1, 3 and 5 a search for 4
// stops at 5, and the comparison turns that into null. The pointer refers into the table and is
// good only as long as the table lives.
const MemberEntry* DispatchTable::find(DISPID id) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const MemberEntry& e, DISPID v) { return e.id < v; });
    return it != entries_.end() && it->id == id ? &*it : nullptr;
}

// The table is ordered by id, not name, so this scans it; if two members share a name, the one
// with the lower id is found.
const MemberEntry* DispatchTable::findName(std::string_view name) const {
    for (const MemberEntry& e : entries_)
        if (text::equalsIgnoreAsciiCase(e.name, name)) return &e;
    return nullptr;
}

namespace detail {

HRESULT changeTo(const VARIANT& from, VARTYPE vt, Variant& out) { return VariantChangeType(&out, &from, 0, vt); }

// Converts value to the type the reference points at and replaces what the caller's variable held.
// The conversion goes into a local first, so when it fails the variable keeps its old content.
HRESULT storeByRef(VARIANT& target, Variant&& value) {
    if (!(target.vt & VT_BYREF) || !target.byref) return DISP_E_TYPEMISMATCH;
    VARTYPE base = target.vt & ~VT_BYREF;
    if (base == VT_VARIANT) return VariantCopy(target.pvarVal, &value);
    Variant c;
    HRESULT hr = VariantChangeType(&c, &value, 0, base);
    if (FAILED(hr)) return hr;
    if (base & VT_ARRAY) {
        SafeArrayDestroy(*target.pparray);
        *target.pparray = std::exchange(c.parray, nullptr);
        // The array now belongs to the caller; marking c empty keeps its destructor from freeing
        // it.
        c.vt = VT_EMPTY;
        return S_OK;
    }
    switch (base) {
    case VT_BSTR:
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = std::exchange(c.bstrVal, nullptr);
        break;
    case VT_DISPATCH: case VT_UNKNOWN:
        if (*target.ppunkVal) (*target.ppunkVal)->Release();
        *target.ppunkVal = std::exchange(c.punkVal, nullptr);
        break;
    case VT_I1: case VT_UI1: *target.pbVal = c.bVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: *target.piVal = c.iVal; break;
    // Plain values are moved by width, not by type: the bits of a VT_R4 pass through the 32-bit
    // integer member unchanged, as the 64-bit types do below.
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: *target.plVal = c.lVal; break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: *target.pllVal = c.llVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    // A string or object reference has passed to the caller, so c must not release it again.
    c.vt = VT_EMPTY;
    return S_OK;
}

// A null pointer becomes a null IDispatch, not an empty variant. An object that does not answer
// IDispatch is handed out as IUnknown even when asDispatch is set.
Variant objectVariant(IUnknown* p, bool asDispatch) {
    if (!p) return Variant(static_cast<IDispatch*>(nullptr));
    if (asDispatch) {
        Ptr<IDispatch> d = Ptr<IUnknown>(p).query<IDispatch>();
        if (d) return Variant(d.get());
    }
    return Variant(p);
}

// Accepts no named arguments at all, also for a put, or the single DISPID_PROPERTYPUT of a put.
HRESULT checkNamedArgs(const DISPPARAMS& params, bool isPut) {
    if (params.cNamedArgs == 0) return S_OK;
    if (isPut && params.cNamedArgs == 1 && params.rgdispidNamedArgs &&
        params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
        return S_OK;
    return DISP_E_NONAMEDARGS;
}

}  // namespace detail

HRESULT dispatchGetTypeInfoCount(ObjectRoot& self, uint32_t* count) {
    if (!count) return E_POINTER;
    const DispatchTable* t = self.dispatchTable();
    *count = t && !t->entries().empty() ? 1 : 0;
    return S_OK;
}

HRESULT dispatchGetTypeInfo(ObjectRoot& self, uint32_t index, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const DispatchTable* t = self.dispatchTable();
    // The same test as in dispatchGetTypeInfoCount, so index 0 is accepted exactly when the count
    // is 1.
    if (index != 0 || !t || t->entries().empty()) return DISP_E_BADINDEX;
    return resultOf([&] { return dispatchTypeInfo(self.comClassInfo(), self.defaultDispatchIid(), *t, out); });
}

HRESULT dispatchGetIDsOfNames(ObjectRoot& self, REFIID riid, const char* const* names, uint32_t count,
                              DISPID* ids) {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    if (count == 0) return S_OK;
    const DispatchTable* t = self.dispatchTable();
    const MemberEntry* e = t && names[0] ? t->findName(names[0]) : nullptr;
    ids[0] = e ? e->id : DISPID_UNKNOWN;
    // Parameters are not named in member tables.
    for (uint32_t i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // Two names fail even if the first is a member, but ids[0] then still holds its id.
    return e && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT dispatchInvoke(ObjectRoot& self, DISPID id, REFIID riid, uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const DispatchTable* t = self.dispatchTable();
    const MemberEntry* e = t ? t->find(id) : nullptr;
    if (!e) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    // Gives the member an empty argument list to read, so it never sees a null params.
    if (!params) params = &none;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    // Named arguments are counted within cArgs, so there cannot be more of them than arguments.
    if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
    // A property get with no place for the result still runs (it may have effects the caller wants).
    try {
        return e->invoke(e->desc, self, flags, *params, result, argErr);
    } catch (...) {
        // Callers of Invoke expect an HRESULT, so whatever the member throws is turned into one
        // here, with excepInfo to carry the details.
        return dispatchResultFromCurrentException(excepInfo);
    }
}

}  // namespace com
