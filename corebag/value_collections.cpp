/*
 * Implements two lists, one of VARIANTs and one of strings, in two layers: HRESULT methods that
 * check arguments, take the mutex and hand out copies, and lower-case wrappers that call them and
 * pass the result to com::check. The enumerators get the collection itself as their item source,
 * so itemCount and copyItemAt lock the same mutex as the callers' methods. Reading and writing
 * treat indexes differently: a get with an index below 1 gives the first item, a put with one is
 * refused. Changes are refused while locked() is true, and the lists grow only at the tail.
 */
#include "corebag/value_collections.h"

#include "platform/com/exceptions.h"

#include <cstring>

namespace corebag {

namespace {
// Steps index - 1 times from the first item: 1 or less gives the first; past the end none.
template <class V>
bool positionOf(int32_t index, const V& items, std::size_t& at) {
    // An empty list returns before at is written, so at has a meaning only after true.
    if (items.empty()) return false;
    // The comparison comes before the cast, so a negative index cannot turn into a huge position.
    // With 3 items, index -4, 0 and 1 give 0, index 3 gives 2, and index 4 gives 3, which the next
    // line refuses.
    at = index <= 1 ? 0 : static_cast<std::size_t>(index) - 1;
    return at < items.size();
}

// The buffer comes from the COM task allocator because its receiver frees it with CoTaskMemFree.
// The extra byte takes in the closing NUL. Null means the allocation failed, and both callers turn
// that into E_OUTOFMEMORY.
char* taskCopy(const std::string& s) {
    auto* p = static_cast<char*>(com::CoTaskMemAlloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}
}  // namespace

// ---- VariantCollection ----------------------------------------------------------------------------

com::HRESULT VariantCollection::get__NewEnum(IUnknown** out) {
    return newLiveEnumerator<com::IEnumVARIANT, com::VARIANT>(this, identity(), out);
}

com::HRESULT VariantCollection::get_Item(int32_t index, com::VARIANT* out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    std::size_t at = 0;
    if (!positionOf(index, items_, at)) return com::E_FAIL;
    // VariantCopy clears its destination first, so out must already be an initialised VARIANT
    // here, unlike in copyItemAt.
    return com::VariantCopy(out, &items_[at]);
}

com::HRESULT VariantCollection::put_Item(int32_t index, com::VARIANT* value) {
    if (!value) return com::E_POINTER;
    if (locked()) return com::E_FAIL;
    // Filled before the mutex is taken, so a failed copy leaves the list as it was. It must stay
    // declared above the lock: locals die in reverse order, and the swap below counts on that.
    com::Variant copy;
    com::HRESULT hr = com::VariantCopy(&copy, value);
    if (com::FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    // With 3 items, 0 and 4 are refused and 3 replaces items_[2].
    if (index <= 0 || static_cast<std::size_t>(index) > items_.size()) return com::E_INVALIDARG;
    std::swap(items_[index - 1], copy);  // the old value goes with copy, after the lock
    return com::S_OK;
}

com::HRESULT VariantCollection::get_Count(int32_t* out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    *out = static_cast<int32_t>(items_.size());
    return com::S_OK;
}

com::HRESULT VariantCollection::Add(int32_t, com::VARIANT*) { return com::E_NOTIMPL; }
com::HRESULT VariantCollection::Remove(int32_t) { return com::E_NOTIMPL; }

com::HRESULT VariantCollection::AddTail(com::VARIANT* value) {
    if (!value) return com::E_POINTER;
    if (locked()) return com::E_FAIL;
    // push_back can throw when memory runs out, so the copying and storing run inside resultOf,
    // which supplies the HRESULT.
    return com::resultOf([&]() -> com::HRESULT {
        com::Variant copy;
        com::HRESULT hr = com::VariantCopy(&copy, value);
        if (com::FAILED(hr)) return hr;
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(copy));
        return com::S_OK;
    });
}

com::HRESULT VariantCollection::RemoveAll() {
    if (locked()) return com::E_FAIL;
    // The store and the items are separate, so both have to be emptied.
    store().clear();
    finalRelease();
    return com::S_OK;
}

void VariantCollection::finalRelease() {
    // Declared before the lock so that the old items are destroyed after the mutex is free.
    // Releasing an object held in a VARIANT can run code that calls back into this collection,
    // which would then block on the mutex.
    std::vector<com::Variant> old;
    std::lock_guard lock(mutex_);
    old.swap(items_);
}

std::size_t VariantCollection::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

com::HRESULT VariantCollection::copyItemAt(std::size_t index, com::VARIANT* out) const {
    std::lock_guard lock(mutex_);
    // The list may have shrunk since itemCount was read, so the index is checked again under this
    // lock. S_FALSE is a success code that here means past the end, with out untouched.
    if (index >= items_.size()) return com::S_FALSE;
    // out is treated as raw storage; without this VariantCopy would try to clear whatever bytes
    // are there.
    com::VariantInit(out);
    return com::VariantCopy(out, &items_[index]);
}

com::Ptr<IUnknown> VariantCollection::newEnum() {
    com::Ptr<IUnknown> e;
    com::check(get__NewEnum(e.put()));
    return e;
}
com::Variant VariantCollection::item(int32_t index) {
    com::Variant v;
    com::check(get_Item(index, &v));
    return v;
}
void VariantCollection::setItem(int32_t index, com::Variant value) { com::check(put_Item(index, &value)); }
int32_t VariantCollection::count() {
    int32_t n = 0;
    com::check(get_Count(&n));
    return n;
}
void VariantCollection::add(int32_t index, com::Variant value) { com::check(Add(index, &value)); }
void VariantCollection::remove(int32_t index) { com::check(Remove(index)); }
void VariantCollection::addTail(com::Variant value) { com::check(AddTail(&value)); }
void VariantCollection::removeAll() { com::check(RemoveAll()); }

// ---- StringCollection -----------------------------------------------------------------------------

com::HRESULT StringCollection::get__NewEnum(IUnknown** out) {
    return newLiveEnumerator<com::IEnumString, char*>(this, identity(), out);
}

com::HRESULT StringCollection::get_Item(int32_t index, char** out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    std::size_t at = 0;
    if (!positionOf(index, items_, at)) return com::E_FAIL;
    // Copied into a local first, so out is written only on success.
    char* p = taskCopy(items_[at]);
    if (!p) return com::E_OUTOFMEMORY;
    *out = p;
    return com::S_OK;
}

com::HRESULT StringCollection::put_Item(int32_t index, const char* value) {
    if (!value) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        std::string copy(value);
        std::lock_guard lock(mutex_);
        // The range is tested before the lock state, so a bad index on a locked list gives
        // E_INVALIDARG; VariantCollection tests the lock state first.
        if (index <= 0 || static_cast<std::size_t>(index) > items_.size()) return com::E_INVALIDARG;
        if (locked()) return com::E_FAIL;
        items_[index - 1] = std::move(copy);
        return com::S_OK;
    });
}

