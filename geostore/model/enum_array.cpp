/*
 * Answers each enumeration call with E_NOTIMPL but still gives the caller's outputs a defined
 * value; CEnumCollection overrides these methods with working ones.
 */
#include "geostore/model/enum_array.h"

using namespace com;

HRESULT CEnumBase::Next(uint32_t, VARIANT* items, uint32_t* fetched) {
    if (items) VariantClear(&items[0]);
    if (fetched) *fetched = 0;
    return E_NOTIMPL;
}

HRESULT CEnumBase::Skip(uint32_t) { return E_NOTIMPL; }

HRESULT CEnumBase::Reset() { return E_NOTIMPL; }

HRESULT CEnumBase::Clone(IEnumVARIANT** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CEnumBase)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CEnumArray)
