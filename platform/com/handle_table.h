#pragma once
// Records that cross an interface as a 32-bit number (a host's record passed as a `long`): the
// number is an id of this table, never an address. Ids are typed by the record's class: a lookup
// for another class answers nothing, as does an id that was removed or never handed out. Ids start
// at 1, stay below 2^31 (so they fit a signed long) and are never reused; once they run out, add
// answers 0. The table holds a shared reference to each record, so a record looked up stays alive
// while the caller holds it even if another thread removes its id meanwhile. Safe across threads.
//
//   uint32_t id = com::handles().add(std::make_shared<GridRecord>(...));
//   if (auto record = com::handles().find<GridRecord>(id)) use(*record);
//   com::handles().remove(id);
#include "torvekcom_export.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace com {

class TORVEKCOM_EXPORT HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // A new id for the record; 0 for a null record or when the ids have run out.
    template <class T>
    uint32_t add(std::shared_ptr<T> record) {
        if (!record) return 0;
        return addRecord(std::type_index(typeid(T)), std::shared_ptr<const void>(std::move(record)));
    }
    // The record of that id when it was added as a T; null otherwise.
    template <class T>
    std::shared_ptr<T> find(uint32_t id) const {
        std::shared_ptr<const void> p = findRecord(std::type_index(typeid(T)), id);
        return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(p));
    }
    // Drops the table's reference; false when the id names nothing.
    bool remove(uint32_t id);
    // Ids in use.
    std::size_t size() const;

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<const void> record;
    };
    uint32_t addRecord(std::type_index type, std::shared_ptr<const void> record);
    std::shared_ptr<const void> findRecord(std::type_index type, uint32_t id) const;

    mutable std::mutex mutex_;  // guards entries_ and next_
    std::unordered_map<uint32_t, Entry> entries_;
    uint32_t next_ = 1;
};

// The process-wide table every host shares.
TORVEKCOM_EXPORT HandleTable& handles();

}  // namespace com
