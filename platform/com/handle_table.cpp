/*
 * Stores type-erased shared records under increasing 32-bit ids, with one mutex over the map and
 * the counter. findRecord demands the same type_index that addRecord stored, and this is what
 * makes the header's static cast back to T valid.
 */
#include "platform/com/handle_table.h"

namespace com {
namespace {
constexpr uint32_t kLastId = 0x7FFFFFFF;
}  // namespace

uint32_t HandleTable::addRecord(std::type_index type, std::shared_ptr<const void> record) {
    std::lock_guard lock(mutex_);
    // After the last id, 0x7FFFFFFF, next_ rests at 0x80000000, so it cannot wrap round and hand
    // out an old id.
    if (next_ > kLastId) return 0;
    uint32_t id = next_++;
    entries_.emplace(id, Entry{type, std::move(record)});
    return id;
}

std::shared_ptr<const void> HandleTable::findRecord(std::type_index type, uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.type != type) return nullptr;
    return it->second.record;
}

bool HandleTable::remove(uint32_t id) {
    std::shared_ptr<const void> dropped;  // the record may be destroyed here, outside the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    dropped = std::move(it->second.record);
    entries_.erase(it);
    return true;
}

std::size_t HandleTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

HandleTable& handles() {
    static HandleTable* table = new HandleTable;  // outlives records released during exit
    return *table;
}

}  // namespace com
