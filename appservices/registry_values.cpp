/*
 * Reads and writes single registry values, opening the key anew in each call and keeping nothing
 * between calls. Reads fold every failure into "" or 0, while writes return the status of the
 * first step that fails. The other key paths are built on the product path, so a change there
 * moves them all.
 */
#include "appservices/registry_values.h"

#include <vector>

namespace appservices {

std::string GetProductKeyPath() { return "Software\\Quarrow Corporation\\Torvek\\5.0"; }
std::string GetInstallRootKeyPath() { return GetProductKeyPath() + "\\InstallRoot"; }
std::string GetRegisterInfoKeyPath() { return GetProductKeyPath() + "\\RegisterInfo"; }
std::string GetCommonSettingsKeyPath() { return GetProductKeyPath() + "\\Common"; }

std::string ReadRegistryString(registry::Root root, std::string_view subKey, std::string_view name) {
    registry::Key key;
    // The caller cannot tell a key that failed to open from a stored empty text.
    if (registry::openKey(root, subKey, registry::KEY_READ, key) != registry::ERROR_SUCCESS) return {};
    std::vector<uint8_t> data;
    if (key.queryValue(name, nullptr, &data) != registry::ERROR_SUCCESS) return {};
    std::string text(data.begin(), data.end());
    // A stored terminator would otherwise count as text: the bytes 'a', 'b', 0 give "ab", and a
    // single 0 gives "", which callers testing empty() rely on.
    if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

registry::Status WriteRegistryString(registry::Root root, std::string_view subKey, std::string_view name,
                                     std::string_view text) {
    registry::Key key;
    if (const registry::Status s = registry::createKey(root, subKey, registry::KEY_WRITE, key);
        s != registry::ERROR_SUCCESS)
        return s;
    return key.setString(name, text);
}

uint32_t ReadRegistryDword(registry::Root root, std::string_view subKey, std::string_view name) {
    registry::Key key;
    if (registry::openKey(root, subKey, registry::KEY_READ, key) != registry::ERROR_SUCCESS) return 0;
    std::vector<uint8_t> data;
    // More than four bytes would need a shift of 32 or more, which is undefined for a uint32_t.
    if (key.queryValue(name, nullptr, &data) != registry::ERROR_SUCCESS || data.size() > 4) return 0;
    uint32_t value = 0;
    // The lowest byte comes first: 0x34, 0x12 gives 0x1234, and no bytes give 0. The cast comes
    // before the shift so that a high top byte does not overflow a signed int.
    for (std::size_t i = 0; i < data.size(); ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

registry::Status WriteRegistryDword(registry::Root root, std::string_view subKey, std::string_view name,
                                    uint32_t value) {
    registry::Key key;
    if (const registry::Status s = registry::createKey(root, subKey, registry::KEY_WRITE, key);
        s != registry::ERROR_SUCCESS)
        return s;
    return key.setDword(name, value);
}

}  // namespace appservices
