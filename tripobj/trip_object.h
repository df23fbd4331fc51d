#pragma once
// TripObject: a route, the 1-based list of its sections with the route's own named values (the
// route conditions "Public", "Highway", "Ferry", "Hier", "Rest"). Holds each section by reference;
// a section may belong to several routes. Persists as its "property" children and one "section"
// child per section.
#include "corebag/object_list.h"
#include "tripobj/route_section.h"

#include <string>

namespace tripobj {

class TripObject : public corebag::ObjectList<TripObject, corebag::IObjectCollection2, corebag::ICoreBag,
                                              corebag::IPropertyNameCollection, corebag::ILockObject,
                                              corebag::IPersistMSXMLDOMElement> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_TripObject,
        .name = "TripObject",
        .interfaceName = "IObjectCollection",
        .progId = "qRC.Cartix.Route.TripObject.5",
        .versionIndependentProgId = "qRC.Cartix.Route.TripObject",
        .description = "qRC TripObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_TRIPOBJLib,
        .version = nullptr,  // registered without a Version value
        .implementedCategories = kTripObjCategories,
    };
    // The type library is registered with the server.
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    static constexpr auto members = com::members(
        com::property(com::DISPID_NEWENUM, "_NewEnum", &TripObject::newEnum),
        com::property(corebag::DISPID_CollectionItem, "Item", &TripObject::item, &TripObject::setItem),
        com::property(corebag::DISPID_CollectionCount, "Count", &TripObject::count),
        com::method(corebag::DISPID_CollectionAdd, "Add", &TripObject::add),
        com::method(corebag::DISPID_CollectionRemove, "Remove", &TripObject::remove),
        com::method(corebag::DISPID_CollectionAddTail, "AddTail", &TripObject::addTail),
        com::method(corebag::DISPID_CollectionRemoveAll, "RemoveAll", &TripObject::removeAll));

    // The sections only; the route's named values stay.
    com::HRESULT RemoveAll() override;

    // IPersistMSXMLDOMElement (IPersist is not answered on its own). A locked route refuses
    // loading (E_FAIL) and keeps its sections and values.
    com::HRESULT GetClassID(com::CLSID* out) override;
    com::HRESULT LoadXMLElement(IUnknown* element) override;
    com::HRESULT SaveXMLElement(IUnknown* element) override;
    com::HRESULT queryRoot(const com::IID& riid, void** out) override;
};

}  // namespace tripobj
