#pragma once
// Module ids: where an interface passes a module handle as a 32-bit number ("unsigned int
// hModule"), the number is an id of this process-wide table, never an address. The runtime enters
// every server library it loads; a program enters itself at start (enterProgram), and a library
// the runtime did not load enters itself (enterModuleOf with one of its functions). Ids are
// non-zero and stay valid for the life of the process; one path has one id.
#include "torvekcom_export.h"

#include <cstdint>
#include <optional>
#include <string>

namespace com {

// The id of the module file at path (made absolute); 0 for an empty path.
TORVEKCOM_EXPORT uint32_t enterModule(const std::string& path);
// The id of the program or library that holds address.
TORVEKCOM_EXPORT uint32_t enterModuleOf(const void* address);
// The id of the running program's file.
TORVEKCOM_EXPORT uint32_t enterProgram();
// The full path of the module with that id; nothing for 0 or an id never handed out.
TORVEKCOM_EXPORT std::optional<std::string> modulePathOfId(uint32_t id);

}  // namespace com
