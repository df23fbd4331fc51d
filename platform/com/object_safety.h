#pragma once
// "Safe for scripting": IObjectSafety, and the mix-in that gives the suite's usual answers.
#include "platform/com/object.h"

namespace com {

constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

struct IObjectSafety : IUnknown {
    static constexpr IID iid = guid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
    virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, uint32_t* supported, uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, uint32_t mask, uint32_t enabled) = 0;
};

// Answers only for interfaces the object really has. Get reports both options supported and
// enabled (3 and 3), and sets both outputs even for an interface the object lacks (E_NOINTERFACE).
// Set succeeds when the request touches only the two safety bits and switches each touched bit on;
// nothing is recorded. A class with other rules overrides the two methods.
class ObjectSafety : public IObjectSafety {
public:
    using interface_type = IObjectSafety;
    virtual ObjectRoot& objectRoot() = 0;

    HRESULT GetInterfaceSafetyOptions(REFIID riid, uint32_t* supported, uint32_t* enabled) override {
        HRESULT hr = has(riid);
        if (supported) *supported = kBoth;
        if (enabled) *enabled = kBoth;
        if (!supported || !enabled) return E_POINTER;
        return hr;
    }
    HRESULT SetInterfaceSafetyOptions(REFIID riid, uint32_t mask, uint32_t enabled) override {
        HRESULT hr = has(riid);
        if (FAILED(hr)) return hr;
        return mask < 4 && mask == (mask & enabled & kBoth) ? S_OK : E_FAIL;
    }

protected:
    static constexpr uint32_t kBoth = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    HRESULT has(REFIID riid) {
        void* p = nullptr;
        HRESULT hr = objectRoot().queryRoot(riid, &p);
        if (SUCCEEDED(hr) && p) static_cast<IUnknown*>(p)->Release();
        return SUCCEEDED(hr) ? S_OK : E_NOINTERFACE;
    }
};

}  // namespace com
