/*
 * Converts a map header between its plain and stored forms. Writing splits the header's bits over
 * two overlapping shares, stores the second one mirrored in the upper half, and XORs both with a
 * key block read backwards; reading undoes the XOR and ORs the shares together. The filler
 * supplies the varying bytes, and its position advances with each call, so the order of the fill
 * calls determines the output.
 */
#include "geofetch/tkcontrol/header_scramble.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tkcontrol {

uint8_t reverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>((r << 1) | (b & 1));
        b >>= 1;
    }
    return r;
}

void descrambleHeader(uint8_t* header, const uint8_t* key) {
    for (size_t i = 0; i < kHeaderBytes; ++i) header[i] ^= key[kHeaderBytes - 1 - i];
    // Needs both halves already XORed. For example, 0x50 at byte 0 and 0x20 at byte 2047 give 0x50
    // | 0x04 = 0x54.
    for (size_t i = 0; i < kHeaderBytes / 2; ++i) header[i] |= reverseBits(header[kHeaderBytes - 1 - i]);
}

HeaderFiller::HeaderFiller(std::vector<uint8_t> source, uint32_t startValue) : source_(std::move(source)) {
    // An empty source also counts as having no non-zero byte, which keeps the modulo below from
    // dividing by zero.
    fallback_ = std::none_of(source_.begin(), source_.end(), [](uint8_t b) { return b != 0; });
    if (!fallback_) position_ = startValue % source_.size();
}

HeaderFiller HeaderFiller::fromFile(const std::string& path, uint32_t startValue) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return HeaderFiller(std::move(bytes), startValue);
}

uint8_t HeaderFiller::next() {
    if (fallback_) {
        // A small fixed generator; never 0.
        fallbackValue_ = static_cast<uint8_t>(fallbackValue_ * 37 + 11);
        // The state itself stays 0 here, so the following value is 11 and the sequence moves on.
        return fallbackValue_ == 0 ? 0x5A : fallbackValue_;
    }
    for (;;) {
        const uint8_t b = source_[position_];
        position_ = (position_ + 1) % source_.size();
        if (b != 0) return b;
    }
}

void HeaderFiller::fill(uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = next();
}

void RescrambleHeader(uint8_t* b, HeaderFiller& filler) {
    constexpr size_t half = 1024;
    uint8_t* first = b + kKeyOffset;          // 6144..7167
    uint8_t* second = b + kKeyOffset + half;  // 7168..8191
    filler.fill(first, half);
    filler.fill(second, half);
    // The first share takes every bit of header bytes 0-111, up to and including the signature at
    // 0x6C.
    std::fill(first, first + 112, 0xFF);
    for (size_t i = 0; i < half; ++i) {
        // Masking leaves only bits the header really has; an extra one would survive the OR on
        // reading.
        first[i] &= b[i];
        second[i] &= b[i];
    }
    // Split every header bit over the two halves: each bit of b[i] ends up in at least one.
    bool toFirst = true;
    for (size_t i = 0; i < half; ++i) {
        for (uint8_t bit = 0x80; bit != 0; bit >>= 1) {
            if ((b[i] & bit) && !(first[i] & bit) && !(second[i] & bit)) {
                (toFirst ? first[i] : second[i]) |= bit;
                toFirst = !toFirst;
            }
        }
    }
    // The shares lie in the key area, so they must be moved out before it is refilled below.
    std::copy(first, first + half, b);
    for (size_t i = 0; i < half; ++i) b[kHeaderBytes - 1 - i] = reverseBits(second[i]);
    filler.fill(b + 2048, 2048);
    filler.fill(b + 4096, 2048);
    filler.fill(b + kKeyOffset, 2048);
    for (size_t i = 0; i < 2048; ++i) {
        b[2048 + i] ^= b[kKeyOffset + i];
        b[4096 + i] ^= b[kKeyOffset + i];
    }
    filler.fill(b + kKeyOffset, 2048);
    // Rotate the key block left by one bit, as one big-endian bit string.
    const uint8_t top = b[kKeyOffset] >> 7;
    // Goes upwards because each byte needs the top bit of its still unshifted neighbour.
    for (size_t i = 0; i < 2047; ++i) {
        b[kKeyOffset + i] = static_cast<uint8_t>((b[kKeyOffset + i] << 1) | (b[kKeyOffset + i + 1] >> 7));
    }
    b[kHeaderBlockBytes - 1] = static_cast<uint8_t>((b[kHeaderBlockBytes - 1] << 1) | top);
    // Comes last, since reading uses the key block as stored, after the rotation.
    for (size_t i = 0; i < 2048; ++i) b[i] ^= b[kHeaderBlockBytes - 1 - i];
}

}  // namespace tkcontrol
