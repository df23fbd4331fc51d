#pragma once
// Little-endian fields of the navigation core's files, read and written byte by byte (never by
// casting a struct), so alignment and host order never matter.
#include <cstdint>

namespace navpilot {

inline uint16_t readU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t readI16LE(const uint8_t* p) { return static_cast<int16_t>(readU16LE(p)); }
inline uint32_t readU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t readI32LE(const uint8_t* p) { return static_cast<int32_t>(readU32LE(p)); }

inline void writeU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU32LE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeI16LE(uint8_t* p, int16_t v) { writeU16LE(p, static_cast<uint16_t>(v)); }
inline void writeI32LE(uint8_t* p, int32_t v) { writeU32LE(p, static_cast<uint32_t>(v)); }

}  // namespace navpilot
