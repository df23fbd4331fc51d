#pragma once
// Enumerators with the Next/Skip/Reset/Clone contract:
//   Next(n, out, fetched)  copies up to n items; S_OK when n were given, S_FALSE when fewer.
//                          fetched may be null only when n is 1.
//   Skip(n)                S_OK when n items were skipped, S_FALSE when the end came first.
//   Reset()                back to the first item.
//   Clone(out)             an independent enumerator at the same position over the same items.
// The generic implementation enumerates a snapshot of the items, shared between clones, and keeps
// an optional owner (the collection) alive while it exists.
#include "platform/com/exceptions.h"
#include "platform/com/object.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace com {

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid = guid("{00020404-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, VARIANT* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** out) = 0;
};

// Strings are UTF-8, allocated with CoTaskMemAlloc; the receiver frees them with CoTaskMemFree.
struct IEnumString : IUnknown {
    static constexpr IID iid = guid("{00000101-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, char** items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString** out) = 0;
};

struct IEnumUnknown : IUnknown {
    static constexpr IID iid = guid("{00000100-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, IUnknown** items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** out) = 0;
};

// Also used for class ids and category ids.
struct IEnumGUID : IUnknown {
    static constexpr IID iid = guid("{0002E000-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, GUID* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumGUID** out) = 0;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

namespace detail {

// How an item is held and handed out.
template <class Item>
struct EnumCopy;

template <>
struct EnumCopy<VARIANT> {
    using Stored = Variant;
    static HRESULT copy(VARIANT* to, const Variant& from) {
        VariantInit(to);
        return VariantCopy(to, &from);
    }
    static void release(VARIANT* item) { VariantClear(item); }
};
template <>
struct EnumCopy<char*> {
    using Stored = std::string;
    static HRESULT copy(char** to, const std::string& from) {
        auto* p = static_cast<char*>(CoTaskMemAlloc(from.size() + 1));
        if (!p) return E_OUTOFMEMORY;
        std::memcpy(p, from.c_str(), from.size() + 1);
        *to = p;
        return S_OK;
    }
    static void release(char** item) {
        CoTaskMemFree(*item);
        *item = nullptr;
    }
};
template <>
struct EnumCopy<IUnknown*> {
    using Stored = Ptr<IUnknown>;
    static HRESULT copy(IUnknown** to, const Ptr<IUnknown>& from) { return from.copyTo(to); }
    static void release(IUnknown** item) {
        if (*item) (*item)->Release();
        *item = nullptr;
    }
};
template <>
struct EnumCopy<GUID> {
    using Stored = GUID;
    static HRESULT copy(GUID* to, const GUID& from) {
        *to = from;
        return S_OK;
    }
    static void release(GUID*) {}
};

}  // namespace detail

template <class IEnum, class Item, class Copy = detail::EnumCopy<Item>>
class Enumerator : public Object<Enumerator<IEnum, Item, Copy>, IEnum> {
public:
    using Stored = typename Copy::Stored;
    using Items = std::vector<Stored>;

    Enumerator(std::shared_ptr<const Items> items, Ptr<IUnknown> owner, std::size_t position = 0)
        : items_(std::move(items)), owner_(std::move(owner)), position_(position) {}

    HRESULT Next(uint32_t count, Item* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (count == 0) return S_OK;
        if (!out) return E_POINTER;
        if (count > 1 && !fetched) return E_POINTER;
        uint32_t n = 0;
        while (n < count && position_ < items_->size()) {
            HRESULT hr = Copy::copy(&out[n], (*items_)[position_]);
            if (FAILED(hr)) {
                for (uint32_t i = 0; i < n; ++i) Copy::release(&out[i]);
                position_ -= n;
                return hr;
            }
            ++n;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override {
        std::size_t left = items_->size() - position_;
        if (count > left) {
            position_ = items_->size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return resultOf([&] {
            auto c = make<Enumerator>(items_, owner_, position_);
            *out = c.detach();
        });
    }

private:
    std::shared_ptr<const Items> items_;
    Ptr<IUnknown> owner_;
    std::size_t position_;
};

// Enumerators over a snapshot of items; `owner` (may be null) stays alive as long as they do.
template <class IEnum, class Item>
Ptr<IEnum> makeEnumerator(std::vector<typename detail::EnumCopy<Item>::Stored> items, Ptr<IUnknown> owner = nullptr) {
    using E = Enumerator<IEnum, Item>;
    auto shared = std::make_shared<const typename E::Items>(std::move(items));
    auto e = make<E>(std::move(shared), std::move(owner));
    return Ptr<IEnum>(e->template as<IEnum>());
}
inline Ptr<IEnumVARIANT> makeEnumVariant(std::vector<Variant> items, Ptr<IUnknown> owner = nullptr) {
    return makeEnumerator<IEnumVARIANT, VARIANT>(std::move(items), std::move(owner));
}
inline Ptr<IEnumString> makeEnumString(std::vector<std::string> items, Ptr<IUnknown> owner = nullptr) {
    return makeEnumerator<IEnumString, char*>(std::move(items), std::move(owner));
}
inline Ptr<IEnumUnknown> makeEnumUnknown(std::vector<Ptr<IUnknown>> items, Ptr<IUnknown> owner = nullptr) {
    return makeEnumerator<IEnumUnknown, IUnknown*>(std::move(items), std::move(owner));
}
inline Ptr<IEnumGUID> makeEnumGuid(std::vector<GUID> items, Ptr<IUnknown> owner = nullptr) {
    return makeEnumerator<IEnumGUID, GUID>(std::move(items), std::move(owner));
}

}  // namespace com
