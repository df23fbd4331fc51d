/*
 * Keeps name and variant pairs in one vector sorted by key, guarded by one mutex. Reads and writes
 * turn the name into a Key before locking, find its place by binary search, and then use, replace,
 * insert or erase at that index, so the order holds without a separate sort. Values taken out by a
 * write or by emptying the store are released after the lock is given up.
 */
#include "corebag/named_value_store.h"

#include "platform/text/utf.h"

#include <algorithm>

namespace corebag {

NamedValueStore::~NamedValueStore() { clear(); }

NamedValueStore::Key NamedValueStore::keyOf(const char* name) {
    Key k;
    if (!name) {
        k.null = true;
        return k;
    }
    k.utf8 = name;
    k.units = text::toUtf16(k.utf8);
    return k;
}

bool NamedValueStore::less(const Key& a, const Key& b) {
    if (a.null != b.null) return a.null;
    if (a.null) return false;
    // char16_t compares as an unsigned number; a prefix sorts first.
    if (int c = a.units.compare(b.units); c != 0) return c < 0;
    return a.utf8 < b.utf8;
}

std::size_t NamedValueStore::lowerBound(const Key& key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const Key& k) { return less(e.key, k); });
    return static_cast<std::size_t>(it - entries_.begin());
}

bool NamedValueStore::matches(std::size_t index, const Key& key) const {
    // lowerBound has already ruled out an entry below the key, so one more comparison in the other
    // direction settles equality.
    return index < entries_.size() && !less(key, entries_[index].key);
}

com::HRESULT NamedValueStore::read(const char* name, com::VARIANT* out) {
    if (!out) return com::E_POINTER;
    Key key = keyOf(name);
    std::lock_guard lock(mutex_);
    std::size_t at = lowerBound(key);
    bool added = false;
    if (!matches(at, key)) {
        // Inserting at the lower bound keeps the vector sorted, and index at then names the new
        // entry.
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::move(key), com::Variant()});
        added = true;
    }
    // VariantCopy clears its destination first; without this the caller's leftover bytes would be
    // released as if they were a value.
    com::VariantInit(out);
    com::HRESULT hr = com::VariantCopy(out, &entries_[at].value);
    if (com::FAILED(hr) && added) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return hr;
}

com::HRESULT NamedValueStore::write(const char* name, const com::VARIANT* value) {
    Key key = keyOf(name);
    com::Variant old;  // released after the lock is given up: its object may call back
    if (!value) {
        std::lock_guard lock(mutex_);
        std::size_t at = lowerBound(key);
        if (matches(at, key)) {
            old = std::move(entries_[at].value);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return com::S_OK;
    }
    // Copied before locking, so a failed copy leaves the store as it was.
    com::Variant copy;
    com::HRESULT hr = com::VariantCopy(&copy, value);
    if (com::FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    std::size_t at = lowerBound(key);
    if (matches(at, key)) {
        old = std::move(entries_[at].value);
        entries_[at].value = std::move(copy);
    } else {
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::move(key), std::move(copy)});
    }
    return com::S_OK;
}

std::vector<PropertyName> NamedValueStore::names() const {
    std::lock_guard lock(mutex_);
    std::vector<PropertyName> result;
    result.reserve(entries_.size());
    for (const Entry& e : entries_) result.push_back(e.key.null ? PropertyName() : PropertyName(e.key.utf8));
    return result;
}

void NamedValueStore::clear() {
    // Declared outside the inner block, so the entries are destroyed once the mutex is free.
    std::vector<Entry> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(entries_);
    }
}

std::size_t NamedValueStore::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace corebag
