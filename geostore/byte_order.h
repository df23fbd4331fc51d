#pragma once
// Big-endian fields of the map files and records, read and written byte by byte (never by
// casting a struct), so alignment and host order never matter.
#include <cstddef>
#include <cstdint>

namespace geostore {

inline uint16_t readU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t readI16BE(const uint8_t* p) { return static_cast<int16_t>(readU16BE(p)); }
inline uint32_t readU32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline int32_t readI32BE(const uint8_t* p) { return static_cast<int32_t>(readU32BE(p)); }

inline void writeU16BE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void writeU32BE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void writeI16BE(uint8_t* p, int16_t v) { writeU16BE(p, static_cast<uint16_t>(v)); }
inline void writeI32BE(uint8_t* p, int32_t v) { writeU32BE(p, static_cast<uint32_t>(v)); }

// Reads an unsigned big-endian value of 1, 2 or 4 bytes (offset-table entries); 0 for any other
// width.
inline uint32_t readUnsignedBE(const uint8_t* p, unsigned width) {
    switch (width) {
    case 1: return p[0];
    case 2: return readU16BE(p);
    case 4: return readU32BE(p);
    default: return 0;
    }
}

}  // namespace geostore
