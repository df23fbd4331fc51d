#pragma once
// The one conversion between variants and attribute text, used when objectstore values are
// written (setAttribute) and when they are read back (the value's text to its stored type). The
// text forms are the component runtime's fixed, locale-free ones (platform/com/variant.h), so a
// value reads back as the value written. EMPTY and NULL are the empty text; objects and arrays
// have no text form.
#include "platform/com/variant.h"
#include "xmldomcom_export.h"

#include <string>

namespace xmldomcom {

// DISP_E_TYPEMISMATCH (or the conversion's error) for a value without a text form.
XMLDOMCOM_EXPORT com::HRESULT variantToText(const com::VARIANT& value, std::string& text);
// value (VT_BSTR text, or VT_NULL for a missing attribute) converted to vt into out; out is left
// unchanged on failure. NULL is taken from any text.
XMLDOMCOM_EXPORT com::HRESULT variantFromText(const com::VARIANT& value, com::VARTYPE vt, com::Variant& out);

}  // namespace xmldomcom
