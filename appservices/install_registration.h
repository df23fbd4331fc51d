#pragma once
// The suite's part of the server's registration: where the suite lives.
//   HKLM <product key>\InstallRoot  "Path"        REG_EXPAND_SZ "%TORVEK_DATA_DIR%": the data root,
//                                                 resolved when read, so a copied store (a test's
//                                                 root, the sample run's) points at its own root
//                                   "SystemPath"  REG_SZ, the folder of the built programs and the
//                                                 shipped system files
// Both values are left in place on unregistration: they say where the user's data lies.
#include "platform/com/hresult.h"

#include <string>

namespace appservices {

// The folder the build puts the suite's programs in.
std::string suiteSystemFolder();

// SELFREG_E_CLASS when the store cannot be written.
com::HRESULT registerInstallRoot(const std::string& systemFolder);

}  // namespace appservices
