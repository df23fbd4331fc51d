#pragma once
// The route engine's interfaces, class id and enumerations, for the engine and for every program
// that asks it for a route. A question is a route object (or any object collection of bags):
// one section per route point with "Longitude", "Latitude" (1/256 arc-second) and "Name", and
// the route conditions "Public", "Highway", "Ferry", "Hier" and "Rest" on the collection itself.
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

#include <cstdint>

namespace pathfinder {

using com::BSTR;
using com::HRESULT;
using com::IUnknown;

// Type library PATHFINDERLib 1.0.
inline constexpr com::GUID LIBID_PATHFINDERLib = com::guid("{F80115E5-5AE1-11D3-9968-00105A6B6736}");
inline constexpr com::CLSID CLSID_PathFinderEngine = com::guid("{F80115F5-5AE1-11D3-9968-00105A6B6736}");
inline constexpr const char* kPathFinderEngineProgId = "qRC.Cartix.Route.PathFinderEngine.5";

// Identities of the library's enumerations.
inline constexpr com::GUID GUID_PATHCONDITIONPUBLIC = com::guid("{13A4EE0A-B90D-4D26-AD19-519B30F88FB9}");
inline constexpr com::GUID GUID_PATHCONDITIONHIGHWAY = com::guid("{0F08A654-9DCA-4EEF-A792-03315C2D7B20}");
inline constexpr com::GUID GUID_PATHCONDITIONFERRY = com::guid("{C84D41F4-3D3D-4B03-AEC6-7E18F75ECF60}");
inline constexpr com::GUID GUID_PATHCONDITIONHIER = com::guid("{E9EF160C-6091-40AA-8646-017D2053FA30}");
inline constexpr com::GUID GUID_PATHCONDITIONREST = com::guid("{D37E18FB-CE92-4AEB-ABE1-E17B0175968E}");
inline constexpr com::GUID GUID_PATHERRORCODE = com::guid("{0C5A9971-7E21-11D3-997D-00105A6B6736}");

struct IRouteSearching : IUnknown {
    static constexpr com::IID iid = com::guid("{549A4100-5B71-11D3-9968-00105A6B6736}");
    virtual HRESULT Abort() = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT GetSearchResult(uint32_t* result, BSTR* resultText, uint32_t* reserved) = 0;
};

// Implemented by callers that want progress and a way to stop the search (see PathFinderEngine).
struct IRouteSearchStatusCallback : IUnknown {
    static constexpr com::IID iid = com::guid("{FF3268C0-5B6F-11D3-9968-00105A6B6736}");
    virtual HRESULT OnStartSearching(uint32_t reserved, IRouteSearching* searching) = 0;
    virtual HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode, BSTR statusText) = 0;
    virtual HRESULT OnStopSearching(HRESULT result, BSTR errorText) = 0;
};

inline constexpr com::DISPID DISPID_RouteSearchSearch = 1;

// Dual. Search answers S_OK with *tripObject a new route the caller owns and *errorCode 0, or
// E_FAIL with *tripObject null and *errorCode a PATHERRORCODE; null out-pointers give E_POINTER.
struct IRouteSearch : com::IDispatch {
    static constexpr com::IID iid = com::guid("{F80115F4-5AE1-11D3-9968-00105A6B6736}");
    virtual HRESULT Search(IUnknown* input, IRouteSearchStatusCallback* statusCallBack, IUnknown** tripObject,
                           int32_t* errorCode) = 0;
};

// "探し方": the route's "Public" value.
enum PATHCONDITIONPUBLIC : int32_t {
    CONDITION_PUBLIC_DEFAULT = 1,
    CONDITION_PUBLIC_STRAIGHT = 2,
    CONDITION_PUBLIC_WIDTH = 3,
    CONDITION_PUBLIC_DISTANCE = 4,
};
// "高速道路": "Highway".
enum PATHCONDITIONHIGHWAY : int32_t {
    CONDITION_HIGHWAY_DEFAULT = 1,
    CONDITION_HIGHWAY_PRIOR = 2,
    CONDITION_HIGHWAY_UNUSE = 3,
};
// "フェリー": "Ferry".
enum PATHCONDITIONFERRY : int32_t {
    CONDITION_FERRY_UNUSE = 1,
    CONDITION_FERRY_DEFAULT = 2,
};
// "探し方": "Hier".
enum PATHCONDITIONHIER : int32_t {
    CONDITION_HIER_DETAIL = 1,
    CONDITION_HIER_ROUGH = 2,
    CONDITION_HIER_DEFAULT = 3,
};
// "交通規制": "Rest".
enum PATHCONDITIONREST : int32_t {
    CONDITION_REST_UNUSE = 1,
    CONDITION_REST_DEFAULT = 2,
};

// "エラーコード": what a failed search reports.
enum PATHERRORCODE : int32_t {
    PATHERROR_NOERROR = 0,
    PATHERROR_SHORTBUFFER = 1,  // also: the question cannot be read, or the work buffer cannot be had
    PATHERROR_NOCOMPUTE = 2,
    PATHERROR_PARTFAIL = 3,
    PATHERROR_ASITIS = 4,
    PATHERROR_RETRY = 5,
    PATHERROR_TOOFAR = 6,
    PATHERROR_CANCEL = 7,
    PATHERROR_UNKNOWN = 8,  // also: the installed map data cannot be opened, or the answer not built
    PATHERROR_RNOTFOUND = 9,
    PATHERROR_RNOLINK = 10,
    PATHERROR_RNOSTART = 11,  // also: no map-file source is in use
    PATHERROR_RNOEND = 12,
    PATHERROR_PNOROUTE = 13,
    PATHERROR_PSHORTBUFFER = 14,
    PATHERROR_PSHORTFRONT = 15,
    PATHERROR_PSHORTLINK = 16,
    PATHERROR_PTOOLARGE = 17,
    PATHERROR_CILLEGAL = 18,
    PATHERROR_CSHORTBUFFER = 19,
    PATHERROR_CSHORTTEMP = 20,
    PATHERROR_CSHORTLINK = 21,
    PATHERROR_CSHORTNODE = 22,
};

}  // namespace pathfinder
