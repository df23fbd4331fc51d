// GeoFetch as a component server: the map-disc source is its one creatable class ("lumvix.Mom.TK2IO");
// the folder source is made by its owners, never through a class object. Registering GeoFetch also
// registers GeoStore, whose classes the sources hand out.
//
// When the library loads, its class objects are registered with the process's class table (they do
// not count as live objects of the library). Texts are converted explicitly; no process-wide
// locale is set here.
#include "geofetch/source/geofetch_module.h"

#include "geofetch/source/tk2_mom_io.h"
#include "geostore/model/global_sync.h"
#include "platform/com/class_registry.h"
#include "platform/com/server.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace {

const com::TypeLibInfo kMomIOLibrary{LIBID_MomIOLibrary, kMomIOLibraryName, kMomIOLibraryVersion};

const com::ServerDefinition& serverDefinition() {
    static const com::ServerDefinition definition = com::serverDefinition<CTK2MomIO>(nullptr);
    return definition;
}

std::string geoFetchPath() { return com::modulePathOf(reinterpret_cast<const void*>(&GeoFetchUpdateRegistry)); }

// Calls GeoStore's (un)registration entry; a library that is not there or lacks it is no error.
com::HRESULT runGeoStoreEntry(const std::string& path, const char* entry) {
    if (path.empty() || !std::filesystem::path(path).is_absolute()) return com::S_OK;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return com::S_OK;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return com::S_OK;
    com::HRESULT hr = com::S_OK;
    if (auto fn = reinterpret_cast<com::DllRegisterServerFn>(dlsym(library, entry))) hr = fn();
    dlclose(library);
    return hr;
}

constexpr uint32_t kRegclsMultipleUse = 1;

class GeoFetchModule {
public:
    GeoFetchModule() {
        for (const com::ServerClass& c : serverDefinition().classes) {
            com::Ptr<com::IClassFactory> factory = c.factory();
            uint32_t cookie = 0;
            if (com::SUCCEEDED(com::CoRegisterClassObject(c.info->creationClsid(), factory.get(),
                                                          com::CLSCTX_INPROC_SERVER, kRegclsMultipleUse, &cookie))) {
                cookies_.push_back(cookie);
                com::unlockModule();
            }
        }
    }
    ~GeoFetchModule() {
        for (uint32_t cookie : cookies_) {
            com::lockModule();
            com::CoRevokeClassObject(cookie);
        }
    }

private:
    std::vector<uint32_t> cookies_;
};

const GeoFetchModule theModule;

}  // namespace

std::string GeoStoreLibraryPath() {
    // The GeoStore this library was linked with, by its full path: never searched for.
    return com::modulePathOf(reinterpret_cast<const void*>(&GetGlobalSyncObject));
}

com::HRESULT GeoFetchUpdateRegistry(bool registering, const std::string& geoStorePath) {
    if (registering) {
        // No type library file exists; its identity is recorded, and its fate does not decide.
        (void)com::registerTypeLib(kMomIOLibrary, geoFetchPath());
        if (com::FAILED(com::serverRegister(serverDefinition(), geoFetchPath()))) return com::SELFREG_E_CLASS;
        return runGeoStoreEntry(geoStorePath, "DllRegisterServer");
    }
    (void)com::unregisterTypeLib(kMomIOLibrary);
    if (com::FAILED(com::serverUnregister(serverDefinition()))) return com::SELFREG_E_CLASS;
    return runGeoStoreEntry(geoStorePath, "DllUnregisterServer");
}

TORVEK_COM_EXPORT_C com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** out) {
    return com::serverGetClassObject(serverDefinition(), clsid, iid, out);
}
TORVEK_COM_EXPORT_C com::HRESULT DllCanUnloadNow() { return com::moduleLockCount() == 0 ? com::S_OK : com::S_FALSE; }
TORVEK_COM_EXPORT_C com::HRESULT DllRegisterServer() { return GeoFetchUpdateRegistry(true, GeoStoreLibraryPath()); }
TORVEK_COM_EXPORT_C com::HRESULT DllUnregisterServer() { return GeoFetchUpdateRegistry(false, GeoStoreLibraryPath()); }
