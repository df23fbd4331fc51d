/*
 * Declares two COM collections that differ in their item type. Each gets its interfaces from
 * BagObject and derives privately from ItemSource, so an enumerator can be given the item access
 * without the class offering it to its users. The operations come in pairs: an HRESULT override
 * for callers of the interface, and a lower-case twin with plain C++ types that the members table
 * ties to a DISPID and a name. Both ways lead to the same vector under the same mutex.
 */
#pragma once
// VariantCollection and StringCollection: 1-based lists of values the collection owns, with their
// own named values. Neither persists itself; Add and Remove are not offered (E_NOTIMPL, whatever
// the state).
#include "corebag/bag_object.h"
#include "corebag/core_bag_object.h"
#include "corebag/live_enumerator.h"
#include "platform/com/members.h"

#include <mutex>
#include <string>
#include <vector>

namespace corebag {

// Values go in and come out through VariantCopy, so a caller's VARIANT stays the caller's to
// clear, and an object held in an item stays referenced until that item is replaced or removed.
class VariantCollection
    : public BagObject<VariantCollection, IVariantCollection2, ICoreBag, IPropertyNameCollection, ILockObject>,
      private ItemSource<com::VARIANT> {
public:
    // The 5 that ends progId goes with version 5.0, while the version-independent form leaves it
    // out; keep them in step when the version changes.
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_VariantCollection,
        .name = "VariantCollection",
        .interfaceName = "IVariantCollection2",
        .progId = "qRC.Cartix.Core.VariantCollection.5",
        .versionIndependentProgId = "qRC.Cartix.Core.VariantCollection",
        .description = "qRC VariantCollection Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_COREBAGLib,
        .version = "5.0",
        .implementedCategories = kCoreBagCategories,
    };

    com::HRESULT get__NewEnum(IUnknown** out) override;
    com::HRESULT get_Item(int32_t index, com::VARIANT* out) override;
    com::HRESULT put_Item(int32_t index, com::VARIANT* value) override;
    com::HRESULT get_Count(int32_t* out) override;
    com::HRESULT Add(int32_t index, com::VARIANT* value) override;
    com::HRESULT Remove(int32_t index) override;
    com::HRESULT AddTail(com::VARIANT* value) override;
    com::HRESULT RemoveAll() override;

    com::Ptr<IUnknown> newEnum();
    com::Variant item(int32_t index);
    void setItem(int32_t index, com::Variant value);
    int32_t count();
    void add(int32_t index, com::Variant value);
    void remove(int32_t index);
    void addTail(com::Variant value);
    void removeAll();

    // Item has a getter and a setter, while _NewEnum and Count have a getter alone and so are
    // read-only. DISPID_NEWENUM is the id by which Automation clients find the enumerator for a
    // For Each loop.
    static constexpr auto members = com::members(
        com::property(com::DISPID_NEWENUM, "_NewEnum", &VariantCollection::newEnum),
        com::property(DISPID_CollectionItem, "Item", &VariantCollection::item, &VariantCollection::setItem),
        com::property(DISPID_CollectionCount, "Count", &VariantCollection::count),
        com::method(DISPID_CollectionAdd, "Add", &VariantCollection::add),
        com::method(DISPID_CollectionRemove, "Remove", &VariantCollection::remove),
        com::method(DISPID_CollectionAddTail, "AddTail", &VariantCollection::addTail),
        com::method(DISPID_CollectionRemoveAll, "RemoveAll", &VariantCollection::removeAll));

protected:
    // RemoveAll calls this too, so it must leave an object that can be filled again.
    void finalRelease() override;

private:
    std::size_t itemCount() const override;
    com::HRESULT copyItemAt(std::size_t index, com::VARIANT* out) const override;
    // The counterpart of copyItemAt: it clears the copy made there, not the element in items_.
    void releaseItem(com::VARIANT* item) const override { com::VariantClear(item); }

    // Guards items_, and is mutable because the const itemCount and copyItemAt lock it. It is not
    // recursive: a method that holds it must not call another that takes it.
    mutable std::mutex mutex_;
    // Item n of the interface sits at n - 1.
    std::vector<com::Variant> items_;
};

// Text comes in as a NUL-terminated pointer and is kept as std::string, so a value ends at its
// first NUL. It leaves the interface as a task-allocated buffer that the caller frees.
class StringCollection
    : public BagObject<StringCollection, IStringCollection2, ICoreBag, IPropertyNameCollection, ILockObject>,
      private ItemSource<char*> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_StringCollection,
        .name = "StringCollection",
        .interfaceName = "IStringCollection2",
        .progId = "qRC.Cartix.Core.StringCollection.5",
        .versionIndependentProgId = "qRC.Cartix.Core.StringCollection",
        .description = "qRC StringCollection Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_COREBAGLib,
        .version = "5.0",
        .implementedCategories = kCoreBagCategories,
    };

    com::HRESULT get__NewEnum(IUnknown** out) override;
    com::HRESULT get_Item(int32_t index, char** out) override;
    com::HRESULT put_Item(int32_t index, const char* value) override;
    com::HRESULT get_Count(int32_t* out) override;
    com::HRESULT Add(int32_t index, const char* value) override;
    com::HRESULT Remove(int32_t index) override;
    com::HRESULT AddTail(const char* value) override;
    com::HRESULT RemoveAll() override;

    com::Ptr<IUnknown> newEnum();
    // Returns the text by value, so there is no buffer to free as there is after get_Item.
    std::string item(int32_t index);
    void setItem(int32_t index, com::Bstr value);
    int32_t count();
    void add(int32_t index, com::Bstr value);
    void remove(int32_t index);
    void addTail(com::Bstr value);
    void removeAll();

    static constexpr auto members = com::members(
        com::property(com::DISPID_NEWENUM, "_NewEnum", &StringCollection::newEnum),
        com::property(DISPID_CollectionItem, "Item", &StringCollection::item, &StringCollection::setItem),
        com::property(DISPID_CollectionCount, "Count", &StringCollection::count),
        com::method(DISPID_CollectionAdd, "Add", &StringCollection::add),
        com::method(DISPID_CollectionRemove, "Remove", &StringCollection::remove),
        com::method(DISPID_CollectionAddTail, "AddTail", &StringCollection::addTail),
        com::method(DISPID_CollectionRemoveAll, "RemoveAll", &StringCollection::removeAll));

protected:
    void finalRelease() override;

private:
    std::size_t itemCount() const override;
    com::HRESULT copyItemAt(std::size_t index, char** out) const override;
    void releaseItem(char** item) const override {
        // The pointer is set to null afterwards, so a second release frees nothing: CoTaskMemFree
        // ignores null.
        com::CoTaskMemFree(*item);
        *item = nullptr;
    }

    // Held while an item is copied out, so a reader cannot meet a string that put_Item is
    // replacing.
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
};

}  // namespace corebag
