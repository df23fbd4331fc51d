/*
 * Turns lists of spots into the variants that members and events carry, and reads such variants
 * back into lists. Both readers clear the caller's list first and leave arrays to readArray, which
 * passes each object it finds through addObject, so the lists they fill hold no null entries. The
 * last two functions question a single object through the interfaces it offers.
 */
#include "chartview/control/spots/spot_arrays.h"

#include "chartview/spot_object.h"
#include "platform/com/safearray.h"

namespace chartview {

com::Variant spotArray(const SpotRefs& spots) {
    if (spots.empty()) return com::Variant();
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (std::size_t i = 0; i < spots.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(spots[i]));
    return com::Variant(std::move(array));
}

com::Variant oneSpotArray(const com::Ptr<com::IDispatch>& spot) {
    com::SafeArray array(com::VT_DISPATCH, 1);
    array.set(0, com::Variant(spot));
    return com::Variant(std::move(array));
}

namespace {

// An object without IDispatch is passed over like a null one; neither makes the whole argument
// fail.
void addObject(com::IUnknown* object, SpotRefs& out) {
    if (!object) return;
    com::Ptr<com::IDispatch> spot;
    if (object->QueryInterface(com::IDispatch::iid, spot.putVoid()) == com::S_OK && spot) out.push_back(spot);
}

bool readArray(com::SAFEARRAY* array, SpotRefs& out) {
    if (!array) return true;  // an array variant without an array: nothing listed
    com::VARTYPE element = com::VT_EMPTY;
    if (com::SafeArrayGetVartype(array, &element) != com::S_OK) return false;
    // The element type is checked before anything is added, so a refused array leaves the list
    // empty.
    if (element != com::VT_DISPATCH && element != com::VT_VARIANT && element != com::VT_UNKNOWN) return false;
    const com::SafeArray copy = com::SafeArray::copyOf(array);
    // Indexes count from the array's own lower bound: one running from 1 to 3 is read at 1, 2 and
    // 3.
    for (uint32_t i = 0; i < copy.size(); ++i) {
        com::Variant item = copy.at(copy.lowerBound() + static_cast<int32_t>(i));
        if (item.vt == com::VT_DISPATCH) addObject(item.pdispVal, out);
        else if (item.vt == com::VT_UNKNOWN) addObject(item.punkVal, out);
    }
    return true;
}

}  // namespace

SpotArgument readSpotArgument(const com::VARIANT* argument, SpotRefs& out) {
    out.clear();
    // Nested references are followed a few levels at most, so a looped reference cannot hang us.
    for (int depth = 0; argument && argument->vt == (com::VT_BYREF | com::VT_VARIANT) && depth < 4; ++depth)
        argument = argument->pvarVal;
    if (!argument) return SpotArgument::All;
    switch (argument->vt) {
    case com::VT_EMPTY:
    case com::VT_NULL:
    case com::VT_ERROR:
        return SpotArgument::All;
    case com::VT_DISPATCH:
        addObject(argument->pdispVal, out);
        return SpotArgument::Listed;
    case com::VT_DISPATCH | com::VT_BYREF:
        addObject(argument->ppdispVal ? *argument->ppdispVal : nullptr, out);
        return SpotArgument::Listed;
    default:
        break;
    }
    if (argument->vt & com::VT_ARRAY) {
        com::SAFEARRAY* array = (argument->vt & com::VT_BYREF)
                                    ? (argument->pparray ? *argument->pparray : nullptr)
                                    : argument->parray;
        // Without its flags, 0x6009 (a by-reference array of dispatch pointers) becomes 9,
        // VT_DISPATCH.
        const com::VARTYPE element = argument->vt & ~(com::VT_ARRAY | com::VT_BYREF);
        if (element != com::VT_DISPATCH && element != com::VT_VARIANT) return SpotArgument::Invalid;
        return readArray(array, out) ? SpotArgument::Listed : SpotArgument::Invalid;
    }
    // A reference still nested after four steps also ends here, as its type has no array bit.
    return SpotArgument::Invalid;
}

bool spotsOfEventArray(const com::VARIANT& value, SpotRefs& out) {
    out.clear();
    // The match is exact: a handler that leaves a single spot or an array of variants gets false.
    if (value.vt != (com::VT_ARRAY | com::VT_DISPATCH)) return false;
    return readArray(value.parray, out);
}

com::IUnknown* identityOf(com::IDispatch* spot) {
    if (!spot) return nullptr;
    const auto unknown = com::Ptr<com::IDispatch>(spot).query<com::IUnknown>();
    // The object outlives this answer through the caller's own reference.
    return unknown.get();
}

bool isModuleSpot(com::IDispatch* object) {
    if (!object) return false;
    return static_cast<bool>(com::Ptr<com::IDispatch>(object).query<ISpotObjectAccess>());
}

}  // namespace chartview
