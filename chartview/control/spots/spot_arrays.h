#pragma once
// Spots as the map control's members and events pass them: one VT_DISPATCH, or a VT_ARRAY of
// VT_DISPATCH with lower bound 0 (VT_EMPTY when there is none).
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <vector>

namespace chartview {

using SpotRefs = std::vector<com::Ptr<com::IDispatch>>;

// VT_ARRAY | VT_DISPATCH of the spots, lower bound 0; VT_EMPTY for none.
com::Variant spotArray(const SpotRefs& spots);
// A one-element array even for one spot (the in/out events always carry an array).
com::Variant oneSpotArray(const com::Ptr<com::IDispatch>& spot);

enum class SpotArgument {
    All,      // missing, empty, null or an error value: every spot
    Listed,   // one spot or an array of spots (null elements skipped)
    Invalid,  // anything else
};
// Reads a member's spot argument (a by-reference variant is followed). Arrays of VT_VARIANT that
// hold objects are taken too, as scripting hosts make them.
SpotArgument readSpotArgument(const com::VARIANT* argument, SpotRefs& out);

// Whether a variant still holds VT_ARRAY of VT_DISPATCH after an in/out event; the spots in it.
bool spotsOfEventArray(const com::VARIANT& value, SpotRefs& out);

// The object's identity (its IUnknown), which tells whether two pointers are one spot.
com::IUnknown* identityOf(com::IDispatch* spot);
// Whether the object is a spot object of this module.
bool isModuleSpot(com::IDispatch* object);

}  // namespace chartview
