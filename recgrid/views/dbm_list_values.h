#pragma once
// What the list control's two files share besides its class: the values it reads from variants and
// spot objects. Internal to recgrid/views (dbm_list_ctrl.cpp, dbm_list_commands.cpp).
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace recgrid::list_values {

// The elements of a one-dimensional VT_BOOL array, as the raw values; empty for anything else.
inline std::vector<int16_t> boolElements(const com::Variant& value) {
    std::vector<int16_t> out;
    if (value.type() != (com::VT_ARRAY | com::VT_BOOL) || !value.parray) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)).boolVal);
    return out;
}

template <class T>
T propertyOr(com::IDispatch* spot, com::DISPID id, T fallback, T (com::Variant::*read)() const) {
    if (!spot) return fallback;
    try {
        return (com::getProperty(spot, id).*read)();
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace recgrid::list_values
