#pragma once
// The interfaces of the WebConnect server: the dial-up connection object's.
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"

#include <cstdint>

namespace webconnect {

inline constexpr com::GUID LIBID_WEBCONNECTLib = com::guid("{CC9E60E9-DBF7-469D-B494-DA06CE6ABA35}");
inline constexpr com::CLSID CLSID_INetConnectObject = com::guid("{CC8C7F99-71BA-468B-8FBE-1E46ED4B26F6}");
inline constexpr const char* kINetConnectProgId = "qRC.Torvek.INetConnectObject.5";

// Dual; dispatch ids in the comments. Window handles are ids of the widget-id table and are not
// used by the connection itself.
struct IINetConnect : com::IDispatch {
    static constexpr com::IID iid = com::guid("{316C186D-0E35-412C-AFC1-9BABEDB8C4D6}");
    virtual com::HRESULT Link(uint32_t hwnd, com::VARIANT_BOOL* out) = 0;                  // 0x60020000
    virtual com::HRESULT UnLink(com::VARIANT_BOOL* out) = 0;                               // 0x60020001
    virtual com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) = 0;             // 0x60020002
    virtual com::HRESULT OnBeforeNavigate(uint32_t hwnd, com::BSTR url) = 0;               // 0x60020003
    virtual com::HRESULT OnNavigateComplete(uint32_t hwnd, com::BSTR url) = 0;             // 0x60020004
};

struct IShowPropertySheet : com::IUnknown {
    static constexpr com::IID iid = com::guid("{8FDCED16-07FC-432A-AB9C-C57E4AD40882}");
    virtual com::HRESULT Show(uint32_t hwnd, com::VARIANT_BOOL* out) = 0;
};

}  // namespace webconnect
