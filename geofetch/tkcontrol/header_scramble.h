#pragma once
// The scrambled header of every map file.
//
//   bytes 0-2047     the header, stored scrambled
//   bytes 2048-6143  filler, carries nothing
//   bytes 6144-8191  the key block
//
// Reading: H[i] ^= K[2047 - i] for every i, then H[i] |= bitReverse(H[2047 - i]) for i below
// 1024. Only the first 1,024 header bytes carry information.
//
// Writing (RescrambleHeader) turns a block whose first 1,024 bytes hold the plain header into
// the stored form, drawing its random-looking bytes from a filler: non-zero bytes taken
// cyclically from a file (the one that holds the unit-size table), from a start value on.
#include "tkcontrol_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class abs_file;

namespace tkcontrol {

inline constexpr size_t kHeaderBytes = 2048;
inline constexpr size_t kKeyOffset = 6144;
inline constexpr size_t kHeaderBlockBytes = 8192;

TKCONTROL_EXPORT uint8_t reverseBits(uint8_t b);

// Descrambles in place: `header` holds the 2,048 stored header bytes, `key` the key block.
TKCONTROL_EXPORT void descrambleHeader(uint8_t* header, const uint8_t* key);

// Non-zero bytes, cyclically, from a start position on. A source without any non-zero byte
// (or an empty one) falls back to a fixed sequence, so writing never loops.
class TKCONTROL_EXPORT HeaderFiller {
public:
    HeaderFiller(std::vector<uint8_t> source, uint32_t startValue);
    // Reads the whole file; an unreadable file gives the fixed sequence.
    static HeaderFiller fromFile(const std::string& path, uint32_t startValue);
    uint8_t next();
    void fill(uint8_t* out, size_t count);

private:
    std::vector<uint8_t> source_;
    size_t position_ = 0;
    bool fallback_ = false;
    uint8_t fallbackValue_ = 0x5A;
};

// Scrambles an 8,192-byte header block in place (its first 1,024 bytes are the plain header).
TKCONTROL_EXPORT void RescrambleHeader(uint8_t* block, HeaderFiller& filler);

}  // namespace tkcontrol
