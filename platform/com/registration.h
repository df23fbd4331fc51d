#pragma once
// Registration entries of server libraries, written into the registry store:
//   HKCR\<ProgID>                  = description; CLSID = {clsid}
//   HKCR\<version-independent ID>  = description; CLSID = {clsid}; CurVer = <ProgID>
//   HKCR\CLSID\{clsid}             = description; ProgID; VersionIndependentProgID; Programmable;
//                                    InprocServer32 = full path, ThreadingModel; TypeLib; Version;
//                                    Implemented Categories / Required Categories
//   HKCR\TypeLib\{libid}\<version> = library name; 0\linux = full path; FLAGS = 0; HELPDIR
// A class's key is rebuilt from nothing on every registration, so registering twice leaves the
// same entries as registering once.
#include "platform/com/class_info.h"
#include "platform/com/hresult.h"
#include "torvekcom_export.h"

#include <string>

namespace com {

// A server's type library: no file is built; its identity is recorded for the classes to name.
struct TypeLibInfo {
    GUID libid{};
    const char* name = "";
    const char* version = "1.0";
};

// SELFREG_E_CLASS on failure.
TORVEKCOM_EXPORT HRESULT registerClass(const ClassInfo& info, const std::string& modulePath,
                                       const TypeLibInfo* typeLib = nullptr);
TORVEKCOM_EXPORT HRESULT unregisterClass(const ClassInfo& info);
// SELFREG_E_TYPELIB on failure.
TORVEKCOM_EXPORT HRESULT registerTypeLib(const TypeLibInfo& lib, const std::string& modulePath);
TORVEKCOM_EXPORT HRESULT unregisterTypeLib(const TypeLibInfo& lib);
// Writes HKCR\CLSID\{clsid}\TypeLib = {libid}; false when it cannot.
TORVEKCOM_EXPORT bool registerTypeLibOfClass(const CLSID& clsid, const GUID& libid);

// The absolute path of the shared library that holds `address` (a function of it).
TORVEKCOM_EXPORT std::string modulePathOf(const void* address);

}  // namespace com
