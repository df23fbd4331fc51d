#pragma once
// Archive tags of the map object model: four ASCII characters stored as one little-endian 32-bit
// word, so the characters appear in file order ("PTFF" is the bytes 'P' 'T' 'F' 'F').
#include <cstdint>

namespace geostore {

constexpr uint32_t momTag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

// Format versions written after a tag.
inline constexpr uint32_t kMomVersion10 = 0x00010000;
inline constexpr uint32_t kMomVersion11 = 0x00010001;

// Lets a freshly made object read itself from an archive and gives it back; when the archive
// fails part way the object is released, not leaked, and the failure goes on to the caller.
template <class T, class Archive>
T* readNewObject(T* object, Archive& ar) {
    try {
        object->Serialize(ar);
    } catch (...) {
        object->Release();
        throw;
    }
    return object;
}

}  // namespace geostore
