/*
 * Copies, compares and frees object-path records, and keeps one in a holder that frees it. The
 * size check in isValid comes before a record's other fields are used. DuplicateObjectPath
 * allocates an empty record and lets CopyObjectPath fill it, and the holder's copying rests on
 * that pair. Moves, attach and detach only pass the pointer on, so a record has one owner at a
 * time.
 */
#include "uicontrols/spotpick/object_path.h"

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstring>
#include <utility>

namespace dirclient {

using namespace com;

namespace {

bool isValid(const OBJECTPATH* record) { return record && record->cbSize == spotdir::kObjectPathSize; }

// Names: both null, or both set with the same bytes. A null name and an empty one differ.
bool sameName(BSTR a, BSTR b) {
    // With at least one side null, the pointers are equal only when both are.
    if (!a || !b) return a == b;
    return bstrView(a) == bstrView(b);
}

}  // namespace

uint32_t ObjectPathSize(const OBJECTPATH* record) { return isValid(record) ? spotdir::kObjectPathSize : 0; }

OBJECTPATH* DuplicateObjectPath(const OBJECTPATH* source) {
    auto* record = static_cast<OBJECTPATH*>(CoTaskMemAlloc(sizeof(OBJECTPATH)));
    if (!record) return nullptr;
    // CopyObjectPath clears its target first and refuses one with a wrong cbSize, so the fields
    // must be zeroed and the size set before the call below.
    std::memset(record, 0, sizeof(OBJECTPATH));
    record->cbSize = spotdir::kObjectPathSize;
    // A null source skips the copy and leaves the new record empty; a foreign source makes the
    // copy fail.
    if (source && !CopyObjectPath(record, source)) {
        FreeObjectPath(record);
        return nullptr;
    }
    return record;
}

bool CopyObjectPath(OBJECTPATH* target, const OBJECTPATH* source) {
    // Both are checked before the target is touched, so a refused copy changes neither.
    if (!isValid(target) || !isValid(source)) return false;
    // Must come before the clear, which would wipe the source as well.
    if (target == source) return true;
    if (!ClearObjectPath(target)) return false;
    BSTR name = nullptr;
    if (source->Name) {
        // Copied by stored length, so a zero byte inside the name does not cut it short.
        name = SysAllocStringLen(source->Name, SysStringByteLen(source->Name));
        if (!name) return false;
    }
    if (FAILED(VariantCopy(&target->ID, &source->ID))) {
        SysFreeString(name);
        return false;
    }
    // Nothing can fail from here on, so the target takes over `name` only once the ID is in place.
    target->Attribute = source->Attribute;
    target->Order = source->Order;
    target->Name = name;
    return true;
}

bool FreeObjectPathArray(OBJECTPATH** array, int32_t count) {
    if (!array) return false;
    // With a count of 3 and entries A, null, B, this frees A and B; a count of zero or less frees
    // the array alone.
    for (int32_t i = 0; i < count; ++i) {
        if (array[i]) FreeObjectPath(array[i]);
    }
    CoTaskMemFree(array);
    return true;
}

bool IsEqualId(const VARIANT& a, const VARIANT& b) {
    // No conversion between types: a VT_I2 of 5 and a VT_I4 of 5 are different IDs.
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I2:
    case VT_BOOL:
        return a.iVal == b.iVal;
    case VT_I4:
        return a.lVal == b.lVal;
    case VT_ERROR:
        return a.scode == b.scode;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return a.punkVal == b.punkVal;
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return a.dblVal == b.dblVal;
    case VT_CY:
        return a.cyVal == b.cyVal;
    case VT_BSTR:
        // By length and bytes: a null text and an empty one are the same ID.
        return bstrView(a.bstrVal) == bstrView(b.bstrVal);
    case VT_UI1:
        return a.bVal == b.bVal;
    default:
        // A record with an ID of such a type can still equal itself, because IsEqual compares the
        // record pointers first.
        return false;
    }
}

CObjectPathHolder::CObjectPathHolder(OBJECTPATH* record, bool copy)
    : path_(copy ? DuplicateObjectPath(record) : record) {}

// The null test matters: DuplicateObjectPath(nullptr) returns a new empty record, so without it
// the copy of an empty holder would own one and no longer equal its source.
CObjectPathHolder::CObjectPathHolder(const CObjectPathHolder& other)
    : path_(other.path_ ? DuplicateObjectPath(other.path_) : nullptr) {}

CObjectPathHolder::CObjectPathHolder(CObjectPathHolder&& other) noexcept
    : path_(std::exchange(other.path_, nullptr)) {}

CObjectPathHolder& CObjectPathHolder::operator=(const CObjectPathHolder& other) {
    // Duplicated before the old record goes, so that assigning a holder to itself keeps it.
    OBJECTPATH* copy = other.path_ ? DuplicateObjectPath(other.path_) : nullptr;
    FreeObjectPath(path_);
    path_ = copy;
    return *this;
}

CObjectPathHolder& CObjectPathHolder::operator=(CObjectPathHolder&& other) noexcept {
    if (this != &other) attach(std::exchange(other.path_, nullptr));
    return *this;
}

CObjectPathHolder::~CObjectPathHolder() { FreeObjectPath(path_); }

void CObjectPathHolder::attach(OBJECTPATH* record) {
    // Attaching the record already held must not free it.
    if (record == path_) return;
    FreeObjectPath(path_);
    path_ = record;
}

OBJECTPATH* CObjectPathHolder::detach() { return std::exchange(path_, nullptr); }

bool CObjectPathHolder::IsEqual(const CObjectPathHolder& other) const {
    const OBJECTPATH* a = path_;
    const OBJECTPATH* b = other.path_;
    if (a == b) return true;
    if (!a || !b || !isValid(a)) return false;
    // The cbSize comparison stands first: `a` is known to be valid, so an equal size proves `b`
    // valid before its other fields are read.
    return a->cbSize == b->cbSize && a->Attribute == b->Attribute && a->Order == b->Order &&
           IsEqualId(a->ID, b->ID) && sameName(a->Name, b->Name);
}

}  // namespace dirclient
