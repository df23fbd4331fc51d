#pragma once
// Records passed by value through IDispatch: a VT_RECORD variant.
//
// A variant has room for one pointer, so a VT_RECORD variant's punkVal names a record object
// (IRecordValue) holding a copy of the record and the GUID of its type. The object never changes
// after it is made: copying the variant shares it (one more reference), clearing the variant
// releases it, and a record taken out of it is a copy.
//
//     com::Variant v = com::recordVariant(GUID_ROUTENODE, node);           // into Invoke
//     ROUTENODE back = com::recordFrom<ROUTENODE>(v, GUID_ROUTENODE);      // out of it
#include "platform/com/exceptions.h"
#include "platform/com/object.h"

#include <cstring>
#include <type_traits>

namespace com {

constexpr VARTYPE VT_RECORD = 36;

struct IRecordValue : IUnknown {
    static constexpr IID iid = guid("{EE53CD0A-E3F2-4C3F-9AC4-2F2CA1B79162}");
    // The record type's GUID (the type library's record id).
    virtual HRESULT GetGuid(GUID* out) = 0;
    virtual HRESULT GetSize(uint32_t* out) = 0;
    // Copies the record into `out`, which holds `size` bytes; E_INVALIDARG when that is not the
    // record's size.
    virtual HRESULT CopyTo(void* out, uint32_t size) = 0;
};

template <class R>
    requires std::is_trivially_copyable_v<R>
class RecordValue final : public Object<RecordValue<R>, IRecordValue> {
public:
    RecordValue(const GUID& type, const R& record) : type_(type), record_(record) {}
    HRESULT GetGuid(GUID* out) override {
        if (!out) return E_POINTER;
        *out = type_;
        return S_OK;
    }
    HRESULT GetSize(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = sizeof(R);
        return S_OK;
    }
    HRESULT CopyTo(void* out, uint32_t size) override {
        if (!out) return E_POINTER;
        if (size != sizeof(R)) return E_INVALIDARG;
        std::memcpy(out, &record_, sizeof(R));
        return S_OK;
    }

private:
    GUID type_;
    R record_;
};

// A VT_RECORD variant holding a copy of `record`.
template <class R>
Variant recordVariant(const GUID& type, const R& record) {
    Variant v;
    v.vt = VT_RECORD;
    v.punkVal = make<RecordValue<R>>(type, record).detach()->template as<IRecordValue>();
    return v;
}

// The record a VT_RECORD variant (or a by-reference variant naming one) holds, when it is of
// `type`; throws OleException DISP_E_TYPEMISMATCH for anything else.
template <class R>
    requires std::is_trivially_copyable_v<R>
R recordFrom(const VARIANT& value, const GUID& type) {
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if (v->vt != VT_RECORD || !v->punkVal) throw OleException(DISP_E_TYPEMISMATCH);
    Ptr<IRecordValue> record;
    GUID held{};
    if (FAILED(v->punkVal->QueryInterface(IRecordValue::iid, record.putVoid())) || !record ||
        FAILED(record->GetGuid(&held)) || held != type)
        throw OleException(DISP_E_TYPEMISMATCH);
    R out{};
    if (FAILED(record->CopyTo(&out, sizeof(R)))) throw OleException(DISP_E_TYPEMISMATCH);
    return out;
}

}  // namespace com
