/*
 * Keeps raw IDispatch pointers and owns one reference for each slot that is not null, so a change
 * to items_ here is paired with AddRef or Release. Old references are given back only once the
 * array has its new content. Loading goes through InternalAdd, which takes the array's own
 * reference.
 */
#include "geostore/model/dispatch_array.h"

#include "geostore/model/archivable_classes.h"
#include "platform/com/persist.h"

#include <algorithm>
#include <new>

using namespace com;

CDispatchArray::~CDispatchArray() { RemoveAll(); }

// After this the destructor's RemoveAll finds nothing left, so no element is released twice.
void CDispatchArray::finalRelease() { RemoveAll(); }

int32_t CDispatchArray::InternalAdd(IDispatch* item) {
    if (!item) return -1;
    try {
        items_.push_back(item);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Taken only after push_back has succeeded, so a failed allocation leaves the item's count
    // untouched.
    item->AddRef();
    return GetSize() - 1;
}

void CDispatchArray::InsertAt(int32_t index, IDispatch* item, int32_t count) {
    if (count <= 0) return;
    // A negative index becomes 0; with 3 elements, index 10 inserts at 3.
    std::size_t at = std::min<std::size_t>(index < 0 ? 0 : static_cast<std::size_t>(index), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count), item);
    if (item)
        for (int32_t i = 0; i < count; ++i) item->AddRef();
}

void CDispatchArray::RemoveAt(int32_t index, int32_t count) {
    if (index < 0 || count <= 0 || static_cast<std::size_t>(index) >= items_.size()) return;
    // Summed as size_t, so a large count cannot overflow int32_t: with 5 elements, index 3 and
    // count 10 give last = 5.
    std::size_t last = std::min(items_.size(), static_cast<std::size_t>(index) + static_cast<std::size_t>(count));
    std::vector<IDispatch*> gone(items_.begin() + index, items_.begin() + static_cast<std::ptrdiff_t>(last));
    items_.erase(items_.begin() + index, items_.begin() + static_cast<std::ptrdiff_t>(last));
    for (IDispatch* p : gone)
        if (p) p->Release();
}

void CDispatchArray::RemoveAll() {
    // Released after the array is empty: an element's release may reach back into this array.
    std::vector<IDispatch*> gone;
    gone.swap(items_);
    for (IDispatch* p : gone)
        if (p) p->Release();
}

IDispatch* CDispatchArray::GetAt(int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
    IDispatch* p = items_[static_cast<std::size_t>(index)];
    if (p) p->AddRef();
    return p;
}

void CDispatchArray::SetAt(int32_t index, IDispatch* item) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
    // Taken before the old reference is dropped, so storing the same pointer again cannot destroy
    // the object.
    if (item) item->AddRef();
    const Ptr<IDispatch> old = Ptr<IDispatch>::adopt(std::exchange(items_[static_cast<std::size_t>(index)], item));
}

int32_t CDispatchArray::Find(IDispatch* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void CDispatchArray::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar.writeCount(static_cast<uint32_t>(items_.size()));
        for (IDispatch* p : items_) writeVariant(ar, Variant(p));
        return;
    }
    RemoveAll();
    const std::vector<CLSID> allowed = GetArchivableClasses();
    for (uint32_t n = ar.readCount(); n > 0; --n) {
        Variant v = readVariant(ar, &allowed);
        // InternalAdd refuses null, so a null slot that was stored is read but not added.
        if (v.vt == VT_DISPATCH) {
            InternalAdd(v.pdispVal);
        } else if (v.vt == VT_UNKNOWN && v.punkVal) {
            Ptr<IDispatch> d = Ptr<IUnknown>(v.punkVal).query<IDispatch>();
            InternalAdd(d.get());
        }
    }
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CDispatchArray)
