#pragma once
// The converter between a spot's picture field (the spot database's OLE-object field holding an
// embedded Paintbrush picture, a byte array) and a packed device-independent bitmap. The layout is
// reclib/olefield's; this class adds the bitmap file header and the field value's byte array.
#include "platform/com/variant_types.h"

#include <cstdint>
#include <span>
#include <vector>

namespace com {
class Variant;
}

namespace devsync {

class COlePictureField {
public:
    // Replaces `field` with a byte array holding the picture field of the packed bitmap: 104 + N
    // bytes, the file header's pixel offset counted as if the info header were 40 bytes. 1.
    int BitmapToField(std::span<const uint8_t> dib, com::Variant& field);
    // The packed bitmap of a picture field (a byte array, by value or by reference); 1. 0 with `dib`
    // unchanged when the field is no picture field or too short for its parts. A header whose size
    // is wrong is corrected in the field itself before the bitmap is taken out.
    int FieldToBitmap(std::vector<uint8_t>& dib, const com::VARIANT& field);
    // True for a picture field's object header (its first 20 bytes); a wrong header size is then
    // corrected in place.
    bool IsPictureField(std::span<uint8_t, 20> header);
};

}  // namespace devsync
