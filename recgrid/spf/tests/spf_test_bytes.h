// Byte builders shared by the .spf tests: little-endian fields and one picture record as the engine
// hands it out (record size, width, height, bits, kind, colour count, then the body).
#pragma once

#include "platform/framework/little_endian.h"

#include <cstdint>
#include <vector>

namespace recgrid::spf_testing {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint16_t v) { framework::appendU16LE(b, v); }
inline void put32(Bytes& b, uint32_t v) { framework::appendU32LE(b, v); }

// sizeOverride, when not 0, is written as the record size in place of the true one (lying records).
inline Bytes pictureRecord(int32_t width, int32_t height, uint16_t bits, const char kind[2], uint32_t colours,
                           const Bytes& body, uint32_t sizeOverride = 0) {
    Bytes r;
    put32(r, sizeOverride ? sizeOverride : static_cast<uint32_t>(28 + body.size()));
    put32(r, static_cast<uint32_t>(width));
    put32(r, static_cast<uint32_t>(height));
    put16(r, bits);
    r.push_back(static_cast<uint8_t>(kind[0]));
    r.push_back(static_cast<uint8_t>(kind[1]));
    put32(r, 0);
    put32(r, colours);
    put32(r, 0);
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// The first and last bytes of a picture wrapped as a field value, as the tests check them: the
// field's head, and the trailer that closes an embedded picture.
inline const Bytes kHead = {0x15, 0x1C, 0x2F, 0x00};
inline const Bytes kTrailer = {0x01, 0x05, 0, 0, 0, 0, 0, 0, 0x03, 0xAD, 0x05, 0xFE};

}  // namespace recgrid::spf_testing
