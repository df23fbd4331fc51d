/*
 * Maps the product's properties onto values below two registry keys. A call through an interface
 * slot passes through answer or perform to a plain accessor, which names the value, and then to a
 * helper that picks the key and the value type. The header's member table points at the same
 * accessors, so late-bound calls reach the same values without passing through the slots.
 */
#include "appservices/product_info_object.h"

#include "appservices/method_guard.h"
#include "appservices/registry_values.h"

namespace appservices {
namespace {

using registry::HKEY_LOCAL_MACHINE;

// The key path is asked for on each call, so no open key or path is held between calls.
std::string productText(const char* name) { return ReadRegistryString(HKEY_LOCAL_MACHINE, GetProductKeyPath(), name); }
void setProductText(const char* name, const std::string& v) {
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetProductKeyPath(), name, v);
}
// The registered user's details lie under a key of their own; reading one through productText
// would look in the wrong place.
std::string registerText(const char* name) {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, GetRegisterInfoKeyPath(), name);
}
void setRegisterText(const char* name, const std::string& v) {
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetRegisterInfoKeyPath(), name, v);
}
// The registry holds an unsigned DWORD while the property is signed. The casts here and in
// setProductLevel undo each other: -1 is written as 0xFFFFFFFF and reads back as -1.
int32_t productLevel(const char* name) {
    return static_cast<int32_t>(ReadRegistryDword(HKEY_LOCAL_MACHINE, GetProductKeyPath(), name));
}
void setProductLevel(const char* name, int32_t v) {
    WriteRegistryDword(HKEY_LOCAL_MACHINE, GetProductKeyPath(), name, static_cast<uint32_t>(v));
}
// Makes an owned copy, because the setters take a std::string and not a view of the caller's BSTR.
std::string text(com::BSTR b) { return std::string(com::bstrView(b)); }

}  // namespace

std::string ProductInfoObject::name() const { return productText("Name"); }
void ProductInfoObject::setName(const std::string& v) { setProductText("Name", v); }
std::string ProductInfoObject::description() const { return productText("Description"); }
void ProductInfoObject::setDescription(const std::string& v) { setProductText("Description", v); }
std::string ProductInfoObject::registeredAddress() const { return registerText("RegisteredAddress"); }
void ProductInfoObject::setRegisteredAddress(const std::string& v) { setRegisterText("RegisteredAddress", v); }
std::string ProductInfoObject::registeredOrganization() const { return registerText("RegisteredOrganization"); }
void ProductInfoObject::setRegisteredOrganization(const std::string& v) {
    setRegisterText("RegisteredOrganization", v);
}
std::string ProductInfoObject::registeredOwner() const { return registerText("RegisteredOwner"); }
void ProductInfoObject::setRegisteredOwner(const std::string& v) { setRegisterText("RegisteredOwner", v); }
// The value name has a space although the property name has none. Getter and setter must spell it
// alike, or a written level would not be read back.
int32_t ProductInfoObject::servicePack() const { return productLevel("Service Pack"); }
void ProductInfoObject::setServicePack(int32_t v) { setProductLevel("Service Pack", v); }
int32_t ProductInfoObject::optionPack() const { return productLevel("Option Pack"); }
void ProductInfoObject::setOptionPack(int32_t v) { setProductLevel("Option Pack", v); }

// Unqualified answer and perform are the wrappers of method_guard.h. Calling com::answer directly
// would let specific failure codes through where these slots give E_FAIL.
com::HRESULT ProductInfoObject::get_Name(com::BSTR* out) { return answer(out, [&] { return name(); }); }
// The text is converted inside the lambda, so a failure while copying it also becomes a result
// code instead of leaving the slot as an exception.
com::HRESULT ProductInfoObject::put_Name(com::BSTR v) { return perform([&] { setName(text(v)); }); }
com::HRESULT ProductInfoObject::get_Description(com::BSTR* out) { return answer(out, [&] { return description(); }); }
com::HRESULT ProductInfoObject::put_Description(com::BSTR v) { return perform([&] { setDescription(text(v)); }); }
com::HRESULT ProductInfoObject::get_RegisteredAddress(com::BSTR* out) {
    return answer(out, [&] { return registeredAddress(); });
}
com::HRESULT ProductInfoObject::put_RegisteredAddress(com::BSTR v) {
    return perform([&] { setRegisteredAddress(text(v)); });
}
com::HRESULT ProductInfoObject::get_RegisteredOrganization(com::BSTR* out) {
    return answer(out, [&] { return registeredOrganization(); });
}
com::HRESULT ProductInfoObject::put_RegisteredOrganization(com::BSTR v) {
    return perform([&] { setRegisteredOrganization(text(v)); });
}
com::HRESULT ProductInfoObject::get_RegisteredOwner(com::BSTR* out) {
    return answer(out, [&] { return registeredOwner(); });
}
com::HRESULT ProductInfoObject::put_RegisteredOwner(com::BSTR v) {
    return perform([&] { setRegisteredOwner(text(v)); });
}
com::HRESULT ProductInfoObject::get_ServicePack(int32_t* out) { return answer(out, [&] { return servicePack(); }); }
// The number is passed on without a range check, so zero and negative levels are stored as given.
com::HRESULT ProductInfoObject::put_ServicePack(int32_t v) { return perform([&] { setServicePack(v); }); }
com::HRESULT ProductInfoObject::get_OptionPack(int32_t* out) { return answer(out, [&] { return optionPack(); }); }
com::HRESULT ProductInfoObject::put_OptionPack(int32_t v) { return perform([&] { setOptionPack(v); }); }

}  // namespace appservices
