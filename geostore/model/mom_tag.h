#pragma once
// What follows an archive tag of the map object model (the tags themselves are
// framework::tagLE words: four ASCII characters in file order, "PTFF" is 'P' 'T' 'F' 'F'):
// the format versions, and the reading of a freshly made object.
#include "platform/com/unknown.h"
#include "platform/framework/little_endian.h"

#include <cstdint>

namespace geostore {

// Format versions written after a tag.
inline constexpr uint32_t kMomVersion10 = 0x00010000;
inline constexpr uint32_t kMomVersion11 = 0x00010001;

// Tags that more than one object writes: a rectangle (alone, as a point array's bounds, as a
// rectangle shape) and a character record (alone and inside a character set).
inline constexpr uint32_t kTagRect = framework::tagLE("RECT");
inline constexpr uint32_t kTagChar = framework::tagLE("OCHA");

// Lets a freshly made object (its one reference handed over) read itself from an archive and
// gives it back held, so that storing it cannot count it twice; when the archive fails part way
// the object is released, not leaked, and the failure goes on to the caller.
template <class T, class Archive>
com::Ptr<T> readNewObject(T* object, Archive& ar) {
    com::Ptr<T> held = com::Ptr<T>::adopt(object);
    held->Serialize(ar);
    return held;
}

}  // namespace geostore
