/*
 * Declares an object that offers the same registry data in two forms. Interface slots take BSTRs
 * and pointers and answer result codes, while plain accessors work with C++ values and are listed
 * in a table for late-bound callers. The slots are built on the accessors, so a change to an
 * accessor shows in both forms.
 */
#pragma once
// ProductInfoObject: the product's identity and the registered user's details as they stand in
// HKEY_LOCAL_MACHINE below the product key; every get reads and every put writes the store.
//   Name, Description            product key, REG_SZ
//   Registered{Address,Organization,Owner}  product key "\RegisterInfo", REG_SZ
//   ServicePack, OptionPack      product key "Service Pack" / "Option Pack", REG_DWORD
// A missing value reads as "" or 0; puts create the keys they need.
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <string>

namespace appservices {

// The class declares no data fields of its own. Two instances therefore describe one product, and
// a value put through one is what the next get through the other reads.
class ProductInfoObject : public com::Object<ProductInfoObject, IProductInfo2> {
public:
    // The versioned ProgID is the version-independent one with ".5" added, in step with the
    // version "5.0"; a change of version touches both strings.
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_ProductInfoObject,
        .name = "ProductInfoObject",
        .interfaceName = "IProductInfo2",
        .progId = "qRC.Torvek.ProductInfoObject.5",
        .versionIndependentProgId = "qRC.Torvek.ProductInfoObject",
        .description = "qRC ProductInfoObject Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    // The accessors return no status; a caller that needs a result code uses the slots below.
    std::string name() const;
    void setName(const std::string& v);
    std::string description() const;
    void setDescription(const std::string& v);
    std::string registeredAddress() const;
    void setRegisteredAddress(const std::string& v);
    std::string registeredOrganization() const;
    void setRegisteredOrganization(const std::string& v);
    std::string registeredOwner() const;
    void setRegisteredOwner(const std::string& v);
    // As a missing value reads as 0, a result of 0 does not tell an absent level from a stored
    // zero.
    int32_t servicePack() const;
    void setServicePack(int32_t v);
    int32_t optionPack() const;
    void setOptionPack(int32_t v);

    // Each row ties a number and a name to a getter and a setter. The numbers go from 2 to 4 and
    // need not be consecutive; callers that bind by number depend on them, so a new row must leave
    // the existing ones alone.
    static constexpr auto members = com::members(
        com::property(1, "Name", &ProductInfoObject::name, &ProductInfoObject::setName),
        com::property(2, "Description", &ProductInfoObject::description, &ProductInfoObject::setDescription),
        com::property(4, "RegisteredAddress", &ProductInfoObject::registeredAddress,
                      &ProductInfoObject::setRegisteredAddress),
        com::property(5, "RegisteredOrganization", &ProductInfoObject::registeredOrganization,
                      &ProductInfoObject::setRegisteredOrganization),
        com::property(6, "RegisteredOwner", &ProductInfoObject::registeredOwner,
                      &ProductInfoObject::setRegisteredOwner),
        com::property(7, "ServicePack", &ProductInfoObject::servicePack, &ProductInfoObject::setServicePack),
        com::property(8, "OptionPack", &ProductInfoObject::optionPack, &ProductInfoObject::setOptionPack));

    // The order of these overrides does not set the slot order, which comes from the interface
    // they override.
    com::HRESULT get_Name(com::BSTR* out) override;
    com::HRESULT put_Name(com::BSTR value) override;
    com::HRESULT get_Description(com::BSTR* out) override;
    com::HRESULT put_Description(com::BSTR value) override;
    com::HRESULT get_RegisteredAddress(com::BSTR* out) override;
    com::HRESULT put_RegisteredAddress(com::BSTR value) override;
    com::HRESULT get_RegisteredOrganization(com::BSTR* out) override;
    com::HRESULT put_RegisteredOrganization(com::BSTR value) override;
    com::HRESULT get_RegisteredOwner(com::BSTR* out) override;
    com::HRESULT put_RegisteredOwner(com::BSTR value) override;
    com::HRESULT get_ServicePack(int32_t* out) override;
    com::HRESULT put_ServicePack(int32_t value) override;
    com::HRESULT get_OptionPack(int32_t* out) override;
    com::HRESULT put_OptionPack(int32_t value) override;
};

}  // namespace appservices
