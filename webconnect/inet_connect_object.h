#pragma once
// INetConnectObject: how the main map application and the navigation program bring up the
// internet connection before fetching web content, learn whether a dial-up connection the suite
// brought up is still open, and end it on the user's request. It holds nothing itself: the state
// is the process's connection manager's (connection_manager.h), shared by every instance.
// Every method answers S_OK; an exception inside ends it with E_FAIL. A null result pointer also
// answers E_FAIL, after the work is done, and is never written through.
// Show has no Internet Options panel to open here: it shows nothing and answers VARIANT_FALSE.
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "webconnect/webconnect_interfaces.h"

#include <string>

namespace webconnect {

class INetConnectObject : public com::Object<INetConnectObject, IINetConnect, IShowPropertySheet> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_INetConnectObject,
        .name = "INetConnectObject",
        .interfaceName = "IINetConnect",
        .progId = kINetConnectProgId,
        .versionIndependentProgId = "qRC.Torvek.INetConnectObject",
        .description = "qRC INetConnectObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_WEBCONNECTLib,
        .version = "5.0",
    };

    bool link(uint32_t hwnd);
    bool unLink();
    bool isNecessaryConfirmUnLink();
    void onBeforeNavigate(uint32_t hwnd, const std::string& url);
    void onNavigateComplete(uint32_t hwnd, const std::string& url);
    bool show(uint32_t hwnd);

    static constexpr auto members = com::members(
        com::method(0x60020000, "Link", &INetConnectObject::link),
        com::method(0x60020001, "UnLink", &INetConnectObject::unLink),
        com::method(0x60020002, "IsNecessaryConfirmUnLink", &INetConnectObject::isNecessaryConfirmUnLink),
        com::method(0x60020003, "OnBeforeNavigate", &INetConnectObject::onBeforeNavigate),
        com::method(0x60020004, "OnNavigateComplete", &INetConnectObject::onNavigateComplete));

    com::HRESULT Link(uint32_t hwnd, com::VARIANT_BOOL* out) override;
    com::HRESULT UnLink(com::VARIANT_BOOL* out) override;
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) override;
    com::HRESULT OnBeforeNavigate(uint32_t hwnd, com::BSTR url) override;
    com::HRESULT OnNavigateComplete(uint32_t hwnd, com::BSTR url) override;
    com::HRESULT Show(uint32_t hwnd, com::VARIANT_BOOL* out) override;
};

}  // namespace webconnect
