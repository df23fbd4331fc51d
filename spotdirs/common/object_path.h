#pragma once
// Object path records as the directory framework keeps and hands them out: the clone, the free of an
// array EnumObjectPath made, and ObjectPathMap, the ordered set of entries a container lists.
// Records of a foreign cbSize (anything but spotdir::kObjectPathSize) are never copied or freed.
#include "appservices/spot_container.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace spotdirs {

using spotdir::OBJECTPATH;

// A new task-allocated copy of `source` (Name and ID copied); null for a null or foreign source.
// Throws com::OleException when the ID cannot be copied or memory runs out (nothing is left
// allocated then).
OBJECTPATH* cloneObjectPath(const OBJECTPATH* source);

// A new task-allocated record {cbSize, attribute, name, order, ID text}. Throws com::OleException
// when memory runs out.
OBJECTPATH* newObjectPath(int32_t attribute, std::string_view name, int32_t order, std::string_view id);

// Copies `source` into the caller's `target` record (which must be empty or zeroed): false for a
// null or foreign source. Throws com::OleException as cloneObjectPath does.
void copyObjectPath(OBJECTPATH& target, const OBJECTPATH& source);

// Frees every record of an array that FreeObjectPath accepts (its slot set to null), then the array;
// a foreign record stays where it is. A null array is ignored.
void freeObjectPathArray(OBJECTPATH** array, int32_t count);

// The text an entry is kept under: its ID converted to text (VT_EMPTY gives ""). Throws
// com::OleException when the ID does not convert.
std::string objectPathKey(const OBJECTPATH& path);

// Entries of a container by the text of their ID, in byte order of that (UTF-8) text; each record
// task-allocated and owned by the map.
class ObjectPathMap {
public:
    ObjectPathMap() = default;
    ObjectPathMap(const ObjectPathMap&) = delete;
    ObjectPathMap& operator=(const ObjectPathMap&) = delete;
    ~ObjectPathMap() { clear(); }

    // Takes the record. The first record of a key stays: a later one of the same key is freed and
    // false answered. A null or foreign record is not taken (false; the caller keeps it). When the ID
    // does not convert to text the record is freed and com::OleException thrown.
    bool insert(OBJECTPATH* record);
    void clear();
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    // The record kept under `key`, or null; it stays the map's.
    const OBJECTPATH* find(std::string_view key) const;
    // Gives the record kept under `key` a new display name; false when there is none. Throws
    // com::OleException when the name cannot be allocated (the old name stays then).
    bool rename(std::string_view key, std::string_view name);
    // Empties this map, then holds a clone of every record of `source`.
    void copyFrom(const ObjectPathMap& source);
    // A new task-allocated array of clones in key order and its length: null and 0 when the map is
    // empty; throws com::OleException (E_OUTOFMEMORY, or the copy's error) with nothing left
    // allocated when it cannot be made. EnumObjectPath answers with this.
    OBJECTPATH** exportArray(int32_t* count) const;

    template <class F>
    void forEach(F&& f) const {
        for (const auto& [key, record] : entries_) f(key, *record);
    }

private:
    std::map<std::string, OBJECTPATH*, std::less<>> entries_;
};

}  // namespace spotdirs
