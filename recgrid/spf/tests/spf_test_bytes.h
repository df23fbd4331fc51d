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

}  // namespace recgrid::spf_testing
