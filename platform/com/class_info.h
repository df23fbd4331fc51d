#pragma once
// A component class's own description: what a type library and the registration script held on
// Windows. A class declares one as a static member:
//     static constexpr com::ClassInfo classInfo{
//         .clsid = CLSID_SpotObject, .name = "SpotObject", .interfaceName = "ISpotObject",
//         .eventInterface = DIID_ISpotEvents, .progId = "lumvix.SpotObject.1",
//         .versionIndependentProgId = "lumvix.SpotObject", .description = "Spot object"};
#include "platform/com/guid.h"

#include <cstdint>
#include <span>

namespace com {

struct ClassInfo {
    CLSID clsid{};
    const char* name = "";                    // coclass name
    const char* interfaceName = nullptr;      // default dispinterface's name
    IID eventInterface{};                     // source dispinterface; GUID_NULL when the class fires none
    const char* eventInterfaceName = nullptr;
    // Registration entries.
    const char* progId = nullptr;                    // "Vendor.Class.1"
    const char* versionIndependentProgId = nullptr;  // "Vendor.Class"
    const char* description = nullptr;               // the CLSID key's default value
    const char* threadingModel = "Apartment";
    GUID typeLib{};                                  // library id, GUID_NULL when none
    const char* version = "1.0";                     // type library version
    std::span<const CATID> implementedCategories{};
    std::span<const CATID> requiredCategories{};
    // When set, the class is registered, created and reported (IPersist::GetClassID) under this id,
    // while its type information keeps `clsid`.
    CLSID registeredClsid{};

    constexpr const CLSID& creationClsid() const { return registeredClsid.isNull() ? clsid : registeredClsid; }
};

}  // namespace com
