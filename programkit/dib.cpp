// Packed DIB headers; the layout table is in dib.h.
#include "programkit/dib.h"

#include "platform/framework/little_endian.h"

namespace torvek {

namespace {

enum class HeaderKind { Info, Core };

// The header's kind when all of it is present.
std::optional<HeaderKind> headerKind(std::span<const uint8_t> dib) {
    // The size field itself takes four bytes, so nothing can be read from fewer.
    if (dib.size() < 4) return std::nullopt;
    const uint32_t size = framework::readU32LE(dib.data());
    if (size == kDibCoreHeaderSize && dib.size() >= kDibCoreHeaderSize) return HeaderKind::Core;
    // The header must be present up to its own stated size, which puts the fixed offsets read
    // later within the bytes given. Sizes from 13 to 39 match neither kind.
    if (size >= kDibInfoHeaderSize && dib.size() >= size) return HeaderKind::Info;
    return std::nullopt;
}

uint32_t entriesForBits(uint16_t bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

std::optional<uint32_t> DIBNumColors(std::span<const uint8_t> dib) {
    const auto kind = headerKind(dib);
    if (!kind) return std::nullopt;
    if (*kind == HeaderKind::Core) return entriesForBits(framework::readU16LE(dib.data() + 10));
    const uint32_t used = framework::readU32LE(dib.data() + 32);
    // A count in the header wins over the bit depth: an 8-bit bitmap that states 16 colours has 16
    // entries, not 256.
    return used != 0 ? used : entriesForBits(framework::readU16LE(dib.data() + 14));
}

std::optional<uint64_t> DIBPaletteSize(std::span<const uint8_t> dib) {
    const auto colors = DIBNumColors(dib);
    if (!colors) return std::nullopt;
    // The kind can be read without a check, since DIBNumColors gives a value only when there is
    // one. The 64-bit entry size keeps the product from wrapping for a count near the 32-bit
    // limit.
    const uint64_t entrySize = *headerKind(dib) == HeaderKind::Core ? 3 : 4;
    return *colors * entrySize;
}

std::optional<int32_t> DibWidth(std::span<const uint8_t> dib) {
    const auto kind = headerKind(dib);
    if (!kind) return std::nullopt;
    if (*kind == HeaderKind::Core) return framework::readU16LE(dib.data() + 4);
    return framework::readI32LE(dib.data() + 4);
}

std::optional<int32_t> DibHeight(std::span<const uint8_t> dib) {
    const auto kind = headerKind(dib);
    if (!kind) return std::nullopt;
    if (*kind == HeaderKind::Core) return framework::readU16LE(dib.data() + 6);
    return framework::readI32LE(dib.data() + 8);
}

const uint8_t* DibBits(std::span<const uint8_t> dib) {
    const auto palette = DIBPaletteSize(dib);
    if (!palette) return nullptr;
    // For an 8-bit bitmap with a 40-byte header and no stated count this is 40 + 256 * 4 = 1064.
    // The 64-bit sum cannot wrap, so a huge count fails the test below.
    const uint64_t offset = framework::readU32LE(dib.data()) + *palette;
    // The pixels may be empty (a 0-by-0 bitmap) but the table must fit.
    if (offset > dib.size()) return nullptr;
    return dib.data() + offset;
}

}  // namespace torvek
