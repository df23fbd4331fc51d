#pragma once
// Reading back what a server registered under HKEY_CLASSES_ROOT of the test's data root.
#include <optional>
#include <string>

namespace torvek_testing {

// The string value `name` ("" for the key's default value) of the key at `path`; nothing when the
// key or the value is missing.
std::optional<std::string> classesRootValue(const std::string& path, const std::string& name = "");

bool classesRootKeyExists(const std::string& path);

}  // namespace torvek_testing
