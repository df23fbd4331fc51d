/*
 * Wraps the steps a COM client takes to use these classes: create an object by class id, query the
 * interface needed, make the call and hand back a plain value. The bag helpers accept an IUnknown,
 * so the same ones serve plain bags and collections. Most calls that must succeed are checked
 * inside the helpers, while writeValue, loadFrom and saveInto return the HRESULT so that a test
 * can expect a refusal.
 */
#pragma once
// Creating CoreBag's classes as clients do: through the registry store the build seeded.
#include "corebag/corebag_interfaces.h"
#include "corebag/dom/xml_dom.h"
#include "platform/com/class_registry.h"
#include "platform/com/enumerators.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corebag_testing {

// The interface type supplies the iid to ask for. A failure is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value.
template <class I>
com::Ptr<I> create(const com::CLSID& clsid) {
    com::Ptr<I> p;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, I::iid, p.putVoid()), com::S_OK);
    return p;
}

// The names an IPropertyNameCollection lists, a null name as "<null>".
inline std::vector<std::string> propertyNames(com::IUnknown* object) {
    std::vector<std::string> names;
    com::Ptr<corebag::IPropertyNameCollection> coll;
    object->QueryInterface(corebag::IPropertyNameCollection::iid, coll.putVoid());
    com::Ptr<com::IUnknown> e;
    EXPECT_EQ(coll->EnumPropertyName(e.put()), com::S_OK);
    auto strings = e.query<com::IEnumString>();
    char* s = nullptr;
    // One name per call allows a null count pointer, and S_FALSE at the end stops the loop.
    while (strings->Next(1, &s, nullptr) == com::S_OK) {
        names.push_back(s ? s : "<null>");
        // Each string belongs to the caller; a null one is fine, as CoTaskMemFree ignores it.
        com::CoTaskMemFree(s);
    }
    return names;
}

// Reading adds a missing name to the bag, so calling this can change what propertyNames lists
// afterwards.
inline com::Variant readValue(com::IUnknown* object, const char* name) {
    com::Ptr<corebag::ICoreBag> bag;
    object->QueryInterface(corebag::ICoreBag::iid, bag.putVoid());
    com::Variant v;
    EXPECT_EQ(bag->Read(name, &v, nullptr), com::S_OK);
    return v;
}

// The variant is taken by value, so the helper's copy and any reference it holds are gone when the
// call is over.
inline com::HRESULT writeValue(com::IUnknown* object, const char* name, com::Variant value) {
    com::Ptr<corebag::ICoreBag> bag;
    object->QueryInterface(corebag::ICoreBag::iid, bag.putVoid());
    return bag->Write(name, &value);
}

inline void setLock(com::IUnknown* object, com::VARIANT_BOOL on) {
    com::Ptr<corebag::ILockObject> lock;
    object->QueryInterface(corebag::ILockObject::iid, lock.putVoid());
    EXPECT_EQ(lock->put_Lock(on), com::S_OK);
}

// The root element of a parsed document.
inline com::Ptr<xmldomcom::IXMLDOMElement> elementFrom(const std::string& xml) {
    com::Ptr<xmldomcom::IXMLDOMDocument> doc;
    EXPECT_EQ(xmldomcom::createDocument(doc.put()), com::S_OK);
    com::VARIANT_BOOL ok = 0;
    EXPECT_EQ(doc->loadXML(xml.c_str(), &ok), com::S_OK) << xml;
    com::Ptr<xmldomcom::IXMLDOMElement> root;
    doc->get_documentElement(root.put());
    return root;
}

inline std::string xmlOf(xmldomcom::IXMLDOMElement* e) {
    com::Bstr text;
    EXPECT_EQ(e->get_xml(text.put()), com::S_OK);
    return text.str();
}

inline com::HRESULT loadFrom(com::IUnknown* object, xmldomcom::IXMLDOMElement* e) {
    return com::Ptr<com::IUnknown>(object).query<corebag::IPersistMSXMLDOMElement>()->LoadXMLElement(e);
}

inline com::HRESULT saveInto(com::IUnknown* object, xmldomcom::IXMLDOMElement* e) {
    return com::Ptr<com::IUnknown>(object).query<corebag::IPersistMSXMLDOMElement>()->SaveXMLElement(e);
}

// A registered value below HKEY_CLASSES_ROOT, or "<no key>" / "<no value>" where it is missing.
inline std::string classesRootString(const std::string& path, const char* name = "") {
    registry::Key key;
    // A missing key and a missing value give different texts, so a failed comparison shows which
    // one was absent.
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return "<no key>";
    std::string value;
    if (key.getString(name, value) != registry::ERROR_SUCCESS) return "<no value>";
    return value;
}

}  // namespace corebag_testing
