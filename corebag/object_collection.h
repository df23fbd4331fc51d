#pragma once
// ObjectCollection: the suite's generic 1-based list of objects, with its own named values, saved
// as objectstore XML (its "property" children, then one child per item).
#include "corebag/core_bag_object.h"
#include "corebag/object_list.h"

namespace corebag {

class ObjectCollection
    : public ObjectList<ObjectCollection, IObjectCollection2, ICoreBag, IPropertyNameCollection, ILockObject,
                        IPersistMSXMLDOMElement> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_ObjectCollection,
        .name = "ObjectCollection",
        .interfaceName = "IObjectCollection2",
        .progId = "qRC.Cartix.Core.ObjectCollection.5",
        .versionIndependentProgId = "qRC.Cartix.Core.ObjectCollection",
        .description = "qRC ObjectCollection Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_COREBAGLib,
        .version = "5.0",
        .implementedCategories = kCoreBagCategories,
    };

    static constexpr auto members = com::members(
        com::property(com::DISPID_NEWENUM, "_NewEnum", &ObjectCollection::newEnum),
        com::property(DISPID_CollectionItem, "Item", &ObjectCollection::item, &ObjectCollection::setItem),
        com::property(DISPID_CollectionCount, "Count", &ObjectCollection::count),
        com::method(DISPID_CollectionAdd, "Add", &ObjectCollection::add),
        com::method(DISPID_CollectionRemove, "Remove", &ObjectCollection::remove),
        com::method(DISPID_CollectionAddTail, "AddTail", &ObjectCollection::addTail),
        com::method(DISPID_CollectionRemoveAll, "RemoveAll", &ObjectCollection::removeAll));

    // Empties the named values too.
    com::HRESULT RemoveAll() override;

    com::HRESULT GetClassID(com::CLSID* out) override;
    // A locked collection refuses loading (E_FAIL) and keeps its values and items.
    com::HRESULT LoadXMLElement(IUnknown* element) override;
    com::HRESULT SaveXMLElement(IUnknown* element) override;
};

}  // namespace corebag
