#pragma once
// Named-value bags: IPropertyBag, through which objects read and write their persisted
// properties by name, and IErrorLog, where a bag reports what it could not read. Names are UTF-8.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace com {

struct IErrorLog : IUnknown {
    static constexpr IID iid = guid("{3127CA40-446E-11CE-8135-00AA004BB851}");
    virtual HRESULT AddError(const char* property, EXCEPINFO* info) = 0;
};

struct IPropertyBag : IUnknown {
    static constexpr IID iid = guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    // What a missing name answers is the bag's own rule (a control's bag: E_INVALIDARG).
    virtual HRESULT Read(const char* name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(const char* name, VARIANT* value) = 0;
};

}  // namespace com
