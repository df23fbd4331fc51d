/*
 * Turns a variant into text and text into a variant of a requested type, answering empty, NULL and
 * string input directly and leaving the other types to VariantChangeType.
 */
#include "corebag/dom/variant_text.h"

namespace xmldomcom {

com::HRESULT variantToText(const com::VARIANT& value, std::string& text) {
    if (value.vt == com::VT_EMPTY || value.vt == com::VT_NULL) {
        text.clear();
        return com::S_OK;
    }
    if (value.vt == com::VT_BSTR) {
        text.assign(com::bstrView(value.bstrVal));
        return com::S_OK;
    }
    // The mask drops the flag bits, so VT_BYREF | VT_DISPATCH is refused just as plain VT_DISPATCH
    // is; the array flag is therefore tested on value.vt itself.
    com::VARTYPE base = value.vt & com::VT_TYPEMASK;
    if ((value.vt & com::VT_ARRAY) || base == com::VT_DISPATCH || base == com::VT_UNKNOWN ||
        base == com::VT_VARIANT)
        return com::DISP_E_TYPEMISMATCH;
    com::Variant converted;
    // No default-value lookup: an object is not text.
    com::HRESULT hr = com::VariantChangeType(&converted, &value, com::VARIANT_NOVALUEPROP, com::VT_BSTR);
    if (com::FAILED(hr)) return hr;
    text.assign(com::bstrView(converted.bstrVal));
    return com::S_OK;
}

com::HRESULT variantFromText(const com::VARIANT& value, com::VARTYPE vt, com::Variant& out) {
    if (vt == com::VT_NULL) {
        com::Variant n = com::Variant::null();
        out = std::move(n);
        return com::S_OK;
    }
    // Converted into a local first, so a failed conversion returns before out is touched.
    com::Variant converted;
    com::HRESULT hr = com::VariantChangeType(&converted, &value, com::VARIANT_NOVALUEPROP, vt);
    if (com::FAILED(hr)) return hr;
    out = std::move(converted);
    return com::S_OK;
}

}  // namespace xmldomcom
