#include "testing/classes_root.h"

#include "platform/registry/registry.h"

namespace torvek_testing {

std::optional<std::string> classesRootValue(const std::string& path, const std::string& name) {
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return std::nullopt;
    std::string value;
    if (key.getString(name, value) != registry::ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool classesRootKeyExists(const std::string& path) {
    registry::Key key;
    return registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) == registry::ERROR_SUCCESS;
}

}  // namespace torvek_testing
