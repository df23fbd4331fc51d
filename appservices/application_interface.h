#pragma once
// IApplication: the main map application's automation interface, served by its main frame and
// handed as the site to the objects listed under its "Browser Helper Objects" key, to its views
// and to the side panes. Declared once here, below the main application in the building order,
// so the helper objects and the main application's object model share it. Slots in the order of
// the type library; dispatch ids in the comments.
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"

#include <cstdint>

namespace appservices {

struct IApplication : com::IDispatch {
    static constexpr com::IID iid = com::guid("{C6DC3FCF-A416-4FC9-BD6C-67A9D198B2F8}");
    virtual com::HRESULT GoBack() = 0;                                        // 100
    virtual com::HRESULT GoForward() = 0;                                     // 101
    virtual com::HRESULT GoHome() = 0;                                        // 102
    virtual com::HRESULT GoSearch() = 0;                                      // 103
    virtual com::HRESULT Refresh() = 0;                                       // -550
    virtual com::HRESULT Stop() = 0;                                          // 106
    virtual com::HRESULT get_LocationName(com::BSTR* out) = 0;                // 210
    virtual com::HRESULT get_LocationURL(com::BSTR* out) = 0;                 // 211
    virtual com::HRESULT get_Busy(com::VARIANT_BOOL* out) = 0;                // 212
    virtual com::HRESULT Quit() = 0;                                          // 300
    virtual com::HRESULT get_Name(com::BSTR* out) = 0;                        // 0
    // The main frame's id in the process-wide widget-id table (platform/ui/widget_ids.h).
    virtual com::HRESULT get_HWND(int32_t* out) = 0;                          // -515
    virtual com::HRESULT Navigate(com::IUnknown* spotObject, int32_t viewType) = 0;  // 900
    virtual com::HRESULT get_CommonSettingsObject(com::IUnknown** out) = 0;   // 901
    virtual com::HRESULT get_DatabaseEngine(com::IUnknown** out) = 0;         // 902
    virtual com::HRESULT get_TorvekFolder(com::IUnknown** out) = 0;           // 903
    virtual com::HRESULT get_INetConnectObject(com::IUnknown** out) = 0;      // 904
    virtual com::HRESULT get_CurrentView(com::IUnknown** out) = 0;            // 905
    virtual com::HRESULT get_CurrentExplorerBand(com::IUnknown** out) = 0;    // 906
    virtual com::HRESULT UILock(int32_t hwnd) = 0;                            // 907
    virtual com::HRESULT UIUnlock() = 0;                                      // 908
    virtual com::HRESULT DatabaseRefresh() = 0;                               // 909
};

}  // namespace appservices
