#pragma once
// Little-endian fields of the bitmap and icon formats, read and written byte by byte (never by
// casting a struct), so alignment and host order never matter. Private to this library.
#include <cstddef>
#include <cstdint>
#include <span>

namespace com::le {

inline uint16_t u16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t u32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline int32_t i32(std::span<const uint8_t> b, std::size_t at) { return static_cast<int32_t>(u32(b, at)); }

inline void put16(std::span<uint8_t> b, std::size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::span<uint8_t> b, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace com::le
