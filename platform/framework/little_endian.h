#pragma once
// Little-endian fields (the archive, the spot files, bitmaps and icons, the registry store, the
// message frames), read and written byte by byte, never by casting a struct over the bytes, so
// alignment and host order never matter. Every little-endian reader and writer goes through this
// one header rather than a local copy; big-endian fields have theirs beside it in big_endian.h.
#include <cstdint>

namespace framework {

inline uint16_t readU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t readI16LE(const uint8_t* p) { return static_cast<int16_t>(readU16LE(p)); }
inline uint32_t readU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t readI32LE(const uint8_t* p) { return static_cast<int32_t>(readU32LE(p)); }
inline uint64_t readU64LE(const uint8_t* p) { return readU32LE(p) | (static_cast<uint64_t>(readU32LE(p + 4)) << 32); }

inline void writeU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU32LE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void writeU64LE(uint8_t* p, uint64_t v) {
    writeU32LE(p, static_cast<uint32_t>(v));
    writeU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void writeI16LE(uint8_t* p, int16_t v) { writeU16LE(p, static_cast<uint16_t>(v)); }
inline void writeI32LE(uint8_t* p, int32_t v) { writeU32LE(p, static_cast<uint32_t>(v)); }

// Appends to a growing byte buffer (std::vector<uint8_t>, std::string, ...).
template <class Bytes>
void appendU16LE(Bytes& out, uint16_t v) {
    using Byte = typename Bytes::value_type;
    const Byte b[2] = {static_cast<Byte>(v & 0xFF), static_cast<Byte>(v >> 8)};
    out.insert(out.end(), b, b + 2);
}
template <class Bytes>
void appendU32LE(Bytes& out, uint32_t v) {
    using Byte = typename Bytes::value_type;
    const Byte b[4] = {static_cast<Byte>(v & 0xFF), static_cast<Byte>((v >> 8) & 0xFF),
                       static_cast<Byte>((v >> 16) & 0xFF), static_cast<Byte>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

// A four-character tag stored as a little-endian word with its characters in file order: the
// first character is the least significant byte, so "PTFF" is 0x46465450 and lands in the file
// as the bytes 'P' 'T' 'F' 'F'.
constexpr uint32_t tagLE(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

}  // namespace framework
