#pragma once
// Builders of the restriction records a directory search takes (spotdir::RESTRICTIONSET and
// RESTRICTION, appservices/spot_directory.h), and their free functions.
//
// Every record is task memory in the records' natural layout: a RESTRICTION holding a nested set is
// spotdir::restrictionSize(count) bytes, a set spotdir::restrictionSetSize(count). OR flags are
// written as VARIANT_BOOL values (-1 for a non-zero flag, 0 otherwise); names and texts, UTF-8 in,
// are stored as BSTRs (a null text as a null BSTR).
//
// A builder either answers a complete record or throws com::OleException(E_OUTOFMEMORY) with
// nothing it made left allocated; callers never test for null except where a builder below says
// it answers null for bad input. The caller frees what it gets with FreeRestriction or
// FreeRestrictionSet.
#include "appservices/spot_directory.h"

#include <cstdint>

namespace dirclient {

using spotdir::AROUNDRESTRICTION;
using spotdir::IS;
using spotdir::PROPERTYRESTRICTION;
using spotdir::RESTRICTION;
using spotdir::RESTRICTIONSET;

// A set with OR 0 and the `count` given records in order (null slots when `restrictions` is null);
// from then on the set owns them. Null for a count below 1. When it throws, the records stay the
// caller's.
RESTRICTIONSET* NewRestrictionSet(int32_t count, RESTRICTION* const* restrictions);

// An RT_PR record with a VT_I4 value.
RESTRICTION* NewLongPropertyRestriction(int32_t orFlag, const char* name, IS sign, int32_t value);
// An RT_PR record with a VT_BSTR value.
RESTRICTION* NewStringPropertyRestriction(int32_t orFlag, const char* name, IS sign, const char* text);
// An RT_AR record: position in 1/256 arc-second, radius in metres.
RESTRICTION* NewAroundRestriction(int32_t orFlag, int32_t longitude, int32_t latitude, uint32_t radius);

// An RT_RS record whose nested set has OR `setOr` and one property restriction (OR `memberOr`, the
// name and sign given) per value, in order. Null for a negative count, or a null value array with
// a positive count.
RESTRICTION* NewLongPropertyRestrictionSet(int32_t setOr, int32_t memberOr, const char* name, IS sign,
                                           int32_t count, const int32_t* values);
RESTRICTION* NewStringPropertyRestrictionSet(int32_t setOr, int32_t memberOr, const char* name, IS sign,
                                             int32_t count, const char* const* texts);

// Frees each of the set's Count restrictions (their slots then null) and, when `freeSet` is 1, the
// set record itself. A null set is ignored.
void FreeRestrictionSet(RESTRICTIONSET* set, int32_t freeSet);

// Frees one restriction with what it holds: a nested set's members (the set lies inside the
// record), a property restriction's name and value. Null is ignored.
void FreeRestriction(RESTRICTION* restriction);

}  // namespace dirclient
