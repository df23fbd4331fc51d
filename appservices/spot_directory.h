#pragma once
// The rest of the spot directory contract, beside the container (spot_container.h): searching, its
// status reports, genre-code look-ups, sign-in and connection settings, the search properties, the
// database file and the connection events, with the restriction records a search takes. Every
// directory plug-in implements these and every host uses them; nothing else is known of a plug-in.
//
// All interfaces are custom ones (three IUnknown slots, then the methods in the order given here);
// every method answers an HRESULT.
//
// Calling order expected of hosts: create the directory (by ProgID, or by its class id in braces);
// optionally SetConnectionInfo and RegisterAuthenticationInfo; browse with get_Count and
// EnumObjectPath, then GetObject on an entry. An object returned for a folder is itself an
// ISpotContainer already linked to its parent (no LinkParent needed). A directory created directly
// is a root, its path the plug-in's root path; to show it under a node of its own, a host calls
// LinkParent with that node and the path to present. Search returns a new container of the hits.
//
// Ownership:
// - GetObjectPath returns one task-allocated OBJECTPATH whose Name and ID the record owns;
//   EnumObjectPath a task-allocated array of plCount such records (null and 0 when there are none).
//   The receiver frees each record (FreeObjectPath) and then the array (ObjectPathArray does both).
// - GetObject and Search return a reference the caller releases; GetParent the parent with a
//   reference added (null for a root).
// - GetProperty fills a VARIANT the caller clears; GetNameFromCode a BSTR the caller frees.
// - GetIconFromCode stores an icon handle (com::IconHandle, a counted reference to the image): the
//   caller's copy stays valid whatever the plug-in does with its own table, and needs no freeing
//   beyond letting the handle go. GetPictureFromCode returns a picture with a reference added.
// - EnumSearchProperty and EnumSecondarySearchProperty return a task-allocated array of plCount
//   BSTRs; the caller frees every string and then the array.
// - A restriction set is built and freed by the caller; Search neither keeps nor frees it.
// - BSTRs and records passed in are copied by the callee when kept (LinkParent,
//   RegisterAuthenticationInfo, SetConnectionInfo).
// - OnStartSearching hands the callback an ISpotSearching (or null) carrying one reference added
//   for the callback: the callback keeps it while the search runs and releases it once, when the
//   search ends. The directory never releases that reference.
//
// Searches run synchronously on the caller's thread. Their outcome travels through the callback:
// codes 4 to 8 end with OnProgress(99, 100, code, text) then OnStopSearching(result, text); a
// completion with hits (code 3) is OnProgress alone, its progress equal to its maximum.
#include "appservices/spot_container.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstddef>
#include <cstdint>

namespace com {
class IconHandle;      // platform/com/gui/icon.h
struct IPictureDisp;   // platform/com/gui/ole_picture.h
}  // namespace com

