#pragma once
// The 1-based list of objects behind IObjectCollection2, shared by ObjectCollection and the route
// object (which keeps its named values on RemoveAll and so writes its own RemoveAll). The list
// holds one reference to every non-null item. Checks run in the order the contract lists them;
// the first that fails answers and nothing changes.
#include "corebag/bag_object.h"
#include "corebag/live_enumerator.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"

#include <mutex>
#include <vector>

namespace corebag {

template <class Derived, class... Is>
class ObjectList : public BagObject<Derived, Is...>, protected ItemSource<com::IUnknown*> {
public:
    com::HRESULT get__NewEnum(com::IUnknown** out) override {
        return newLiveEnumerator<com::IEnumUnknown, com::IUnknown*>(this, this->identity(), out);
    }
    // Steps index - 1 times from the first item: 1 or less gives the first, past the end E_FAIL.
    com::HRESULT get_Item(int32_t index, com::IUnknown** out) override {
        if (!out) return com::E_POINTER;
        std::lock_guard lock(mutex_);
        if (items_.empty()) return com::E_FAIL;
        std::size_t at = index <= 1 ? 0 : static_cast<std::size_t>(index) - 1;
        if (at >= items_.size()) return com::E_FAIL;
        return items_[at].copyTo(out);
    }
    com::HRESULT put_Item(int32_t index, com::IUnknown* item) override {
        com::Ptr<com::IUnknown> old;  // released after the lock is given up
        std::lock_guard lock(mutex_);
        if (index <= 0 || static_cast<std::size_t>(index) > items_.size()) return com::E_INVALIDARG;
        if (this->locked()) return com::E_FAIL;
        old = std::exchange(items_[index - 1], com::Ptr<com::IUnknown>(item));
        return com::S_OK;
    }
    com::HRESULT get_Count(int32_t* out) override {
        if (!out) return com::E_POINTER;
        std::lock_guard lock(mutex_);
        *out = static_cast<int32_t>(items_.size());
        return com::S_OK;
    }
    // Inserts before the item at index (so it becomes item index); past the end it appends.
    com::HRESULT Add(int32_t index, com::IUnknown* item) override {
        if (this->locked()) return com::E_FAIL;
        if (index < 1) return com::E_INVALIDARG;
        return com::resultOf([&] {
            std::lock_guard lock(mutex_);
            std::size_t at = std::min(static_cast<std::size_t>(index) - 1, items_.size());
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), com::Ptr<com::IUnknown>(item));
        });
    }
    com::HRESULT Remove(int32_t index) override {
        com::Ptr<com::IUnknown> old;
        if (this->locked()) return com::E_FAIL;
        std::lock_guard lock(mutex_);
        if (index <= 0 || static_cast<std::size_t>(index) > items_.size()) return com::E_INVALIDARG;
        old = std::move(items_[index - 1]);
        items_.erase(items_.begin() + (index - 1));
        return com::S_OK;
    }
    com::HRESULT AddTail(com::IUnknown* item) override {
        if (this->locked()) return com::E_FAIL;
        return com::resultOf([&] {
            std::lock_guard lock(mutex_);
            items_.emplace_back(item);
        });
    }

    // Members for automation clients, in dispatch-id order.
    com::Ptr<com::IUnknown> newEnum() {
        com::Ptr<com::IUnknown> e;
        com::check(get__NewEnum(e.put()));
        return e;
    }
    com::Ptr<com::IUnknown> item(int32_t index) {
        com::Ptr<com::IUnknown> p;
        com::check(get_Item(index, p.put()));
        return p;
    }
    void setItem(int32_t index, com::Ptr<com::IUnknown> value) { com::check(put_Item(index, value.get())); }
    int32_t count() {
        int32_t n = 0;
        com::check(get_Count(&n));
        return n;
    }
    void add(int32_t index, com::Ptr<com::IUnknown> value) { com::check(Add(index, value.get())); }
    void remove(int32_t index) { com::check(Remove(index)); }
    void addTail(com::Ptr<com::IUnknown> value) { com::check(AddTail(value.get())); }
    void removeAll() { com::check(this->RemoveAll()); }

protected:
    // Every item out (releases after the lock is given up).
    void clearItems() {
        std::vector<com::Ptr<com::IUnknown>> old;
        std::lock_guard lock(mutex_);
        old.swap(items_);
    }

    std::size_t itemCount() const override {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    com::HRESULT copyItemAt(std::size_t index, com::IUnknown** out) const override {
        std::lock_guard lock(mutex_);
        if (index >= items_.size()) return com::S_FALSE;
        return items_[index].copyTo(out);
    }
    void releaseItem(com::IUnknown** item) const override {
        if (*item) (*item)->Release();
        *item = nullptr;
    }

    void finalRelease() override { clearItems(); }

private:
    mutable std::mutex mutex_;
    std::vector<com::Ptr<com::IUnknown>> items_;
};

}  // namespace corebag
