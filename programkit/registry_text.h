#pragma once
// The product's registry paths and the registry reads the programs share.
#include "platform/registry/registry.h"
#include "programkit_export.h"

#include <string>
#include <string_view>

namespace torvek {

// "Software\Quarrow Corporation\Torvek\5.0".
PROGRAMKIT_EXPORT std::string BuildProductRegistryPath();
// The product path, "\" and the name ("Explorer Bars", "Extensions", ...).
PROGRAMKIT_EXPORT std::string BuildProductSubkeyPath(std::string_view name);
// The value's text up to its first zero, whatever its length; "" when the key or the value is missing.
PROGRAMKIT_EXPORT std::string ReadRegistryText(registry::Root root, std::string_view subKey, std::string_view name);
// The caption of an explorer bar: the "DisplayName" of its ProgID's key.
PROGRAMKIT_EXPORT std::string GetBandDisplayName(std::string_view progId);

}  // namespace torvek
