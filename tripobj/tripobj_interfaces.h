#pragma once
// The route object model's interfaces and class ids: a route (TripObject) is a 1-based list of
// sections with its own named values (the route conditions); a section (RouteSection) is a list
// of route nodes with the named values of the point that begins it.
#include "corebag/corebag_interfaces.h"

#include <cstdint>

namespace tripobj {

using com::HRESULT;
using com::IUnknown;

// Type library TRIPOBJLib 1.0.
inline constexpr com::GUID LIBID_TRIPOBJLib = com::guid("{1AC4935D-9783-4643-8982-2DF579F76FF1}");
inline constexpr com::CLSID CLSID_TripObject = com::guid("{C518E87D-C69E-4A97-A1FF-F730B42F060F}");
inline constexpr com::CLSID CLSID_RouteSection = com::guid("{FEC31819-2134-494A-97BE-14C746DFE916}");
inline constexpr com::GUID GUID_ROUTENODE = com::guid("{87B02B90-6F26-11D3-9975-00105A6B6736}");

// One point of a section, in 1/256 arc-second; MatchTheCross is VARIANT_TRUE when the point is to
// be snapped to the nearest road crossing. Passed by value.
struct ROUTENODE {
    int32_t Longitude = 0;
    int32_t Latitude = 0;
    com::VARIANT_BOOL MatchTheCross = com::VARIANT_FALSE;
    friend bool operator==(const ROUTENODE&, const ROUTENODE&) = default;
};
using tagROUTENODE = ROUTENODE;

struct IEnumROUTENODE : IUnknown {
    static constexpr com::IID iid = com::guid("{43641EE8-E9E6-4E8C-82C6-CCA3609A4E4D}");
    virtual HRESULT Next(uint32_t count, ROUTENODE* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumROUTENODE** out) = 0;
};

struct INodeCollection : com::IDispatch {
    static constexpr com::IID iid = com::guid("{BB7CE09C-1BC4-45D7-B1AD-FC0D937B68F6}");
    // An IEnumROUTENODE over the live node list, as IUnknown.
    virtual HRESULT get__NewEnum(IUnknown** out) = 0;
    virtual HRESULT get_Item(int32_t index, ROUTENODE* out) = 0;
    virtual HRESULT put_Item(int32_t index, ROUTENODE node) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
};

struct INodeCollection2 : INodeCollection {
    static constexpr com::IID iid = com::guid("{BB7CE09D-1BC4-45D7-B1AD-FC0D937B68F6}");
    using base_interface = INodeCollection;
    // Appends (there is no position).
    virtual HRESULT Add(ROUTENODE node) = 0;
    // Not offered: E_NOTIMPL.
    virtual HRESULT Remove(ROUTENODE node) = 0;
    // The nodes only; the section's named values stay.
    virtual HRESULT RemoveAll() = 0;
};

inline constexpr com::DISPID DISPID_NodeItem = 0;
inline constexpr com::DISPID DISPID_NodeAdd = 2;
inline constexpr com::DISPID DISPID_NodeRemove = 3;
inline constexpr com::DISPID DISPID_NodeRemoveAll = 4;

}  // namespace tripobj
