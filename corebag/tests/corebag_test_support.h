#pragma once
// Creating CoreBag's classes as clients do: through the registry store the build seeded.
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/enumerators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corebag_testing {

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
    while (strings->Next(1, &s, nullptr) == com::S_OK) {
        names.push_back(s ? s : "<null>");
        com::CoTaskMemFree(s);
    }
    return names;
}

inline com::Variant readValue(com::IUnknown* object, const char* name) {
    com::Ptr<corebag::ICoreBag> bag;
    object->QueryInterface(corebag::ICoreBag::iid, bag.putVoid());
    com::Variant v;
    EXPECT_EQ(bag->Read(name, &v, nullptr), com::S_OK);
    return v;
}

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

}  // namespace corebag_testing
