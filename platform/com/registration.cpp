#include "platform/com/registration.h"

#include "platform/com/categories.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>

#include <filesystem>

namespace com {
namespace {

using registry::ERROR_SUCCESS;
using registry::HKEY_CLASSES_ROOT;
using registry::Status;

Status setDefault(const std::string& path, std::string_view text) {
    registry::Key key;
    Status s = registry::createKey(HKEY_CLASSES_ROOT, path, registry::KEY_ALL_ACCESS, key);
    if (s == ERROR_SUCCESS) s = key.setString("", text);
    return s;
}

Status ensureKey(const std::string& path) {
    registry::Key key;
    return registry::createKey(HKEY_CLASSES_ROOT, path, registry::KEY_ALL_ACCESS, key);
}

Status deleteIfPresent(const std::string& path) {
    Status s = registry::deleteTree(HKEY_CLASSES_ROOT, path);
    return s == registry::ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : s;
}

// Removes a ProgID key only when it names this class (or nothing), never another class's.
Status deleteProgId(const std::string& progId, const std::string& clsidText) {
    registry::Key key;
    if (registry::openKey(HKEY_CLASSES_ROOT, progId + "\\CLSID", registry::KEY_READ, key) == ERROR_SUCCESS) {
        std::string named;
        if (key.getString("", named) == ERROR_SUCCESS) {
            auto g = GUID::parse(named);
            if (g && g->toString() != clsidText) return ERROR_SUCCESS;
        }
    }
    return deleteIfPresent(progId);
}

}  // namespace

HRESULT registerClass(const ClassInfo& info, const std::string& modulePath, const TypeLibInfo* typeLib) {
    const std::string id = info.creationClsid().toString();
    const std::string description = info.description ? info.description : info.name;
    const std::string clsidKey = "CLSID\\" + id;
    Status s = registry::transact(HKEY_CLASSES_ROOT, [&]() -> Status {
        Status r = ERROR_SUCCESS;
        auto step = [&](Status x) {
            if (r == ERROR_SUCCESS) r = x;
        };
        if (info.progId) {
            step(setDefault(info.progId, description));
            step(setDefault(std::string(info.progId) + "\\CLSID", id));
        }
        if (info.versionIndependentProgId) {
            std::string vi = info.versionIndependentProgId;
            step(setDefault(vi, description));
            step(setDefault(vi + "\\CLSID", id));
            if (info.progId) step(setDefault(vi + "\\CurVer", info.progId));
        }
        step(deleteIfPresent(clsidKey));
        step(setDefault(clsidKey, description));
        if (info.progId) step(setDefault(clsidKey + "\\ProgID", info.progId));
        if (info.versionIndependentProgId)
            step(setDefault(clsidKey + "\\VersionIndependentProgID", info.versionIndependentProgId));
        step(ensureKey(clsidKey + "\\Programmable"));
        step(setDefault(clsidKey + "\\InprocServer32", modulePath));
        if (r == ERROR_SUCCESS && info.threadingModel) {
            registry::Key key;
            r = registry::openKey(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", registry::KEY_ALL_ACCESS, key);
            if (r == ERROR_SUCCESS) r = key.setString("ThreadingModel", info.threadingModel);
        }
        GUID libid = typeLib ? typeLib->libid : info.typeLib;
        const char* version = typeLib ? typeLib->version : info.version;
        if (!libid.isNull()) step(setDefault(clsidKey + "\\TypeLib", libid.toString()));
        if (version) step(setDefault(clsidKey + "\\Version", version));
        for (const CATID& c : info.implementedCategories)
            step(ensureKey(clsidKey + "\\Implemented Categories\\" + c.toString()));
        for (const CATID& c : info.requiredCategories)
            step(ensureKey(clsidKey + "\\Required Categories\\" + c.toString()));
        return r;
    });
    return s == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregisterClass(const ClassInfo& info) {
    const std::string id = info.creationClsid().toString();
    Status s = registry::transact(HKEY_CLASSES_ROOT, [&]() -> Status {
        Status r = ERROR_SUCCESS;
        if (info.progId) r = deleteProgId(info.progId, id);
        if (r == ERROR_SUCCESS && info.versionIndependentProgId) r = deleteProgId(info.versionIndependentProgId, id);
        if (r == ERROR_SUCCESS) r = deleteIfPresent("CLSID\\" + id);
        return r;
    });
    return s == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT registerTypeLib(const TypeLibInfo& lib, const std::string& modulePath) {
    if (lib.libid.isNull() || !lib.version || !*lib.version) return SELFREG_E_TYPELIB;
    const std::string key = "TypeLib\\" + lib.libid.toString() + "\\" + lib.version;
    Status s = registry::transact(HKEY_CLASSES_ROOT, [&]() -> Status {
        Status r = deleteIfPresent(key);
        if (r == ERROR_SUCCESS) r = setDefault(key, lib.name ? lib.name : "");
        if (r == ERROR_SUCCESS) r = setDefault(key + "\\0\\linux", modulePath);
        if (r == ERROR_SUCCESS) r = setDefault(key + "\\FLAGS", "0");
        if (r == ERROR_SUCCESS) r = setDefault(key + "\\HELPDIR", std::filesystem::path(modulePath).parent_path().string());
        return r;
    });
    return s == ERROR_SUCCESS ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT unregisterTypeLib(const TypeLibInfo& lib) {
    if (lib.libid.isNull() || !lib.version) return SELFREG_E_TYPELIB;
    const std::string libKey = "TypeLib\\" + lib.libid.toString();
    Status s = registry::transact(HKEY_CLASSES_ROOT, [&]() -> Status {
        Status r = deleteIfPresent(libKey + "\\" + lib.version);
        if (r != ERROR_SUCCESS) return r;
        registry::Key key;
        uint32_t left = 0;
        if (registry::openKey(HKEY_CLASSES_ROOT, libKey, registry::KEY_READ, key) == ERROR_SUCCESS &&
            key.queryInfo(&left, nullptr) == ERROR_SUCCESS && left == 0)
            r = registry::deleteKey(HKEY_CLASSES_ROOT, libKey);
        return r;
    });
    return s == ERROR_SUCCESS ? S_OK : SELFREG_E_TYPELIB;
}

bool registerTypeLibOfClass(const CLSID& clsid, const GUID& libid) {
    return setDefault("CLSID\\" + clsid.toString() + "\\TypeLib", libid.toString()) == ERROR_SUCCESS;
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(info.dli_fname, ec), ec);
    return p.string();
}

}  // namespace com
