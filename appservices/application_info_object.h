#pragma once
// ApplicationInfoObject: where a program of the suite lies, whether a file exists, and what a
// program file says about itself in its version facts (platform/version/version_facts.h).
// GetAppInfo answers a new property bag ("qRC.Cartix.Core.CoreBagObject.5") holding, in order:
//   "AppName"      VT_BSTR      the string "FileDescription"
//   "Description"  VT_BSTR      the string "Comments"
//   "Copyright"    VT_BSTR      the string "LegalCopyright"
//   "Icon"         VT_DISPATCH  a picture of the desktop's icon for the file (left out when the
//                               desktop has none)
//   "Version"      VT_BSTR      "major.minor" of the fixed file version
//   "Build"        VT_BSTR      its fourth number
// A string the facts lack is an empty text; a file without version facts (or with damaged ones)
// gives every text empty, so an About box still opens. A missing file answers E_FAIL.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <string>

namespace appservices {

class ApplicationInfoObject : public com::Object<ApplicationInfoObject, IApplicationInfo> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_ApplicationInfoObject,
        .name = "ApplicationInfoObject",
        .interfaceName = "IApplicationInfo",
        .progId = kApplicationInfoProgId,
        .versionIndependentProgId = "qRC.Torvek.ApplicationInfoObject",
        .description = "qRC ApplicationInfoObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    // The program's file in the system folder ("" while that folder is unknown); it need not exist.
    std::string fileName(const std::string& appName);
    bool isExist(const std::string& fileName);
    com::Ptr<com::IUnknown> getAppInfo(const std::string& fileName);

    static constexpr auto members = com::members(
        com::property(0, "FileName", &ApplicationInfoObject::fileName),
        com::method(1, "IsExist", &ApplicationInfoObject::isExist),
        com::method(2, "GetAppInfo", &ApplicationInfoObject::getAppInfo));

    com::HRESULT get_FileName(com::BSTR appName, com::BSTR* out) override;
    com::HRESULT IsExist(com::BSTR fileName, com::VARIANT_BOOL* out) override;
    com::HRESULT GetAppInfo(com::BSTR fileName, com::IUnknown** out) override;
};

}  // namespace appservices
