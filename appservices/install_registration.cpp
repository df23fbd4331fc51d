/*
 * Writes the two registry values from which the suite finds its data root and its programs.
 */
#include "appservices/install_registration.h"

#include "appservices/registry_values.h"
#include "platform/registry/registry.h"

namespace appservices {

std::string suiteSystemFolder() { return TORVEK_SYSTEM_DIR; }

com::HRESULT registerInstallRoot(const std::string& systemFolder) {
    // Each step runs only while r is still ERROR_SUCCESS, so the first failure skips the rest and
    // its status is what the lambda returns.
    registry::Status s = registry::transact(registry::HKEY_LOCAL_MACHINE, [&]() -> registry::Status {
        registry::Key key;
        registry::Status r =
            registry::createKey(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), registry::KEY_ALL_ACCESS, key);
        if (r == registry::ERROR_SUCCESS) r = key.setString("Path", "%TORVEK_DATA_DIR%", registry::REG_EXPAND_SZ);
        if (r == registry::ERROR_SUCCESS) r = key.setString("SystemPath", systemFolder);
        return r;
    });
    return s == registry::ERROR_SUCCESS ? com::S_OK : com::SELFREG_E_CLASS;
}

}  // namespace appservices
