/*
 * Builds property, around and nested-set restriction records in task memory and frees them again.
 * Records that own strings or members sit in a RestrictionOwner while they are filled, so a failed
 * allocation unwinds through FreeRestriction before the exception reaches the caller. That works
 * because blocks start zeroed and the RT tag is written at once: FreeRestriction picks what to
 * free by the tag. FreeRestriction and FreeRestrictionSet call each other, so nested sets are
 * freed to their full depth.
 */
#include "uicontrols/spotpick/restriction_builders.h"

#include "platform/com/bstr.h"
#include "platform/com/exceptions.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <cstring>
#include <memory>

namespace dirclient {

using namespace com;

namespace {

int32_t orValue(int32_t flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }

[[noreturn]] void outOfMemory() { throw OleException(E_OUTOFMEMORY); }

// Zero-filled task memory, or the out-of-memory error.
void* allocateZeroed(std::size_t bytes) {
    void* block = CoTaskMemAlloc(bytes);
    if (!block) outOfMemory();
    std::memset(block, 0, bytes);
    return block;
}

// A BSTR copy of the text; null stays null, a failed allocation is the out-of-memory error.
BSTR textCopy(const char* text) {
    if (!text) return nullptr;
    BSTR copy = SysAllocString(text);
    if (!copy) outOfMemory();
    return copy;
}

// Frees a record under construction unless it is released to the caller.
struct RestrictionDeleter {
    void operator()(RESTRICTION* r) const { FreeRestriction(r); }
};
using RestrictionOwner = std::unique_ptr<RESTRICTION, RestrictionDeleter>;

// A zeroed RT_PR record with its name; the value is the caller's to set.
RestrictionOwner newPropertyRestriction(int32_t orFlag, const char* name, IS sign) {
    RestrictionOwner record(static_cast<RESTRICTION*>(allocateZeroed(sizeof(RESTRICTION))));
    // The tag and the empty VARIANT are in place before textCopy can throw; the owner then frees
    // the record through the RT_PR case with a null name and nothing in the value.
    record->RT = spotdir::RT_PR;
    PROPERTYRESTRICTION& pr = record->PropertyRestriction;
    VariantInit(&pr.Value);
    pr.OR = orValue(orFlag);
    pr.InequalitySign = sign;
    pr.Name = textCopy(name);
    return record;
}

// An RT_RS record of `count` members, each made by makeMember(i); a throwing member frees the
// members made so far and the record.
template <class MakeMember>
RESTRICTION* newPropertySet(int32_t setOr, int32_t count, MakeMember makeMember) {
    // A count of 0 gives an RT_RS record with an empty set, not null.
    RestrictionOwner record(static_cast<RESTRICTION*>(allocateZeroed(spotdir::restrictionSize(count))));
    record->RT = spotdir::RT_RS;
    RESTRICTIONSET& set = record->RestrictionSet;
    set.OR = orValue(setOr);
    RESTRICTION** members = spotdir::restrictionsOf(&set);
    // Count grows with each member, so that freeing the record on the way frees exactly those made.
    for (int32_t i = 0; i < count; ++i) {
        // With a count of 3 and a throw while making the third member, i and Count are both 2, so
        // members 0 and 1 are freed and slot 2 is not looked at.
        members[i] = makeMember(i);
        set.Count = i + 1;
    }
    return record.release();
}

}  // namespace

RESTRICTIONSET* NewRestrictionSet(int32_t count, RESTRICTION* const* restrictions) {
    if (count < 1) return nullptr;
    // The one step that can throw comes before the given pointers are stored, so ownership passes
    // only on success.
    auto* set = static_cast<RESTRICTIONSET*>(allocateZeroed(spotdir::restrictionSetSize(count)));
    set->OR = VARIANT_FALSE;
    set->Count = count;
    if (restrictions) {
        RESTRICTION** slots = spotdir::restrictionsOf(set);
        for (int32_t i = 0; i < count; ++i) slots[i] = restrictions[i];
    }
    return set;
}

RESTRICTION* NewLongPropertyRestriction(int32_t orFlag, const char* name, IS sign, int32_t value) {
    RestrictionOwner record = newPropertyRestriction(orFlag, name, sign);
    VARIANT& v = record->PropertyRestriction.Value;
    v.vt = VT_I4;
    v.lVal = value;
    return record.release();
}

RESTRICTION* NewStringPropertyRestriction(int32_t orFlag, const char* name, IS sign, const char* text) {
    RestrictionOwner record = newPropertyRestriction(orFlag, name, sign);
    VARIANT& v = record->PropertyRestriction.Value;
    // vt is still VT_EMPTY while the text is copied, so a throw leaves VariantClear nothing to
    // free.
    v.bstrVal = textCopy(text);
    v.vt = VT_BSTR;
    return record.release();
}

RESTRICTION* NewAroundRestriction(int32_t orFlag, int32_t longitude, int32_t latitude, uint32_t radius) {
    // Needs no owner, since nothing after the allocation can throw.
    auto* record = static_cast<RESTRICTION*>(allocateZeroed(sizeof(RESTRICTION)));
    record->RT = spotdir::RT_AR;
    AROUNDRESTRICTION& ar = record->AroundRestriction;
    ar.OR = orValue(orFlag);
    ar.Longitude = longitude;
    ar.Latitude = latitude;
    ar.Radius = radius;
    return record;
}

RESTRICTION* NewLongPropertyRestrictionSet(int32_t setOr, int32_t memberOr, const char* name, IS sign,
                                           int32_t count, const int32_t* values) {
    // A null array with count 0 is accepted, because the values are then not read.
    if (count < 0 || (count > 0 && !values)) return nullptr;
    return newPropertySet(setOr, count,
                          [&](int32_t i) { return NewLongPropertyRestriction(memberOr, name, sign, values[i]); });
}

RESTRICTION* NewStringPropertyRestrictionSet(int32_t setOr, int32_t memberOr, const char* name, IS sign,
                                             int32_t count, const char* const* texts) {
    if (count < 0 || (count > 0 && !texts)) return nullptr;
    return newPropertySet(setOr, count,
                          [&](int32_t i) { return NewStringPropertyRestriction(memberOr, name, sign, texts[i]); });
}

void FreeRestrictionSet(RESTRICTIONSET* set, int32_t freeSet) {
    if (!set) return;
    RESTRICTION** members = spotdir::restrictionsOf(set);
    // Count stays as it was; the nulled slots let a second call pass over the freed members.
    for (int32_t i = 0; i < set->Count; ++i) {
        FreeRestriction(members[i]);
        members[i] = nullptr;
    }
    if (freeSet == 1) CoTaskMemFree(set);
}

void FreeRestriction(RESTRICTION* restriction) {
    if (!restriction) return;
    switch (restriction->RT) {
    case spotdir::RT_RS:
        // The 0 matters: the nested set is part of this block, and CoTaskMemFree may only get the
        // pointer that was allocated, which is the record's.
        FreeRestrictionSet(&restriction->RestrictionSet, 0);
        break;
    case spotdir::RT_PR:
        SysFreeString(restriction->PropertyRestriction.Name);
        VariantClear(&restriction->PropertyRestriction.Value);
        break;
    default:
        break;
    }
    CoTaskMemFree(restriction);
}

}  // namespace dirclient
