#pragma once
// AboutDialogObject: the suite's common About box for any program or library. The caller passes
// its module id (platform/com/module_ids.h) as hModule; the box shows that file's name, icon,
// version, build and copyright (ApplicationInfoObject's bag) with the product's service-pack and
// option-pack levels and the registered owner and organisation (ProductInfoObject).
//   hModule 0: E_INVALIDARG, nothing shown; an id never handed out: E_FAIL.
//   VARIANT_TRUE when the box was closed with OK, VARIANT_FALSE for Escape or the close box.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

namespace appservices {

class AboutDialogObject : public com::Object<AboutDialogObject, IAboutDialog> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_AboutDialogObject,
        .name = "AboutDialogObject",
        .interfaceName = "IAboutDialog",
        .progId = "qRC.Torvek.AboutDialogObject.5",
        .versionIndependentProgId = "qRC.Torvek.AboutDialogObject",
        .description = "qRC AboutDialogObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    bool show(int32_t hWnd, int32_t hModule);

    static constexpr auto members = com::members(com::method(0x60020000, "Show", &AboutDialogObject::show));

    com::HRESULT Show(uint32_t hWnd, uint32_t hModule, com::VARIANT_BOOL* out) override;
};

}  // namespace appservices
