#pragma once
// The main program's object model as its clients see it (the side panes, helper objects and
// toolbar extensions include this; nothing to link). The application interface itself is
// appservices::IApplication (appservices/application_interface.h). The object model is not
// creatable: clients receive the application object as their site and the views through it.
// Interfaces derive from IUnknown, slots in the type library's order.
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"

#include <cstdint>

namespace torvek {

// The type library and its classes (ids only: nothing is registered under them).
inline constexpr com::GUID LIBID_TKOBJECTMODELLib = com::guid("{BE8BB484-620D-11D3-967B-A00850C12227}");
inline constexpr com::CLSID CLSID_Application = com::guid("{9FF831FD-F524-410E-A9E1-874602ADFEE8}");
inline constexpr com::CLSID CLSID_MapView = com::guid("{4A319E14-894A-41D0-B022-30FD8A186BD7}");
inline constexpr com::CLSID CLSID_CardView = com::guid("{87B530C5-4463-431D-A95F-219ACF795AC5}");
inline constexpr com::CLSID CLSID_WebView = com::guid("{D9F79884-DF11-458E-A18B-DE557D62425A}");

// The command group of the frame's command target (database, navigation, favourites and help).
inline constexpr com::GUID CGID_Torvek = com::guid("{77FDD84A-DC43-4330-ACD7-DEF1E51C8434}");
namespace tkcmd {
inline constexpr uint32_t NewDatabase = 1000;
inline constexpr uint32_t OpenDatabase = 1001;
inline constexpr uint32_t CloseDatabase = 1002;
inline constexpr uint32_t CompactDatabase = 1003;
inline constexpr uint32_t ImportDatabase = 1004;
inline constexpr uint32_t ExportDatabase = 1005;
inline constexpr uint32_t DatabaseProperties = 1006;
inline constexpr uint32_t GoBack = 1040;
inline constexpr uint32_t GoForward = 1041;
inline constexpr uint32_t GoHome = 1042;
inline constexpr uint32_t SetHome = 1043;
inline constexpr uint32_t GoStartPage = 1044;
inline constexpr uint32_t AddToFavorites = 1080;
inline constexpr uint32_t OrganizeFavorites = 1081;
inline constexpr uint32_t Help = 1120;
}  // namespace tkcmd

// A view of the main program (map, web, card).
struct ITKView : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6340D8B9-67DB-4D34-A405-48CC6FCCC1E0}");
    virtual com::HRESULT Refresh() = 0;
    virtual com::HRESULT Stop() = 0;
    virtual com::HRESULT get_Busy(com::VARIANT_BOOL* out) = 0;
    virtual com::HRESULT get_LocationName(com::BSTR* out) = 0;
    virtual com::HRESULT get_LocationURL(com::BSTR* out) = 0;
    // The user database was opened, closed or changed.
    virtual com::HRESULT DatabaseRefresh() = 0;
    // Shows the link; *result is 0 when the view shows it, else a code naming the error page.
    virtual com::HRESULT Navigate(com::BSTR url, com::BSTR name, com::VARIANT_BOOL addHistory, uint32_t* result) = 0;
    // An object describing the view's state (a property bag: "Name", "Longitude", "Latitude", ...).
    virtual com::HRESULT get_ViewInfo(com::IUnknown** out) = 0;
    virtual com::HRESULT get_SpotObjectCount(int32_t* out) = 0;
    // VT_ARRAY | VT_DISPATCH of spot objects, or VT_EMPTY.
    virtual com::HRESULT get_SpotObjectArray(com::VARIANT* out) = 0;
    virtual com::HRESULT get_SelectedSpotObjectCount(int32_t* out) = 0;
    virtual com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) = 0;
};

struct IScrollWindow : com::IUnknown {
    static constexpr com::IID iid = com::guid("{51937B53-166B-46BA-8A73-E2A3BA35AF89}");
    // Scrolls by the pixels given; E_NOTIMPL from a view that cannot scroll.
    virtual com::HRESULT Scroll(int32_t x, int32_t y) = 0;
};

struct ITKFormFile : com::IUnknown {
    static constexpr com::IID iid = com::guid("{E83403B9-9B69-451C-8D17-ED9C2E36003B}");
    // The path of the card form file in use.
    virtual com::HRESULT get_FileName(com::BSTR* out) = 0;
};

// A side pane (band) in one of the frame's explorer bars.
struct ITKExplorerBand : com::IUnknown {
    static constexpr com::IID iid = com::guid("{43F2B86B-F6FC-415C-B6F0-B92A85A7761A}");
    virtual com::HRESULT Refresh() = 0;
    virtual com::HRESULT get_SpotObjectCount(int32_t* out) = 0;
    virtual com::HRESULT get_SpotObjectArray(com::VARIANT* out) = 0;
    virtual com::HRESULT get_SelectedSpotObjectCount(int32_t* out) = 0;
    virtual com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) = 0;
    virtual com::HRESULT OnOpenDatabase(com::BSTR fileName) = 0;
    virtual com::HRESULT OnCloseDatabase() = 0;
};

// A band whose spots can be read a part at a time (the database band): a long list of them reaches
// the map in parts between events rather than in one long read.
struct ITKSpotParts : com::IUnknown {
    static constexpr com::IID iid = com::guid("{1BF925F4-8016-4371-A876-F6D96A81B3A5}");
    // At most count spots from position start (0 the first), in the order of get_SpotObjectArray:
    // VT_ARRAY | VT_DISPATCH, VT_EMPTY past the end, or VT_NULL while the band has not read the part
    // yet (the list's order is read apart from the caller's thread): ask again later. Reading the
    // parts one after the other, each from where the last ended, is what the band does quickest; a
    // part from 0 after any part was handed out begins again.
    virtual com::HRESULT GetSpotObjectPart(int32_t start, int32_t count, com::VARIANT* out) = 0;
};

}  // namespace torvek
