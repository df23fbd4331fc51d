#pragma once
// Libraries that programs load by name (the Windows file names they were written with), mapped to
// the libraries built here, so that a program finds them wherever the build or an install put
// them. Two kinds:
// - component servers: a name stands for a class the library serves, and the registered server
//   path of that class (InprocServer32) names the file;
// - plain libraries (no classes): the path is recorded in the machine store under
//   kLibraryPathsKey\<name>, as the key's default value. The build records each one it makes
//   (torvek_record_library_path in TorvekCom.cmake, through `torvek-regsvr --library`), and an install
//   writes the same key.
// Names compare without regard to case and without any folder part.
#include "torvekcom_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

// HKEY_LOCAL_MACHINE key holding one subkey per plain library ("PoiEngine"); its default value is
// the library's full path.
inline constexpr const char* kLibraryPathsKey = "SOFTWARE\\Quarrow Corporation\\Torvek\\Libraries";

// The full path of the built library for a module file name ("ChartView32.ocx", "CHARTVIEW32.OCX",
// "PoiEngine", "C:\\Torvek\\poiengine.dll"), or nothing when the name is unknown, its class is not
// registered or its path is not recorded.
TORVEKCOM_EXPORT std::optional<std::string> modulePathOfName(std::string_view fileName);

// dlopen of modulePathOfName's answer (RTLD_NOW | RTLD_LOCAL); null when there is none or it does
// not load. The caller closes it with dlclose.
TORVEKCOM_EXPORT void* loadModuleByName(std::string_view fileName);

// Records (or with an empty path removes) a plain library's path under kLibraryPathsKey in the
// machine store of the current data root. Answers the registry status.
TORVEKCOM_EXPORT int32_t recordLibraryPath(std::string_view name, const std::string& path);

}  // namespace com
