#pragma once
// Arrays of variants taken apart and put together: the spot and object lists the automation members
// pass as VT_ARRAY variants.
#include "platform/com/variant.h"
#include "torvekcom_export.h"

#include <span>
#include <vector>

namespace com {

// The elements of a one-dimensional array variant, from its lower bound on; empty for a variant
// that holds no array (or holds one by reference).
TORVEKCOM_EXPORT std::vector<Variant> arrayElements(const VARIANT& value);
// The objects of a VT_ARRAY | VT_DISPATCH variant, null ones included; empty for any other variant.
TORVEKCOM_EXPORT std::vector<Ptr<IDispatch>> dispatchElements(const VARIANT& value);
// A VT_ARRAY | VT_DISPATCH variant of the objects, from index 0.
TORVEKCOM_EXPORT Variant dispatchArray(std::span<const Ptr<IDispatch>> objects);

}  // namespace com
