#pragma once
// The interfaces and class ids of CoreBag's objects, for the servers that implement them and for
// every client that creates them by ProgID. Collections are 1-based; a set lock makes every
// changing method answer E_FAIL.
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/standard_categories.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstdint>

namespace corebag {

using com::HRESULT;
using com::IUnknown;
using com::VARIANT;
using com::VARIANT_BOOL;

// Type library COREBAGLib 5.0.
inline constexpr com::GUID LIBID_COREBAGLib = com::guid("{81BC0468-2540-11D3-9655-0090CCA04B0E}");

inline constexpr com::CLSID CLSID_CoreBagObject = com::guid("{81BC0477-2540-11D3-9655-0090CCA04B0E}");
inline constexpr com::CLSID CLSID_ObjectCollection = com::guid("{0BCB4BF2-4039-11D3-9679-0090CCA04B0E}");
inline constexpr com::CLSID CLSID_VariantCollection = com::guid("{0BCB4BF1-4039-11D3-9679-0090CCA04B0E}");
inline constexpr com::CLSID CLSID_StringCollection = com::guid("{3DD8B7C9-AE3C-40EB-98BA-53F3DC3F97EB}");

// Objects may be added to objectstore lists and created by component categories' hosts.
using com::CATID_SafeForInitializing;
using com::CATID_SafeForScripting;

// The named-value bag: Read of a missing name adds it holding VT_EMPTY and answers S_OK; Write
// with a null value removes the name.
using ICoreBag = com::IPropertyBag;

struct IPropertyNameCollection : IUnknown {
    static constexpr com::IID iid = com::guid("{766B3356-E10F-4EDE-959E-7E1A20247345}");
    // A snapshot of the names in key order, as IEnumString.
    virtual HRESULT EnumPropertyName(IUnknown** out) = 0;
};

struct ILockObject : IUnknown {
    static constexpr com::IID iid = com::guid("{81BC0476-2540-11D3-9655-0090CCA04B0E}");
    virtual HRESULT get_Lock(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_Lock(VARIANT_BOOL value) = 0;
};

// Elements are the adapter's IXMLDOMElement (corebag/dom/xml_dom.h), passed as IUnknown.
struct IPersistMSXMLDOMElement : com::IPersist {
    static constexpr com::IID iid = com::guid("{C92D03E2-1F08-42A1-A49C-6D277BDA04B7}");
    using base_interface = com::IPersist;
    virtual HRESULT LoadXMLElement(IUnknown* element) = 0;
    virtual HRESULT SaveXMLElement(IUnknown* element) = 0;
};

// Dispatch ids shared by the three collections (and the route object).
inline constexpr com::DISPID DISPID_CollectionItem = 0;
inline constexpr com::DISPID DISPID_CollectionCount = 1;
inline constexpr com::DISPID DISPID_CollectionAdd = 2;
inline constexpr com::DISPID DISPID_CollectionRemove = 3;
inline constexpr com::DISPID DISPID_CollectionAddTail = 4;
inline constexpr com::DISPID DISPID_CollectionRemoveAll = 5;

struct IObjectCollection : com::IDispatch {
    static constexpr com::IID iid = com::guid("{68F5CEA2-41BF-11D3-967A-0090CCA04B0E}");
    // An IEnumUnknown over the live item list.
    virtual HRESULT get__NewEnum(IUnknown** out) = 0;
    virtual HRESULT get_Item(int32_t index, IUnknown** out) = 0;
    virtual HRESULT put_Item(int32_t index, IUnknown* item) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
};

struct IObjectCollection2 : IObjectCollection {
    static constexpr com::IID iid = com::guid("{68F5CEA3-41BF-11D3-967A-0090CCA04B0E}");
    using base_interface = IObjectCollection;
    virtual HRESULT Add(int32_t index, IUnknown* item) = 0;
    virtual HRESULT Remove(int32_t index) = 0;
    virtual HRESULT AddTail(IUnknown* item) = 0;
    virtual HRESULT RemoveAll() = 0;
};

struct IVariantCollection : com::IDispatch {
    static constexpr com::IID iid = com::guid("{68F5CEA0-41BF-11D3-967A-0090CCA04B0E}");
    // An IEnumVARIANT over the live item list.
    virtual HRESULT get__NewEnum(IUnknown** out) = 0;
    virtual HRESULT get_Item(int32_t index, VARIANT* out) = 0;
    virtual HRESULT put_Item(int32_t index, VARIANT* value) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
};

struct IVariantCollection2 : IVariantCollection {
    static constexpr com::IID iid = com::guid("{68F5CEA1-41BF-11D3-967A-0090CCA04B0E}");
    using base_interface = IVariantCollection;
    virtual HRESULT Add(int32_t index, VARIANT* value) = 0;
    virtual HRESULT Remove(int32_t index) = 0;
    virtual HRESULT AddTail(VARIANT* value) = 0;
    virtual HRESULT RemoveAll() = 0;
};

// Strings are UTF-8; those handed out are allocated with CoTaskMemAlloc for the caller to free.
struct IStringCollection : com::IDispatch {
    static constexpr com::IID iid = com::guid("{D595015E-BFB3-4791-A5C4-9C431DEF4FED}");
    // An IEnumString over the live item list.
    virtual HRESULT get__NewEnum(IUnknown** out) = 0;
    virtual HRESULT get_Item(int32_t index, char** out) = 0;
    virtual HRESULT put_Item(int32_t index, const char* value) = 0;
    virtual HRESULT get_Count(int32_t* out) = 0;
};

struct IStringCollection2 : IStringCollection {
    static constexpr com::IID iid = com::guid("{D595015F-BFB3-4791-A5C4-9C431DEF4FED}");
    using base_interface = IStringCollection;
    virtual HRESULT Add(int32_t index, const char* value) = 0;
    virtual HRESULT Remove(int32_t index) = 0;
    virtual HRESULT AddTail(const char* value) = 0;
    virtual HRESULT RemoveAll() = 0;
};

}  // namespace corebag
