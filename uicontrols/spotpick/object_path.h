#pragma once
// Object-path records as the directory clients handle them: size check, duplicate, copy, clear and
// free of single records and of the arrays a container hands out, and CObjectPathHolder, the owner
// of at most one record.
//
// A record is valid when it is not null and its cbSize is spotdir::kObjectPathSize. Any other
// record is foreign (a layout this build does not know): it is never read beyond cbSize, copied,
// cleared or freed. Every record made here lives in task memory; the receiver frees it with
// FreeObjectPath (one record) or FreeObjectPathArray (an array of them).
#include "appservices/spot_container.h"

#include <cstdint>

namespace dirclient {

using spotdir::OBJECTPATH;

// Clearing and freeing one record belong to the directory contract itself: the same functions
// serve every reader of a container.
using spotdir::ClearObjectPath;
using spotdir::FreeObjectPath;

// spotdir::kObjectPathSize for a valid record, else 0.
uint32_t ObjectPathSize(const OBJECTPATH* record);

// A new zero-filled record (cbSize set), with a copy of `source` when one is given. Null when
// memory runs out or the source cannot be copied (a foreign source included); nothing is left
// allocated then.
OBJECTPATH* DuplicateObjectPath(const OBJECTPATH* source);

// Replaces what `target` holds with copies of Attribute, Order, Name (null stays null) and ID of
// `source`. False, with both records unchanged, unless both are given and valid. False also when
// memory runs out or the ID cannot be copied; the target is then left empty (nothing leaked).
bool CopyObjectPath(OBJECTPATH* target, const OBJECTPATH* source);

// Frees each non-null record of the first `count` entries (a foreign one stays where it is), then
// the array. False for a null array.
bool FreeObjectPathArray(OBJECTPATH** array, int32_t count);

// Owns at most one record and frees it when it goes (a foreign record it was handed stays
// allocated: it is not ours to free).
class CObjectPathHolder {
public:
    CObjectPathHolder() = default;
    // copy set: holds a duplicate of `record` (nothing when that fails); clear: takes the record.
    CObjectPathHolder(OBJECTPATH* record, bool copy);
    CObjectPathHolder(const CObjectPathHolder& other);
    CObjectPathHolder(CObjectPathHolder&& other) noexcept;
    // Lets go of the record held, then holds a duplicate of the other's (nothing when it is empty
    // or cannot be duplicated).
    CObjectPathHolder& operator=(const CObjectPathHolder& other);
    CObjectPathHolder& operator=(CObjectPathHolder&& other) noexcept;
    ~CObjectPathHolder();

    // Frees the record held so far and owns `record` from now on.
    void attach(OBJECTPATH* record);
    // Hands the record to the caller; the holder is empty afterwards.
    OBJECTPATH* detach();
    OBJECTPATH* get() const { return path_; }

    // The same record, or two valid records with equal cbSize, Attribute, Order, ID and Name. Two
    // empty holders are equal.
    bool IsEqual(const CObjectPathHolder& other) const;

private:
    OBJECTPATH* path_ = nullptr;
};

// The ID comparison IsEqual uses: same type and equal value. Integers, error codes, interface
// pointers, floats, dates, currency and bytes by value, texts by their bytes, empty and null by
// type; every other type compares unequal, even with itself.
bool IsEqualId(const com::VARIANT& a, const com::VARIANT& b);

}  // namespace dirclient