namespace spotdir {

// ---- enumerations ------------------------------------------------------------------------------

enum RT : int32_t {
    RT_RS = 0,  // a nested restriction set
    RT_PR = 1,  // a property restriction
    RT_AR = 2,  // around a point
};

enum IS : int32_t {
    IS_NE = 0,
    IS_EQ = 1,
    IS_LT = 2,
    IS_LE = 3,
    IS_GT = 4,
    IS_GE = 5,
    IS_MATCH = 6,
    IS_CONTAIN = 7,
    IS_BEGIN = 8,
};

enum CONNECTIONTYPE : int32_t {
    CONNECTION_TYPE_DEFAULT = 0,
    CONNECTION_TYPE_LAN = 1,
    CONNECTION_TYPE_DIALUP = 2,
};

// The ulStatusCode of OnProgress.
enum SearchStatus : uint32_t {
    kStatusConnecting = 0,     // connecting to the server (web directories)
    kStatusSearching = 1,      // at the start and with every row taken
    kStatusDisconnected = 2,   // connection to the server closed (web directories)
    kStatusCompleted = 3,      // the search completed with results
    kStatusTooMany = 4,        // too many results; the search was abandoned
    kStatusNoMatch = 5,        // nothing matched
    kStatusAborted = 6,        // stopped by ISpotSearching::Abort
    kStatusDatabaseError = 7,  // the directory's database cannot be opened or queried
    kStatusFailed = 8,         // the search value was refused, or the web exchange failed
};

// ---- restriction records, in their natural 64-bit layout -----------------------------------------

struct RESTRICTION;

// OR, Count, then Count pointers to RESTRICTION stored inline from pRestriction on: the record is
// allocated with room for them (restrictionSetSize) and read through restrictionsOf.
struct RESTRICTIONSET {
    int32_t OR;  // non-zero when the restrictions are alternatives
    int32_t Count;
    RESTRICTION* pRestriction[1];
};

struct PROPERTYRESTRICTION {
    int32_t OR;
    com::BSTR Name;  // the property searched (IDirectoryServiceInfo::EnumSearchProperty)
    IS InequalitySign;
    com::VARIANT Value;  // text or number
};

struct AROUNDRESTRICTION {
    int32_t OR;
    int32_t Longitude;  // 1/256 arc-second
    int32_t Latitude;
    uint32_t Radius;    // metres
};

// RT, then the record of that kind from the next 8-byte boundary. A nested set's pointers run on
// past the end of the union: such a record is allocated with restrictionSize(count).
struct RESTRICTION {
    spotdir::RT RT;
    union {
        RESTRICTIONSET RestrictionSet;
        PROPERTYRESTRICTION PropertyRestriction;
        AROUNDRESTRICTION AroundRestriction;
    };
};

static_assert(offsetof(RESTRICTIONSET, pRestriction) == 8);
static_assert(offsetof(RESTRICTION, RestrictionSet) == 8);

// Bytes of a set with `count` restriction pointers, and of a RESTRICTION holding such a set.
constexpr std::size_t restrictionSetSize(int32_t count) {
    std::size_t n = offsetof(RESTRICTIONSET, pRestriction) + sizeof(RESTRICTION*) * (count > 0 ? count : 0);
    return n < sizeof(RESTRICTIONSET) ? sizeof(RESTRICTIONSET) : n;
}
constexpr std::size_t restrictionSize(int32_t nestedCount) {
    std::size_t n = offsetof(RESTRICTION, RestrictionSet) + restrictionSetSize(nestedCount);
    return n < sizeof(RESTRICTION) ? sizeof(RESTRICTION) : n;
}
// The inline pointer array of a set.
inline RESTRICTION** restrictionsOf(RESTRICTIONSET* set) {
    return reinterpret_cast<RESTRICTION**>(reinterpret_cast<unsigned char*>(set) +
                                           offsetof(RESTRICTIONSET, pRestriction));
}
inline RESTRICTION* const* restrictionsOf(const RESTRICTIONSET* set) {
    return reinterpret_cast<RESTRICTION* const*>(reinterpret_cast<const unsigned char*>(set) +
                                                 offsetof(RESTRICTIONSET, pRestriction));
}

// ---- component categories ----------------------------------------------------------------------

// Every directory plug-in; those that search; those that go on line.
inline constexpr com::CATID CATID_SpotDirectory = com::guid("{BBE47DD0-6E22-11d2-BBA0-0000F8778BB6}");
inline constexpr com::CATID CATID_SpotDirectorySearching = com::guid("{BDDE1220-5C48-11d3-943D-00104B59EF72}");
inline constexpr com::CATID CATID_SpotDirectoryConnectInet = com::guid("{DC2DEC40-9502-11d3-9484-00104B59EF72}");
inline constexpr const char* kSpotDirectoryCategoryName = "qRC ZoriRidorederEviduzov";
inline constexpr const char* kSpotDirectorySearchingCategoryName = "qRC ZoriRidorederEviduzov with Searching";
inline constexpr const char* kSpotDirectoryConnectInetCategoryName = "qRC ZoriRidorederEviduzov with ConnectInet";

// ---- interfaces ----------------------------------------------------------------------------------

struct ISpotSearching;
struct ISpotSearchStatusCallback;

struct ISpotSearch : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6EDA5022-6E10-11D2-BBA0-0000F8778BB6}");
    // The callback may be null: then nothing is reported.
    virtual com::HRESULT Search(RESTRICTIONSET* pRestrictionSet, ISpotSearchStatusCallback* pSpotSearchStatusCallback,
                                ISpotContainer** ppResultSpotContainer) = 0;
};

