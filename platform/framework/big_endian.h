#pragma once
// Big-endian fields (the map files and records, the PNG headers of icons), read and written byte by
// byte (never by casting a struct), so alignment and host order never matter. Every big-endian
// reader and writer goes through this one header rather than a local copy; little-endian fields
// have theirs beside it in little_endian.h.
#include <cstddef>
#include <cstdint>

namespace framework {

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

// Appends to a growing byte buffer (std::vector<uint8_t>, std::string, ...).
template <class Bytes>
void appendU16BE(Bytes& out, uint16_t v) {
    using Byte = typename Bytes::value_type;
    const Byte b[2] = {static_cast<Byte>(v >> 8), static_cast<Byte>(v & 0xFF)};
    out.insert(out.end(), b, b + 2);
}
template <class Bytes>
void appendU32BE(Bytes& out, uint32_t v) {
    using Byte = typename Bytes::value_type;
    const Byte b[4] = {static_cast<Byte>(v >> 24), static_cast<Byte>((v >> 16) & 0xFF),
                       static_cast<Byte>((v >> 8) & 0xFF), static_cast<Byte>(v & 0xFF)};
    out.insert(out.end(), b, b + 4);
}

// A four-character tag read as one big-endian word: the first character is the most significant
// byte, so "CTRL" is 0x4354524C and a big-endian file holds it as the bytes 'C' 'T' 'R' 'L'.
// (The spot files keep such tags too, in little-endian words, so there the bytes run backwards.)
constexpr uint32_t tagBE(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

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

}  // namespace framework