com::HRESULT StringCollection::get_Count(int32_t* out) {
    if (!out) return com::E_POINTER;
    std::lock_guard lock(mutex_);
    *out = static_cast<int32_t>(items_.size());
    return com::S_OK;
}

com::HRESULT StringCollection::Add(int32_t, const char*) { return com::E_NOTIMPL; }
com::HRESULT StringCollection::Remove(int32_t) { return com::E_NOTIMPL; }

com::HRESULT StringCollection::AddTail(const char* value) {
    if (!value) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    return com::resultOf([&] {
        std::string copy(value);
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(copy));
    });
}

com::HRESULT StringCollection::RemoveAll() {
    if (locked()) return com::E_FAIL;
    store().clear();
    finalRelease();
    return com::S_OK;
}

// Strings run no outside code when destroyed, so they can be cleared with the mutex held.
void StringCollection::finalRelease() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

std::size_t StringCollection::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

com::HRESULT StringCollection::copyItemAt(std::size_t index, char** out) const {
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) return com::S_FALSE;
    char* p = taskCopy(items_[index]);
    if (!p) return com::E_OUTOFMEMORY;
    *out = p;
    return com::S_OK;
}

com::Ptr<IUnknown> StringCollection::newEnum() {
    com::Ptr<IUnknown> e;
    com::check(get__NewEnum(e.put()));
    return e;
}
std::string StringCollection::item(int32_t index) {
    char* p = nullptr;
    com::check(get_Item(index, &p));
    std::string s(p);
    // The buffer from get_Item belongs to this method, which frees it once s has its own copy.
    com::CoTaskMemFree(p);
    return s;
}
void StringCollection::setItem(int32_t index, com::Bstr value) { com::check(put_Item(index, value.get())); }
int32_t StringCollection::count() {
    int32_t n = 0;
    com::check(get_Count(&n));
    return n;
}
void StringCollection::add(int32_t index, com::Bstr value) { com::check(Add(index, value.get())); }
void StringCollection::remove(int32_t index) { com::check(Remove(index)); }
void StringCollection::addTail(com::Bstr value) { com::check(AddTail(value.get())); }
void StringCollection::removeAll() { com::check(RemoveAll()); }

}  // namespace corebag