// Implemented by the host; called on the searching thread while Search runs.
struct ISpotSearchStatusCallback : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6EDA5023-6E10-11D2-BBA0-0000F8778BB6}");
    // pSpotSearching carries one reference for the callback (see the ownership rules above).
    virtual com::HRESULT OnStartSearching(uint32_t dwReserved, ISpotSearching* pSpotSearching) = 0;
    virtual com::HRESULT OnProgress(uint32_t ulProgress, uint32_t ulProgressMax, uint32_t ulStatusCode,
                                    com::BSTR bstrStatusText) = 0;
    virtual com::HRESULT OnStopSearching(com::HRESULT hResult, com::BSTR bstrErrorText) = 0;
};

struct ISpotSearching : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6EDA5024-6E10-11D2-BBA0-0000F8778BB6}");
    // Asks the running search to stop; it notices at its next check and reports code 6.
    virtual com::HRESULT Abort() = 0;
    virtual com::HRESULT Suspend() = 0;
    virtual com::HRESULT Resume() = 0;
    virtual com::HRESULT GetSearchResult(uint32_t* pdwResult, com::BSTR* pbstrResultText, uint32_t* pdwReserved) = 0;
};

struct ISpotCodeInfo : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6EDA5025-6E10-11D2-BBA0-0000F8778BB6}");
    virtual com::HRESULT GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) = 0;
    virtual com::HRESULT GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) = 0;
};

struct ISpotCodeInfo2 : ISpotCodeInfo {
    static constexpr com::IID iid = com::guid("{6EDA5026-6E10-11D2-BBA0-0000F8778BB6}");
    using base_interface = ISpotCodeInfo;
    virtual com::HRESULT GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) = 0;
};

struct IAuthenticationInfo : com::IUnknown {
    static constexpr com::IID iid = com::guid("{8C538880-B049-11D2-8B76-00805F5DCAF1}");
    virtual com::HRESULT RegisterAuthenticationInfo(com::BSTR bstrEntryName, com::BSTR bstrUserName,
                                                    com::BSTR bstrPassword) = 0;
    virtual com::HRESULT UnRegisterAuthenticationInfo(com::BSTR bstrEntryName) = 0;
};

struct IConnectionInfo : com::IUnknown {
    static constexpr com::IID iid = com::guid("{D6D82AC0-B04A-11D2-8B76-00805F5DCAF1}");
    virtual com::HRESULT SetConnectionInfo(CONNECTIONTYPE CONNECTIONTYPE, com::BSTR bstrConnectionMethod) = 0;
};

struct IDirectoryServiceInfo : com::IUnknown {
    static constexpr com::IID iid = com::guid("{09689822-4ADF-11D3-942F-00104B59EF72}");
    virtual com::HRESULT EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) = 0;
    virtual com::HRESULT EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                                     com::BSTR** ppbstrSecondaryPropName) = 0;
};

struct IDBOperation : com::IUnknown {
    static constexpr com::IID iid = com::guid("{C2D2D1F0-5549-11D3-9436-00104B59EF72}");
    virtual com::HRESULT Open(com::BSTR bstrFilePath, int32_t lMode) = 0;
    virtual com::HRESULT Close() = 0;
};

// Outgoing: fired on the sinks advised on a web directory's connection point.
struct IConnectServer : com::IUnknown {
    static constexpr com::IID iid = com::guid("{09689823-4ADF-11D3-942F-00104B59EF72}");
    // A failure makes the directory give up the search.
    virtual com::HRESULT OnPrepareConnect() = 0;
    virtual com::HRESULT OnDisconnect() = 0;
};

}  // namespace spotdir
