#pragma once
// Module file names that programs load by name (the Windows file names they were written with),
// mapped to the server libraries built here. A name stands for a class that the library serves, so
// the registered server path of that class names the file: wherever the build or an install put
// the library, loaders find it through the registry store. Names compare without regard to case
// and without any folder part.
#include "torvekcom_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace com {

// The full path of the built library for a module file name ("ChartView32.ocx", "CHARTVIEW32.OCX"),
// or nothing when the name is unknown or its class is not registered.
TORVEKCOM_EXPORT std::optional<std::string> modulePathOfName(std::string_view fileName);

// dlopen of modulePathOfName's answer (RTLD_NOW | RTLD_LOCAL); null when there is none or it does
// not load. The caller closes it with dlclose.
TORVEKCOM_EXPORT void* loadModuleByName(std::string_view fileName);

}  // namespace com
