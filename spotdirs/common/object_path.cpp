/*
 * Makes, copies and frees path records in task memory, and keeps them in a map ordered by the text
 * of their ID. Deep copying rests on copyObjectPath; cloning adds the allocation, and new records,
 * map copies and exported arrays go through the clone. A record put into the map belongs to it
 * until clear, and what leaves as an array is a set of clones the receiver frees.
 */
#include "spotdirs/common/object_path.h"

#include "platform/com/bstr.h"
#include "platform/com/exceptions.h"

#include <cstring>
#include <utility>

namespace spotdirs {

using spotdir::kObjectPathSize;

namespace {

// Zeroed memory already reads as a null Name and an empty ID, so the record is valid before
// anything is copied in.
OBJECTPATH* allocateZeroed() {
    auto* record = static_cast<OBJECTPATH*>(com::CoTaskMemAlloc(sizeof(OBJECTPATH)));
    if (!record) throw com::OleException(com::E_OUTOFMEMORY);
    std::memset(record, 0, sizeof(OBJECTPATH));
    record->cbSize = kObjectPathSize;
    return record;
}

}  // namespace

// Both copies are made in locals before the target is touched, so a throw leaves it as it was.
// Whatever the target held is overwritten, not freed.
void copyObjectPath(OBJECTPATH& target, const OBJECTPATH& source) {
    if (source.cbSize != kObjectPathSize) throw com::OleException(com::E_INVALIDARG);
    com::VARIANT id;
    com::VariantInit(&id);
    com::check(com::VariantCopy(&id, &source.ID));
    com::BSTR name = nullptr;
    if (source.Name) {
        name = com::SysAllocStringView(com::bstrView(source.Name));
        if (!name) {
            com::VariantClear(&id);
            throw com::OleException(com::E_OUTOFMEMORY);
        }
    }
    target.cbSize = kObjectPathSize;
    target.Attribute = source.Attribute;
    target.Order = source.Order;
    target.Name = name;
    // The bytes move ownership of the ID to the target, so the local must not be cleared
    // afterwards.
    std::memcpy(&target.ID, &id, sizeof(com::VARIANT));
}

OBJECTPATH* newObjectPath(int32_t attribute, std::string_view name, int32_t order, std::string_view id) {
    OBJECTPATH record{};
    record.cbSize = kObjectPathSize;
    record.Attribute = attribute;
    record.Order = order;
    com::Bstr nameText(name);
    record.Name = nameText.get();
    com::Variant idValue{std::string(id)};
    // The stack record only borrows the name and ID from the two locals, which free them on
    // return; the clone makes its own copies.
    std::memcpy(&record.ID, static_cast<com::VARIANT*>(&idValue), sizeof(com::VARIANT));
    return cloneObjectPath(&record);
}

OBJECTPATH* cloneObjectPath(const OBJECTPATH* source) {
    if (!source || source->cbSize != kObjectPathSize) return nullptr;
    OBJECTPATH* record = allocateZeroed();
    try {
        copyObjectPath(*record, *source);
    } catch (...) {
        com::CoTaskMemFree(record);
        throw;
    }
    return record;
}

void freeObjectPathArray(OBJECTPATH** array, int32_t count) {
    if (!array) return;
    for (int32_t i = 0; i < count; ++i)
        if (array[i] && spotdir::FreeObjectPath(array[i])) array[i] = nullptr;
    com::CoTaskMemFree(array);
}

// IDs of different types can share a key: a VT_I4 of 12 and the text "12" both give "12".
std::string objectPathKey(const OBJECTPATH& path) {
    if (path.ID.vt == com::VT_EMPTY) return {};
    if (path.ID.vt == com::VT_BSTR) return std::string(com::bstrView(path.ID.bstrVal));
    com::Variant text;
    com::check(com::VariantChangeType(&text, &path.ID, 0, com::VT_BSTR));
    return std::string(com::bstrView(text.bstrVal));
}

bool ObjectPathMap::rename(std::string_view key, std::string_view name) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // Allocated before the old name is freed, so a failure here cannot leave the record without
    // one.
    com::Bstr text(name);
    com::SysFreeString(it->second->Name);
    it->second->Name = text.detach();
    return true;
}

bool ObjectPathMap::insert(OBJECTPATH* record) {
    if (!record || record->cbSize != kObjectPathSize) return false;
    std::string key;
    try {
        key = objectPathKey(*record);
    } catch (...) {
        spotdir::FreeObjectPath(record);
        throw;
    }
    auto [it, inserted] = entries_.try_emplace(std::move(key), record);
    if (!inserted) spotdir::FreeObjectPath(record);
    return inserted;
}

void ObjectPathMap::clear() {
    for (auto& [key, record] : entries_) spotdir::FreeObjectPath(record);
    entries_.clear();
}

const OBJECTPATH* ObjectPathMap::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void ObjectPathMap::copyFrom(const ObjectPathMap& source) {
    // Without this check, clear would free the very records about to be cloned.
    if (&source == this) return;
    clear();
    for (const auto& [key, record] : source.entries_) entries_.emplace(key, cloneObjectPath(record));
}

OBJECTPATH** ObjectPathMap::exportArray(int32_t* count) const {
    if (count) *count = 0;
    if (entries_.empty()) return nullptr;
    auto** array = static_cast<OBJECTPATH**>(com::CoTaskMemAlloc(sizeof(OBJECTPATH*) * entries_.size()));
    if (!array) throw com::OleException(com::E_OUTOFMEMORY);
    // If a clone throws part-way, the slots not yet filled are null and freeObjectPathArray passes
    // over them.
    std::memset(array, 0, sizeof(OBJECTPATH*) * entries_.size());
    int32_t n = 0;
    try {
        for (const auto& [key, record] : entries_) array[n++] = cloneObjectPath(record);
    } catch (...) {
        freeObjectPathArray(array, n);
        throw;
    }
    if (count) *count = n;
    return array;
}

}  // namespace spotdirs
