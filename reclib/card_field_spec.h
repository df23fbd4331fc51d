#pragma once
// A field of a card table as it is created: name, type, attributes, required, zero length allowed,
// caption. Shared by the card form and card item tables.
#include <cstdint>

namespace reclib {

struct CardFieldSpec {
    const char* name;
    int type;
    int32_t attributes;
    bool required;
    bool zeroLength;
    const char* caption;
};

}  // namespace reclib
