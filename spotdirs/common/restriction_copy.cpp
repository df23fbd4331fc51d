/*
 * Converts restriction sets between the host's variable-length records and plain values, in both
 * directions. Copying in walks the tree recursively, checking kinds, counts and depth as it goes;
 * building out allocates one block per record and fills it member by member. The freeing functions
 * walk the same layout and trust each set's Count, so building keeps Count equal to the number of
 * finished members at every moment. That is what lets a half-built tree be released by the
 * ordinary free path.
 */
#include "spotdirs/common/restriction_copy.h"

#include "platform/com/exceptions.h"

#include <cstring>

namespace spotdirs {

using spotdir::RESTRICTION;
using spotdir::RESTRICTIONSET;

namespace {

std::vector<Restriction> copyMembers(const RESTRICTIONSET& set, int depth);

// The kind decides which part of the record may be read, so an unknown one is refused before any
// of its fields are used.
Restriction copyOne(const RESTRICTION* r, int depth) {
    if (!r) throw com::OleException(com::E_INVALIDARG);
    Restriction out;
    out.kind = r->RT;
    switch (r->RT) {
    case spotdir::RT_PR:
        out.orFlag = r->PropertyRestriction.OR;
        out.name = com::Bstr::copyOf(r->PropertyRestriction.Name);
        out.sign = r->PropertyRestriction.InequalitySign;
        out.value = r->PropertyRestriction.Value;
        break;
    case spotdir::RT_AR:
        out.orFlag = r->AroundRestriction.OR;
        out.longitude = r->AroundRestriction.Longitude;
        out.latitude = r->AroundRestriction.Latitude;
        out.radius = r->AroundRestriction.Radius;
        break;
    case spotdir::RT_RS:
        out.orFlag = r->RestrictionSet.OR;
        // The outermost set is depth 0 and each nested one adds 1, so with a limit of 16 a set at
        // depth 16 is copied and one at 17 is refused.
        out.members = copyMembers(r->RestrictionSet, depth + 1);
        break;
    default: throw com::OleException(com::E_INVALIDARG);
    }
    return out;
}

std::vector<Restriction> copyMembers(const RESTRICTIONSET& set, int depth) {
    // Count is checked before the reserve, where a negative value cast to size_t would become a
    // huge request.
    if (depth > kMaxRestrictionDepth || set.Count < 0) throw com::OleException(com::E_INVALIDARG);
    std::vector<Restriction> members;
    members.reserve(static_cast<std::size_t>(set.Count));
    RESTRICTION* const* items = spotdir::restrictionsOf(&set);
    for (int32_t i = 0; i < set.Count; ++i) members.push_back(copyOne(items[i], depth));
    return members;
}

void freeMembers(RESTRICTIONSET& set);

// Property members own a name and a value and nested sets own their members; an around member
// holds plain numbers, so only its block is freed.
void freeOne(RESTRICTION* r) {
    if (!r) return;
    if (r->RT == spotdir::RT_PR) {
        com::SysFreeString(r->PropertyRestriction.Name);
        com::VariantClear(&r->PropertyRestriction.Value);
    } else if (r->RT == spotdir::RT_RS) {
        freeMembers(r->RestrictionSet);
    }
    com::CoTaskMemFree(r);
}

void freeMembers(RESTRICTIONSET& set) {
    RESTRICTION** items = spotdir::restrictionsOf(&set);
    for (int32_t i = 0; i < set.Count; ++i) {
        freeOne(items[i]);
        items[i] = nullptr;
    }
}

void* allocateZeroedBytes(std::size_t bytes) {
    void* p = com::CoTaskMemAlloc(bytes);
    if (!p) throw com::OleException(com::E_OUTOFMEMORY);
    std::memset(p, 0, bytes);
    return p;
}

// Fills a zeroed set's pointers one by one, so that a failure part-way frees what was made.
void buildMembers(RESTRICTIONSET& set, const std::vector<Restriction>& members);

RESTRICTION* buildOne(const Restriction& m) {
    // The block must have room for the member pointers of a nested set, so three members ask for
    // restrictionSize(3); other kinds ask for 0.
    const int32_t nested = m.kind == spotdir::RT_RS ? static_cast<int32_t>(m.members.size()) : 0;
    auto* r = static_cast<RESTRICTION*>(allocateZeroedBytes(spotdir::restrictionSize(nested)));
    // Set before anything can throw, because freeOne picks what to release by it.
    r->RT = m.kind;
    try {
        switch (m.kind) {
        case spotdir::RT_PR:
            r->PropertyRestriction.OR = m.orFlag;
            r->PropertyRestriction.InequalitySign = m.sign;
            com::VariantInit(&r->PropertyRestriction.Value);
            com::check(com::VariantCopy(&r->PropertyRestriction.Value, &m.value));
            r->PropertyRestriction.Name = m.name.copy();
            // A null name is legal and copies to null, so only a null copy of a real name means
            // memory ran out.
            if (!m.name.isNull() && !r->PropertyRestriction.Name) throw com::OleException(com::E_OUTOFMEMORY);
            break;
        case spotdir::RT_AR:
            r->AroundRestriction.OR = m.orFlag;
            r->AroundRestriction.Longitude = m.longitude;
            r->AroundRestriction.Latitude = m.latitude;
            r->AroundRestriction.Radius = m.radius;
            break;
        case spotdir::RT_RS:
            r->RestrictionSet.OR = m.orFlag;
            buildMembers(r->RestrictionSet, m.members);
            break;
        default: throw com::OleException(com::E_INVALIDARG);
        }
    } catch (...) {
        freeOne(r);
        throw;
    }
    return r;
}

void buildMembers(RESTRICTIONSET& set, const std::vector<Restriction>& members) {
    RESTRICTION** items = spotdir::restrictionsOf(&set);
    for (const Restriction& m : members) {
        // Count grows only after the member is complete: if the third of three throws, it stands
        // at 2 and the cleanup frees exactly those two.
        items[set.Count] = buildOne(m);
        ++set.Count;
    }
}

}  // namespace

RestrictionList copyRestrictionSet(const RESTRICTIONSET* set) {
    if (!set) throw com::OleException(com::E_INVALIDARG);
    RestrictionList list;
    list.orFlag = set->OR;
    list.items = copyMembers(*set, 0);
    return list;
}

void freeRestrictionSet(RESTRICTIONSET* set) {
    if (!set) return;
    freeMembers(*set);
    com::CoTaskMemFree(set);
}

RestrictionSetPtr buildRestrictionSet(const RestrictionList& list) {
    // Owned from the start, so a throw in buildMembers frees the set through its deleter.
    RestrictionSetPtr set(static_cast<RESTRICTIONSET*>(
        allocateZeroedBytes(spotdir::restrictionSetSize(static_cast<int32_t>(list.items.size())))));
    set->OR = list.orFlag;
    buildMembers(*set, list.items);
    return set;
}

Restriction propertyRestriction(std::string_view name, spotdir::IS sign, com::Variant value, int32_t orFlag) {
    Restriction r;
    r.kind = spotdir::RT_PR;
    r.orFlag = orFlag;
    r.name = com::Bstr(name);
    r.sign = sign;
    r.value = std::move(value);
    return r;
}

Restriction aroundRestriction(int32_t longitude, int32_t latitude, uint32_t radius, int32_t orFlag) {
    Restriction r;
    r.kind = spotdir::RT_AR;
    r.orFlag = orFlag;
    r.longitude = longitude;
    r.latitude = latitude;
    r.radius = radius;
    return r;
}

// The OR given here belongs to the nested set itself; each member keeps its own.
Restriction nestedRestriction(std::vector<Restriction> members, int32_t orFlag) {
    Restriction r;
    r.kind = spotdir::RT_RS;
    r.orFlag = orFlag;
    r.members = std::move(members);
    return r;
}

}  // namespace spotdirs
