#include "programkit/registry_text.h"

#include "appservices/registry_values.h"

namespace torvek {

std::string BuildProductRegistryPath() { return appservices::GetProductKeyPath(); }

std::string BuildProductSubkeyPath(std::string_view name) {
    return BuildProductRegistryPath() + "\\" + std::string(name);
}

std::string ReadRegistryText(registry::Root root, std::string_view subKey, std::string_view name) {
    // Read whole rather than into a fixed buffer: an unterminated value must not be read past.
    return appservices::ReadRegistryString(root, subKey, name);
}

std::string GetBandDisplayName(std::string_view progId) {
    return ReadRegistryText(registry::HKEY_CLASSES_ROOT, progId, "DisplayName");
}

}  // namespace torvek
