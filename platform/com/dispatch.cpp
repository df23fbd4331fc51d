/*
 * Wraps IDispatch::Invoke and GetIDsOfNames for callers who want left-to-right arguments and C++
 * exceptions. The templates in the header pack their arguments into an array for invoke, which
 * reverses it, names the value of a put, and returns the result or throws. Error strings are
 * copied into the exception before the record is freed.
 */
#include "platform/com/dispatch.h"

#include "platform/com/exceptions.h"

#include <vector>

namespace com {

void clearExcepInfo(EXCEPINFO* info) {
    if (!info) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

Variant invoke(IDispatch* target, DISPID id, uint16_t flags, const Variant* args, uint32_t count) {
    if (!target) throw OleException(E_POINTER);
    // The callee sees the arguments in reverse order.
    std::vector<VARIANT> reversed(count);
    for (uint32_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];  // shallow: args outlive the call
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = count;
    DISPID putId = DISPID_PROPERTYPUT;
    // The value of a put comes last, so after reversal it sits in rgvarg[0], the slot that putId
    // names.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info;
    uint32_t argErr = 0;
    HRESULT hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        DispatchException e(std::string(bstrView(info.bstrDescription)), info.wCode, info.scode);
        e.source = std::string(bstrView(info.bstrSource));
        e.helpFile = std::string(bstrView(info.bstrHelpFile));
        e.helpContext = info.dwHelpContext;
        clearExcepInfo(&info);
        throw e;
    }
    // A callee may fill in strings and still return another code, so they are freed before check
    // can throw.
    clearExcepInfo(&info);
    check(hr);
    return result;
}

DISPID dispidOf(IDispatch* target, const char* name) {
    if (!target) throw OleException(E_POINTER);
    DISPID id = DISPID_UNKNOWN;
    check(target->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

}  // namespace com
