#pragma once
// RouteSection: the nodes of one section of a route, held by value, with the named values of the
// point that begins it ("Name", "Longitude", "Latitude", and what the route engine adds). Persists
// as its "property" children and a "nodelist" of "node" elements:
//     <node longitude="..." latitude="..." junction="1"/>   junction only when MatchTheCross is
//                                                           VARIANT_TRUE
#include "corebag/bag_object.h"
#include "corebag/live_enumerator.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "tripobj/tripobj_interfaces.h"

#include <array>
#include <mutex>
#include <vector>

namespace tripobj {

inline constexpr std::array<com::CATID, 2> kTripObjCategories = {corebag::CATID_SafeForScripting,
                                                                 corebag::CATID_SafeForInitializing};

class RouteSection : public corebag::BagObject<RouteSection, INodeCollection2, corebag::ICoreBag,
                                               corebag::IPropertyNameCollection, corebag::ILockObject,
                                               corebag::IPersistMSXMLDOMElement>,
                     private corebag::ItemSource<ROUTENODE> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_RouteSection,
        .name = "RouteSection",
        .interfaceName = "INodeCollection2",
        .progId = "qRC.Cartix.Route.RouteSection.5",
        .versionIndependentProgId = "qRC.Cartix.Route.RouteSection",
        .description = "qRC RouteSection Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_TRIPOBJLib,
        .version = nullptr,  // registered without a Version value
        .implementedCategories = kTripObjCategories,
    };

    com::HRESULT get__NewEnum(IUnknown** out) override;
    com::HRESULT get_Item(int32_t index, ROUTENODE* out) override;
    com::HRESULT put_Item(int32_t index, ROUTENODE node) override;
    com::HRESULT get_Count(int32_t* out) override;
    com::HRESULT Add(ROUTENODE node) override;
    com::HRESULT Remove(ROUTENODE node) override;
    com::HRESULT RemoveAll() override;

    // IPersistMSXMLDOMElement (IPersist is not answered on its own). A locked section refuses
    // loading (E_FAIL) and keeps its nodes and values.
    com::HRESULT GetClassID(com::CLSID* out) override;
    com::HRESULT LoadXMLElement(IUnknown* element) override;
    com::HRESULT SaveXMLElement(IUnknown* element) override;
    com::HRESULT queryRoot(const com::IID& riid, void** out) override;

    // Automation: a node travels through Invoke as a VT_RECORD variant of ROUTENODE
    // (platform/com/record.h); each member is the vtable call with the same checks and results.
    com::Ptr<IUnknown> newEnum();
    com::Variant item(int32_t index);
    void setItem(int32_t index, const com::Variant& node);
    int32_t count();
    void add(const com::Variant& node);
    void remove(const com::Variant& node);
    void removeAll();
    static constexpr auto members = com::members(
        com::property(com::DISPID_NEWENUM, "_NewEnum", &RouteSection::newEnum),
        com::property(DISPID_NodeItem, "Item", &RouteSection::item, &RouteSection::setItem),
        com::property(corebag::DISPID_CollectionCount, "Count", &RouteSection::count),
        com::method(DISPID_NodeAdd, "Add", &RouteSection::add),
        com::method(DISPID_NodeRemove, "Remove", &RouteSection::remove),
        com::method(DISPID_NodeRemoveAll, "RemoveAll", &RouteSection::removeAll));

private:
    std::size_t itemCount() const override;
    com::HRESULT copyItemAt(std::size_t index, ROUTENODE* out) const override;
    void releaseItem(ROUTENODE*) const override {}

    mutable std::mutex mutex_;
    std::vector<ROUTENODE> nodes_;
};

}  // namespace tripobj
