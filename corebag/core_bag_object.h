#pragma once
// CoreBagObject: nothing but a named-value store with a lock flag, persisting as "property"
// elements. No IDispatch.
#include "corebag/bag_object.h"
#include "platform/com/class_info.h"

#include <array>

namespace corebag {

inline constexpr std::array<com::CATID, 2> kCoreBagCategories = {CATID_SafeForScripting, CATID_SafeForInitializing};

class CoreBagObject
    : public BagObject<CoreBagObject, ICoreBag, IPropertyNameCollection, ILockObject, IPersistMSXMLDOMElement> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_CoreBagObject,
        .name = "CoreBagObject",
        .progId = "qRC.Cartix.Core.CoreBagObject.5",
        .versionIndependentProgId = "qRC.Cartix.Core.CoreBagObject",
        .description = "qRC CoreBagObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_COREBAGLib,
        .version = "5.0",
        .implementedCategories = kCoreBagCategories,
    };

    // IPersist: a null out answers E_FAIL.
    com::HRESULT GetClassID(com::CLSID* out) override;
    // A locked bag refuses loading (E_FAIL) and keeps its values.
    com::HRESULT LoadXMLElement(IUnknown* element) override;
    com::HRESULT SaveXMLElement(IUnknown* element) override;
};

}  // namespace corebag
