#pragma once
// Restriction sets as values: a deep copy of what a host handed to Search (a directory may keep it
// past the call), and the task-allocated records built back from such a value (a host, or a test,
// building the set it passes). Records are read defensively: a null set or member, a negative count,
// an unknown kind or nesting deeper than kMaxRestrictionDepth is refused with E_INVALIDARG.
#include "appservices/spot_directory.h"
#include "platform/com/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace spotdirs {

inline constexpr int kMaxRestrictionDepth = 16;

struct Restriction {
    spotdir::RT kind = spotdir::RT_PR;
    int32_t orFlag = 0;  // the OR of the member record (of the nested set for RT_RS)
    // RT_PR
    com::Bstr name;
    spotdir::IS sign = spotdir::IS_EQ;
    com::Variant value;
    // RT_AR
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint32_t radius = 0;
    // RT_RS
    std::vector<Restriction> members;
};

struct RestrictionList {
    int32_t orFlag = 0;
    std::vector<Restriction> items;
};

// Throws com::OleException: E_INVALIDARG for a malformed set, or the error of a value's copy.
RestrictionList copyRestrictionSet(const spotdir::RESTRICTIONSET* set);

// Frees a set built by buildRestrictionSet (or laid out the same way); null is ignored.
void freeRestrictionSet(spotdir::RESTRICTIONSET* set);

struct RestrictionSetFree {
    void operator()(spotdir::RESTRICTIONSET* set) const { freeRestrictionSet(set); }
};
using RestrictionSetPtr = std::unique_ptr<spotdir::RESTRICTIONSET, RestrictionSetFree>;

// The records of `list` in task memory. Throws com::OleException with nothing left allocated.
RestrictionSetPtr buildRestrictionSet(const RestrictionList& list);

// Short builders for the common members.
Restriction propertyRestriction(std::string_view name, spotdir::IS sign, com::Variant value, int32_t orFlag = 0);
Restriction aroundRestriction(int32_t longitude, int32_t latitude, uint32_t radius, int32_t orFlag = 0);
Restriction nestedRestriction(std::vector<Restriction> members, int32_t orFlag = 0);

}  // namespace spotdirs
