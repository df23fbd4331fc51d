/*
 * Turns names and class ids into class objects and instances. A ProgID is resolved through the
 * registry store to a class id; the class object is then sought among those this process
 * registered, then among the built-in ones, and last in a server library named by the registry.
 * Loaded libraries and process-registered factories share one state object guarded by one mutex.
 * Factories and library loading run with that mutex released, because they may call back into
 * these functions.
 */
#include "platform/com/class_registry.h"

#include "platform/com/module_ids.h"

#include "platform/com/categories.h"
#include "platform/com/class_factory.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace com {
namespace {

namespace fs = std::filesystem;

bool readDefault(const std::string& keyPath, std::string& out) {
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, keyPath, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return false;
    return key.getString("", out) == registry::ERROR_SUCCESS;
}

// A ProgID names one key: no path separators, nothing empty, no braces (that is a class id).
bool plausibleProgId(std::string_view p) {
    if (p.empty() || p.size() > 255 || p.front() == '{') return false;
    // The cast matters where char is signed: bytes of 0x80 and above would be negative, compare
    // below 0x20 and be refused as control characters.
    for (char c : p)
        if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Plain pointers that are copied freely; no copy closes the handle. In the server map
// getClassObject is never null, while canUnloadNow may be, and such a library stays loaded.
struct LoadedServer {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ProcessClass {
    uint32_t cookie;
    CLSID clsid;
    Ptr<IUnknown> factory;
};

struct State {
    std::mutex mutex;
    std::map<std::string, LoadedServer> servers;  // by full path
    std::vector<ProcessClass> classes;
    uint32_t nextCookie = 1;
};

// The static is set up on first use, so a library's static initialisers can register classes at
// any time, whatever the order of initialisation.
State& state() {
    static State* s = new State;  // never destroyed: servers may still be running at exit
    return *s;
}

// Looks in the map first and loads without the lock, so two threads may both load the same path;
// the second look, by emplace, settles which handle is kept.
HRESULT loadServer(const std::string& path, LoadedServer& out) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        auto it = s.servers.find(path);
        if (it != s.servers.end()) {
            out = it->second;
            return S_OK;
        }
    }
    fs::path p(path);
    // dlopen searches the system's library directories for a name without a slash, so the path is
    // checked before it gets there.
    if (!p.is_absolute()) return CO_E_DLLNOTFOUND;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return CO_E_DLLNOTFOUND;
    // Loading runs the library's static initialisers, which may register class objects of their
    // own: the registry's lock is not held meanwhile.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_ERRORINDLL;
    LoadedServer server;
    server.handle = handle;
    server.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    server.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    if (!server.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    std::lock_guard lock(s.mutex);
    auto [it, inserted] = s.servers.emplace(path, server);
    // dlopen counts its uses of a library, so this gives back only the extra count and the kept
    // handle remains valid.
    if (!inserted) dlclose(handle);  // another thread loaded it meanwhile; its handle stands
    out = it->second;
    return S_OK;
}

}  // namespace

// Looks up at most three names: the one given and two reached through CurVer. For example, "A.B"
// without a CLSID entry but with CurVer "A.B.1" leads to a second round reading "A.B.1\CLSID". On
// failure the output stays GUID_NULL.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* out) {
    if (!out) return E_INVALIDARG;
    *out = GUID_NULL;
    if (!plausibleProgId(progId)) return CO_E_CLASSSTRING;
    std::string name(progId);
    // A version-independent ProgID may only name its current version.
    for (int depth = 0; depth < 3; ++depth) {
        std::string text;
        if (readDefault(name + "\\CLSID", text)) {
            auto g = GUID::parse(text);
            if (!g) return CO_E_CLASSSTRING;
            *out = *g;
            return S_OK;
        }
        std::string current;
        // A CurVer naming its own key could lead nowhere new, and one that is not a plausible
        // ProgID must not become part of a key path.
        if (!readDefault(name + "\\CurVer", current) || !plausibleProgId(current) || current == name) break;
        name = current;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgIDOrString(std::string_view text, CLSID* out) {
    if (!out) return E_INVALIDARG;
    // A leading brace decides the form. The two cannot overlap, as plausibleProgId refuses names
    // that begin with one.
    if (!text.empty() && text.front() == '{') return CLSIDFromString(text, out);
    return CLSIDFromProgID(text, out);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* out) {
    if (!out) return E_INVALIDARG;
    out->clear();
    if (!readDefault("CLSID\\" + clsid.toString() + "\\ProgID", *out)) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t, void*, REFIID riid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    {
        State& s = state();
        Ptr<IUnknown> factory;
        {
            std::lock_guard lock(s.mutex);
            // The loop runs to the end, so the latest registration of a class id wins: with
            // cookies 1 and 2 for the same class, 2 answers, and 1 answers again once 2 is
            // revoked.
            for (const ProcessClass& c : s.classes)
                if (c.clsid == clsid) factory = c.factory;
        }
        // Called after the lock is released; the local reference keeps the factory alive even if
        // another thread revokes it meanwhile.
        if (factory) return factory->QueryInterface(riid, out);
    }
    HRESULT hr = builtinClassObject(clsid, riid, out);
    // S_FALSE means the class is not built in and the search goes on; any other result, failures
    // included, is final.
    if (hr != S_FALSE) return hr;

    std::string path;
    if (!readDefault("CLSID\\" + clsid.toString() + "\\InprocServer32", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    LoadedServer server;
    hr = loadServer(path, server);
    if (FAILED(hr)) return hr;
    return server.getClassObject(clsid, riid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID riid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    Ptr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, factory.putVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, riid, out);
}

// The process holds a reference to the factory until its cookie is revoked. Cookies count up from
// 1.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, uint32_t, uint32_t, uint32_t* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    State& s = state();
    std::lock_guard lock(s.mutex);
    *cookie = s.nextCookie++;
    s.classes.push_back({*cookie, clsid, Ptr<IUnknown>(factory)});
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
    State& s = state();
    // Declared before the lock, so it is destroyed after it: the factory's last Release may run
    // code that takes this mutex again.
    Ptr<IUnknown> gone;
    std::lock_guard lock(s.mutex);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        if (it->cookie == cookie) {
            gone = std::move(it->factory);
            s.classes.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Libraries leave the map under the lock, so no later lookup finds them, and are closed after it
// is released because dlclose can run static destructors that call back here. A later request for
// the same path loads the library anew.
void CoFreeUnusedLibraries() {
    State& s = state();
    std::vector<void*> unload;
    {
        std::lock_guard lock(s.mutex);
        for (auto it = s.servers.begin(); it != s.servers.end();) {
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                unload.push_back(it->second.handle);
                it = s.servers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void* handle : unload) dlclose(handle);
}

}  // namespace com
