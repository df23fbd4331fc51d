#pragma once
// The base of every class that carries a named-value store and a lock flag (the bag, the three
// collections, the route and its sections): ICoreBag, IPropertyNameCollection and ILockObject
// implemented once.
//     class CoreBagObject : public corebag::BagObject<CoreBagObject, ICoreBag, IPropertyNameCollection,
//                                                     ILockObject, IPersistMSXMLDOMElement> { ... };
#include "corebag/corebag_interfaces.h"
#include "corebag/named_value_store.h"
#include "platform/com/enumerators.h"
#include "platform/com/object.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace corebag {

namespace detail {
// Property names handed out by IEnumString: a null name comes out as a null string.
struct NameCopy {
    using Stored = PropertyName;
    static com::HRESULT copy(char** to, const PropertyName& from) {
        if (!from) {
            *to = nullptr;
            return com::S_OK;
        }
        auto* p = static_cast<char*>(com::CoTaskMemAlloc(from->size() + 1));
        if (!p) return com::E_OUTOFMEMORY;
        std::memcpy(p, from->c_str(), from->size() + 1);
        *to = p;
        return com::S_OK;
    }
    static void release(char** item) {
        com::CoTaskMemFree(*item);
        *item = nullptr;
    }
};
using NameEnumerator = com::Enumerator<com::IEnumString, char*, NameCopy>;
}  // namespace detail

template <class Derived, class... Is>
class BagObject : public com::Object<Derived, Is...> {
public:
    // ICoreBag: Read does not consult the lock, Write does.
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        if (!value) return com::E_POINTER;
        return com::resultOf([&] { return store_.read(name, value); });
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        if (locked()) return com::E_FAIL;
        return com::resultOf([&] { return store_.write(name, value); });
    }

    // IPropertyNameCollection
    com::HRESULT EnumPropertyName(com::IUnknown** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        try {
            auto names = std::make_shared<const detail::NameEnumerator::Items>(store_.names());
            auto e = com::make<detail::NameEnumerator>(std::move(names), nullptr);
            *out = e->identity();
            e.detach();
            return com::S_OK;
        } catch (...) {
            return com::E_OUTOFMEMORY;
        }
    }

    // ILockObject: any non-zero value locks; the value is kept as given.
    com::HRESULT get_Lock(com::VARIANT_BOOL* out) override {
        if (!out) return com::E_POINTER;
        *out = lock_.load();
        return com::S_OK;
    }
    com::HRESULT put_Lock(com::VARIANT_BOOL value) override {
        lock_.store(value);
        return com::S_OK;
    }

    bool locked() const { return lock_.load() != 0; }
    NamedValueStore& store() { return store_; }

private:
    NamedValueStore store_;
    std::atomic<com::VARIANT_BOOL> lock_{com::VARIANT_FALSE};
};

}  // namespace corebag
