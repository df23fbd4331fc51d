#pragma once
// Enumerators over a collection's own item list, read at each step (not a snapshot): an item
// appended after the enumerator was taken is handed out by a later Next. The enumerator keeps the
// collection alive. A collection changed during an enumeration is read at the enumerator's
// position as it stands, so items may be skipped or seen twice, but nothing is read past the end.
#include "platform/com/enumerators.h"
#include "platform/com/object.h"

#include <cstddef>

namespace corebag {

// What a collection offers its enumerators.
template <class Item>
class ItemSource {
public:
    virtual std::size_t itemCount() const = 0;
    // Copies the item at index into *out: S_OK, S_FALSE past the end (nothing written), or the
    // failure of the copy.
    virtual com::HRESULT copyItemAt(std::size_t index, Item* out) const = 0;
    // Frees what copyItemAt handed out.
    virtual void releaseItem(Item* item) const = 0;

protected:
    ~ItemSource() = default;
};

template <class IEnum, class Item>
class LiveEnumerator : public com::Object<LiveEnumerator<IEnum, Item>, IEnum> {
public:
    LiveEnumerator(const ItemSource<Item>* source, com::Ptr<com::IUnknown> owner, std::size_t position = 0)
        : source_(source), owner_(std::move(owner)), position_(position) {}

    com::HRESULT Next(uint32_t count, Item* out, uint32_t* fetched) override {
        if (!out) return com::E_POINTER;
        if (count != 1 && !fetched) return com::E_POINTER;
        if (fetched) *fetched = 0;
        uint32_t n = 0;
        while (n < count) {
            com::HRESULT hr = source_->copyItemAt(position_, &out[n]);
            if (hr == com::S_FALSE) break;
            if (com::FAILED(hr)) {
                for (uint32_t i = 0; i < n; ++i) source_->releaseItem(&out[i]);
                position_ -= n;
                return hr;
            }
            ++n;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n == count ? com::S_OK : com::S_FALSE;
    }
    com::HRESULT Skip(uint32_t count) override {
        std::size_t total = source_->itemCount();
        std::size_t left = position_ < total ? total - position_ : 0;
        if (count > left) {
            position_ = std::max(position_, total);
            return com::S_FALSE;
        }
        position_ += count;
        return com::S_OK;
    }
    com::HRESULT Reset() override {
        position_ = 0;
        return com::S_OK;
    }
    com::HRESULT Clone(IEnum** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        return com::resultOf([&] {
            auto c = com::make<LiveEnumerator>(source_, owner_, position_);
            *out = c->template as<IEnum>();
            c.detach();
        });
    }

private:
    const ItemSource<Item>* source_;  // lives as long as owner_
    com::Ptr<com::IUnknown> owner_;
    std::size_t position_;
};

// A new enumerator over source, holding owner, returned as its IUnknown; E_POINTER for a null
// out, E_OUTOFMEMORY when it cannot be made.
template <class IEnum, class Item>
com::HRESULT newLiveEnumerator(const ItemSource<Item>* source, com::IUnknown* owner, com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    try {
        auto e = com::make<LiveEnumerator<IEnum, Item>>(source, com::Ptr<com::IUnknown>(owner));
        *out = e->identity();
        e.detach();
        return com::S_OK;
    } catch (...) {
        return com::E_OUTOFMEMORY;
    }
}

}  // namespace corebag
