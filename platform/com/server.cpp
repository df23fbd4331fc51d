/*
 * Answers a module's requests for class objects and registers or removes its classes, driven by
 * the ServerDefinition passed in. The functions keep no state of their own. Registering writes the
 * type library before the classes that refer to it, and a failure there ends the call; removal
 * takes the library out last.
 */
#include "platform/com/server.h"

#include "platform/com/exceptions.h"

namespace com {

HRESULT serverGetClassObject(const ServerDefinition& server, REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    for (const ServerClass& c : server.classes) {
        if (c.info->creationClsid() == clsid) {
            return resultOf([&] { return c.factory()->QueryInterface(riid, out); });
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT serverRegister(const ServerDefinition& server, const std::string& modulePath) {
    if (modulePath.empty()) return SELFREG_E_CLASS;
    if (server.typeLib) {
        HRESULT hr = registerTypeLib(*server.typeLib, modulePath);
        if (FAILED(hr)) return hr;
    }
    // A failing class does not stop the loop: if the second of three fails, the first and third
    // are still registered and the result is SELFREG_E_CLASS.
    HRESULT result = S_OK;
    for (const ServerClass& c : server.classes) {
        HRESULT hr = registerClass(*c.info, modulePath, server.typeLib);
        if (SUCCEEDED(hr) && c.updateRegistry) {
            hr = resultOf([&] { return c.updateRegistry(true, modulePath); });
            if (FAILED(hr)) hr = SELFREG_E_CLASS;
        }
        if (FAILED(hr)) result = SELFREG_E_CLASS;
    }
    return result;
}

HRESULT serverUnregister(const ServerDefinition& server) {
    HRESULT result = S_OK;
    for (const ServerClass& c : server.classes) {
        if (c.updateRegistry) {
            HRESULT hr = resultOf([&] { return c.updateRegistry(false, std::string()); });
            if (FAILED(hr)) result = SELFREG_E_CLASS;
        }
        if (FAILED(unregisterClass(*c.info))) result = SELFREG_E_CLASS;
    }
    // A class failure already recorded wins over a type library failure.
    if (server.typeLib && FAILED(unregisterTypeLib(*server.typeLib)) && SUCCEEDED(result)) result = SELFREG_E_TYPELIB;
    return result;
}

}  // namespace com
