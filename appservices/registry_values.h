#pragma once
// The registry value accessors every registry-backed object of AppServices uses, and the key paths
// of the product. A missing key or value reads as "" or 0, which is what the objects answer; a write
// answers the store's status, so that a caller that keeps something the user relies on can say why
// it was not kept (a caller that only caches may drop it).
#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace appservices {

// "Software\Quarrow Corporation\Torvek\5.0", under HKEY_LOCAL_MACHINE (the product's facts and
// folders) and HKEY_CURRENT_USER (the common settings).
std::string GetProductKeyPath();
// The product key, "\InstallRoot".
std::string GetInstallRootKeyPath();
// The product key, "\RegisterInfo".
std::string GetRegisterInfoKeyPath();
// The product key, "\Common".
std::string GetCommonSettingsKeyPath();

// The value's bytes up to the first zero, whatever its registry type; "" when missing. Values of
// any length are read whole.
std::string ReadRegistryString(registry::Root root, std::string_view subKey, std::string_view name);
// Creates every missing key on the path and stores the text as REG_SZ. ERROR_SUCCESS once the
// store's file holds it; else the status of the step that failed (ERROR_DISK_FULL, ERROR_ACCESS_DENIED,
// ERROR_BADDB, ...), the file then keeping its old bytes.
registry::Status WriteRegistryString(registry::Root root, std::string_view subKey, std::string_view name,
                                     std::string_view text);
// A value of up to four bytes, little-endian; 0 when missing or longer.
uint32_t ReadRegistryDword(registry::Root root, std::string_view subKey, std::string_view name);
// Stored as REG_DWORD; answers as WriteRegistryString does.
registry::Status WriteRegistryDword(registry::Root root, std::string_view subKey, std::string_view name,
                                    uint32_t value);

}  // namespace appservices
