#pragma once
// Creating objects by ProgID or class id. The class registry lives in the registry store under
// HKEY_CLASSES_ROOT: "<ProgID>\CLSID" (or "<ProgID>\CurVer" naming the versioned ProgID) gives the
// class id, "CLSID\{id}\InprocServer32" the server library's full path. The library is loaded with
// dlopen (never searched for: a path that is not absolute is refused) and asked for the class
// object through its DllGetClassObject. A process may also register class objects of its own.
#include "platform/com/exceptions.h"
#include "platform/com/unknown.h"
#include "torvekcom_export.h"

#include <string>
#include <string_view>

namespace com {

// Class contexts (only in-process servers exist here; the others are accepted and ignored).
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr uint32_t CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr uint32_t CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;
// Any server of this machine: in-process, handler or local.
constexpr uint32_t CLSCTX_THIS_MACHINE = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// CO_E_CLASSSTRING when the ProgID is not registered (or names no valid class id).
TORVEKCOM_EXPORT HRESULT CLSIDFromProgID(std::string_view progId, CLSID* out);
// A ProgID, or a class id in braces.
TORVEKCOM_EXPORT HRESULT CLSIDFromProgIDOrString(std::string_view text, CLSID* out);
// REGDB_E_CLASSNOTREG when the class has no ProgID entry.
TORVEKCOM_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* out);

// REGDB_E_CLASSNOTREG when the class is not registered; CO_E_DLLNOTFOUND when its server library
// is missing or its path is not absolute; CO_E_ERRORINDLL when the library cannot be loaded or
// lacks DllGetClassObject.
TORVEKCOM_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID riid, void** out);
// An outer object is handed to the class's factory, which decides (class_factory.h).
TORVEKCOM_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid, void** out);

// Class objects served by this process, found before the registry. The cookie revokes it.
TORVEKCOM_EXPORT HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t context, uint32_t flags,
                                               uint32_t* cookie);
TORVEKCOM_EXPORT HRESULT CoRevokeClassObject(uint32_t cookie);
// Unloads server libraries whose DllCanUnloadNow says S_OK.
TORVEKCOM_EXPORT void CoFreeUnusedLibraries();

// Convenience: create by ProgID or "{class id}" and ask for I; throws OleException on failure.
template <class I>
Ptr<I> createInstance(std::string_view progIdOrClsid, uint32_t context = CLSCTX_INPROC_SERVER) {
    CLSID clsid;
    check(CLSIDFromProgIDOrString(progIdOrClsid, &clsid));
    Ptr<I> p;
    check(CoCreateInstance(clsid, nullptr, context, iidOf<I>(), p.putVoid()));
    return p;
}
template <class I>
Ptr<I> createInstance(REFCLSID clsid, uint32_t context = CLSCTX_INPROC_SERVER) {
    Ptr<I> p;
    check(CoCreateInstance(clsid, nullptr, context, iidOf<I>(), p.putVoid()));
    return p;
}
// The same, null when the class is not registered or will not give I.
template <class I>
Ptr<I> tryCreateInstance(std::string_view progIdOrClsid, uint32_t context = CLSCTX_INPROC_SERVER) {
    CLSID clsid;
    Ptr<I> p;
    if (FAILED(CLSIDFromProgIDOrString(progIdOrClsid, &clsid))) return p;
    if (FAILED(CoCreateInstance(clsid, nullptr, context, iidOf<I>(), p.putVoid()))) p = nullptr;
    return p;
}

// The exported entry points every server library has (see server.h).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

}  // namespace com
